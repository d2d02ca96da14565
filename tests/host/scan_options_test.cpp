// A run that only reports, and a run that someone watches: what a program other
// than the window asks of the engine.
#include <utility>

#include "tests/host/engine_test_support.h"

namespace {

// The lines of a run that only reports, spelled out as the transcript shows them.
std::string reportHeader() {
    return u8"\r\n欢迎使用QuendaAutoCAD病毒清理程序...\r\n本次仅报告：不结束任何进程，不删除任何文件..."
           u8"\r\n本次开始扫描时间为：2024年7月5日14时28分52秒\r\n\r\n"
           u8"=====================================================\r\n";
}

std::string reportedLine(const std::string& path) {
    return u8"\r\n发现病毒文件： " + path;
}

std::string keptLine(const std::string& path) {
    return u8"\r\n按保留清单保留： " + path;
}

std::string reportSummary(int found, int seconds) {
    if (found == 0)
        return u8"全部文件扫描完毕！没有发现病毒文件！耗时：" + std::to_string(seconds) + u8"秒";
    return u8"全部文件扫描完毕！发现病毒文件一共" + std::to_string(found) + u8"个，本次仅报告，未做清除！耗时：" +
           std::to_string(seconds) + u8"秒";
}

// Writes down what it hears, and keeps the files a test names.
class RecordingObserver final : public ScanObserver {
  public:
    std::vector<std::string> keep;
    std::vector<std::string> keptInPlace;  // the files a keep-list would name
    std::vector<std::string> asked;        // to remove these files
    std::vector<std::pair<std::string, FileOutcome>> files;
    std::vector<std::pair<std::string, ProcessOutcome>> processes;
    std::string logWhenLastAsked;
    bool removesByItself = false;  // takes every file away by a way of its own
    std::vector<std::pair<std::string, std::uint32_t>> unlisted;
    std::vector<std::string> counted;

    FileOutcome dealWithTarget(FileFinder& finder, const std::string& path, ScanMode mode) override {
        if (std::find(keptInPlace.begin(), keptInPlace.end(), path) != keptInPlace.end())
            return FileOutcome::kept;
        if (mode == ScanMode::reportOnly)
            return FileOutcome::reported;
        asked.push_back(path);  // to remove it
        logWhenLastAsked = utf8(FakePlatform::current().log);
        if (std::find(keep.begin(), keep.end(), path) != keep.end())
            return FileOutcome::failed;
        return removesByItself ? FileOutcome::removed : ScanObserver::dealWithTarget(finder, path, mode);
    }
    void fileHandled(const std::string& path, FileOutcome outcome) override { files.emplace_back(path, outcome); }
    void processHandled(const std::string& name, ProcessOutcome outcome) override {
        processes.emplace_back(name, outcome);
    }
    void listingFailed(const std::string& directory, std::uint32_t error) override {
        unlisted.emplace_back(directory, error);
    }
    void fileCounted(const std::string& directory, const std::string& name, std::uint32_t attributes) override {
        counted.push_back(directory + name + " " + std::to_string(attributes));
    }
};

using Files = std::vector<std::pair<std::string, FileOutcome>>;
using Processes = std::vector<std::pair<std::string, ProcessOutcome>>;

// c:\ with a stored-capitals target, a read-only one, an undeletable "lcm.fas"
// (met by two lookups) and a name whose 8.3 alias is a target; d:\sub\ with one more.
void buildInfection(FakePlatform& fake) {
    fake.addDrive("c:\\");
    fake.addDrive("d:\\");
    fake.addFile("c:\\ACAD.LSP");
    fake.addFile("c:\\acad.fas", kAttributeReadOnly | kAttributeArchive);
    fake.addFile("c:\\lcm.fas");
    fake.failDeletionOf("c:\\lcm.fas");
    fake.addFile("c:\\acad settings.lsp", kAttributeArchive, "ACAD.LSP");
    fake.addFile("c:\\plan.dwg");
    fake.addDirectory("d:\\sub\\");
    fake.addFile("d:\\sub\\acad.vlx", kAttributeHidden);
}

class ScanOptionsTest : public EngineTest {
  protected:
    RecordingObserver observer;

