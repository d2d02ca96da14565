// The console program's command line, exit codes and report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/console/exit_code.h"
#include "cli/paths/unread_folders.h"
#include "cli/reports/scan_report.h"

namespace {

// One row of the parameterized table: the arguments after the program name, the kind
// parseCommandLine must return, and a fragment its error must contain. Rows for a good command
// line give an empty fragment, which std::string::find matches at position 0 in any text. For
// those rows only the kind check and the error-empty check below carry weight.
struct CommandCase {
    std::vector<std::string> arguments;
    CommandKind kind;
    std::string error;  // a part of the error, for a bad command line
};

// googletest finds this overload by argument-dependent lookup, because it sits in the same
// namespace as CommandCase. It names a failing row by its arguments, each followed by a space,
// rather than by a dump of the struct's bytes. The row with no arguments prints nothing.
void PrintTo(const CommandCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments)
        *out << argument << ' ';
}

// The fixture holds no state of its own. TestWithParam supplies GetParam, so each row of
// kCommandCases runs as a separate test.
class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

// The rows are grouped by command, good lines before bad ones. The mixed-case rows show that
// command and option names are matched in any letter case while values such as "A.LOG" pass
// through as typed. A slash-spelled option is refused with a hint that gives the double-dash name
// in lower case but echoes the user's spelling, for example "--report-only, not /REPORT-ONLY". The
// 64-character hashes for keep --remove pass, while "abc" is refused.
const CommandCase kCommandCases[] = {
    {{"/?"}, CommandKind::help, ""},
    {{"-h"}, CommandKind::help, ""},
    {{"--help"}, CommandKind::help, ""},
    {{"scan", "--help"}, CommandKind::help, ""},
    {{"restore", "x", "/?"}, CommandKind::help, ""},
    {{"--version"}, CommandKind::version, ""},
    {{"scan"}, CommandKind::scan, ""},
    {{"scan", "--report-only", "--no-quarantine", "--log", "a.log", "--json=b.json"}, CommandKind::scan, ""},
    {{"scan", "d:", "e:\\drawings", "--keep", "k1.txt", "--keep=k2.txt"}, CommandKind::scan, ""},
    {{"list"}, CommandKind::list, ""},
    {{"list", "--json"}, CommandKind::list, ""},
    {{"restore", "--all"}, CommandKind::restore, ""},
    {{"restore", "20261212-143005.1", "20261212-143005-2.7", "--force"}, CommandKind::restore, ""},
    {{"keep", "20261212-143005.1"}, CommandKind::keep, ""},
    {{"keep", "--list"}, CommandKind::keep, ""},
    {{"keep", "--remove", std::string(64, 'A')}, CommandKind::keep, ""},
    {{"purge", "--older-than", "30"}, CommandKind::purge, ""},
    {{"purge", "--older-than=0"}, CommandKind::purge, ""},
    {{}, CommandKind::bad, "no command"},
    {{"sacn"}, CommandKind::bad, "unknown command: sacn"},
    {{"--report-only"}, CommandKind::bad, "unknown command"},
    {{"scan", "--version"}, CommandKind::bad, "scan has no option --version"},
    {{"scan", "--everything"}, CommandKind::bad, "scan has no option --everything"},
    {{"scan", "-x"}, CommandKind::bad, "scan has no option -x"},
    {{"scan", "/report-only"}, CommandKind::bad, "spelled as the usage shows them: --report-only, not /report-only"},
    {{"scan", "/LOG", "a.log"}, CommandKind::bad, "--log, not /LOG"},
    // Command and option names in any letter case, as Windows' own tools take them.
    {{"SCAN"}, CommandKind::scan, ""},
    {{"Scan", "--Report-Only", "--LOG", "A.LOG", "--Json=B.JSON"}, CommandKind::scan, ""},
    {{"RESTORE", "--ALL", "--FORCE"}, CommandKind::restore, ""},
    {{"--VERSION"}, CommandKind::version, ""},
    {{"--HELP"}, CommandKind::help, ""},
    {{"-H"}, CommandKind::help, ""},
    {{"scan", "/REPORT-ONLY"}, CommandKind::bad, "--report-only, not /REPORT-ONLY"},
    {{"SCAN", "--EVERYTHING"}, CommandKind::bad, "scan has no option --EVERYTHING"},
    {{"scan", "--log"}, CommandKind::bad, "--log needs a file name"},
    {{"scan", "--log", ""}, CommandKind::bad, "--log needs a file name"},
    {{"scan", "--json="}, CommandKind::bad, "--json needs a file name"},
    {{"scan", "--log", "a", "--log", "b"}, CommandKind::bad, "--log may be given only once"},
    {{"scan", "--report-only=yes"}, CommandKind::bad, "--report-only takes no value"},
    {{"scan", "--json", "-"}, CommandKind::bad, "standard output carries the log"},
    {{"scan", "--keep"}, CommandKind::bad, "--keep needs a file name"},
    {{"list", "--all"}, CommandKind::bad, "list has no option --all"},
    {{"list", "extra"}, CommandKind::bad, "list takes no argument extra"},
    {{"list", "scan"}, CommandKind::bad, "list takes no argument scan"},
    {{"restore"}, CommandKind::bad, "restore needs"},
    {{"restore", "--force"}, CommandKind::bad, "restore needs"},
    {{"restore", "x", "--all"}, CommandKind::bad, "restore takes either ids or --all, not both"},
    {{"keep"}, CommandKind::bad, "keep needs the ids"},
    {{"keep", "--list", "x"}, CommandKind::bad, "keep --list takes nothing else"},
    {{"keep", "--remove"}, CommandKind::bad, "needs the SHA-256 values"},
    {{"keep", "--remove", "abc"}, CommandKind::bad, "abc is not a SHA-256"},
    {{"purge"}, CommandKind::bad, "purge needs --older-than DAYS"},
    {{"purge", "--older-than"}, CommandKind::bad, "--older-than needs a number of days"},
    {{"purge", "--older-than", "-1"}, CommandKind::bad, "a whole number of days, not -1"},
    {{"purge", "--older-than", "ten"}, CommandKind::bad, "a whole number of days, not ten"},
    {{"purge", "--older-than", "3", "x"}, CommandKind::bad, "purge takes no argument x"},
    {{"scan", "--if-cad-running", "skip", "--wait-minutes", "10", "--report-folder", "r:\\x", "--settings", "c.ini",
      "--once-per-start"},
     CommandKind::scan,
     ""},
    {{"scan", "--settings", "c.ini", "--print-setting", "mode"}, CommandKind::scan, ""},
    {{"scan", "--if-cad-running", "close"}, CommandKind::bad, "--if-cad-running takes end, wait or skip, not close"},
    {{"scan", "--if-cad-running"}, CommandKind::bad, "--if-cad-running needs end, wait or skip"},
    {{"scan", "--wait-minutes", "0"}, CommandKind::bad, "from 1 to 1440, not 0"},
    {{"scan", "--wait-minutes=1441"}, CommandKind::bad, "from 1 to 1440, not 1441"},
    {{"scan", "--wait-minutes", "ten"}, CommandKind::bad, "from 1 to 1440, not ten"},
    {{"scan", "--report-folder"}, CommandKind::bad, "--report-folder needs a folder"},
    {{"scan", "--settings", ""}, CommandKind::bad, "--settings needs a file name"},
    {{"scan", "--print-setting", "colour"}, CommandKind::bad, "a key of the settings file, not colour"},
    {{"scan", "--print-setting", "mode", "d:"}, CommandKind::bad, "takes no PATH"},
    {{"scan", "--once-per-start=yes"}, CommandKind::bad, "--once-per-start takes no value"},
    {{"scan", "--settings", "a", "--settings", "b"}, CommandKind::bad, "--settings may be given only once"},
    {{"scan", "/settings", "c.ini"}, CommandKind::bad, "--settings, not /settings"},
    {{"summary", "q:\\reports"}, CommandKind::summary, ""},
    {{"summary", "a", "b.json", "--csv", "s.csv", "--html=s.html"}, CommandKind::summary, ""},
    {{"summary"}, CommandKind::bad, "summary needs"},
    {{"summary", "--csv", "s.csv"}, CommandKind::bad, "summary needs"},
    {{"summary", "a", "--csv"}, CommandKind::bad, "--csv"},
    {{"summary", "a", "--html", ""}, CommandKind::bad, "--html needs a file name"},
    {{"summary", "a", "--csv", "s", "--html", "s"}, CommandKind::bad, "the same file"},
    {{"summary", "a", "--json", "s"}, CommandKind::bad, "summary has no option --json"},
    {{"summary", "a", "--history", "--expect", "pcs.txt", "--stale=30", "--csv", "s.csv"}, CommandKind::summary, ""},
    {{"summary", "a", "--by-hash", "--history", "--csv", "s.csv"}, CommandKind::summary, ""},
    {{"summary", "a", "--by-finding"}, CommandKind::summary, ""},
    {{"summary", "a", "--stale", "0"}, CommandKind::summary, ""},
    {{"summary", "a", "--stale"}, CommandKind::bad, "--stale needs a number of days"},
    {{"summary", "a", "--stale", "-3"}, CommandKind::bad, "a whole number of days, not -3"},
    {{"summary", "a", "--expect"}, CommandKind::bad, "--expect needs a file name"},
    {{"summary", "a", "--expect", "p", "--csv", "p"}, CommandKind::bad, "--expect names an output's file"},
    {{"summary", "a", "--by-hash", "--by-finding"}, CommandKind::bad, "two views"},
    {{"summary", "a", "--by-hash", "--html", "s.html"}, CommandKind::bad, "--by-hash does not go with --html"},
    {{"summary", "a", "--by-finding", "--expect", "p"}, CommandKind::bad, "--by-finding does not go with --expect"},
    {{"summary", "a", "--by-hash", "--stale", "3"}, CommandKind::bad, "--by-hash does not go with --stale"},
    {{"summary", "a", "/history"}, CommandKind::bad, "--history, not /history"},
    {{"audit"}, CommandKind::audit, ""},
    {{"audit", "--json", "a.json", "--all-users", "d:\\support", "e:"}, CommandKind::audit, ""},
    {{"audit", "--json", "-"}, CommandKind::bad, "standard output carries the findings"},
    {{"audit", "--json"}, CommandKind::bad, "--json needs a file name"},
    {{"audit", "--all-users=yes"}, CommandKind::bad, "--all-users takes no value"},
    {{"audit", "/all-users"}, CommandKind::bad, "--all-users, not /all-users"},
    {{"audit", "--report-only"}, CommandKind::bad, "audit has no option --report-only"},
    {{"audit", ""}, CommandKind::bad, "an empty PATH names no folder"},
    {{"repair", "--all"}, CommandKind::repair, ""},
    {{"REPAIR", "loader-ab", "--Folder", "e:\\x", "--folder", "d:"}, CommandKind::repair, ""},
    {{"repair"}, CommandKind::bad, "repair needs the ids"},
    {{"repair", "--all", "loader-ab"}, CommandKind::bad, "either ids or --all"},
    {{"repair", "--all", "--folder"}, CommandKind::bad, "--folder needs a folder"},
    {{"repair", "--all", "--force"}, CommandKind::bad, "repair has no option --force"},
};

}  // namespace

