#include "tests/host/engine_test_support.h"

namespace {

class WalkTest : public EngineTest {
  protected:
    // Two drives, directories with and without "." and "..", hidden and system
    // entries, a file caught by a lookup, and a directory holding only directories.
    void buildTwoDriveTree() {
        fake.addDrive("c:\\");
        fake.addDrive("d:\\");
        fake.addDirectory("c:\\Program Files\\");
        fake.addDirectory("c:\\Hidden\\", kAttributeDirectory | kAttributeHidden | kAttributeSystem);
        fake.addFile("c:\\boot.ini", kAttributeHidden | kAttributeSystem | kAttributeArchive);
        fake.addDirectory("d:\\data\\");
        fake.addFile("d:\\Readme.TXT", kAttributeNormal);
        fake.addDotEntries("c:\\Program Files\\");
        fake.addFile("c:\\Program Files\\Setup.LOG");
        fake.addDirectory("c:\\Program Files\\App\\");
        fake.addDotEntries("c:\\Hidden\\");
        fake.addFile("c:\\Hidden\\secret.txt", kAttributeHidden | kAttributeArchive);
        fake.addDotEntries("d:\\data\\");
        fake.addDirectory("d:\\data\\only\\");
        fake.addDotEntries("c:\\Program Files\\App\\");
        fake.addFile("c:\\Program Files\\App\\ACAD.LSP");
    }

    // The directories listed with "*.*", in the order of their first listing.
    std::vector<std::string> visitedDirectories() const {
        std::vector<std::string> visited;
        for (const std::string& pattern : traced("find ")) {
            const std::string suffix = "*.*";
            if (pattern.size() < suffix.size() || pattern.compare(pattern.size() - 3, 3, suffix) != 0)
                continue;
            const std::string directory = pattern.substr(0, pattern.size() - 3);
            if (visited.empty() || visited.back() != directory)
                visited.push_back(directory);
        }
        return visited;
    }

    // Stop checks made from a directory's first listing until the next directory's.
    int stopChecksWhileVisiting(const std::string& directory) const {
        int count = 0;
        bool inside = false;
        for (const std::string& entry : fake.trace) {
            if (entry.rfind("find ", 0) == 0 && entry.size() > 8 && entry.compare(entry.size() - 3, 3, "*.*") == 0)
                inside = entry == "find " + directory + "*.*";
            else if (inside && entry.rfind("pump ", 0) == 0)
                ++count;
        }
        return count;
    }
};

std::vector<std::string> allRootsThen(const std::vector<std::string>& rest) {
    std::vector<std::string> visited;
    for (const char* root :
         {"c:\\", "d:\\", "e:\\", "f:\\", "g:\\", "h:\\", "i:\\", "j:\\", "k:\\", "l:\\", "m:\\", "n:\\",
          "o:\\", "p:\\", "r:\\", "s:\\", "t:\\", "u:\\", "v:\\", "w:\\", "x:\\", "y:\\", "z:\\"})
        visited.push_back(root);
    visited.insert(visited.end(), rest.begin(), rest.end());
    return visited;
}

}  // namespace

TEST_F(WalkTest, VisitsAllDrivesBreadthFirstAndCountsEveryFile) {
    buildTwoDriveTree();
    runScan();

    EXPECT_EQ(visitedDirectories(), allRootsThen({"c:\\Program Files\\", "c:\\Hidden\\", "d:\\data\\",
                                                  "c:\\Program Files\\App\\", "d:\\data\\only\\"}));
    EXPECT_EQ(traced("setCaption 标签1 "),
              (std::vector<std::string>{
                  u8"正在查杀文件： c:\\boot.ini", u8"正在查杀文件： d:\\Readme.TXT",
                  u8"正在查杀文件： c:\\Program Files\\Setup.LOG", u8"正在查杀文件： c:\\Hidden\\secret.txt",
                  u8"正在查杀文件： c:\\Program Files\\App\\ACAD.LSP", expected::foundSummary(1, 0, 0)}));
    EXPECT_EQ(traced("setCaption 标签2 "),
              (std::vector<std::string>{u8"扫描文件数：1个", u8"扫描文件数：2个", u8"扫描文件数：3个",
                                        u8"扫描文件数：4个", u8"扫描文件数：5个"}));
    EXPECT_EQ(scanState.scannedCount, 5);  // the target file is counted before it is removed
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::removedLine("c:\\Program Files\\App\\ACAD.LSP") +
                         expected::summaryLines(expected::foundSummary(1, 0, 0)));
}