    void buildInfection() { ::buildInfection(fake); }

    void runWith(ScanMode mode) { runScan(ScanOptions{mode, &observer, {}}); }
};

}  // namespace

TEST_F(ScanOptionsTest, ReportOnlyChangesNothingAndNamesWhatACleanUpWouldMeetInItsOrder) {
    buildInfection();
    fake.addProcess("ACAD.EXE");
    fake.addProcess("dwgrun.exe", false);
    runWith(ScanMode::reportOnly);

    EXPECT_EQ(log(), reportHeader() + u8"您还有AutoCAD在运行...\r\n仅报告，未退出AutoCAD...\r\n" +
                         u8"发现一个CAD病毒在运行状态...\r\n仅报告，未终止病毒进程..." + expected::kWalkOpening +
                         reportedLine("c:\\ACAD.LSP") + reportedLine("c:\\acad.fas") + reportedLine("c:\\lcm.fas") +
                         reportedLine("d:\\sub\\acad.vlx") + expected::summaryLines(reportSummary(4, 0)));
    EXPECT_TRUE(fake.deletionAttempts.empty());
    EXPECT_TRUE(fake.terminated.empty());
    EXPECT_TRUE(fake.messageBoxes.empty());
    EXPECT_TRUE(observer.asked.empty());
    EXPECT_EQ(observer.files, (Files{{"c:\\ACAD.LSP", FileOutcome::reported},
                                     {"c:\\acad.fas", FileOutcome::reported},
                                     {"c:\\lcm.fas", FileOutcome::reported},
                                     {"d:\\sub\\acad.vlx", FileOutcome::reported}}));
    EXPECT_EQ(observer.processes,
              (Processes{{"acad.exe", ProcessOutcome::reported}, {"dwgrun.exe", ProcessOutcome::reported}}));
    EXPECT_EQ(caption(Control::标签1), reportSummary(4, 0));
    EXPECT_EQ(caption(Control::标签3), u8"病毒清除成功：0个");
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：0个");
    EXPECT_EQ(scanState.scannedCount, 6);
    EXPECT_EQ(scanState.removedCount + scanState.failedCount, 0);
}

TEST_F(ScanOptionsTest, ReportOnlyOnACleanMachineSaysSo) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\plan.dwg");
    runWith(ScanMode::reportOnly);

    EXPECT_EQ(log(), reportHeader() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::summaryLines(reportSummary(0, 0)));
    EXPECT_EQ(observer.processes,
              (Processes{{"acad.exe", ProcessOutcome::notRunning}, {"dwgrun.exe", ProcessOutcome::notRunning}}));
    EXPECT_TRUE(observer.files.empty());
}

// The stop check before each reported file is where a Stop lands, as before a deletion.
TEST_F(ScanOptionsTest, StopDuringAReportEndsItWithTheStopLines) {
    buildInfection();
    fake.atPump(1, [] {});
    fake.onEveryPump([this] {
        if (observer.files.size() == 1 && scanState.stopRequested == 0)
            requestStop();
    });
    runWith(ScanMode::reportOnly);

    EXPECT_EQ(log(), reportHeader() + expected::kNoProcesses + expected::kWalkOpening + reportedLine("c:\\ACAD.LSP") +
                         expected::kStopLines);
    EXPECT_EQ(observer.files.size(), 1u);
    EXPECT_EQ(fake.openSearches, 0);
}

