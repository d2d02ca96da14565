#include "tests/host/engine_test_support.h"

using SummaryTest = EngineTest;

TEST_F(SummaryTest, FoundSummaryGoesToLogAndStatusLineThenTheWarning) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.addFile("c:\\acad.vlx");
    fake.addFile("c:\\acad.ini", kAttributeReadOnly);
    fake.atPump(3, [&] { fake.tick += 75400; });
    runScan();
    const std::string summary = expected::foundSummary(2, 1, 75);
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::removedLine("c:\\acad.lsp") + expected::failedLine("c:\\acad.ini") +
                         expected::removedLine("c:\\acad.vlx") + expected::summaryLines(summary) +
                         expected::kWarningLines);
    EXPECT_EQ(caption(Control::标签1), summary);
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(utf8(fake.messageBoxes[0]), expected::kSafeModeWarning);
    EXPECT_EQ(fake.messageBoxStyles[0], 0x30u);  // OK button and warning icon
    EXPECT_EQ(scanState.startTick, 75);
    // The box comes after the summary line and before the warning's own lines.
    EXPECT_EQ(fake.trace[fake.trace.size() - 3].rfind("messageBox ", 0), 0u);
}

TEST_F(SummaryTest, OnlyRemovalsGiveNoWarning) {
    fake.addDrive("c:\\");
    for (const char* target : {"c:\\acad.lsp", "c:\\acad.sys", "c:\\winsys.ini"})
        fake.addFile(target);
    runScan();
    EXPECT_EQ(caption(Control::标签1), expected::foundSummary(3, 0, 0));
    EXPECT_TRUE(fake.messageBoxes.empty());
    EXPECT_EQ(log().substr(log().size() - 2), "\r\n");
}

TEST_F(SummaryTest, CleanRunAfterAFailedRunStillShowsTheWarning) {
    fake.addDrive("d:\\");
    for (const char* target : {"d:\\acad.lsp", "d:\\acad.fas", "d:\\acad.vlx"})
        fake.addFile(target, kAttributeReadOnly);
    runScan();  // an earlier run, whose three removals fail
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    fake.makeUnreadable("d:\\");  // nothing for the next run to find
    runScan();
    EXPECT_EQ(fake.messageBoxes.size(), 2u);
    EXPECT_EQ(log(), expected::header() + cleanRunTail(0) + expected::kWarningLines);
    EXPECT_EQ(scanState.failedCount, 0);
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：3个");
}

TEST_F(SummaryTest, ElapsedTimeIsRightAcrossTheTickCountersWrap) {
    struct Case {
        std::uint32_t start, end;
        int seconds;
    };
    const Case cases[] = {
        {1000, 1999, 0},
        {1000, 2999, 1},
        {2147483000u, 2147493000u, 10},  // past 2^31: negative as a signed value
        {4294960000u, 3000u, 10},        // past 2^32: the counter wrapped to 0
    };
    for (const Case& c : cases) {
        scanState.startTick = static_cast<std::int32_t>(c.start);
        fake.tick = c.end;
        EXPECT_EQ(elapsedSeconds(), c.seconds) << c.start << " -> " << c.end;
    }
}

using StopTest = EngineTest;

TEST_F(StopTest, StopWritesItsLinesAndCaptionOnceWithTheSecondsSoFar) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.atPump(4, [&] {
        fake.tick += 12300;
        requestStop();
        requestStop();  // a second click in the same pump does nothing
    });
    runScan();
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening + expected::kStopLines);
    EXPECT_EQ(caption(Control::标签1), expected::stopCaption(12));
    EXPECT_EQ(scanState.startTick, 12);
    EXPECT_TRUE(fake.exists("c:\\acad.lsp"));
}

TEST_F(StopTest, StopWithNoRunGoingChangesNothing) {
    auto expectStopIgnored = [&](const char* when) {
        const ScanState before = scanState;
        const std::string logBefore = fake.log;
        const auto captionsBefore = fake.captions;
        fake.tick += 5000;
        requestStop();
        EXPECT_EQ(fake.log, logBefore) << when;
        EXPECT_EQ(fake.captions, captionsBefore) << when;
        EXPECT_EQ(scanState.stopRequested, before.stopRequested) << when;
        EXPECT_EQ(scanState.startTick, before.startTick) << when;
    };
    expectStopIgnored("before any run");

    runScan();  // ends by its summary, leaving the flag clear
    ASSERT_EQ(scanState.stopRequested, 0);
    expectStopIgnored("after a summary");

    fake.addProcess("dwgrun.exe", false);
    runScan();  // ends by a failed termination
    expectStopIgnored("after a failed termination");
}
