/*
 * Runs whole scans over a fake drive and checks what the removal step does to each target it
 * meets: which files are deleted or only attempted, the lines written to the log, the two count
 * labels and the scan state's counters. The EngineTest fixture supplies `fake`, which each test
 * fills before runScan and whose deleted, deletionAttempts and trace lists it reads afterwards,
 * along with log(), caption() and scanState. The trace records log appends, captions, repaints,
 * pumps and deletions in call order, so a test can pin down the order in which a removal reports
 * itself.
 */
#include "tests/host/engine_test_support.h"

namespace {

class RemovalTest : public EngineTest {
  protected:
    // c:\ holds five targets (stored capitals, hidden and system, read-only, an
    // undeletable "lcm.fas"), decoys next to them, and a directory named like a target.
    void buildInfectedRoot() {
        fake.addDrive("c:\\");
        fake.addDirectory("c:\\acad.lsp\\");
        fake.addFile("c:\\ACAD.LSP");
        fake.addFile("c:\\acaddoc.lsp", kAttributeHidden | kAttributeSystem | kAttributeArchive);
        fake.addFile("c:\\acad.fas", kAttributeReadOnly | kAttributeArchive);
        fake.addFile("c:\\lcm.fas");
        fake.failDeletionOf("c:\\lcm.fas");
        // Each decoy differs from a target name by a suffix, a missing or extra letter, a prefix
        // or a trailing space, so matching any of them would show up in the deletion lists checked
        // below.
        for (const char* decoy : {"c:\\acad.lsp.bak", "c:\\acad.ls", "c:\\acadd.lsp", "c:\\xacad.lsp", "c:\\acad.vlx ",
                                  "c:\\lcm.fas.txt", "c:\\desktop.ini"})
            fake.addFile(decoy);
        // A long name whose 8.3 alias happens to be a target name: not a target.
        fake.addFile("c:\\acad settings.lsp", kAttributeArchive, "ACAD.LSP");
        // The dot entries and notes.txt sit inside the directory named acad.lsp, which the walk
        // must enter as a folder without deleting it or its file.
        fake.addDotEntries("c:\\acad.lsp\\");
        fake.addFile("c:\\acad.lsp\\notes.txt");
    }
};

}  // namespace

TEST_F(RemovalTest, DeletesTargetsByStoredNameAndReportsEveryOutcome) {
    buildInfectedRoot();
    runScan();

    // lcm.fas is attempted twice and fails both times, so it yields two failure lines and, with
    // acad.fas, a failed count of 3 beside the 2 removals.
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::removedLine("c:\\acaddoc.lsp") + expected::removedLine("c:\\ACAD.LSP") +
                         expected::failedLine("c:\\acad.fas") + expected::failedLine("c:\\lcm.fas") +
                         expected::failedLine("c:\\lcm.fas") + expected::summaryLines(expected::foundSummary(2, 3, 0)) +
                         expected::kWarningLines);
    EXPECT_EQ(fake.deleted, (std::vector<std::string>{"c:\\acaddoc.lsp", "c:\\ACAD.LSP"}));
    EXPECT_EQ(fake.deletionAttempts, (std::vector<std::string>{"c:\\acaddoc.lsp", "c:\\ACAD.LSP", "c:\\acad.fas",
                                                               "c:\\lcm.fas", "c:\\lcm.fas"}));
    EXPECT_TRUE(fake.exists("c:\\acad.lsp\\notes.txt"));
    EXPECT_TRUE(fake.exists("c:\\acad settings.lsp"));
    EXPECT_EQ(caption(Control::标签3), u8"病毒清除成功：2个");
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：3个");
    EXPECT_EQ(scanState.removedCount, 2);
    EXPECT_EQ(scanState.failedCount, 3);
    EXPECT_EQ(scanState.scannedCount, 13);  // every file of c:\ and c:\acad.lsp\, targets included
}