// A clean-up that is watched shows exactly what an unwatched one shows; the
// observer is asked before every deletion, after the file's line break, and may
// keep a file, whose removal then fails like any other.
TEST_F(ScanOptionsTest, AWatchedCleanUpAsksBeforeEachDeletionAndHearsEveryOutcome) {
    buildInfection();
    fake.addProcess("acad.exe");
    fake.addProcess("dwgrun.exe");
    observer.keep = {"d:\\sub\\acad.vlx"};
    runWith(ScanMode::clean);

    EXPECT_EQ(log(), expected::header() + u8"您还有AutoCAD在运行...程序将自动帮您退出...\r\n终止CAD进程成功...\r\n" +
                         u8"发现一个CAD病毒在运行状态...\r\n成功终止病毒运行..." + expected::kWalkOpening +
                         expected::removedLine("c:\\ACAD.LSP") + expected::failedLine("c:\\acad.fas") +
                         expected::failedLine("c:\\lcm.fas") + expected::failedLine("c:\\lcm.fas") +
                         expected::failedLine("d:\\sub\\acad.vlx") +
                         expected::summaryLines(expected::foundSummary(1, 4, 0)) + expected::kWarningLines);
    EXPECT_EQ(observer.asked, (std::vector<std::string>{"c:\\ACAD.LSP", "c:\\acad.fas", "c:\\lcm.fas", "c:\\lcm.fas",
                                                        "d:\\sub\\acad.vlx"}));
    EXPECT_EQ(fake.deletionAttempts,
              (std::vector<std::string>{"c:\\ACAD.LSP", "c:\\acad.fas", "c:\\lcm.fas", "c:\\lcm.fas"}));
    EXPECT_TRUE(fake.exists("d:\\sub\\acad.vlx"));
    EXPECT_EQ(observer.files, (Files{{"c:\\ACAD.LSP", FileOutcome::removed},
                                     {"c:\\acad.fas", FileOutcome::failed},
                                     {"c:\\lcm.fas", FileOutcome::failed},
                                     {"c:\\lcm.fas", FileOutcome::failed},
                                     {"d:\\sub\\acad.vlx", FileOutcome::failed}}));
    EXPECT_EQ(observer.processes,
              (Processes{{"acad.exe", ProcessOutcome::ended}, {"dwgrun.exe", ProcessOutcome::ended}}));
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：4个");
    EXPECT_EQ(observer.logWhenLastAsked, log().substr(0, observer.logWhenLastAsked.size()));
    EXPECT_EQ(log().substr(observer.logWhenLastAsked.size(), 30),
              expected::failedLine("d:\\sub\\acad.vlx").substr(2, 30));
}

// A program that takes files away by a way of its own (the console program
// deletes through the handle it copied from) is trusted with the outcome: the
// engine never deletes by path behind it.
TEST_F(ScanOptionsTest, AnObserverThatRemovesByItselfIsTrustedWithTheOutcome) {
    buildInfection();
    observer.removesByItself = true;
    runWith(ScanMode::clean);

    EXPECT_TRUE(fake.deletionAttempts.empty());
    EXPECT_EQ(observer.asked, (std::vector<std::string>{"c:\\ACAD.LSP", "c:\\acad.fas", "c:\\lcm.fas", "c:\\lcm.fas",
                                                        "d:\\sub\\acad.vlx"}));
    EXPECT_EQ(caption(Control::标签3), u8"病毒清除成功：5个");
    EXPECT_EQ(caption(Control::标签4), u8"病毒清除失败：0个");
}

// Whoever watches hears of every file counted, with its listed attributes, and
// of every directory whose listing the system refused, while the run itself
// goes on exactly as without a watcher.
TEST_F(ScanOptionsTest, AWatcherHearsOfCountedFilesAndRefusedListings) {
    fake.addDrive("c:\\");
    fake.addDirectory("c:\\locked\\");
    fake.addFile("c:\\locked\\acad.lsp");
    fake.makeUnreadable("c:\\locked\\");
    fake.addFile("c:\\plan.dwg");
    fake.addFile("c:\\cad.fas", kAttributeHidden | kAttributeArchive);
    runWith(ScanMode::clean);

    EXPECT_EQ(observer.counted, (std::vector<std::string>{"c:\\plan.dwg 32", "c:\\cad.fas 34"}));
    EXPECT_EQ(observer.unlisted,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"c:\\locked\\", 5}, {"c:\\locked\\", 5}}));
    EXPECT_TRUE(fake.exists("c:\\locked\\acad.lsp"));
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::summaryLines(expected::nothingFoundSummary(0)));
}

