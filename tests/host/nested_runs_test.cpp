#include "tests/host/engine_test_support.h"

namespace {

class NestedRunTest : public EngineTest {
  protected:
    // c:\a\ and c:\b\ each hold one target.
    void buildTwoInfectedFolders() {
        fake.addDrive("c:\\");
        fake.addDirectory("c:\\a\\");
        fake.addDirectory("c:\\b\\");
        fake.addFile("c:\\a\\acad.lsp");
        fake.addFile("c:\\b\\acad.fas");
    }
};

}  // namespace

TEST_F(NestedRunTest, OuterRunContinuesBelowTheNestedSummaryAndTimesItself) {
    buildTwoInfectedFolders();
    fake.tick = 1000;
    bool nested = false;
    fake.onEveryPump([&] {
        if (nested || fake.deleted.empty())
            return;
        nested = true;  // right after the outer run deleted c:\a\acad.lsp
        fake.tick = 11000;
        runScan();  // the nested run: 0 s long, it removes c:\b\acad.fas
        fake.tick = 41000;
    });
    runScan();

    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::removedLine("c:\\b\\acad.fas") +
                         expected::summaryLines(expected::foundSummary(1, 0, 0)) +
                         expected::summaryLines(expected::foundSummary(1, 0, 40)));
    EXPECT_EQ(caption(Control::标签1), expected::foundSummary(1, 0, 40));
    EXPECT_EQ(caption(Control::标签3), u8"病毒清除成功：1个");
    EXPECT_FALSE(isRunGoing());
}

TEST_F(NestedRunTest, StopInsideTheNestedRunEndsBothRuns) {
    buildTwoInfectedFolders();
    fake.clickScanAtPump(4);   // during the outer walk of the c: root
    fake.clickStopAtPump(10);  // inside the nested run, after its listing of the c: root
    runScan();
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening + expected::kStopLines);
    EXPECT_EQ(fake.pumpCount, 10);  // the outer run ends at the check right after the pump that held the nested run
    EXPECT_TRUE(fake.deleted.empty());
    EXPECT_FALSE(isRunGoing());
}

TEST_F(NestedRunTest, StopAfterTheNestedSummaryStopsTheOuterRunWithItsOwnSeconds) {
    buildTwoInfectedFolders();
    fake.tick = 1000;
    fake.atPump(4, [&] {
        fake.tick = 5000;
        runScan();
        fake.tick = 20000;
        requestStop();  // the same pump: the outer run is still going
    });
    runScan();
    EXPECT_EQ(caption(Control::标签1), expected::stopCaption(19));
    EXPECT_EQ(log().substr(log().size() - std::string(expected::kStopLines).size()), expected::kStopLines);
}