// Every row is checked four ways: the kind, the error fragment, that the error is a single line,
// and that an error is present exactly when the kind is bad.
TEST_P(CommandLineTest, ReadsWhatTheUsageShowsAndNothingElse) {
    const CommandLine commandLine = parseCommandLine(GetParam().arguments);
    // On a mismatch the streamed error text shows why the parser chose a different kind.
    EXPECT_EQ(commandLine.kind, GetParam().kind) << commandLine.error;
    EXPECT_NE(commandLine.error.find(GetParam().error), std::string::npos) << commandLine.error;
    // A message with a line break would split across lines in the console and in the log, so none
    // may contain '\n'.
    EXPECT_EQ(commandLine.error.find('\n'), std::string::npos);
    // This ties the two fields together. A good command line never carries an error, and a bad one
    // always says why.
    EXPECT_EQ(commandLine.kind == CommandKind::bad, !commandLine.error.empty());
}

// ValuesIn turns the array into one test per row, numbered by its index. PrintTo adds the row's
// arguments to the test's name in the output.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCommandCases));

// Beyond the kind, these checks read the fields each command fills in and confirm that values keep
// their order and their bytes.
TEST(CommandLine, TakesTheValuesItIsGiven) {
    // The value after "=" is taken whole, including its space and its non-ASCII bytes.
    const CommandLine scan =
        parseCommandLine({"scan", "--json", "q:\\r.json", "--report-only", "--log=d:\\日志 1.log"});
    EXPECT_TRUE(scan.scan.reportOnly);
    EXPECT_FALSE(scan.scan.noQuarantine);
    EXPECT_EQ(scan.scan.logPath, "d:\\日志 1.log");

    // Only names change case: the values, and a value that looks like an option, stay as given.
    const CommandLine shouted = parseCommandLine({"SCAN", "--LOG", "--JSON", "--KEEP=Q:\\K.TXT", "D:\\X"});
    EXPECT_EQ(shouted.kind, CommandKind::scan);
    // "--LOG" takes the next argument as its value even though that argument looks like an option.
    // The result is a log path of "--JSON" and no --json option set.
    EXPECT_EQ(shouted.scan.logPath, "--JSON");
    // The name "--KEEP" is matched without regard to case, but its value keeps its upper-case
    // letters.
    EXPECT_EQ(shouted.scan.keepFiles, (std::vector<std::string>{"Q:\\K.TXT"}));
    EXPECT_EQ(shouted.scan.paths, (std::vector<std::string>{"D:\\X"}));
    // This checks the first parse after the second one. Each call returns its own CommandLine, so
    // the later parse leaves the earlier result unchanged.
    EXPECT_EQ(scan.scan.jsonPath, "q:\\r.json");

    const CommandLine repair =
        parseCommandLine({"repair", "loader-ab", "--folder", "e:\\共享", "setting-SECURELOAD-0", "--folder=d:"});
    // Ids and --folder values may interleave. Each list keeps the order of appearance, and the "="
    // form and the spaced form both append to the folders.
    EXPECT_EQ(repair.repair.ids, (std::vector<std::string>{"loader-ab", "setting-SECURELOAD-0"}));
    EXPECT_EQ(repair.repair.folders, (std::vector<std::string>{"e:\\共享", "d:"}));
    // Naming ids leaves all false. The table shows that combining ids with --all is refused.
    EXPECT_FALSE(repair.repair.all);

    const CommandLine audit = parseCommandLine({"audit", "e:\\共享", "--all-users", "--json=q:\\a.json", "d:"});
    // Paths given before and after the options are collected into one list, in order.
    EXPECT_EQ(audit.audit.paths, (std::vector<std::string>{"e:\\共享", "d:"}));
    EXPECT_TRUE(audit.audit.allUsers);
    EXPECT_EQ(audit.audit.jsonPath, "q:\\a.json");
    // The scan options for running across many machines are grouped under scan.fleet.
    const CommandLine fleet =
        parseCommandLine({"scan", "--settings", u8"p:\\策略\\cadclean.ini", "--once-per-start", "--if-cad-running=wait",
                          "--wait-minutes", "15", "--report-folder", "r:\\reports", "--print-setting", "remove"});
    EXPECT_EQ(fleet.scan.fleet.settingsPath, u8"p:\\策略\\cadclean.ini");
    EXPECT_TRUE(fleet.scan.fleet.oncePerStart);
    EXPECT_EQ(fleet.scan.fleet.ifCadRunning, "wait");
    // waitMinutes is kept as the text "15", while purge's olderThanDays and summary's staleDays
    // come back as integers. Its range of 1 to 1440 is still checked at parse time, as the table
    // shows.
    EXPECT_EQ(fleet.scan.fleet.waitMinutes, "15");
    EXPECT_EQ(fleet.scan.fleet.reportFolder, "r:\\reports");
    EXPECT_EQ(fleet.scan.fleet.printSetting, "remove");
    // A scan that never names --once-per-start leaves that flag false.
    EXPECT_FALSE(scan.scan.fleet.oncePerStart);

    const CommandLine restore = parseCommandLine({"restore", "b.2", "a.1", "--force"});
    // The ids stay in the order given, "b.2" before "a.1", not sorted.
    EXPECT_EQ(restore.restore.ids, (std::vector<std::string>{"b.2", "a.1"}));
    EXPECT_TRUE(restore.restore.force);
    EXPECT_FALSE(restore.restore.all);

    const CommandLine paths = parseCommandLine(
        {"scan", "d:", "--keep", "k1.txt", u8"e:\\图纸", "--keep=k2.txt", "\\\\server\\share", "--report-only"});
    // The scan paths exclude the --keep values, whether those were given spaced or with "=". The
    // UNC path keeps both of its leading backslashes.
    EXPECT_EQ(paths.scan.paths, (std::vector<std::string>{"d:", u8"e:\\图纸", "\\\\server\\share"}));
    EXPECT_EQ(paths.scan.keepFiles, (std::vector<std::string>{"k1.txt", "k2.txt"}));
    EXPECT_TRUE(paths.scan.reportOnly);

    const CommandLine removal = parseCommandLine({"keep", "--remove", std::string(64, 'A'), std::string(64, 'b')});
    EXPECT_EQ(removal.keep.action, KeepArguments::Action::remove);
    // The hashes are stored in lower case: 64  'A' characters become 64 'a' characters, so the
    // letter case of the hex digits does not matter.
    EXPECT_EQ(removal.keep.hashes, (std::vector<std::string>{std::string(64, 'a'), std::string(64, 'b')}));
    EXPECT_EQ(parseCommandLine({"keep", "x.1", "y.2"}).keep.ids, (std::vector<std::string>{"x.1", "y.2"}));
    // "30" becomes the integer 30.
    EXPECT_EQ(parseCommandLine({"purge", "--older-than", "30"}).purge.olderThanDays, 30);
    EXPECT_TRUE(parseCommandLine({"list", "--json"}).list.json);

    // Two paths sit on either side of --html. The checks that follow cover the defaults of every
    // option left out.
    const CommandLine summary = parseCommandLine({"summary", "q:\\r", "--html", "s.html", "q:\\x.json"});
    EXPECT_EQ(summary.summary.paths, (std::vector<std::string>{"q:\\r", "q:\\x.json"}));
    EXPECT_EQ(summary.summary.htmlPath, "s.html");
    EXPECT_EQ(summary.summary.csvPath, "");
    EXPECT_FALSE(summary.summary.history);
    EXPECT_EQ(summary.summary.expectPath, "");
    // -1 marks a --stale that was not given. It is distinct from "--stale 0", which the table
    // accepts as a real value.
    EXPECT_EQ(summary.summary.staleDays, -1);
    // The view is pcs unless --by-hash or --by-finding chooses another. The table shows that
    // giving both is refused.
    EXPECT_EQ(summary.summary.view, SummaryArguments::View::pcs);

    const CommandLine expect =
        parseCommandLine({"summary", "q:\\r", "--expect", "pcs.txt", "--stale", "14", "--history"});
    EXPECT_EQ(expect.summary.expectPath, "pcs.txt");
    EXPECT_EQ(expect.summary.staleDays, 14);
    EXPECT_TRUE(expect.summary.history);
    EXPECT_EQ(parseCommandLine({"summary", "r", "--by-hash"}).summary.view, SummaryArguments::View::byHash);
    EXPECT_EQ(parseCommandLine({"summary", "r", "--by-finding"}).summary.view, SummaryArguments::View::byFinding);
}

