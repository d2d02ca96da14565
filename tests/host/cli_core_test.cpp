// The console program's command line, exit codes and report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/exit_code.h"
#include "cli/scan_report.h"

namespace {

struct CommandCase {
    std::vector<std::string> arguments;
    CommandKind kind;
    std::string error;  // a part of the error, for a bad command line
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments)
        *out << argument << ' ';
}

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

const CommandCase kCommandCases[] = {
    {{"/?"}, CommandKind::help, ""},
    {{"-h"}, CommandKind::help, ""},
    {{"--help"}, CommandKind::help, ""},
    {{"scan", "--help"}, CommandKind::help, ""},
    {{"restore", "x", "/?"}, CommandKind::help, ""},
    {{"scan"}, CommandKind::scan, ""},
    {{"scan", "--report-only", "--no-quarantine", "--log", "a.log", "--json=b.json"}, CommandKind::scan, ""},
    {{"list"}, CommandKind::list, ""},
    {{"restore", "--all"}, CommandKind::restore, ""},
    {{"restore", "20261212-143005.1", "20261212-143005-2.7", "--force"}, CommandKind::restore, ""},
    {{}, CommandKind::bad, "no command"},
    {{"sacn"}, CommandKind::bad, "unknown command: sacn"},
    {{"--report-only"}, CommandKind::bad, "unknown command"},
    {{"scan", "--everything"}, CommandKind::bad, "--everything"},
    {{"scan", "extra"}, CommandKind::bad, "extra"},
    {{"scan", "--log"}, CommandKind::bad, "--log"},
    {{"scan", "--log", ""}, CommandKind::bad, "--log needs a file name"},
    {{"scan", "--log", "a", "--log", "b"}, CommandKind::bad, "--log"},
    {{"list", "--all"}, CommandKind::bad, "--all"},
    {{"restore"}, CommandKind::bad, "restore needs"},
    {{"restore", "--force"}, CommandKind::bad, "restore needs"},
    {{"restore", "x", "--all"}, CommandKind::bad, "excludes"},
    {{"scan", "list"}, CommandKind::bad, "list"},
    {{"summary", "q:\\reports"}, CommandKind::summary, ""},
    {{"summary", "a", "b.json", "--csv", "s.csv", "--html=s.html"}, CommandKind::summary, ""},
    {{"summary"}, CommandKind::bad, "summary needs"},
    {{"summary", "--csv", "s.csv"}, CommandKind::bad, "summary needs"},
    {{"summary", "a", "--csv"}, CommandKind::bad, "--csv"},
    {{"summary", "a", "--html", ""}, CommandKind::bad, "--html needs a file name"},
    {{"summary", "a", "--csv", "s", "--html", "s"}, CommandKind::bad, "the same file"},
    {{"summary", "a", "--json", "s"}, CommandKind::bad, "--json"},
};

}  // namespace

TEST_P(CommandLineTest, ReadsWhatTheUsageShowsAndNothingElse) {
    const CommandLine commandLine = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(commandLine.kind, GetParam().kind) << commandLine.error;
    EXPECT_NE(commandLine.error.find(GetParam().error), std::string::npos) << commandLine.error;
    EXPECT_EQ(commandLine.error.find('\n'), std::string::npos);
    EXPECT_EQ(commandLine.kind == CommandKind::bad, !commandLine.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCommandCases));

