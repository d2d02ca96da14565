// Directory searches and deletions on the fixture under d:\listing, d:\lookup
// and d:\deletion. Wine lists "." and ".." first, then the other entries sorted
// by upper-cased name, the same way on every run.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/windows/test_support.h"

namespace {

using Names = std::vector<std::string>;

class FileSearchTest : public ::testing::Test {
  protected:
    // Hidden and system bits cannot be made from the Unix side; Wine keeps them
    // in an extended attribute once set here.
    static void SetUpTestSuite() {
        ASSERT_TRUE(SetFileAttributesA("d:\\listing\\hidden.txt", FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SetFileAttributesA("d:\\listing\\hidden_dir", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
        ASSERT_TRUE(SetFileAttributesA("d:\\listing\\system_dir", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY));
    }
};

struct FilterCase {
    const char* what;
    AttributeFilter filter;
    Names expected;
};

TEST_F(FileSearchTest, FilterChoosesTheListedEntries) {
    const FilterCase cases[] = {
        {"directories, dot entries and hidden, system and linked ones included",
         kDirectoriesOnly,
         {".", "..", "hidden_dir", "link_dir", "plain_dir", "system_dir"}},
        {"omitted: every entry but directories",
         kFilesOnly,
         {"ALPHA.TXT", "beta.txt", "hidden.txt", "readonly.txt", "中文.lsp"}},
        {"hidden", kAttributeHidden, {"hidden.txt", "hidden_dir"}},
        {"system", kAttributeSystem, {"system_dir"}},
        {"read-only", kAttributeReadOnly, {"readonly.txt"}},
        {"bits beyond 0x37 are dropped", kAttributeSystem | kAttributeNormal | kAttributeReparsePoint, {"system_dir"}},
        // Only an entry whose attribute word is 0 passes; Wine lists none.
        {"mask that is 0 after dropping", kAttributeReparsePoint | 0x8, {}},
        {"zero", 0u, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listAll("d:\\listing\\*.*", c.filter), c.expected);
    }
}

TEST_F(FileSearchTest, ReportsTheAttributesOfTheEntryItReturned) {
    FileFinder finder;
    std::string name = findFirst(finder, "d:\\listing\\*.*", kDirectoriesOnly);
    while (!name.empty() && name != "link_dir")
        name = findNext(finder, kDirectoriesOnly);
    ASSERT_EQ(name, "link_dir");
    // A Unix symbolic link to a directory is a directory link to Windows programs.
    EXPECT_EQ(finder.lastAttributes, kAttributeDirectory | kAttributeReparsePoint);
    EXPECT_EQ(findNext(finder, kDirectoriesOnly), "plain_dir");
    EXPECT_EQ(finder.lastAttributes, kAttributeDirectory);
    EXPECT_EQ(findNext(finder, kDirectoriesOnly), "system_dir");
    EXPECT_EQ(finder.lastAttributes, kAttributeDirectory | kAttributeSystem);

    EXPECT_EQ(findNext(finder, kDirectoriesOnly), "");
    EXPECT_EQ(finder.search, nullptr);
    EXPECT_EQ(finder.lastAttributes, 0u);
}

TEST_F(FileSearchTest, LookupIgnoresLetterCaseAndReturnsTheStoredName) {
    FileFinder finder;
    EXPECT_EQ(findFirst(finder, "d:\\lookup\\acad.lsp", kFilesOnly), "ACAD.LSP");
    EXPECT_EQ(findNext(finder, kFilesOnly), "");
    EXPECT_EQ(finder.search, nullptr);
}

TEST_F(FileSearchTest, EmptyResultLeavesNoOpenSearch) {
    struct Case {
        const char* pattern;
        AttributeFilter filter;
    };
    const Case cases[] = {
        {"d:\\lookup\\acad.fas", kFilesOnly},      // no such entry
        {"d:\\deletion\\folder.lsp", kFilesOnly},  // a directory bearing a file's name
        {"d:\\empty\\*.*", kFilesOnly},            // only "." and ".." listed
        {"d:\\no_such_folder\\*.*", kDirectoriesOnly},
        {"d:\\no_such_folder\\acad.lsp", kFilesOnly},  // a lookup in a folder that is not there
        {"m:\\*.*", kDirectoriesOnly},                 // a drive that is not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        FileFinder finder;
        ASSERT_NE(findFirst(finder, "d:\\listing\\*.*", kDirectoriesOnly), "");
        EXPECT_EQ(findFirst(finder, c.pattern, c.filter), "");
        EXPECT_EQ(finder.search, nullptr);
        EXPECT_EQ(finder.lastAttributes, 0u);
        EXPECT_EQ(findNext(finder, c.filter), "");
    }
}

// An empty folder lists nothing and says so with no error; a folder or drive
// that is not there says why, so that a walk can tell a failed listing from an
// empty folder. A lookup by name leaves the word of the last listing alone.
TEST_F(FileSearchTest, AListingThatFailsIsToldFromAnEmptyOne) {
    struct Case {
        const char* pattern;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"d:\\empty\\*.*", 0},
        {"d:\\listing\\*.*", 0},
        {"e:\\*.*", 0},  // an empty drive's root lists not even "." and ".."
        {"d:\\no_such_folder\\*.*", ERROR_PATH_NOT_FOUND},
        {"m:\\*.*", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        FileFinder finder;
        finder.listingError = 12345;
        std::string name = findFirst(finder, c.pattern, kFilesOnly);
        while (!name.empty())
            name = findNext(finder, kFilesOnly);
        EXPECT_EQ(finder.listingError, c.error);
        findFirst(finder, "d:\\lookup\\acad.lsp", kFilesOnly);
        EXPECT_EQ(finder.listingError, c.error) << "a lookup by name";
        closeFinder(finder);
    }
}

TEST_F(FileSearchTest, FindNextWithoutAnOpenSearchGivesNothing) {
    FileFinder finder;
    EXPECT_EQ(findNext(finder, kDirectoriesOnly), "");
    EXPECT_EQ(findNext(finder, kFilesOnly), "");
    closeFinder(finder);
    EXPECT_EQ(finder.search, nullptr);
}

// Blocks in use on the process heap, where the system keeps the state of each
// open search (under Wine its directory handle is closed at the listing's end,
// but the state stays until FindClose).
int heapBlocksInUse() {
    HANDLE heap = GetProcessHeap();
    PROCESS_HEAP_ENTRY entry = {};
    int inUse = 0;
    HeapLock(heap);
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            ++inUse;
    }
    HeapUnlock(heap);
    return inUse;
}

// A walk starts searches in every directory of the machine; a search left open
// each time would exhaust the process long before the walk ends.
TEST_F(FileSearchTest, EverySearchIsReleased) {
    const char kListing[] = "d:\\listing\\*.*";
    listAll(kListing, kFilesOnly);
    const int before = heapBlocksInUse();
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        FileFinder finder;
        findFirst(finder, kListing, kDirectoriesOnly);
        findFirst(finder, kListing, kDirectoriesOnly);  // replaces the open search
        closeFinder(finder);
        // The listing ends on a file: the first ends on a passing entry, the
        // second while skipping entries that fail.
        listAll(kListing, kFilesOnly);
        listAll(kListing, kDirectoriesOnly);
        listAll("d:\\lookup\\acad.lsp", kFilesOnly);
    }
    EXPECT_LT(heapBlocksInUse() - before, kRounds) << "searches were left open";
}

struct DeletionCase {
    const char* path;
    bool deleted;
    bool remains;
};

TEST_F(FileSearchTest, DeleteFileTellsWhetherTheFileIsGone) {
    const DeletionCase cases[] = {
        {"d:\\deletion\\acaddoc.lsp", true, false},
        {"d:\\deletion\\中文.fas", true, false},
        // Read-only: the deletion fails and the file keeps its attributes.
        {"d:\\deletion\\locked.lsp", false, true},
        {"d:\\deletion\\folder.lsp", false, true},
        {"d:\\deletion\\missing.lsp", false, false},
    };
    FileFinder finder;
    for (const DeletionCase& c : cases) {
        SCOPED_TRACE(c.path);
        const DWORD attributesBefore = GetFileAttributesA(c.path);
        EXPECT_EQ(deleteFile(finder, c.path), c.deleted);
        EXPECT_EQ(existsOnDisk(c.path), c.remains);
        if (c.remains) {
            EXPECT_EQ(GetFileAttributesA(c.path), attributesBefore);
        }
    }
    EXPECT_EQ(listAll("d:\\deletion\\*.*", kFilesOnly), Names{"locked.lsp"});
    closeFinder(finder);
}

}  // namespace