// Only a start by a double-click explains itself and waits; any other start,
// however its console came about, never waits.
TEST(CommandLine, OnlyADoubleClickStartWaits) {
    // The loop covers all 8 combinations of three facts. Bit 0 is no arguments, bit 1 is the
    // console being the program's own, and bit 2 is input coming from that console. Only facts ==
    // 7, all three true, may count as a double-click. For example, facts == 3 (input from
    // elsewhere) must give false. The streamed value names the failing combination.
    for (int facts = 0; facts < 8; ++facts) {
        const bool noArguments = facts & 1;
        const bool consoleIsItsOwn = facts & 2;
        const bool inputIsThatConsole = facts & 4;
        EXPECT_EQ(startedByDoubleClick(noArguments, consoleIsItsOwn, inputIsThatConsole), facts == 7) << facts;
    }
}

// Most cases are built by copying an earlier one and setting one more fact. Each code in the table
// can then be read against its base's to see which condition wins.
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
    // A failure on top of removals raises the code from 1 to 2.
    ScanResult oneFailed = removed;
    oneFailed.filesFailed = 1;
    ScanResult acadKeptRunning;
    acadKeptRunning.processNotEnded = true;
    ScanResult reported;
    reported.filesReported = 2;
    ScanResult virusReported;
    virusReported.virusRunning = true;
    // Stopping on top of a failure gives 3. Failing to write the output on top of that gives 74,
    // above every other code in the table.
    ScanResult stopped = oneFailed;
    stopped.stopped = true;
    ScanResult unwritten = stopped;
    unwritten.outputFailed = true;
    // An incomplete scan gives 4 instead of the 1 for removals, even when nothing was found. A
    // failure (2) or a stop (3) outranks it.
    ScanResult incomplete = removed;
    incomplete.incomplete = true;
    ScanResult incompleteAndFailed = incomplete;
    incompleteAndFailed.filesFailed = 1;
    ScanResult incompleteAndStopped = incomplete;
    incompleteAndStopped.stopped = true;
    ScanResult nothingButIncomplete;
    nothingButIncomplete.incomplete = true;
    // An incomplete audit ranks the same as an incomplete walk, giving 4 over 1 and losing to a
    // failure's 2.
    ScanResult auditIncomplete = removed;
    auditIncomplete.auditIncomplete = true;
    ScanResult auditIncompleteAndFailed = auditIncomplete;
    auditIncompleteAndFailed.filesFailed = 1;
    // An unread keep-list over a stopped scan with a failure gives 64, above 3 and 2. Only an
    // output failure, at 74, outranks it.
    ScanResult keepListUnread = stopped;
    keepListUnread.keepListUnread = true;
    ScanResult keepListAndOutput = keepListUnread;
    keepListAndOutput.outputFailed = true;
    // Holding back alone gives 5. A stopped wait (3) and an unwritten output (74) both outrank it.
    ScanResult heldBack;
    heldBack.heldBack = true;
    ScanResult heldBackThenStopped = heldBack;
    heldBackThenStopped.stopped = true;
    ScanResult heldBackUnwritten = heldBack;
    heldBackUnwritten.outputFailed = true;
    // Taken together, the tested order is 74, then 64, then 3, then 2, then 4, then 1, then 0.
    // Code 5 is only tested against 3 and 74.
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
        {"incomplete", incomplete, 4},
        {"nothing found, but incomplete", nothingButIncomplete, 4},
        {"incomplete, one failed", incompleteAndFailed, 2},
        {"incomplete, stopped", incompleteAndStopped, 3},
        {"removed, but the audit incomplete", auditIncomplete, 4},
        {"the audit incomplete, one failed", auditIncompleteAndFailed, 2},
        {"keep-list unread, stopped with a failure", keepListUnread, 64},
        {"keep-list unread, log unwritten", keepListAndOutput, 74},
        {"held back for AutoCAD", heldBack, 5},
        {"held back, the wait stopped", heldBackThenStopped, 3},
        {"held back, log unwritten", heldBackUnwritten, 74},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanExitCode(c.result), c.code) << c.name;
}