TEST_F(RemovalTest, LineComesBeforeTheCountAndTheCountLabelIsRepaintedAtOnce) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.addFile("c:\\acad.fas", kAttributeReadOnly);
    runScan();

    // Gives an entry's index in the trace, or trace.size() when it is absent, which the assertion
    // below rules out for the deletion.
    auto at = [&](const std::string& entry) {
        return std::find(fake.trace.begin(), fake.trace.end(), entry) - fake.trace.begin();
    };
    const auto deletion = at("delete c:\\acad.lsp");
    ASSERT_LT(deletion, static_cast<long>(fake.trace.size()));
    // The found file's line break and a pump come just before the deletion, so the file's log line
    // is opened before the file is touched.
    EXPECT_EQ(fake.trace[deletion - 2], "appendLog \r\n");
    EXPECT_EQ(fake.trace[deletion - 1].rfind("pump ", 0), 0u);
    EXPECT_EQ(fake.trace[deletion + 1], "appendLog 病毒清除成功： c:\\acad.lsp");
    EXPECT_EQ(fake.trace[deletion + 2], "setCaption 标签3 病毒清除成功：1个");
    EXPECT_EQ(fake.trace[deletion + 3], "refresh 标签3");
    const auto failure = at("appendLog 病毒清除失败： c:\\acad.fas");
    EXPECT_EQ(fake.trace[failure + 1], "setCaption 标签4 病毒清除失败：1个");
    EXPECT_EQ(fake.trace[failure + 2], "refresh 标签4");
    // The walk's captions wait for the next pump instead.
    const auto fileCaption = at("setCaption 标签1 正在查杀文件： c:\\acad.lsp");
    EXPECT_EQ(fake.trace[fileCaption + 1].rfind("setCaption 标签2", 0), 0u);
    EXPECT_EQ(fake.trace[fileCaption + 2].rfind("pump ", 0), 0u);
}

TEST_F(RemovalTest, DirectoryWithNoTargetWritesNothing) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\readme.txt");
    runScan();
    EXPECT_EQ(log(), expected::header() + cleanRunTail(0));
    EXPECT_TRUE(fake.deletionAttempts.empty());
}

TEST_F(RemovalTest, StopAfterAFoundFilesLineBreakLeavesThatFileInPlace) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    // Pumps 4 and 5 count the file and follow its listing, 6 and 7 follow lookups
    // 1 and 2; 8 stands between the found file's line break and its deletion.
    fake.clickStopAtPump(8);
    runScan();
    // The log ends with the bare line break and the stop lines: no removal or failure line and no
    // summary follow.
    EXPECT_EQ(log(),
              expected::header() + expected::kNoProcesses + expected::kWalkOpening + u8"\r\n" + expected::kStopLines);
    EXPECT_TRUE(fake.exists("c:\\acad.lsp"));
    EXPECT_TRUE(fake.deletionAttempts.empty());
}

TEST_F(RemovalTest, FileThatVanishedBeforeItsDeletionIsReportedAsAFailure) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\dwgrun.bat");
    // The file disappears between being found and being deleted, so its deletion counts as one
    // failure and no removal.
    fake.vanishBeforeDeletion("c:\\dwgrun.bat");
    runScan();
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::failedLine("c:\\dwgrun.bat") +
                         expected::summaryLines(expected::foundSummary(0, 1, 0)) + expected::kWarningLines);
}

TEST_F(RemovalTest, PathsWithChineseNamesKeepTheirBytes) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\图纸 2024\\");
    fake.addFile("c:\\图纸 2024\\Acad.Lsp");
    runScan();
    // The mixed-case name Acad.Lsp is still a target, and its UTF-8 path reaches the deletion and
    // the removal line byte for byte.
    EXPECT_EQ(fake.deleted, std::vector<std::string>{"c:\\图纸 2024\\Acad.Lsp"});
    EXPECT_NE(log().find(expected::removedLine(u8"c:\\图纸 2024\\Acad.Lsp")), std::string::npos);
}
