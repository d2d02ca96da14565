// What the listing a finder kept of a directory may answer, and what it must
// leave to the system: on the fixture under d:\cases, d:\aliases, d:\seen,
// d:\real (and its link d:\alias), d:\fresh, d:\large, d:\held, d:\crowded,
// d:\shared and d:\gbk that scripts/test-windows.sh builds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32/scoped_handles.h"
#include "tests/windows/test_support.h"

namespace {

using Names = std::vector<std::string>;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Searches and deletions through one finder, as a run makes them.
class DirectoryListingTest : public ::testing::Test {
  protected:
    ~DirectoryListingTest() override { closeFinder(finder); }

    Names list(const std::string& pattern, AttributeFilter filter) { return listAll(finder, pattern, filter); }

    // The walk's two passes over a directory, which leave its listing with the
    // finder for the lookups that follow.
    void walkOnce(const std::string& directory) {
        list(directory + "*.*", kDirectoriesOnly);
        list(directory + "*.*", kFilesOnly);
    }

    // The rest of a first pass that findFirst began.
    void finishFirstPass() {
        while (!findNext(finder, kDirectoriesOnly).empty()) {
        }
    }

    FileFinder finder;
};

// Wine's folders tell letter case apart; a lookup by name there gives one
// entry: the exact spelling when there is one, else the first case variant.
TEST_F(DirectoryListingTest, EverySpellingOfANameIsFoundWhereLetterCaseTellsNamesApart) {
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
        EXPECT_EQ(sorted(list(std::string("d:\\cases\\") + c.name, kFilesOnly)), c.spellings);
    }

    // Each spelling found is deleted under its own name, so none is left behind.
    for (const std::string& name : list("d:\\cases\\acad.lsp", kFilesOnly))
        EXPECT_TRUE(deleteFile(finder, "d:\\cases\\" + name)) << name;
    EXPECT_EQ(list("d:\\cases\\acad.lsp", kFilesOnly), Names{});
    EXPECT_EQ(list("d:\\cases\\*.*", kFilesOnly), (Names{"ACAD.VLX", "Acad.Vlx", "other.txt"}));
}

// Wine gives every name that is not 8.3 a short name of its own making.
TEST_F(DirectoryListingTest, ALookupByTheShortNameFindsTheFile) {
    WIN32_FIND_DATAA entry;
    {
        const ScopedFind search(FindFirstFileA("d:\\aliases\\long file name.txt", &entry));
        ASSERT_TRUE(search.valid());
    }
    const std::string shortName = entry.cAlternateFileName;
    ASSERT_FALSE(shortName.empty());

    walkOnce("d:\\aliases\\");
    EXPECT_EQ(list("d:\\aliases\\" + shortName, kFilesOnly), Names{"long file name.txt"});
}

TEST_F(DirectoryListingTest, ADeletionIsSeenByEveryLaterAnswer) {
    walkOnce("d:\\seen\\");
    ASSERT_TRUE(deleteFile(finder, "d:\\seen\\lcm.fas"));
    EXPECT_EQ(list("d:\\seen\\lcm.fas", kFilesOnly), Names{});
    EXPECT_EQ(list("d:\\seen\\*.*", kFilesOnly), (Names{"acad.lsp", "drawing.dwg"}));
    EXPECT_EQ(list("d:\\seen\\acad.lsp", kFilesOnly), Names{"acad.lsp"});
}

// d:\alias is a link to d:\real: a deletion through one path changes what the
// other lists.
TEST_F(DirectoryListingTest, ADeletionElsewhereMakesTheListingBeTakenAgain) {
    walkOnce("d:\\alias\\");
    ASSERT_TRUE(deleteFile(finder, "d:\\real\\acad.fas"));
    EXPECT_EQ(list("d:\\alias\\*.*", kFilesOnly), Names{"drawing.dwg"});
    EXPECT_EQ(list("d:\\alias\\acad.fas", kFilesOnly), Names{});
}

// Others may change a directory too: a listing stands for it only a few
// milliseconds after it began.
TEST_F(DirectoryListingTest, AnOldListingIsTakenAgain) {
    walkOnce("d:\\fresh\\");
    ASSERT_TRUE(createFile("d:\\fresh\\ACAD.VLX"));
    Sleep(100);
    EXPECT_EQ(list("d:\\fresh\\acad.vlx", kFilesOnly), Names{"ACAD.VLX"});
    EXPECT_EQ(list("d:\\fresh\\*.*", kFilesOnly), (Names{"ACAD.VLX", "drawing.dwg"}));
}