// audit never says 0 or 1 alone when it could not examine something.
TEST(ExitCode, AuditSaysIncompleteBeforeFound) {
    // The first argument is whether anything was found and the second whether the audit was
    // incomplete. Incompleteness gives 4 and outranks a find.
    EXPECT_EQ(auditExitCode(false, false), 0);
    EXPECT_EQ(auditExitCode(true, false), 1);
    EXPECT_EQ(auditExitCode(false, true), 4);
    EXPECT_EQ(auditExitCode(true, true), 4);
}

// A folder whose listing failed is gone only when the folder above was listed
// and no longer holds its name; a name the walk could not write is never gone.
TEST(FailedListing, GoneOnlyWhenTheFolderAboveNoLongerListsIt) {
    // error is a Windows error code: 2 file not found, 3 path not found, 5 access denied, 123
    // invalid name, 267 not a directory. asked is the name whose listing failed, above holds the
    // names the parent's listing returned, and aboveListed says whether that listing succeeded.
    struct Case {
        const char* name;
        std::uint32_t error;
        std::string asked;
        std::vector<std::string> above;
        bool aboveListed;
        FailedListing verdict;
    };
    // The parent listing holds names ending in a dot, a space then a dot, a device name with a
    // dot, and "Old".
    const std::vector<std::string> cad = {"acad.lsp", "proj.", "x..", "proj .", "con.", "Old"};
    // Only errors 2 and 3 for a name absent from a listed parent give gone. A name the parent
    // lists in other letters, such as "OLD" for "Old", counts as still there, so that comparison
    // ignores case. A '?' in the asked name gives nameOutsideCode whatever the error or parent,
    // and a '*' gives nameNotAllowed. Error 267 and an unlisted parent always give unread, even
    // when the name is absent.
    const Case cases[] = {
        {"taken away meanwhile", 3, "gone", cad, true, FailedListing::gone},
        {"file not found, taken away", 2, "gone", cad, true, FailedListing::gone},
        {"a trailing dot, still there", 3, "proj.", cad, true, FailedListing::nameEndsInDot},
        {"two dots", 3, "x..", cad, true, FailedListing::nameEndsInDot},
        {"a space then a dot", 3, "proj .", cad, true, FailedListing::nameEndsInDot},
        {"a device name with a dot", 3, "con.", cad, true, FailedListing::nameEndsInDot},
        {"listed in other letters", 3, "OLD", cad, true, FailedListing::unread},
        {"a name outside the code page", 123, "??", {"\xed\x95\x9c\xea\xb8\x80"}, true, FailedListing::nameOutsideCode},
        {"outside the code page, its parent gone", 3, "a?b", {}, true, FailedListing::nameOutsideCode},
        {"outside the code page, refused", 5, "??", {}, true, FailedListing::nameOutsideCode},
        {"a wildcard in its name", 123, "c*", {"c*"}, true, FailedListing::nameNotAllowed},
        {"a wildcard, listed otherwise above", 3, "c*", {"c\xef\x80\xaa"}, true, FailedListing::nameNotAllowed},
        {"refused by its access list", 5, "Old", cad, true, FailedListing::refused},
        {"the folder above unread too", 3, "gone", {}, false, FailedListing::unread},
        {"another error, still there", 267, "Old", cad, true, FailedListing::unread},
        {"another error, no longer listed", 267, "gone", cad, true, FailedListing::unread},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeFailedListing(c.error, c.asked, c.above, c.aboveListed), c.verdict) << c.name;
    // The three name verdicts each carry an explanation for the report. The plain unread verdict
    // carries none.
    EXPECT_FALSE(unreadNameReason(FailedListing::nameEndsInDot).empty());
    EXPECT_FALSE(unreadNameReason(FailedListing::nameOutsideCode).empty());
    EXPECT_FALSE(unreadNameReason(FailedListing::nameNotAllowed).empty());
    EXPECT_TRUE(unreadNameReason(FailedListing::unread).empty());
}

