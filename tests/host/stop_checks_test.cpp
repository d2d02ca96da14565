// A click at every single stop check of a small run: whatever the check, the run
// behaves as if it had been cut exactly there.
#include "tests/host/engine_test_support.h"

namespace {

// A subdirectory with "." and "..", a removable target, an undeletable "lcm.fas"
// met twice, a plain file, and a process to end.
void buildSmallInfection(FakePlatform& fake) {
    fake.addProcess("dwgrun.exe");
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\d\\");
    fake.addFile("c:\\x.txt");
    fake.addDotEntries("c:\\d\\");
    fake.addFile("c:\\d\\acad.lsp");
    fake.addFile("c:\\d\\lcm.fas", kAttributeReadOnly);
    fake.addFile("c:\\d\\acad.vlx");
}

struct FullRun {
    std::vector<std::string> logAtPump;
    std::vector<std::size_t> deletionsAtPump;
    std::vector<std::string> deleted;
    int pumps = 0;
};

FullRun recordFullRun() {
    FakePlatform fake;
    buildSmallInfection(fake);
    runScan();
    return {fake.logAtPump, fake.deletionsAtPump, fake.deleted, fake.pumpCount};
}

std::vector<std::string> firstDeletions(const FullRun& full, int pump) {
    const std::size_t count = full.deletionsAtPump[pump - 1];
    return {full.deleted.begin(), full.deleted.begin() + static_cast<long>(count)};
}

}  // namespace

TEST(StopChecks, StopAtAnyCheckEndsTheRunWithStopLinesAndNoFurtherDeletion) {
    const FullRun full = recordFullRun();
    ASSERT_GT(full.pumps, 3 + 23 * 12);
    for (int k = 1; k <= full.pumps; ++k) {
        FakePlatform fake;
        buildSmallInfection(fake);
        fake.clickStopAtPump(k);
        runScan();
        ASSERT_EQ(fake.log, full.logAtPump[k - 1] + "\r\n您手动终止了查杀，运行停止...") << "stop at check " << k;
        ASSERT_EQ(fake.deleted, firstDeletions(full, k)) << "stop at check " << k;
        ASSERT_EQ(fake.pumpCount, k);
        ASSERT_EQ(fake.openSearches, 0) << "stop at check " << k;
        ASSERT_FALSE(isRunGoing());
        ASSERT_TRUE(fake.messageBoxes.empty());
    }
}

TEST(StopChecks, ExitAtAnyCheckEndsTheProcessWithNothingMoreWritten) {
    const FullRun full = recordFullRun();
    for (int k = 1; k <= full.pumps; ++k) {
        FakePlatform fake;
        buildSmallInfection(fake);
        fake.clickExitAtPump(k);
        try {
            runScan();
            FAIL() << "the run returned after Exit at check " << k;
        } catch (const ProgramExit& exit) {
            ASSERT_EQ(exit.code, 0);
        }
        ASSERT_EQ(fake.log, full.logAtPump[k - 1]) << "exit at check " << k;
        ASSERT_EQ(fake.deleted, firstDeletions(full, k)) << "exit at check " << k;
        ASSERT_EQ(fake.pumpCount, k);
        ASSERT_EQ(fake.trace.back(), "exit 0");
    }
}

TEST(StopChecks, ScanAtAnyCheckNestsARunAndTheOuterRunFinishesItsOwnWork) {
    const FullRun full = recordFullRun();
    for (int k = 1; k <= full.pumps; ++k) {
        FakePlatform fake;
        buildSmallInfection(fake);
        fake.clickScanAtPump(k);
        runScan();
        const std::string transcript = utf8(fake.log);
        // The pane was cleared by the nested run: it starts with a fresh header.
        ASSERT_EQ(transcript.rfind(expected::header(), 0), 0u) << "scan at check " << k;
        // Both removable targets are gone, each deleted exactly once.
        ASSERT_EQ(std::set<std::string>(fake.deleted.begin(), fake.deleted.end()),
                  (std::set<std::string>{"c:\\d\\acad.lsp", "c:\\d\\acad.vlx"}));
        ASSERT_EQ(fake.deleted.size(), 2u);
        // The last summary is the outer run's: it counts what both runs did after
        // the nested start (the nested run reset the counters).
        const int removedAfterNestedStart = static_cast<int>(2 - firstDeletions(full, k).size());
        const int failuresAfterNestedStart = scanState.failedCount;
        const std::string lastSummary =
            expected::summaryLines(removedAfterNestedStart + failuresAfterNestedStart == 0
                                       ? expected::nothingFoundSummary(0)
                                       : expected::foundSummary(removedAfterNestedStart, failuresAfterNestedStart, 0));
        ASSERT_NE(transcript.find(lastSummary), std::string::npos) << "scan at check " << k << "\n" << transcript;
        ASSERT_FALSE(isRunGoing());
    }
}
