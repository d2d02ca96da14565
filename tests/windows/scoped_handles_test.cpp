// The owners of scoped_handles.h release what they hold once, when its last
// owner goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "platform/win32/scoped_handles.h"

namespace {

constexpr char kHeldFile[] = "q:\\held-by-an-owner.txt";

// Opened without sharing: while an owner holds it, nobody can open it again.
ScopedHandle openAlone() {
    return ScopedHandle(CreateFileA(kHeldFile, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool fileIsFree() {
    return ScopedHandle(CreateFileA(kHeldFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)).valid();
}

TEST(ScopedHandlesTest, AFileIsClosedWhenItsLastOwnerGoes) {
    {
        ScopedHandle first = openAlone();
        ASSERT_TRUE(first.valid());
        EXPECT_FALSE(fileIsFree());
        ScopedHandle second = std::move(first);
        EXPECT_FALSE(first.valid());
        first.reset();  // holds nothing: closes nothing
        EXPECT_FALSE(fileIsFree()) << "the moved owner closed the file";
    }
    EXPECT_TRUE(fileIsFree()) << "the file was left open";
    DeleteFileA(kHeldFile);
}

}  // namespace