// The path ends in a backslash. The parent keeps its own trailing backslash, and the name loses it
// but keeps an inner trailing dot, as in "proj.".
TEST(FailedListing, SplitsTheFolderAboveFromTheName) {
    std::string parent;
    std::string name;
    ASSERT_TRUE(splitFailedDirectory("d:\\cad\\proj.\\", parent, name));
    EXPECT_EQ(parent, "d:\\cad\\");
    EXPECT_EQ(name, "proj.");
    // For a UNC path the parent keeps the server and share prefix intact.
    ASSERT_TRUE(splitFailedDirectory("\\\\server\\share\\x\\", parent, name));
    EXPECT_EQ(parent, "\\\\server\\share\\");
    EXPECT_EQ(name, "x");
    // A drive root has no folder above it, so the split fails.
    EXPECT_FALSE(splitFailedDirectory("d:\\", parent, name));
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
    report.paths = {"d:\\", u8"e:\\图纸\\"};
    // The failed entry, whose fourth field is false, is written with null size and sha256. The
    // kept entry, whose fourth field is true, keeps its size of 0 as 0.
    report.files = {{u8"d:\\图纸\\acad.lsp", FileOutcome::removed, "20261212-143005.1", true, 12, std::string(64, 'c')},
                    {"d:\\bad\xff.lsp", FileOutcome::failed, "", false, 0, "", FailureReason::inUse, 32},
                    {"d:\\kept\\acad.lsp", FileOutcome::kept, "", true, 0, std::string(64, 'e')}};
    report.notWalked = {{"g:\\", "The system cannot find the path specified.", 3}};
    report.unlistedFolders.count = 21;
    report.unlistedFolders.first = {{"d:\\locked\\", "Access is denied.", 5}};
    report.unreadFolders.count = 1;
    report.unreadFolders.first = {{"d:\\cad\\proj.\\", "its name ends in a dot", 3}};
    report.filesCounted = 1234;
    report.removed = 1;
    report.failed = 1;
    report.kept = 1;
    report.safeModeAdvised = true;
    report.exitCode = 2;

    const std::string text = reportJson(report);
    // The text is parsed into ordered_json so that the key-order check below sees the keys as
    // written.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    // Neither program nor mode is set above, so these are the defaults.
    EXPECT_EQ(json["program"], "cadclean-cli");
    EXPECT_EQ(json["mode"], "clean");
    EXPECT_EQ(json["processes"][1]["outcome"], "not-ended");
    EXPECT_EQ(json["files"][0]["path"], u8"d:\\图纸\\acad.lsp");
    EXPECT_EQ(json["files"][0]["quarantine_id"], "20261212-143005.1");
    // An empty quarantine id is written as null, not as "".
    EXPECT_TRUE(json["files"][1]["quarantine_id"].is_null());
    EXPECT_EQ(json["files"][1]["path"], "d:\\bad\xEF\xBF\xBD.lsp");  // a bad byte is replaced, not fatal
    EXPECT_EQ(json["files"][0]["size"], 12);
    EXPECT_EQ(json["files"][0]["sha256"], std::string(64, 'c'));
    // A removed file has no reason key. The kept file gets "on-keep-list" from its outcome, though
    // no reason was given for it in the struct.
    EXPECT_FALSE(json["files"][0].contains("reason"));
    EXPECT_TRUE(json["files"][1]["size"].is_null());
    EXPECT_TRUE(json["files"][1]["sha256"].is_null());
    EXPECT_EQ(json["files"][1]["reason"], "in-use");
    EXPECT_EQ(json["files"][1]["error"], 32);
    EXPECT_EQ(json["files"][2]["outcome"], "kept");
    EXPECT_EQ(json["files"][2]["reason"], "on-keep-list");
    EXPECT_EQ(json["files"][2]["size"], 0);
    EXPECT_EQ(json["not_walked"][0]["path"], "g:\\");
    EXPECT_EQ(json["not_walked"][0]["error"], 3);
    EXPECT_EQ(json["unlisted_folders"]["count"], 21);
    EXPECT_EQ(json["unlisted_folders"]["first"][0]["reason"], "Access is denied.");
    EXPECT_EQ(json["unread_folders"]["count"], 1);
    EXPECT_EQ(json["unread_folders"]["first"][0]["path"], "d:\\cad\\proj.\\");
    EXPECT_EQ(json["unread_folders"]["first"][0]["error"], 3);
    EXPECT_EQ(json["paths"], (nlohmann::ordered_json{"d:\\", u8"e:\\图纸\\"}));
    // found is 2 from one removed and one failed file. The kept file is counted only under kept.
    EXPECT_EQ(json["counts"]["found"], 2);
    EXPECT_EQ(json["counts"]["kept"], 1);
    EXPECT_EQ(json["files_counted"], 1234);
    EXPECT_EQ(json["safe_mode_advised"], true);
    EXPECT_EQ(json["stopped"], false);
    EXPECT_EQ(json["exit_code"], 2);
    EXPECT_TRUE(json["quarantine_error"].is_null());
    // The text ends with a newline so that it can be appended to or concatenated line by line.
    EXPECT_EQ(text.back(), '\n');
    // A report with no paths writes null, not an empty array.
    EXPECT_TRUE(nlohmann::json::parse(reportJson(ScanReport{}))["paths"].is_null());
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    // This list fixes both the set and the order of the 23 top-level keys, so adding, dropping or
    // moving a key changes the output.
    EXPECT_EQ(keys, (std::vector<std::string>{"program",
                                              "version",
                                              "computer",
                                              "started",
                                              "ended",
                                              "mode",
                                              "paths",
                                              "quarantine",
                                              "quarantine_folder",
                                              "processes",
                                              "files",
                                              "not_walked",
                                              "unlisted_folders",
                                              "unread_folders",
                                              "files_counted",
                                              "counts",
                                              "safe_mode_advised",
                                              "stopped",
                                              "cad_policy",
                                              "cad_waited_seconds",
                                              "keep_list_error",
                                              "quarantine_error",
                                              "exit_code"}));
    // Left unset, the policy is written as "end", the wait as 0 and the keep-list error as null.
    EXPECT_EQ(json["cad_policy"], "end");
    EXPECT_EQ(json["cad_waited_seconds"], 0);
    EXPECT_TRUE(json["keep_list_error"].is_null());
}