TEST_F(ScanOptionsTest, AProcessThatCannotBeEndedIsHeardAsSuchAndEndsTheRun) {
    fake.addDrive("c:\\");
    fake.addProcess("dwgrun.exe", false);
    runWith(ScanMode::clean);

    EXPECT_EQ(observer.processes,
              (Processes{{"acad.exe", ProcessOutcome::notRunning}, {"dwgrun.exe", ProcessOutcome::notEnded}}));
    EXPECT_TRUE(observer.files.empty());
    EXPECT_EQ(fake.openSearches, 0);
}

// The window's run and a watched run that keeps nothing leave the same trace.
std::vector<std::string> traceOfCleanUp(ScanObserver* observer) {
    FakePlatform fake;
    buildInfection(fake);
    fake.addProcess("dwgrun.exe");
    if (observer)
        runScan(ScanOptions{ScanMode::clean, observer, {}});
    else
        runScan();
    fake.trace.push_back(fake.log);
    return fake.trace;
}

TEST(WatchedCleanUp, AnObserverThatKeepsNothingChangesNothingTheRunDoes) {
    RecordingObserver observer;
    EXPECT_EQ(traceOfCleanUp(&observer), traceOfCleanUp(nullptr));
    EXPECT_EQ(observer.asked.size(), 5u);
}

// A file whose content is to be kept gets its own line, in either mode, once even
// where two lookups meet it; it is neither deleted, asked about, nor counted, so a
// run that meets only kept files finds nothing.
TEST(KeptFiles, AKeptFileStaysWithALineOfItsOwnAndIsNoFind) {
    for (ScanMode mode : {ScanMode::clean, ScanMode::reportOnly}) {
        FakePlatform fresh;
        fresh.addDrive("c:\\");
        fresh.addFile("c:\\lcm.fas");
        fresh.addFile("c:\\plan.dwg");
        RecordingObserver watcher;
        watcher.keptInPlace = {"c:\\lcm.fas"};
        runScan(ScanOptions{mode, &watcher, {}});

        const std::string header = mode == ScanMode::clean ? expected::header() : reportHeader();
        const std::string summary = mode == ScanMode::clean ? expected::nothingFoundSummary(0) : reportSummary(0, 0);
        EXPECT_EQ(utf8(fresh.log), header + expected::kNoProcesses + expected::kWalkOpening + keptLine("c:\\lcm.fas") +
                                       expected::summaryLines(summary));
        EXPECT_TRUE(fresh.exists("c:\\lcm.fas"));
        EXPECT_TRUE(fresh.deletionAttempts.empty());
        EXPECT_TRUE(watcher.asked.empty());
        EXPECT_EQ(watcher.files, (Files{{"c:\\lcm.fas", FileOutcome::kept}}));
        EXPECT_EQ(scanState.removedCount + scanState.failedCount, 0);
        EXPECT_TRUE(fresh.messageBoxes.empty());
    }
}

TEST_F(ScanOptionsTest, KeptAndRemovedFilesSideBySide) {
    buildInfection();
    observer.keptInPlace = {"c:\\ACAD.LSP"};
    runWith(ScanMode::clean);

    EXPECT_EQ(observer.files, (Files{{"c:\\ACAD.LSP", FileOutcome::kept},
                                     {"c:\\acad.fas", FileOutcome::failed},
                                     {"c:\\lcm.fas", FileOutcome::failed},
                                     {"c:\\lcm.fas", FileOutcome::failed},
                                     {"d:\\sub\\acad.vlx", FileOutcome::removed}}));
    EXPECT_NE(log().find(keptLine("c:\\ACAD.LSP") + expected::failedLine("c:\\acad.fas")), std::string::npos);
    EXPECT_TRUE(fake.exists("c:\\ACAD.LSP"));
    EXPECT_EQ(scanState.removedCount, 1);
}

