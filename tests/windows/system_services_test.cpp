// Process-wide settings and the clock.
#include <gtest/gtest.h>

#include <windows.h>

#include <tuple>

#include "platform/platform.h"
#include "platform/win32/system_services.h"

namespace {

// Every text of the program is code page 936; so must be the system's.
TEST(SystemServicesTest, AnsiCodePageIs936) {
    EXPECT_EQ(GetACP(), 936u);
}

TEST(SystemServicesTest, QuietErrorModeKeepsTheModeInForce) {
    const UINT original = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    applyQuietErrorMode();
    const UINT mode = SetErrorMode(original);
    EXPECT_EQ(mode, static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

auto asTuple(const SYSTEMTIME& t) {
    return std::make_tuple(int{t.wYear}, int{t.wMonth}, int{t.wDay}, int{t.wHour}, int{t.wMinute}, int{t.wSecond});
}

auto asTuple(const LocalDateTime& t) {
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

TEST(SystemServicesTest, LocalNowIsTheSystemsLocalTime) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    const LocalDateTime now = localNow();
    SYSTEMTIME after;
    GetLocalTime(&after);
    EXPECT_LE(asTuple(before), asTuple(now));
    EXPECT_LE(asTuple(now), asTuple(after));
}

}  // namespace
