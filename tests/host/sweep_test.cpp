#include "tests/host/engine_test_support.h"

namespace {

struct SweepCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> processes;  // executable name, can be ended
    std::string sweepLines;
    bool endsRun;
    std::vector<std::string> terminated;
};

const SweepCase kSweepCases[] = {
    {"NeitherRuns", {{"explorer.exe", true}}, u8"AutoCAD不在运行状态...\r\n没有发现CAD病毒可疑进程...", false, {}},
    {"AcadInCapitalsIsEnded",
     {{"ACAD.EXE", true}},
     u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程成功...\r\n没有发现CAD病毒可疑进程...",
     false,
     {"ACAD.EXE"}},
    {"AcadCannotBeEnded",
     {{"acad.exe", false}, {"dwgrun.exe", true}},
     u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程失败...请您在安全模式上杀毒...",
     true,
     {}},
    {"VirusIsEnded",
     {{"DwgRun.exe", true}},
     u8"AutoCAD不在运行状态...\r\n发现一个CAD病毒在运行状态...\r\n成功终止病毒运行...",
     false,
     {"DwgRun.exe"}},
    {"VirusCannotBeEnded",
     {{"dwgrun.exe", false}},
     u8"AutoCAD不在运行状态...\r\n发现一个CAD病毒在运行状态...\r\n病毒进程终止失败...请您在安全模式上杀毒...",
     true,
     {}},
    {"BothAreEnded",
     {{"dwgrun.exe", true}, {"acad.exe", true}},
     u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程成功...\r\n"
     u8"发现一个CAD病毒在运行状态...\r\n成功终止病毒运行...",
     false,
     {"acad.exe", "dwgrun.exe"}},
    {"OfTwoAcadsOnlyTheFirstIsEnded",
     {{"acad.exe", true}, {"acad.exe", true}},
     u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程成功...\r\n没有发现CAD病毒可疑进程...",
     false,
     {"acad.exe"}},
    {"NamesThatOnlyLookAlikeAreNotEnded",
     {{"acad.exe.exe", true}, {"xacad.exe", true}, {"dwgrun.ex", true}},
     u8"AutoCAD不在运行状态...\r\n没有发现CAD病毒可疑进程...",
     false,
     {}},
};

void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << c.name;
}

class SweepTest : public EngineTest, public ::testing::WithParamInterface<SweepCase> {};

}  // namespace

TEST_P(SweepTest, WritesEachStepsOutcomeAndEndsTheRunOnlyOnAFailedTermination) {
    const SweepCase& c = GetParam();
    for (const auto& [name, canBeEnded] : c.processes)
        fake.addProcess(name, canBeEnded);
    fake.captions[Control::标签1] = "earlier";
    fake.captions[Control::标签2] = "扫描文件数：8个";

    runScan();

    const std::string afterSweep =
        c.endsRun ? "" : expected::kWalkOpening + expected::summaryLines(expected::nothingFoundSummary(0));
    EXPECT_EQ(log(), expected::header() + c.sweepLines + afterSweep);
    EXPECT_EQ(fake.terminated, c.terminated);
    if (c.endsRun) {
        EXPECT_EQ(fake.captions[Control::标签1], "earlier");
        EXPECT_EQ(caption(Control::标签2), u8"扫描文件数：8个");
        EXPECT_EQ(fake.pumpCount, 2 + (c.sweepLines.find(u8"发现一个") != std::string::npos ? 1 : 0));
        EXPECT_EQ(scanState.stopRequested, 0);
        EXPECT_EQ(fake.openSearches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SweepTest, ::testing::ValuesIn(kSweepCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(EngineTest, StopBetweenTheSweepStepsLeavesTheVirusProcessAlone) {
    fake.addProcess("acad.exe");
    fake.addProcess("dwgrun.exe");
    fake.clickStopAtPump(3);
    runScan();
    EXPECT_EQ(log(), expected::header() + u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程成功...\r\n" +
                         expected::kStopLines);
    EXPECT_EQ(fake.terminated, std::vector<std::string>{"acad.exe"});
}

// A clean-up told not to end AutoCAD names a running one and leaves it, however
// it is spelled and whether or not it could be ended; the malware's process is
// still ended, and the run goes on to its walk either way.
namespace {

struct KeepAcadCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> processes;
    std::string sweepLines;
    std::vector<std::string> terminated;
};

const KeepAcadCase kKeepAcadCases[] = {
    {"AcadInCapitals",
     {{"ACAD.EXE", true}},
     u8"您还有AutoCAD在运行...\r\n按管理员的设置，未退出AutoCAD...\r\n没有发现CAD病毒可疑进程...",
     {}},
    {"AcadThatCouldNotBeEndedAnyway",
     {{"acad.exe", false}},
     u8"您还有AutoCAD在运行...\r\n按管理员的设置，未退出AutoCAD...\r\n没有发现CAD病毒可疑进程...",
     {}},
    {"AcadAndVirus",
     {{"acad.exe", true}, {"dwgrun.exe", true}},
     u8"您还有AutoCAD在运行...\r\n按管理员的设置，未退出AutoCAD...\r\n"
     u8"发现一个CAD病毒在运行状态...\r\n成功终止病毒运行...",
     {"dwgrun.exe"}},
    {"NoAcad", {{"explorer.exe", true}}, u8"AutoCAD不在运行状态...\r\n没有发现CAD病毒可疑进程...", {}},
};

void PrintTo(const KeepAcadCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepAcadSweepTest : public EngineTest, public ::testing::WithParamInterface<KeepAcadCase> {};

}  // namespace

TEST_P(KeepAcadSweepTest, NamesAutoCadLeavesItRunningAndGoesOn) {
    const KeepAcadCase& c = GetParam();
    for (const auto& [name, canBeEnded] : c.processes)
        fake.addProcess(name, canBeEnded);
    ScanOptions options;
    options.endsAutoCad = false;

    runScan(options);

    EXPECT_EQ(log(), expected::header() + c.sweepLines + expected::kWalkOpening +
                         expected::summaryLines(expected::nothingFoundSummary(0)));
    EXPECT_EQ(fake.terminated, c.terminated);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, KeepAcadSweepTest, ::testing::ValuesIn(kKeepAcadCases), [](const auto& info) {
    return std::string(info.param.name);
});
