/*
 * Tests of one scan run, driven by a fake platform that injects a Stop at a chosen numbered pump
 * check. Each test checks what the run leaves behind: log text, captions, the pump count, open
 * searches and whether a run is still marked as going.
 */
#include "tests/host/engine_test_support.h"

using RunTest = EngineTest;

TEST_F(RunTest, MachineWithoutDrivesGivesHeaderSweepOpeningAndSummary) {
    fake.now = {2024, 7, 5, 14, 5, 0};
    runScan();
    EXPECT_EQ(log(), expected::header(u8"2024年7月5日14时5分") + cleanRunTail(0));
    EXPECT_EQ(caption(Control::标签1), expected::nothingFoundSummary(0));
    EXPECT_TRUE(fake.messageBoxes.empty());
    // Two header checks, one in the sweep, and for each of the 23 absent roots one
    // after its (empty) file listing and one after each of lookups 1 to 11.
    EXPECT_EQ(fake.pumpCount, 2 + 1 + 23 * 12);
    EXPECT_EQ(fake.openSearches, 0);
    EXPECT_FALSE(isRunGoing());
}

TEST_F(RunTest, StopSeenAtFirstCheckLeavesOnlyStopLinesInTheClearedPane) {
    fake.atPump(1, [&] {
        // 12300 ticks pass before the stop, and the stop caption shows them as 12 seconds.
        fake.tick += 12300;
        requestStop();
    });
    runScan();
    // The pane is cleared before the first check, so nothing precedes the stop lines.
    EXPECT_EQ(log(), expected::kStopLines);
    EXPECT_EQ(caption(Control::标签1), expected::stopCaption(12));
    EXPECT_EQ(fake.pumpCount, 1);
    EXPECT_EQ(fake.openSearches, 0);
    EXPECT_FALSE(isRunGoing());
}

TEST_F(RunTest, StopSeenAtSecondCheckLeavesHeaderThenStopLines) {
    fake.addProcess("acad.exe");
    fake.clickStopAtPump(2);
    runScan();
    // The second check comes after the header but before any process is ended, so the running
    // acad.exe stays untouched.
    EXPECT_EQ(log(), expected::header() + expected::kStopLines);
    EXPECT_TRUE(fake.terminated.empty());
    EXPECT_EQ(fake.pumpCount, 2);
    EXPECT_FALSE(isRunGoing());
}

TEST_F(RunTest, StartResetsFlagAndCountersButNotTheLabels) {
    // These nonzero values and the old log must all be reset by the first check; the preset tick
    // of 5000 must become the start tick.
    scanState = {7, 1, 4, 3, 99};
    fake.captions[Control::标签2] = "扫描文件数：99个";
    fake.captions[Control::标签3] = "病毒清除成功：4个";
    fake.captions[Control::标签4] = "病毒清除失败：3个";
    fake.tick = 5000;
    fake.atPump(1, [&] {
        EXPECT_EQ(scanState.startTick, 5000);
        EXPECT_EQ(scanState.stopRequested, 0);
        EXPECT_EQ(scanState.removedCount, 0);
        EXPECT_EQ(scanState.failedCount, 0);
        EXPECT_EQ(scanState.scannedCount, 0);
        EXPECT_EQ(fake.log, "");
    });
    fake.clickStopAtPump(2);
    runScan();
    EXPECT_EQ(caption(Control::标签2), u8"扫描文件数：99个");
    EXPECT_EQ(caption(Control::标签3), u8"病毒清除成功：4个");
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：3个");
}

TEST_F(RunTest, StopMidListingReleasesTheOpenSearch) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\a\\");
    fake.addDirectory("c:\\b\\");
    fake.clickStopAtPump(4);  // at c:\'s first listed subdirectory, with its listing open
    runScan();
    EXPECT_EQ(fake.pumpCount, 4);
    // Zero means the subdirectory listing open at the stop was closed.
    EXPECT_EQ(fake.openSearches, 0);
    EXPECT_FALSE(isRunGoing());
}

TEST_F(RunTest, ARunAfterAStoppedRunStartsNormally) {
    fake.clickStopAtPump(1);
    runScan();
    // The flag is still set after the stopped run, so the next run must clear it itself to produce
    // a full log.
    ASSERT_EQ(scanState.stopRequested, 1);
    runScan();
    EXPECT_EQ(log(), expected::header() + cleanRunTail(0));
}