// Named folders take the drive roots' place: the walk covers them alone, q:
// included when named, breadth-first across them in the order given.
TEST_F(ScanOptionsTest, NamedFoldersAreWalkedAloneInTheOrderGiven) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.addDrive("q:\\");
    fake.addDirectory("q:\\usb\\");
    fake.addDirectory("q:\\usb\\deep\\");
    fake.addFile("q:\\usb\\deep\\acad.fas");
    fake.addDrive("d:\\");
    fake.addDirectory("d:\\share\\");
    fake.addFile("d:\\share\\acad.lsp");
    fake.addFile("d:\\acad.lsp");
    ScanOptions options{ScanMode::clean, &observer, {"q:\\usb\\", "d:\\share\\"}};
    runScan(options);

    EXPECT_EQ(observer.files, (Files{{"d:\\share\\acad.lsp", FileOutcome::removed},
                                     {"q:\\usb\\deep\\acad.fas", FileOutcome::removed}}));
    EXPECT_TRUE(fake.exists("c:\\acad.lsp"));
    EXPECT_TRUE(fake.exists("d:\\acad.lsp"));
    EXPECT_EQ(scanState.scannedCount, 2);
    EXPECT_EQ(log(), expected::header() + expected::kNoProcesses + expected::kWalkOpening +
                         expected::removedLine("d:\\share\\acad.lsp") +
                         expected::removedLine("q:\\usb\\deep\\acad.fas") +
                         expected::summaryLines(expected::foundSummary(2, 0, 0)));
}

// Told not to end AutoCAD, a clean-up still cleans: the observer hears AutoCAD
// left running and everything else as before.
TEST_F(ScanOptionsTest, ACleanUpThatKeepsAutoCadRunningStillCleans) {
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.addProcess("acad.exe");
    fake.addProcess("dwgrun.exe");
    ScanOptions options{ScanMode::clean, &observer, {}};
    options.endsAutoCad = false;
    runScan(options);

    EXPECT_EQ(observer.processes,
              (Processes{{"acad.exe", ProcessOutcome::leftRunning}, {"dwgrun.exe", ProcessOutcome::ended}}));
    EXPECT_EQ(observer.files, (Files{{"c:\\acad.lsp", FileOutcome::removed}}));
    EXPECT_EQ(fake.terminated, std::vector<std::string>{"dwgrun.exe"});
}

// A run that only reports leaves AutoCAD running anyway: the flag changes nothing of it.
std::string reportOnlyTrace(bool endsAutoCad) {
    FakePlatform fake;
    fake.addDrive("c:\\");
    fake.addFile("c:\\acad.lsp");
    fake.addProcess("acad.exe");
    RecordingObserver heard;
    ScanOptions options{ScanMode::reportOnly, &heard, {}};
    options.endsAutoCad = endsAutoCad;
    runScan(options);
    std::string trace = utf8(fake.log);
    for (const auto& [name, outcome] : heard.processes)
        trace += "|" + name + " " + std::to_string(static_cast<int>(outcome));
    return trace;
}

TEST(ReportOnly, IsTheSameWhetherOrNotTheRunMayEndAutoCad) {
    const std::string trace = reportOnlyTrace(true);
    EXPECT_EQ(reportOnlyTrace(false), trace);
    EXPECT_NE(trace.find(u8"仅报告，未退出AutoCAD..."), std::string::npos);
    EXPECT_NE(trace.find("|acad.exe " + std::to_string(static_cast<int>(ProcessOutcome::reported))), std::string::npos);
}
