// What the listing kept of a directory may answer, and what it must leave to the
// system: on the fixture under d:\cases, d:\aliases, d:\seen, d:\real (and its
// link d:\alias), d:\fresh, d:\large and d:\gbk that scripts/test-windows.sh
// builds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "tests/windows/test_support.h"

namespace {

using Names = std::vector<std::string>;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The walk's two passes over a directory, which leave its listing behind for
// the lookups that follow.
void walkOnce(const std::string& directory) {
    listAll(directory + "*.*", kDirectoriesOnly);
    listAll(directory + "*.*", kFilesOnly);
}

// Wine's folders tell letter case apart; a lookup by name there gives one
// entry: the exact spelling when there is one, else the first case variant.
TEST(DirectoryListingTest, EverySpellingOfANameIsFoundWhereLetterCaseTellsNamesApart) {
    EXPECT_EQ(listAll("d:\\cases\\acad.lsp", kFilesOnly), Names{"acad.lsp"}) << "the system's own lookup";

    walkOnce("d:\\cases\\");
    struct Case {
        const char* name;
        Names spellings;
    };
    const Case cases[] = {
        {"acad.lsp", {"ACAD.LSP", "acad.lsp"}},
        {"acad.vlx", {"ACAD.VLX", "Acad.Vlx"}},
        {"ACAD.VLX", {"ACAD.VLX", "Acad.Vlx"}},
        {"other.txt", {"other.txt"}},
        {"acad.fas", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(listAll(std::string("d:\\cases\\") + c.name, kFilesOnly)), c.spellings);
    }

    // Each spelling found is deleted under its own name, so none is left behind.
    for (const std::string& name : listAll("d:\\cases\\acad.lsp", kFilesOnly))
        EXPECT_TRUE(deleteFile("d:\\cases\\" + name)) << name;
    EXPECT_EQ(listAll("d:\\cases\\acad.lsp", kFilesOnly), Names{});
    EXPECT_EQ(listAll("d:\\cases\\*.*", kFilesOnly), (Names{"ACAD.VLX", "Acad.Vlx", "other.txt"}));
}

// Wine gives every name that is not 8.3 a short name of its own making.
TEST(DirectoryListingTest, ALookupByTheShortNameFindsTheFile) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("d:\\aliases\\long file name.txt", &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    const std::string shortName = entry.cAlternateFileName;
    ASSERT_FALSE(shortName.empty());

    walkOnce("d:\\aliases\\");
    EXPECT_EQ(listAll("d:\\aliases\\" + shortName, kFilesOnly), Names{"long file name.txt"});
}

TEST(DirectoryListingTest, ADeletionIsSeenByEveryLaterAnswer) {
    walkOnce("d:\\seen\\");
    ASSERT_TRUE(deleteFile("d:\\seen\\lcm.fas"));
    EXPECT_EQ(listAll("d:\\seen\\lcm.fas", kFilesOnly), Names{});
    EXPECT_EQ(listAll("d:\\seen\\*.*", kFilesOnly), (Names{"acad.lsp", "drawing.dwg"}));
    EXPECT_EQ(listAll("d:\\seen\\acad.lsp", kFilesOnly), Names{"acad.lsp"});
}

// d:\alias is a link to d:\real: a deletion through one path changes what the
// other lists.
TEST(DirectoryListingTest, ADeletionElsewhereMakesTheListingBeTakenAgain) {
    walkOnce("d:\\alias\\");
    ASSERT_TRUE(deleteFile("d:\\real\\acad.fas"));
    EXPECT_EQ(listAll("d:\\alias\\*.*", kFilesOnly), Names{"drawing.dwg"});
    EXPECT_EQ(listAll("d:\\alias\\acad.fas", kFilesOnly), Names{});
}

// Others may change a directory too: a listing stands for it only a few
// milliseconds after it was read.
TEST(DirectoryListingTest, AnOldListingIsTakenAgain) {
    walkOnce("d:\\fresh\\");
    HANDLE file =
        CreateFileA("d:\\fresh\\ACAD.VLX", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    Sleep(100);
    EXPECT_EQ(listAll("d:\\fresh\\acad.vlx", kFilesOnly), Names{"ACAD.VLX"});
    EXPECT_EQ(listAll("d:\\fresh\\*.*", kFilesOnly), (Names{"ACAD.VLX", "drawing.dwg"}));
}

// A directory of 1,500 files takes longer to count than a listing may stand
// unwatched; its listing is watched for changes instead, and a change seen by
// the watch brings the system back in.
TEST(DirectoryListingTest, AChangeToALargeDirectoryIsSeenAfterItsListing) {
    walkOnce("d:\\large\\");
    Sleep(100);
    EXPECT_EQ(listAll("d:\\large\\acad.lsp", kFilesOnly), Names{});
    HANDLE file = CreateFileA("d:\\large\\ACAD.LSP", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    Sleep(100);
    EXPECT_EQ(listAll("d:\\large\\acad.lsp", kFilesOnly), Names{"ACAD.LSP"});
    EXPECT_EQ(listAll("d:\\large\\*.*", kFilesOnly).size(), 1501u);
}

// 淺 is 9C 5C in code page 936: its trail byte is a backslash, which must not be
// taken for the end of a directory path. "d:\gbk\淺*.*" is a pattern in d:\gbk,
// not the listing of a directory "d:\gbk\<C2>".
TEST(DirectoryListingTest, ATrailByteThatLooksLikeABackslashEndsNoDirectory) {
    EXPECT_EQ(sorted(listAll("d:\\gbk\\淺*.*", kFilesOnly)), (Names{"淺.txt", "淺acad.lsp"}));
    EXPECT_EQ(listAll("d:\\gbk\\淺acad.lsp", kFilesOnly), Names{"淺acad.lsp"});
}

}  // namespace