TEST_F(WalkTest, EachListedEntryDotsIncludedCostsOneStopCheck) {
    buildTwoDriveTree();
    runScan();
    // S directory entries + F files + 1 after the file listing + M found files + 11.
    EXPECT_EQ(stopChecksWhileVisiting("c:\\Program Files\\"), 3 + 1 + 1 + 0 + 11);
    EXPECT_EQ(stopChecksWhileVisiting("c:\\Program Files\\App\\"), 2 + 1 + 1 + 1 + 11);
    EXPECT_EQ(stopChecksWhileVisiting("d:\\data\\only\\"), 0 + 0 + 1 + 0 + 11);
    EXPECT_EQ(stopChecksWhileVisiting("e:\\"), 12);
    // "." and ".." are never queued: nothing like "c:\\Hidden\\.\\" is listed.
    for (const std::string& directory : visitedDirectories())
        EXPECT_EQ(directory.find("\\.\\"), std::string::npos) << directory;
}

TEST_F(WalkTest, DirectoryHoldingOnlyDirectoriesLeavesCountAndCaptionsAlone) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\x\\");
    fake.addDirectory("c:\\x\\y\\");
    fake.captions[Control::标签2] = "扫描文件数：41个";
    runScan();
    EXPECT_EQ(scanState.scannedCount, 0);
    EXPECT_TRUE(traced("setCaption 标签2").empty());
    EXPECT_EQ(caption(Control::标签2), u8"扫描文件数：41个");
}

TEST_F(WalkTest, UnreadableDirectoryYieldsNothingButStillCostsItsLookups) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\locked\\");
    fake.addFile("c:\\locked\\acad.lsp");
    fake.makeUnreadable("c:\\locked\\");
    runScan();
    EXPECT_TRUE(fake.deletionAttempts.empty());
    EXPECT_EQ(stopChecksWhileVisiting("c:\\locked\\"), 12);
    EXPECT_EQ(log(), expected::header() + cleanRunTail(0));
}

TEST_F(WalkTest, StopDuringSubdirectoryListingQueuesWhatWasListedButVisitsNothingMore) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\a\\");
    fake.addDirectory("c:\\b\\");
    fake.addFile("c:\\f.txt");
    fake.clickStopAtPump(5);  // at c:\'s second subdirectory
    runScan();
    EXPECT_EQ(scanState.scannedCount, 0);
    EXPECT_EQ(visitedDirectories(), std::vector<std::string>{"c:\\"});
}

TEST_F(WalkTest, LinksBackToTheirOwnAncestorsAreNotDescended) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\a\\");
    fake.addDirectory("c:\\b\\");
    fake.addDotEntries("c:\\a\\");
    fake.addFile("c:\\a\\f.txt");
    fake.addLink("c:\\a\\up\\", "c:\\");       // to an ancestor
    fake.addLink("c:\\a\\self\\", "c:\\a\\");  // to the directory holding it
    fake.addLink("c:\\a\\side\\", "c:\\b\\");  // to a sibling: walked, its files counted again
    fake.addFile("c:\\b\\g.txt");
    fake.pumpLimit = 20000;

    runScan();

    EXPECT_EQ(visitedDirectories(), allRootsThen({"c:\\a\\", "c:\\b\\", "c:\\a\\side\\"}));
    EXPECT_EQ(traced("setCaption 标签1 "),
              (std::vector<std::string>{u8"正在查杀文件： c:\\a\\f.txt", u8"正在查杀文件： c:\\b\\g.txt",
                                        u8"正在查杀文件： c:\\a\\side\\g.txt", expected::nothingFoundSummary(0)}));
    // The skipped links still cost their stop checks, like every listed entry.
    EXPECT_EQ(stopChecksWhileVisiting("c:\\a\\"), 5 + 1 + 1 + 11);
}