TEST(CommandLine, TakesTheValuesItIsGiven) {
    const CommandLine scan =
        parseCommandLine({"scan", "--json", "q:\\r.json", "--report-only", "--log=d:\\日志 1.log"});
    EXPECT_TRUE(scan.scan.reportOnly);
    EXPECT_FALSE(scan.scan.noQuarantine);
    EXPECT_EQ(scan.scan.logPath, "d:\\日志 1.log");
    EXPECT_EQ(scan.scan.jsonPath, "q:\\r.json");

    const CommandLine restore = parseCommandLine({"restore", "b.2", "a.1", "--force"});
    EXPECT_EQ(restore.restore.ids, (std::vector<std::string>{"b.2", "a.1"}));
    EXPECT_TRUE(restore.restore.force);
    EXPECT_FALSE(restore.restore.all);

    const CommandLine summary = parseCommandLine({"summary", "q:\\r", "--html", "s.html", "q:\\x.json"});
    EXPECT_EQ(summary.summary.paths, (std::vector<std::string>{"q:\\r", "q:\\x.json"}));
    EXPECT_EQ(summary.summary.htmlPath, "s.html");
    EXPECT_EQ(summary.summary.csvPath, "");
}

TEST(ExitCode, FollowsWhatWasFoundAndWhatWasLeft) {
    struct Case {
        const char* name;
        ScanResult result;
        int code;
    };
    ScanResult removed;
    removed.filesRemoved = 3;
    ScanResult virusEnded;
    virusEnded.virusRunning = true;
    ScanResult oneFailed = removed;
    oneFailed.filesFailed = 1;
    ScanResult acadKeptRunning;
    acadKeptRunning.processNotEnded = true;
    ScanResult reported;
    reported.filesReported = 2;
    ScanResult virusReported;
    virusReported.virusRunning = true;
    ScanResult stopped = oneFailed;
    stopped.stopped = true;
    ScanResult unwritten = stopped;
    unwritten.outputFailed = true;
    const Case cases[] = {
        {"nothing", ScanResult{}, 0},
        {"removed", removed, 1},
        {"virus ended", virusEnded, 1},
        {"one failed", oneFailed, 2},
        {"acad kept running", acadKeptRunning, 2},
        {"reported", reported, 1},
        {"virus reported", virusReported, 1},
        {"stopped", stopped, 3},
        {"log unwritten", unwritten, 74},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanExitCode(c.result), c.code) << c.name;
}

TEST(ScanReportJson, HoldsEveryFieldWithItsType) {
    ScanReport report;
    report.version = "1.0.0.0";
    report.computer = "PC-01";
    report.started = "2026-12-12T14:30:05+08:00";
    report.ended = "2026-12-12T14:31:00+08:00";
    report.quarantine = true;
    report.quarantineFolder = "C:\\ProgramData\\cadclean\\quarantine\\20261212-143005";
    report.processes = {{"acad.exe", ProcessOutcome::ended}, {"dwgrun.exe", ProcessOutcome::notEnded}};
    report.files = {{u8"d:\\图纸\\acad.lsp", FileOutcome::removed, "20261212-143005.1"},
                    {"d:\\bad\xff.lsp", FileOutcome::failed, ""}};
    report.filesCounted = 1234;
    report.removed = 1;
    report.failed = 1;
    report.safeModeAdvised = true;
    report.exitCode = 2;

    const std::string text = reportJson(report);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(json["program"], "cadclean-cli");
    EXPECT_EQ(json["mode"], "clean");
    EXPECT_EQ(json["processes"][1]["outcome"], "not-ended");
    EXPECT_EQ(json["files"][0]["path"], u8"d:\\图纸\\acad.lsp");
    EXPECT_EQ(json["files"][0]["quarantine_id"], "20261212-143005.1");
    EXPECT_TRUE(json["files"][1]["quarantine_id"].is_null());
    EXPECT_EQ(json["files"][1]["path"], "d:\\bad\xEF\xBF\xBD.lsp");  // a bad byte is replaced, not fatal
    EXPECT_EQ(json["counts"]["found"], 2);
    EXPECT_EQ(json["files_counted"], 1234);
    EXPECT_EQ(json["safe_mode_advised"], true);
    EXPECT_EQ(json["stopped"], false);
    EXPECT_EQ(json["exit_code"], 2);
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"program", "version", "computer", "started", "ended", "mode",
                                              "quarantine", "quarantine_folder", "processes", "files", "files_counted",
                                              "counts", "safe_mode_advised", "stopped", "exit_code"}));
}