// The first pass over a directory may be held in a stop check (a drag of the
// window, a nested run) between two entries, after its listing was read. A
// file made meanwhile is counted and found, however briefly the listing took.
TEST_F(DirectoryListingTest, AFileMadeWhileTheFirstPassIsHeldIsFound) {
    ASSERT_EQ(findFirst(finder, "d:\\held\\*.*", kDirectoriesOnly), ".");
    ASSERT_TRUE(createFile("d:\\held\\acad.lsp"));
    Sleep(100);
    finishFirstPass();
    EXPECT_EQ(list("d:\\held\\*.*", kFilesOnly), (Names{"acad.lsp", "drawing.dwg"}));
    EXPECT_EQ(list("d:\\held\\acad.lsp", kFilesOnly), Names{"acad.lsp"});
}

// A directory of 1,500 files takes longer to count than a listing may stand
// unwatched; its listing is watched for changes instead, and a change seen by
// the watch brings the system back in.
TEST_F(DirectoryListingTest, AChangeToALargeDirectoryIsSeenAfterItsListing) {
    walkOnce("d:\\large\\");
    Sleep(100);
    EXPECT_EQ(list("d:\\large\\acad.lsp", kFilesOnly), Names{});
    ASSERT_TRUE(createFile("d:\\large\\ACAD.LSP"));
    Sleep(100);
    EXPECT_EQ(list("d:\\large\\acad.lsp", kFilesOnly), Names{"ACAD.LSP"});
    EXPECT_EQ(list("d:\\large\\*.*", kFilesOnly).size(), 1501u);
}

// Another program, adding a target some milliseconds from now.
struct LateTarget {
    const char* path;
    DWORD delayMs;
};

DWORD WINAPI createLateTarget(void* late) {
    const auto* target = static_cast<const LateTarget*>(late);
    Sleep(target->delayMs);
    return createFile(target->path) ? 0 : 1;
}

// Another program adds a target while a large directory's listing is being
// read, or just before or after. The listing kept began under a watch, which
// tells of anything the listing missed: the file is counted and found, however
// long after. Reading the first 1,000 entries takes a few milliseconds under
// Wine, so some of these moments fall inside that reading.
TEST_F(DirectoryListingTest, AFileMadeWhileALargeDirectoryIsListedIsFound) {
    for (DWORD delayMs = 0; delayMs < 8; ++delayMs) {
        SCOPED_TRACE(delayMs);
        LateTarget late{"d:\\crowded\\ACAD.LSP", delayMs};
        const ScopedHandle thread(CreateThread(nullptr, 0, createLateTarget, &late, 0, nullptr));
        ASSERT_TRUE(thread.valid());
        ASSERT_EQ(findFirst(finder, "d:\\crowded\\*.*", kDirectoriesOnly), ".");
        WaitForSingleObject(thread.get(), INFINITE);
        DWORD failed = 1;
        ASSERT_TRUE(GetExitCodeThread(thread.get(), &failed));
        ASSERT_EQ(failed, 0u) << "the file could not be made";
        finishFirstPass();
        // Wine's watch hears of a change a moment after it.
        Sleep(100);
        EXPECT_EQ(list("d:\\crowded\\*.*", kFilesOnly).size(), 1501u);
        EXPECT_EQ(list("d:\\crowded\\acad.lsp", kFilesOnly), Names{"ACAD.LSP"});
        // The next run starts over, in the directory as it was.
        closeFinder(finder);
        ASSERT_TRUE(DeleteFileA(late.path));
    }
}

// A run's listing answers that run alone: a run nested in it, or the console
// program's, lists the directory as the system holds it, however recent the
// other's listing.
TEST_F(DirectoryListingTest, AListingAnswersOnlyTheFinderThatReadIt) {
    walkOnce("d:\\shared\\");
    ASSERT_TRUE(createFile("d:\\shared\\acad.lsp"));
    FileFinder nested;
    EXPECT_EQ(listAll(nested, "d:\\shared\\*.*", kFilesOnly), (Names{"acad.lsp", "drawing.dwg"}));
    EXPECT_EQ(listAll(nested, "d:\\shared\\acad.lsp", kFilesOnly), Names{"acad.lsp"});
    closeFinder(nested);
}

// 淺 is 9C 5C in code page 936: its trail byte is a backslash, which must not be
// taken for the end of a directory path. "d:\gbk\淺*.*" is a pattern in d:\gbk,
// not the listing of a directory "d:\gbk\<C2>".
TEST_F(DirectoryListingTest, ATrailByteThatLooksLikeABackslashEndsNoDirectory) {
    EXPECT_EQ(sorted(listAll("d:\\gbk\\淺*.*", kFilesOnly)), (Names{"淺.txt", "淺acad.lsp"}));
    EXPECT_EQ(listAll("d:\\gbk\\淺acad.lsp", kFilesOnly), Names{"淺acad.lsp"});
}

}  // namespace