// A scan held back by a running AutoCAD, and one whose keep-list could not be
// read, say so.
TEST(ScanReportJson, SaysWhatTheFleetsPoliciesDid) {
    ScanReport skipped;
    skipped.cadPolicy = "wait";
    skipped.cadWaitedSeconds = 1800;
    // The outcome of a process left running is spelled with a hyphen in the output.
    skipped.processes = {{"acad.exe", ProcessOutcome::leftRunning}};
    skipped.exitCode = 5;
    const nlohmann::json held = nlohmann::json::parse(reportJson(skipped));
    EXPECT_EQ(held["cad_policy"], "wait");
    EXPECT_EQ(held["cad_waited_seconds"], 1800);
    EXPECT_EQ(held["processes"][0]["outcome"], "left-running");
    EXPECT_EQ(held["exit_code"], 5);

    ScanReport unread;
    unread.mode = ScanMode::reportOnly;
    // A keep-list error becomes an object holding the file and its line.
    unread.keepListErrorFile = u8"s:\\策略\\keep.txt";
    unread.keepListErrorLine = 3;
    EXPECT_EQ(nlohmann::json::parse(reportJson(unread))["keep_list_error"],
              (nlohmann::json{{"file", u8"s:\\策略\\keep.txt"}, {"line", 3}}));
    // A line of 0 is written as null, so 0 stands for no known line.
    unread.keepListErrorLine = 0;
    EXPECT_TRUE(nlohmann::json::parse(reportJson(unread))["keep_list_error"]["line"].is_null());
}
