// The summary of many reports: reading one, the times in it, the order, the
// PCs that never reported or report stale results, the exit code, and the
// text, CSV and page made of them. Chinese texts are u8 literals: the build
// stores plain literals in code page 936, the reports are UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/reports/report_groups.h"
#include "cli/reports/report_summary.h"

namespace {

using nlohmann::ordered_json;

// A report as a scan writes it, with the fields older scans wrote (the newer
// ones have size, sha256, reason, error, the outcome "kept" and counts.kept),
// and `patch` merged in (a null removes a field).
std::string reportText(const ordered_json& patch = ordered_json::object()) {
    // The base report reads as a failed clean-up: exit code 2 with safe_mode_advised set, one file
    // removed into quarantine, one failed as read-only and one kept, which is why kWhole alone
    // yields needsSafeMode.
    ordered_json report = {
        {"program", "cadclean-cli"},
        {"version", "1.0.0.0"},
        {"computer", "PC-01"},
        {"started", "2026-12-12T14:30:05+08:00"},
        {"ended", "2026-12-12T14:31:00+08:00"},
        {"mode", "clean"},
        {"quarantine", true},
        {"quarantine_folder", "C:\\ProgramData\\cadclean\\quarantine\\20261212-143005"},
        {"processes", {{{"name", "acad.exe"}, {"outcome", "not-running"}}}},
        {"files",
         {{{"path", u8"d:\\图纸\\acad.lsp"},
           {"outcome", "removed"},
           {"quarantine_id", "20261212-143005.1"},
           {"size", 14},
           {"sha256", std::string(64, 'a')}},
          {{"path", "d:\\acad.vlx"},
           {"outcome", "failed"},
           {"quarantine_id", nullptr},
           {"size", 9},
           {"sha256", nullptr},
           {"reason", "read-only"},
           {"error", 5}},
          {{"path", "d:\\office\\acaddoc.lsp"}, {"outcome", "kept"}, {"quarantine_id", nullptr}}}},
        {"files_counted", 1234},
        {"counts", {{"found", 2}, {"removed", 1}, {"failed", 1}, {"reported", 0}, {"kept", 1}}},
        {"safe_mode_advised", true},
        {"stopped", false},
        {"exit_code", 2},
    };
    // merge_patch follows JSON Merge Patch: objects merge member by member, a null deletes its
    // member, and any other value, arrays included, replaces the old one whole; so {"counts":
    // {"kept": null}} drops only counts.kept, while a files array replaces all three entries.
    report.merge_patch(patch);
    // Two-space indentation spreads the report over many lines, so the torn cases can cut it
    // inside a string, inside a literal or just before the closing brace; the newline is the
    // text's last byte.
    return report.dump(2) + "\n";
}

// The fields newer scans add: what went unread, the audit, the policy for a
// running AutoCAD.
const ordered_json kNewFields = {
    {"cad_policy", "end"},
    {"not_walked", ordered_json::array()},
    {"unlisted_folders", {{"count", 0}, {"first", ordered_json::array()}}},
    {"footholds",
     {{{"id", "startup-acad-lsp"},
       {"kind", "startup-folder"},
       {"place", u8"C:\\Users\\王工\\AppData\\Roaming\\Autodesk\\acad.lsp"},
       {"evidence", "loads acad.fas"},
       {"sha256", nullptr},
       {"advice", {{"zh", u8"删除"}, {"en", "Delete the file."}}}}}},
    {"risky_settings",
     {{{"id", "secureload-0"},
       {"setting", "SECURELOAD"},
       {"value", 0},
       {"profile", "<<Unnamed Profile>>"},
       {"advice", {{"zh", u8"设为 1"}, {"en", "Set SECURELOAD to 1."}}}}}},
};

std::string newReportText(const ordered_json& patch = ordered_json::object()) {
    // The patch merges into the new fields first, so a null in it only deletes a new field there
    // and never reaches reportText; older fields can be replaced through it but not removed.
    ordered_json fields = kNewFields;
    fields.merge_patch(patch);
    return reportText(fields);
}

std::vector<std::string> pathsOf(const std::vector<ReportRow>& rows) {
    std::vector<std::string> paths;
    // Rows without a path, such as a PC that never reported, are shown by their computer in
    // parentheses, so the expected lists can hold every kind of row.
    for (const ReportRow& r : rows)
        paths.push_back(r.path.empty() ? "(" + r.computer + ")" : r.path);
    return paths;
}

struct ReadCase {
    const char* name;
    std::string text;
    ReportOutcome outcome;
    std::string why;  // a part of the reason, for an unreadable report
};

// Gives gtest the case's name to print in place of the whole struct, so a failing parameter is
// named rather than dumped with its report text.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadReportTest : public ::testing::TestWithParam<ReadCase> {};

// The whole base report, built once and cut at chosen places for the torn cases.
const std::string kWhole = reportText();

// Exit codes map to outcomes as 0 nothing found, 1 cleaned (found, report only, in report-only
// mode), 2 needs Safe Mode, 3 stopped, 4 incomplete, 5 skipped, 64 keep-list unreadable and 74
// report unwritable; 6, a text, or 4294967370 (2^32 + 74) makes the report unreadable. A positive
// unread_folders count, a non-empty audit_not_examined, or, in a report without that list, an
// audit note of a file not read turns 0 or 1 into incomplete, while 2 stays.
const ReadCase kReadCases[] = {
    {"nothing found", reportText({{"exit_code", 0}}), ReportOutcome::nothingFound, ""},
    {"cleaned", reportText({{"exit_code", 1}}), ReportOutcome::cleaned, ""},
    {"report-only find", reportText({{"exit_code", 1}, {"mode", "report-only"}}), ReportOutcome::foundReportOnly, ""},
    {"report-only, nothing", reportText({{"exit_code", 0}, {"mode", "report-only"}}), ReportOutcome::nothingFound, ""},
    {"report-only, incomplete", newReportText({{"exit_code", 4}, {"mode", "report-only"}}), ReportOutcome::incomplete,
     ""},
    {"a failure", kWhole, ReportOutcome::needsSafeMode, ""},
    {"stopped", reportText({{"exit_code", 3}, {"stopped", true}}), ReportOutcome::stopped, ""},
    {"output unwritten", reportText({{"exit_code", 74}}), ReportOutcome::reportUnwritable, ""},
    {"incomplete", newReportText({{"exit_code", 4}, {"not_walked", {{{"path", "e:\\"}, {"reason", "gone"}}}}}),
     ReportOutcome::incomplete, ""},
    {"skipped", newReportText({{"exit_code", 5}, {"cad_policy", "skip"}, {"files", ordered_json::array()}}),
     ReportOutcome::skippedCadRunning, ""},
    {"a report with every new field", newReportText(), ReportOutcome::needsSafeMode, ""},
    {"an older report", reportText({{"files", ordered_json::array()}, {"counts", {{"kept", nullptr}}}}),
     ReportOutcome::needsSafeMode, ""},
    {"the oldest report", reportText({{"files", nullptr}, {"files_counted", nullptr}, {"ended", nullptr}}),
     ReportOutcome::needsSafeMode, ""},
    {"an end that is not a time", reportText({{"ended", "soon"}}), ReportOutcome::needsSafeMode, ""},
    {"a byte-order mark first", "\xEF\xBB\xBF" + kWhole, ReportOutcome::needsSafeMode, ""},
    {"no bytes", "", ReportOutcome::reportUnreadable, "empty"},
    {"larger than a report may be", kWhole + std::string(kMaxReportBytes, ' '), ReportOutcome::reportUnreadable,
     "larger than 8 MiB"},
    {"blanks only", " \r\n\t\r\n", ReportOutcome::reportUnreadable, "empty"},
    {"cut in a text", kWhole.substr(0, kWhole.find(u8"图纸") + 2), ReportOutcome::reportUnreadable, "torn"},
    {"cut after a comma", kWhole.substr(0, kWhole.find("\"files_counted\"")), ReportOutcome::reportUnreadable, "torn"},
    {"cut before its last brace", kWhole.substr(0, kWhole.size() - 2), ReportOutcome::reportUnreadable, "torn"},
    {"cut in a literal", kWhole.substr(0, kWhole.find("true") + 2), ReportOutcome::reportUnreadable, "torn"},
    {"not JSON", "exit_code: 0\r\n", ReportOutcome::reportUnreadable, "not JSON"},
    {"text after the report", kWhole + "}", ReportOutcome::reportUnreadable, "not JSON"},
    {"a list", "[1, 2]", ReportOutcome::reportUnreadable, "not a cadclean-cli report"},
    {"another program's", reportText({{"program", "other"}}), ReportOutcome::reportUnreadable,
     "not a cadclean-cli report"},
    {"no program", reportText({{"program", nullptr}}), ReportOutcome::reportUnreadable, "not a cadclean-cli report"},
    {"nested too deep", std::string(100000, '[') + std::string(100000, ']'), ReportOutcome::reportUnreadable,
     "nested too deep"},
    {"no exit code", reportText({{"exit_code", nullptr}}), ReportOutcome::reportUnreadable, "\"exit_code\""},
    {"an exit code no scan gives", reportText({{"exit_code", 6}}), ReportOutcome::reportUnreadable, "\"exit_code\""},
    {"a keep-list that could not be read", reportText({{"exit_code", 64}, {"mode", "report-only"}}),
     ReportOutcome::keepListUnreadable, ""},
    {"an exit code of a later program", reportText({{"exit_code", 6}}), ReportOutcome::reportUnreadable,
     "\"exit_code\""},
    {"an exit code past int", reportText({{"exit_code", 4294967370ULL}}), ReportOutcome::reportUnreadable,
     "\"exit_code\""},
    {"an exit code as text", reportText({{"exit_code", "2"}}), ReportOutcome::reportUnreadable, "\"exit_code\""},
    {"a negative count", reportText({{"counts", {{"failed", -1}}}}), ReportOutcome::reportUnreadable,
     "\"counts.failed\""},
    {"a count past any count", reportText({{"counts", {{"removed", 18446744073709551615ULL}}}}),
     ReportOutcome::reportUnreadable, "\"counts.removed\""},
    {"a fractional count", reportText({{"counts", {{"found", 1.5}}}}), ReportOutcome::reportUnreadable,
     "\"counts.found\""},
    {"no counts", reportText({{"counts", nullptr}}), ReportOutcome::reportUnreadable, "\"counts\""},
    {"files counted as text", reportText({{"files_counted", "1234"}}), ReportOutcome::reportUnreadable,
     "\"files_counted\""},
    {"another mode", reportText({{"mode", "fast"}}), ReportOutcome::reportUnreadable, "\"mode\""},
    {"a computer that is no text", reportText({{"computer", 7}}), ReportOutcome::reportUnreadable, "\"computer\""},
    {"no start", reportText({{"started", nullptr}}), ReportOutcome::reportUnreadable, "\"started\""},
    {"a start that is not a time", reportText({{"started", "yesterday"}}), ReportOutcome::reportUnreadable,
     "\"started\""},
    {"a start without its offset", reportText({{"started", "2026-12-12T14:30:05"}}), ReportOutcome::reportUnreadable,
     "\"started\""},
    {"an end that is no text", reportText({{"ended", 5}}), ReportOutcome::reportUnreadable, "\"ended\""},
    {"a flag as text", reportText({{"stopped", "no"}}), ReportOutcome::reportUnreadable, "\"stopped\""},
    {"no Safe Mode flag", reportText({{"safe_mode_advised", nullptr}}), ReportOutcome::reportUnreadable,
     "\"safe_mode_advised\""},
    {"files that are no list", reportText({{"files", "d:\\acad.lsp"}}), ReportOutcome::reportUnreadable, "\"files\""},
    {"a file without its path", reportText({{"files", {{{"outcome", "removed"}}}}}), ReportOutcome::reportUnreadable,
     "\"files\""},
    {"places not walked without a path", newReportText({{"exit_code", 4}, {"not_walked", {{{"reason", "gone"}}}}}),
     ReportOutcome::reportUnreadable, "\"not_walked\""},
    // A folder the walk left unread leaves no PC counted clean, whatever the
    // exit code of an older or edited report says.
    {"a folder left unread", newReportText({{"exit_code", 0}, {"unread_folders", {{"count", 1}}}}),
     ReportOutcome::incomplete, ""},
    {"no folder left unread", newReportText({{"exit_code", 0}, {"unread_folders", {{"count", 0}}}}),
     ReportOutcome::nothingFound, ""},
    {"unread folders without a path",
     newReportText({{"unread_folders", {{"count", 1}, {"first", {{{"reason", "x"}}}}}}}),
     ReportOutcome::reportUnreadable, "\"unread_folders\""},
    {"a negative count of unlisted folders", newReportText({{"unlisted_folders", {{"count", -2}}}}),
     ReportOutcome::reportUnreadable, "\"unlisted_folders\""},
    {"footholds that are no list", newReportText({{"footholds", {{"id", "x"}}}}), ReportOutcome::reportUnreadable,
     "\"footholds\""},
    {"a foothold without its id", newReportText({{"footholds", {{{"kind", "run-key"}}}}}),
     ReportOutcome::reportUnreadable, "\"footholds\""},
    {"a risky setting without its id", newReportText({{"risky_settings", {{{"setting", "SECURELOAD"}}}}}),
     ReportOutcome::reportUnreadable, "\"risky_settings\""},
    // An audit that could not examine something leaves no PC counted clean,
    // whatever the exit code of an older or edited report says.
    {"an audit that could not examine a file", newReportText({{"exit_code", 0}, {"audit_not_examined", {"c:\\a.lsp"}}}),
     ReportOutcome::incomplete, ""},
    {"a clean-up whose audit could not examine a file",
     newReportText({{"exit_code", 1}, {"audit_not_examined", {"c:\\a.lsp"}}}), ReportOutcome::incomplete, ""},
    {"a failure and an audit incomplete", newReportText({{"audit_not_examined", {"c:\\a.lsp"}}}),
     ReportOutcome::needsSafeMode, ""},
    {"an older report's file the audit did not read",
     newReportText({{"exit_code", 0}, {"audit_notes", {"c:\\s\\acad.mnl: larger than a support file, not read"}}}),
     ReportOutcome::incomplete, ""},
    {"an older report's notes of what was left aside",
     newReportText({{"exit_code", 0},
                    {"audit_notes",
                     {"trusted folder c:\\t: not there",
                      "c:\\ProgramData\\cadclean\\q: left unexamined: it lies in the program's data folder, "
                      "which holds the quarantine"}}}),
     ReportOutcome::nothingFound, ""},
    {"a newer report's notes beside an audit that was whole",
     newReportText({{"exit_code", 0},
                    {"audit_notes", {"HKEY_USERS\\S-1: cannot be read"}},
                    {"audit_not_examined", ordered_json::array()}}),
     ReportOutcome::nothingFound, ""},
    {"what the audit did not examine as no list", newReportText({{"audit_not_examined", "c:\\a.lsp"}}),
     ReportOutcome::reportUnreadable, "\"audit_not_examined\""},
    {"audit notes that are no texts", newReportText({{"audit_notes", {1}}}), ReportOutcome::reportUnreadable,
     "\"audit_notes\""},
};

}  // namespace

// The outcome is compared by name so a mismatch prints readably; the reason must contain the
// case's why and must be empty exactly when the report was read. Cutting two bytes into 图, a
// three-byte UTF-8 character, still counts as torn rather than as bad text.
TEST_P(ReadReportTest, ReadsWholeReportsAndSaysWhyOthersCannotBeRead) {
    const ReportRow r = readReport("q:\\reports\\PC-01.json", GetParam().text);
    EXPECT_EQ(outcomeName(r.outcome), std::string(outcomeName(GetParam().outcome))) << r.unreadable;
    EXPECT_NE(r.unreadable.find(GetParam().why), std::string::npos) << r.unreadable;
    EXPECT_EQ(r.unreadable.empty(), GetParam().outcome != ReportOutcome::reportUnreadable) << r.unreadable;
    // The row's name is the last part of the path, after its final backslash.
    EXPECT_EQ(r.name, "PC-01.json");
    EXPECT_EQ(r.path, "q:\\reports\\PC-01.json");
}

// Runs the test once for each entry of kReadCases, with PrintTo naming the case in any failure.
INSTANTIATE_TEST_SUITE_P(Cases, ReadReportTest, ::testing::ValuesIn(kReadCases));

// One report that exercises every field a row takes; the patch adds a second not_walked entry
// without a reason and a failed file whose SHA-256 is in capitals.
TEST(ReadReport, TakesTheFieldsTheRowsShow) {
    const ReportRow r = readReport(
        u8"\\\\fs\\报告\\设计部.json",
        newReportText({{"computer", u8"设计部-01"},
                       {"exit_code", 4},
                       {"not_walked", {{{"path", "e:\\"}, {"reason", "gone"}}, {{"path", "\\\\fs\\cad"}}}},
                       {"unlisted_folders", {{"count", 3}, {"first", {{{"path", "c:\\x"}, {"reason", "denied"}}}}}},
                       {"files",
                        {{{"path", "d:\\ACAD.LSP"},
                          {"outcome", "failed"},
                          {"reason", "in-use"},
                          {"sha256", std::string(64, 'B')}}}}}));
    EXPECT_EQ(r.name, u8"设计部.json");
    EXPECT_EQ(r.computer, u8"设计部-01");
    EXPECT_EQ(r.started, "2026-12-12T14:30:05+08:00");
    // Times are read as instants: 14:30:05 at +08:00 is 06:30:05Z, and the end 55 seconds later
    // gives 1797057060.
    EXPECT_EQ(r.startedAt, 1797057005);
    EXPECT_EQ(r.ended, "2026-12-12T14:31:00+08:00");
    EXPECT_EQ(r.endedAt, 1797057060);
    EXPECT_EQ(r.mode, "clean");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.outcome, ReportOutcome::incomplete);
    EXPECT_EQ(r.filesCounted, 1234);
    EXPECT_EQ(r.found, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.failed, 1);
    // found, removed, failed and kept come from counts, not from the files list, which here holds
    // a single failed file.
    EXPECT_EQ(r.kept, 1);
    EXPECT_TRUE(r.safeModeAdvised);
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(r.targets.size(), 1u);
    EXPECT_EQ(r.targets[0].path, "d:\\ACAD.LSP");
    EXPECT_EQ(r.targets[0].outcome, "failed");
    EXPECT_EQ(r.targets[0].reason, "in-use");
    // The digest is kept in lower case.
    EXPECT_EQ(r.targets[0].sha256, std::string(64, 'b'));
    ASSERT_EQ(r.notWalked.size(), 2u);
    EXPECT_EQ(r.notWalked[0].path + "|" + r.notWalked[0].reason, "e:\\|gone");
    // A not_walked entry without a reason keeps an empty reason instead of making the report
    // unreadable.
    EXPECT_EQ(r.notWalked[1].path + "|" + r.notWalked[1].reason, "\\\\fs\\cad|");
    EXPECT_EQ(r.unlistedFolders, 3);
    ASSERT_TRUE(r.footholds && r.footholds->size() == 1);
    EXPECT_EQ((*r.footholds)[0].id, "startup-acad-lsp");
    EXPECT_EQ((*r.footholds)[0].kind, "startup-folder");
    // The advice shown is the entry's English text.
    EXPECT_EQ((*r.footholds)[0].advice, "Delete the file.");
    ASSERT_TRUE(r.riskySettings && r.riskySettings->size() == 1);
    EXPECT_EQ((*r.riskySettings)[0].kind, "risky setting");
    // A risky setting is shown as setting = value with its profile in parentheses, under the fixed
    // kind "risky setting".
    EXPECT_EQ((*r.riskySettings)[0].place, "SECURELOAD = 0 (<<Unnamed Profile>>)");
}

TEST(ReadReport, ShowsNothingOfWhatAnOlderReportLacks) {
    const ReportRow r = readReport("a.json", reportText({{"files_counted", nullptr}, {"ended", nullptr}}));
    // A report without files_counted or ended leaves both unset and the ended text empty; the
    // summary then leaves those cells blank, as FRONT-09's row shows further down.
    EXPECT_FALSE(r.filesCounted);
    EXPECT_FALSE(r.endedAt);
    EXPECT_EQ(r.ended, "");
    // An audit left out is no audit that found nothing.
    EXPECT_FALSE(r.footholds);
    EXPECT_FALSE(r.riskySettings);
    const ReportRow audited = readReport("a.json", newReportText({{"footholds", ordered_json::array()}}));
    ASSERT_TRUE(audited.footholds);
    EXPECT_TRUE(audited.footholds->empty());
    // A value that is no SHA-256 is no content anyone could keep.
    EXPECT_EQ(r.targets[0].sha256, std::string(64, 'a'));
    EXPECT_EQ(r.targets[1].sha256, "");
    EXPECT_EQ(
        readReport(
            "a.json",
            reportText({{"files", {{{"path", "d:\\acad.lsp"}, {"outcome", "removed"}, {"sha256", "=HYPERLINK(1)"}}}}}))
            .targets[0]
            .sha256,
        "");
}

// Each control character becomes one question mark whatever its byte length: the two-byte U+009B
// gives one, the line break and the escape one each, while é, printable, is kept; the path's \r\n
// gives two.
TEST(ReadReport, ShowsControlCharactersOfAReportAsQuestionMarks) {
    // A line break, an escape a terminal obeys, and U+009B (the C1 form of it).
    const ReportRow r =
        readReport("a.json", reportText({{"computer", u8"PC\n-\x1b[2J-\u009b-\u00e9"},
                                         {"files", {{{"path", "d:\\\r\nx\\acad.lsp"}, {"outcome", "removed"}}}}}));
    EXPECT_EQ(r.computer, u8"PC?-?[2J-?-\u00e9");
    EXPECT_EQ(r.targets[0].path, "d:\\??x\\acad.lsp");
}

// A report within the size limit whose texts are megabytes long: each is shown
// cut, at a character's start, so that the outputs stay the size of a few
// ordinary rows however the text table pads its columns.
TEST(ReadReport, CutsTextsLongerThanTheSummaryShows) {
    // The name is a million three-byte characters, 3,000,000 bytes, and the path just over 4 MiB,
    // about 7.2 MB together, so the report stays under its 8 MiB limit and is read rather than
    // refused.
    std::string longName;
    for (int i = 0; i < 1000000; ++i)
        longName += u8"设";
    const std::string longPath = "d:\\" + std::string(4 * 1024 * 1024, 'x') + "\\acad.lsp";
    const ReportRow huge = readReport(
        "huge.json", reportText({{"computer", longName}, {"files", {{{"path", longPath}, {"outcome", "removed"}}}}}));
    ASSERT_NE(huge.outcome, ReportOutcome::reportUnreadable) << huge.unreadable;
    // Each cut text ends in an ellipsis after a character boundary: the bytes before "..." are a
    // whole number of three-byte characters, the first two making six bytes.
    EXPECT_LE(huge.computer.size(), kLongestShownText);
    EXPECT_EQ(huge.computer.substr(huge.computer.size() - 3), "...");
    EXPECT_EQ((huge.computer.size() - 3) % std::string(u8"设").size(), 0u) << "cut inside a character";
    EXPECT_EQ(huge.computer.substr(0, 6), u8"设设");
    EXPECT_LE(huge.targets[0].path.size(), kLongestShownText);

    std::vector<ReportRow> rows{huge};
    for (const char* computer : {"PC-02", "PC-03", "PC-04"})
        rows.push_back(readReport(std::string(computer) + ".json", reportText({{"computer", computer}})));
    // Three ordinary rows join the huge one, so any output that pads a column to its widest entry
    // must lay out the cut text to stay under 64 KiB.
    const Summary summary = summarize(rows, SummaryOptions());
    constexpr std::size_t kBound = 64 * 1024;
    EXPECT_LT(summaryText(summary).size(), kBound);
    EXPECT_LT(summaryCsv(summary).size(), kBound);
    EXPECT_LT(summaryHtml(summary, "now").size(), kBound);
    EXPECT_LT(hashGroupsText(groupReports(summary.rows)).size(), kBound);
}

TEST(ReadReport, TellsATornReportFromOneThatIsNotJson) {
    // Every cut of a real report is torn; none reads, none is taken for another kind of file.
    const std::string whole = newReportText();
    // Cuts are sampled every seven bytes and stop two bytes short of the end: the report ends with
    // its closing brace and a newline, and dropping only the newline would leave whole JSON.
    for (std::size_t length = 1; length < whole.size() - 1; length += 7) {
        const ReportRow r = readReport("a.json", whole.substr(0, length));
        ASSERT_EQ(r.outcome, ReportOutcome::reportUnreadable) << length;
        // The reason must begin with torn, so no cut is reported as not JSON or as another
        // program's file.
        ASSERT_EQ(r.unreadable.rfind("torn", 0), 0u) << length << ": " << r.unreadable;
    }
}

// One instant is written in three offsets and once with a fraction, which is dropped; invalid
// dates, hour 24, a space for T, no offset, an offset without its colon, a trailing blank and a
// bare decimal point all give no instant.
TEST(ReportTimes, AreInstantsWhateverTheirOffset) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> instant;
    };
    // Worked example: 2000-03-01T00:00:00Z is 951868800, and +05:45 is 20700 seconds ahead of UTC,
    // so local midnight there is 951848100. 2024 had a 29 February; 2026 has none.
    const Case cases[] = {
        {"2026-12-12T14:30:05+08:00", 1797057005},
        {"2026-12-12T06:30:05Z", 1797057005},
        {"2026-12-12T01:30:05-05:00", 1797057005},
        {"2026-12-12T06:30:05.250Z", 1797057005},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2000-03-01T00:00:00+05:45", 951848100},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-12T24:00:00Z", std::nullopt},
        {"2026-12-12 14:30:05+08:00", std::nullopt},
        {"2026-12-12T14:30:05", std::nullopt},
        {"2026-12-12T14:30:05+0800", std::nullopt},
        {"2026-12-12T14:30:05+08:00 ", std::nullopt},
        {"2026-12-12T14:30:05.Z", std::nullopt},
        {"2026-1x-12T14:30:05Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instantOf(c.text), c.instant) << c.text;
    // Durations print as hours:minutes:seconds with unpadded hours that do not wrap at a day, so
    // 26 hours stay 26.
    EXPECT_EQ(durationText(0), "0:00:00");
    EXPECT_EQ(durationText(55), "0:00:55");
    EXPECT_EQ(durationText(3600 + 2 * 60 + 3), "1:02:03");
    EXPECT_EQ(durationText(26 * 3600 + 59 * 60 + 59), "26:59:59");
}

// A report file name needs a non-empty stem and .json last, in any letter case; a longer name with
// .json in its middle is refused.
TEST(ReportFileName, IsAnyNameEndingInJson) {
    EXPECT_TRUE(isReportFileName("PC-01.json"));
    EXPECT_TRUE(isReportFileName("PC-01.JSON"));
    EXPECT_TRUE(isReportFileName(u8"设计部.Json"));
    EXPECT_FALSE(isReportFileName(".json"));
    EXPECT_FALSE(isReportFileName("PC-01.json.cadclean-1234.tmp"));
    EXPECT_FALSE(isReportFileName("PC-01.jsonl"));
    EXPECT_FALSE(isReportFileName("PC-01.log"));
    EXPECT_FALSE(isReportFileName("json"));
}

namespace {

// The report of `computer` in the folder q:\r (or its history), started then,
// as a scan writes it.
ReportRow scanOf(const std::string& computer,
                 const std::string& started,
                 int exitCode,
                 const ordered_json& patch = ordered_json::object(),
                 bool history = false) {
    // A null in `patch` stays, so that reportText takes the field out.
    ordered_json fields = {{"computer", computer}, {"started", started}, {"ended", nullptr}, {"exit_code", exitCode}};
    // update replaces top-level members only, so the nulls survive for reportText's merge to
    // delete; nested values such as counts are then merged into the base ones there, which keeps
    // counts.reported from the base when a patch leaves it out.
    if (patch.is_object())
        fields.update(patch);
    // History files are named by computer and the first ten characters of the start, its date, so
    // DESIGN-01 started on 2026-12-01 gives DESIGN-01-2026-12-01.json.
    const std::string path = history ? "q:\\r\\history\\" + computer + "-" + started.substr(0, 10) + ".json"
                                     : "q:\\r\\" + computer + ".json";
    ReportRow row = readReport(path, reportText(fields));
    // The flag is set on the row after reading, as readReport is given only the path and the text.
    row.fromHistory = history;
    return row;
}

ReportRow outcomeRow(const std::string& name, ReportOutcome outcome, int exitCode = 0) {
    ReportRow r = scanOf(name, "2026-12-12T14:30:05+08:00", exitCode);
    // The outcome is overwritten after reading, so a row's outcome need not follow its exit code;
    // the stale rows below keep their report's own code.
    r.outcome = outcome;
    return r;
}

}  // namespace

// Worst first: unreadable, never reported, stale, report unwritable, keep-list unreadable,
// stopped, needs Safe Mode, found report only, incomplete, skipped, cleaned, nothing found. Ties
// go by file name with ASCII letters compared as lower case, so _ (0x5F) sorts before p (0x70) and
// _x comes first; by code point 中 (U+4E2D) precedes 设 (U+8BBE), and both follow ASCII.
TEST(SummaryOrder, WorstFirstThenByFileNameInCodePointOrder) {
    std::vector<ReportRow> rows = {
        outcomeRow(u8"设计部", ReportOutcome::cleaned, 1),      outcomeRow("Zeta", ReportOutcome::cleaned, 1),
        outcomeRow("pc-02", ReportOutcome::cleaned, 1),         outcomeRow(u8"中文", ReportOutcome::cleaned, 1),
        outcomeRow("PC-01", ReportOutcome::cleaned, 1),         outcomeRow("_x", ReportOutcome::cleaned, 1),
        outcomeRow("a", ReportOutcome::nothingFound),           outcomeRow("b", ReportOutcome::skippedCadRunning, 5),
        outcomeRow("c", ReportOutcome::incomplete, 4),          outcomeRow("d", ReportOutcome::foundReportOnly, 1),
        outcomeRow("e", ReportOutcome::needsSafeMode, 2),       outcomeRow("f", ReportOutcome::stopped, 3),
        outcomeRow("g", ReportOutcome::reportUnwritable, 74),   outcomeRow("h", ReportOutcome::stale, 0),
        outcomeRow("k", ReportOutcome::keepListUnreadable, 64), unreadableReport("q:\\r\\zz.json", "empty"),
    };
    ReportRow never;
    never.outcome = ReportOutcome::neverReported;
    never.computer = "DESIGN-07";
    rows.push_back(never);
    sortWorstFirst(rows);
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{
                                 "q:\\r\\zz.json", "(DESIGN-07)", "q:\\r\\h.json", "q:\\r\\g.json", "q:\\r\\k.json",
                                 "q:\\r\\f.json", "q:\\r\\e.json", "q:\\r\\d.json", "q:\\r\\c.json", "q:\\r\\b.json",
                                 // Chinese names after ASCII ones; ASCII letter case aside.
                                 "q:\\r\\_x.json", "q:\\r\\PC-01.json", "q:\\r\\pc-02.json", "q:\\r\\Zeta.json",
                                 u8"q:\\r\\中文.json", u8"q:\\r\\设计部.json", "q:\\r\\a.json"}));
    const std::array<int, kReportOutcomes> totals = totalsPerOutcome(rows);
    // Totals are kept per outcome in that same order, the six cleaned rows at index 10.
    EXPECT_EQ(totals, (std::array<int, kReportOutcomes>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1}));
}

// Each row gives the code of its outcome and the summary's code is the first of 74, 3, 2, 4, 5, 1
// and 0 that any row gives: an unreadable report, a PC that never reported and a keep-list that
// could not be read each give 2, a stale report gives 2 beside its own report's code, and no rows
// give 0.
TEST(SummaryExitCode, ComesFirstInTheOrderOfTheScansCodes) {
    const ReportRow nothing = outcomeRow("a", ReportOutcome::nothingFound, 0);
    const ReportRow cleaned = outcomeRow("b", ReportOutcome::cleaned, 1);
    const ReportRow reportOnly = outcomeRow("c", ReportOutcome::foundReportOnly, 1);
    const ReportRow safeMode = outcomeRow("d", ReportOutcome::needsSafeMode, 2);
    const ReportRow stopped = outcomeRow("e", ReportOutcome::stopped, 3);
    const ReportRow incomplete = outcomeRow("f", ReportOutcome::incomplete, 4);
    const ReportRow skipped = outcomeRow("g", ReportOutcome::skippedCadRunning, 5);
    const ReportRow unwritable = outcomeRow("h", ReportOutcome::reportUnwritable, 74);
    const ReportRow staleClean = outcomeRow("i", ReportOutcome::stale, 0);
    const ReportRow staleStopped = outcomeRow("j", ReportOutcome::stale, 3);
    const ReportRow unread = unreadableReport("k.json", "empty");
    const ReportRow keepListUnread = outcomeRow("l", ReportOutcome::keepListUnreadable, 64);
    // An older scan's clean-up whose audit could not read a file.
    const ReportRow auditIncomplete = outcomeRow("m", ReportOutcome::incomplete, 1);
    ReportRow never;
    never.outcome = ReportOutcome::neverReported;
    struct Case {
        std::vector<ReportRow> rows;
        int code;
    };
    const Case cases[] = {
        {{}, 0},
        {{nothing}, 0},
        {{nothing, cleaned}, 1},
        {{reportOnly, nothing}, 1},
        {{cleaned, skipped}, 5},
        {{cleaned, keepListUnread}, 2},
        {{keepListUnread, stopped}, 3},
        {{skipped, incomplete}, 4},
        {{cleaned, auditIncomplete}, 4},
        {{incomplete, safeMode}, 2},
        {{cleaned, safeMode}, 2},
        {{safeMode, stopped}, 3},
        {{stopped, unwritable}, 74},
        {{nothing, unread}, 2},
        {{incomplete, unread}, 2},
        {{incomplete, never}, 2},
        {{cleaned, staleClean}, 2},
        {{staleStopped, safeMode}, 3},
        {{unread, stopped}, 3},
        {{unwritable, stopped, unread, never}, 74},
    };
    // auditIncomplete has exit code 1 yet gives 4, since the code follows the outcome.
    for (const Case& c : cases)
        EXPECT_EQ(summaryExitCode(c.rows), c.code) << ::testing::PrintToString(pathsOf(c.rows));
}

namespace {

// 2026-12-12T12:00:00Z.
constexpr std::int64_t kNow = 1797076800;

// Fixes now, so stale checks do not depend on the clock; a nullopt expect list or stale limit
// leaves that check out.
SummaryOptions options(std::optional<std::vector<std::string>> expected, std::optional<std::int64_t> staleDays) {
    SummaryOptions o;
    o.now = kNow;
    o.expected = std::move(expected);
    o.staleDays = staleDays;
    return o;
}

}  // namespace

// Reports are grouped per PC by computer name regardless of letter case; the newest start speaks,
// and on a tie the folder's report beats its history copy. Every other report, the unreadable
// history file included, goes to earlier, by PC and newest first within each, while an unreadable
// report in the folder stays a row.
TEST(Summarize, EachPcsNewestReportSpeaksForIt) {
    const Summary summary = summarize(
        {
            scanOf("DESIGN-01", "2026-12-01T09:00:00+08:00", 2, {}, true),
            scanOf("DESIGN-01", "2026-12-10T09:00:00+08:00", 1),
            scanOf("DESIGN-01", "2026-12-05T09:00:00+08:00", 0, {}, true),
            // The same start in the folder and its history: the folder's speaks.
            scanOf("DESIGN-05", "2026-12-11T09:00:00+08:00", 0, {}, true),
            scanOf("design-05", "2026-12-11T09:00:00+08:00", 1),
            // A history file that cannot be read says nothing of its PC now.
            [] {
                ReportRow torn = unreadableReport("q:\\r\\history\\DESIGN-09-20261201-010000Z.json", "empty");
                torn.fromHistory = true;
                return torn;
            }(),
            unreadableReport("q:\\r\\DESIGN-09.json", "empty"),
        },
        options(std::nullopt, std::nullopt));
    EXPECT_EQ(pathsOf(summary.rows),
              (std::vector<std::string>{"q:\\r\\DESIGN-09.json", "q:\\r\\DESIGN-01.json", "q:\\r\\design-05.json"}));
    EXPECT_EQ(pathsOf(summary.earlier),
              (std::vector<std::string>{
                  "q:\\r\\history\\DESIGN-01-2026-12-05.json", "q:\\r\\history\\DESIGN-01-2026-12-01.json",
                  "q:\\r\\history\\DESIGN-05-2026-12-11.json", "q:\\r\\history\\DESIGN-09-20261201-010000Z.json"}));
    // The earlier failure is history: the PC's newest report cleaned it.
    EXPECT_EQ(summaryExitCode(summary.rows), 2);  // the unreadable report
    // Without the unreadable row, DESIGN-01's newest report and design-05's both give 1; the 2 of
    // DESIGN-01's oldest report is not counted.
    EXPECT_EQ(summaryExitCode({summary.rows[1], summary.rows[2]}), 1);
}

// Names on the expect list match reported computers regardless of case, with a trailing $ or a
// domain suffix ignored, so design-01$ matches DESIGN-01 and the dotted name matches DESIGN-02. An
// unreadable report is expected when its file name is listed and marked ? otherwise; listed PCs
// without a report get pathless neverReported rows, and a reporting PC off the list is marked no
// and named in unexpected.
TEST(Summarize, ShowsThePcsThatNeverReportedAndThoseNotExpected) {
    const Summary summary = summarize(
        {
            scanOf("DESIGN-01", "2026-12-10T09:00:00+08:00", 1),
            scanOf("FRONT-09", "2026-12-10T09:00:00+08:00", 0),
            scanOf("DESIGN-02", "2026-12-11T09:00:00+08:00", 0),
            // Its file names the PC whose report it is.
            unreadableReport("q:\\r\\DESIGN-04.json", "empty"),
            unreadableReport("q:\\r\\notes.json", "empty"),
        },
        options(std::vector<std::string>{"design-01$", "DESIGN-03", "DESIGN-02.corp.example.com", "DESIGN-04",
                                         u8"设计部-06"},
                std::nullopt));
    EXPECT_EQ(pathsOf(summary.rows),
              (std::vector<std::string>{"q:\\r\\DESIGN-04.json", "q:\\r\\notes.json", "(DESIGN-03)", u8"(设计部-06)",
                                        "q:\\r\\DESIGN-01.json", "q:\\r\\DESIGN-02.json", "q:\\r\\FRONT-09.json"}));
    std::vector<std::string> expected;
    for (const ReportRow& row : summary.rows)
        expected.push_back(row.expected ? (*row.expected ? "yes" : "no") : "?");
    EXPECT_EQ(expected, (std::vector<std::string>{"yes", "?", "yes", "yes", "yes", "yes", "no"}));
    EXPECT_EQ(summary.unexpected, (std::vector<std::string>{"FRONT-09"}));
    EXPECT_EQ(summary.rows[2].outcome, ReportOutcome::neverReported);
    // The never-reported rows and the unreadable reports make the code 2.
    EXPECT_EQ(summaryExitCode(summary.rows), 2);
    // Every PC reported, one of them unexpected: the reports' own code.
    const Summary all = summarize(
        {scanOf("DESIGN-01", "2026-12-10T09:00:00+08:00", 1), scanOf("FRONT-09", "2026-12-10T09:00:00+08:00", 0)},
        options(std::vector<std::string>{"DESIGN-01"}, std::nullopt));
    // A PC off the list changes no code: DESIGN-01 cleaned and FRONT-09 found nothing, giving 1.
    EXPECT_EQ(summaryExitCode(all.rows), 1);
}

TEST(Summarize, ComparesStartsAsInstantsAcrossOffsets) {
    // Now is 2026-12-11T01:00:00Z. Shanghai's start is 10 days and half an hour
    // before it; New York's, later on the local clock's face, only 9 days and
    // 19 and a half hours.
    SummaryOptions tenDays = options(std::nullopt, 10);
    tenDays.now = 1796950800;
    const Summary summary =
        summarize({scanOf("SHANGHAI", "2026-12-01T08:30:00+08:00", 1),
                   scanOf("NEWYORK", "2026-12-01T00:30:00-05:00", 1), scanOf("FUTURE", "2026-12-20T00:00:00+08:00", 0)},
                  tenDays);
    ASSERT_EQ(summary.rows.size(), 3u);
    EXPECT_EQ(summary.rows[0].computer, "SHANGHAI");
    // Shanghai's start, 2026-12-01T00:30Z, lies 10 days and 1800 seconds before now, over ten
    // days, so it is stale, with its age rounded down to 10 and its report's own outcome kept in
    // reportOutcome.
    EXPECT_EQ(summary.rows[0].outcome, ReportOutcome::stale);
    EXPECT_EQ(summary.rows[0].reportOutcome, ReportOutcome::cleaned);
    EXPECT_EQ(summary.rows[0].ageDays, 10);
    EXPECT_EQ(summary.rows[1].computer, "NEWYORK");
    EXPECT_EQ(summary.rows[1].outcome, ReportOutcome::cleaned);
    // A start after now is not stale.
    EXPECT_EQ(summary.rows[2].outcome, ReportOutcome::nothingFound);
    // The stale row alone makes the code 2, though every report cleaned or found nothing.
    EXPECT_EQ(summaryExitCode(summary.rows), 2);
    // "More than 10 days": exactly ten is not stale.
    tenDays.now = 1796085000 + 10 * 86400;
    EXPECT_EQ(summarize({scanOf("SHANGHAI", "2026-12-01T08:30:00+08:00", 1)}, tenDays).rows[0].outcome,
              ReportOutcome::cleaned);
}

namespace {

// A summary with a row of each kind the text lays out differently: an
// unreadable report, a PC that never reported, a stale one, one with more files
// than a row shows, an incomplete scan, an unexpected PC and an earlier report.
Summary sampleSummary() {
    // Seven file entries, one a repeat of e:\lcm.fas and one kept: the row lists five distinct
    // found paths, failures first, and the text shows three of them before the number of the rest.
    const ordered_json manyFiles = {
        {"files",
         {{{"path", u8"d:\\图纸\\acad.lsp"}, {"outcome", "removed"}, {"sha256", std::string(64, 'a')}},
          {{"path", "d:\\acad.fas"}, {"outcome", "removed"}},
          {{"path", "e:\\lcm.fas"}, {"outcome", "failed"}, {"reason", "in-use"}},
          {{"path", "e:\\lcm.fas"}, {"outcome", "failed"}, {"reason", "in-use"}},
          {{"path", "e:\\acad.vlx"}, {"outcome", "failed"}, {"reason", "read-only"}},
          {{"path", "d:\\office\\acaddoc.lsp"}, {"outcome", "kept"}},
          {{"path", "e:\\dwgrun.bat"}, {"outcome", "removed"}}}},
        {"counts", {{"found", 6}, {"removed", 3}, {"failed", 3}, {"reported", 0}, {"kept", 1}}},
        {"ended", "2026-12-12T15:32:10+08:00"},
    };
    // unread_folders counts five but lists four; the text names three and says two more, taken
    // from the count rather than the list.
    ordered_json incomplete = kNewFields;
    incomplete.merge_patch({{"files", ordered_json::array()},
                            {"counts", {{"found", 0}, {"removed", 0}, {"failed", 0}, {"kept", 0}}},
                            {"safe_mode_advised", false},
                            {"not_walked", {{{"path", "e:\\"}, {"reason", "gone"}}}},
                            {"audit_not_examined", {"c:\\cad\\Support\\acad.mnl: cannot be read: in use"}},
                            {"unlisted_folders", {{"count", 2}}},
                            {"unread_folders",
                             {{"count", 5},
                              {"first",
                               {{{"path", "d:\\cad\\proj.\\"}, {"reason", "its name ends in a dot"}},
                                {{"path", "d:\\cad\\x..\\"}, {"reason", "its name ends in a dot"}},
                                {{"path", "d:\\cad\\??\\"}, {"reason", "outside the code page"}},
                                {{"path", "d:\\cad\\bad\\"}, {"reason", "other"}}}}}},
                            {"ended", "2026-12-12T09:00:42+08:00"},
                            {"files_counted", 56789}});
    // Now is 2026-12-12T12:00Z and the stale limit 30 days; DESIGN-05 started 2026-10-01T01:00Z,
    // 72 days and 11 hours earlier, so it is stale and shown as 72 days old. DESIGN-07 is expected
    // but absent, FRONT-09 reports off the list, and DESIGN-03's history report becomes an earlier
    // row.
    return summarize(
        {
            scanOf("DESIGN-03", "2026-12-12T14:30:05+08:00", 2, manyFiles),
            scanOf(u8"设计部-04", "2026-12-12T09:00:00+08:00", 4, incomplete),
            scanOf("DESIGN-05", "2026-10-01T09:00:00+08:00", 0,
                   {{"files", ordered_json::array()},
                    {"counts", {{"found", 0}, {"removed", 0}, {"failed", 0}, {"kept", 0}}},
                    {"safe_mode_advised", false},
                    {"ended", "2026-10-01T09:01:40+08:00"}}),
            scanOf("DESIGN-03", "2026-12-01T14:30:05+08:00", 1,
                   {{"files", {{{"path", "d:\\acad.lsp"}, {"outcome", "removed"}}}},
                    {"counts", {{"found", 1}, {"removed", 1}, {"failed", 0}, {"kept", 0}}},
                    {"safe_mode_advised", false}},
                   true),
            scanOf("FRONT-09", "2026-12-12T08:00:00+08:00", 1,
                   {{"mode", "report-only"},
                    {"files", {{{"path", "c:\\acad.lsp"}, {"outcome", "reported"}}}},
                    {"counts", {{"found", 1}, {"removed", 0}, {"failed", 0}, {"reported", 1}, {"kept", 0}}},
                    {"safe_mode_advised", false},
                    {"files_counted", nullptr}}),
            unreadableReport("q:\\r\\DESIGN-06.json", "torn: its JSON ends early, after 300 bytes"),
        },
        options(std::vector<std::string>{"DESIGN-03", u8"设计部-04", "DESIGN-05", "DESIGN-06", "DESIGN-07"}, 30));
}

}  // namespace

// Durations run from start to end, so 14:30:05 to 15:32:10 gives 1:02:05; rows whose report lacks
// an end, as scanOf leaves it by default, show none, and FRONT-09's missing files_counted leaves
// its count blank. The totals count the six PCs' rows but not the earlier report.
TEST(SummaryText, PutsEachPcOnARowAndWhatItFoundUnderIt) {
    EXPECT_EQ(
        summaryText(sampleSummary()),
        u8"outcome             computer   started                    duration  exit  counted  found  removed  failed\n"
        u8"report unreadable   DESIGN-06.json: torn: its JSON ends early, after 300 bytes\n"
        u8"never reported      DESIGN-07\n"
        u8"stale               DESIGN-05  2026-10-01T09:00:00+08:00   0:01:40     0     1234      0        0       0\n"
        u8"    report DESIGN-05.json; clean; ended 2026-10-01T09:01:40+08:00; 72 days old, then: nothing found\n"
        u8"needs Safe Mode     DESIGN-03  2026-12-12T14:30:05+08:00   1:02:05     2     1234      6        3       3\n"
        u8"    report DESIGN-03.json; clean; ended 2026-12-12T15:32:10+08:00; Safe Mode advised; kept 1\n"
        u8"    failed: e:\\lcm.fas (in-use)\n"
        u8"    failed: e:\\acad.vlx (read-only)\n"
        u8"    removed: d:\\图纸\\acad.lsp\n"
        u8"    and 2 more found (the CSV lists all)\n"
        u8"found, report only  FRONT-09   2026-12-12T08:00:00+08:00               1               1        0       0\n"
        u8"    report FRONT-09.json; report-only; reported 1\n"
        u8"    reported: c:\\acad.lsp\n"
        u8"incomplete          设计部-04  2026-12-12T09:00:00+08:00   0:00:42     4    56789      0        0       0\n"
        u8"    report 设计部-04.json; clean; ended 2026-12-12T09:00:42+08:00; footholds 1; risky settings 1; audit "
        u8"incomplete: 1 not examined; 2 folders unlisted\n"
        u8"    not walked: e:\\ (gone)\n"
        u8"    not read: d:\\cad\\proj.\\ (its name ends in a dot)\n"
        u8"    not read: d:\\cad\\x..\\ (its name ends in a dot)\n"
        u8"    not read: d:\\cad\\??\\ (outside the code page)\n"
        u8"    and 2 more not read\n"
        u8"    not examined by the audit: c:\\cad\\Support\\acad.mnl: cannot be read: in use\n"
        u8"\n"
        u8"earlier reports, not counted: 1 report\n"
        u8"cleaned             DESIGN-03  2026-12-01T14:30:05+08:00               1     1234      1        1       0\n"
        u8"    report DESIGN-03-2026-12-01.json; clean\n"
        u8"    removed: d:\\acad.lsp\n"
        u8"\n"
        u8"totals of 6 PCs:\n"
        u8"  report unreadable         1\n"
        u8"  never reported            1\n"
        u8"  stale                     1\n"
        u8"  report unwritable         0\n"
        u8"  keep-list unreadable      0\n"
        u8"  stopped                   0\n"
        u8"  needs Safe Mode           1\n"
        u8"  found, report only        1\n"
        u8"  incomplete                1\n"
        u8"  skipped: AutoCAD running  0\n"
        u8"  cleaned                   0\n"
        u8"  nothing found             0\n"
        u8"\n"
        u8"1 PC not on the expect list reported: FRONT-09\n");
}

// Without an expect list or a stale limit the totals drop the never reported and stale lines, as
// no row can have those outcomes.
TEST(SummaryText, LeavesOutTheOutcomesNobodyAskedAbout) {
    const std::string text =
        summaryText(summarize({scanOf("PC-01", "2026-12-12T14:30:05+08:00", 0)}, options(std::nullopt, std::nullopt)));
    EXPECT_EQ(text.substr(text.find("totals")),
              "totals of 1 PC:\n"
              "  report unreadable         0\n"
              "  report unwritable         0\n"
              "  keep-list unreadable      0\n"
              "  stopped                   0\n"
              "  needs Safe Mode           0\n"
              "  found, report only        0\n"
              "  incomplete                0\n"
              "  skipped: AutoCAD running  0\n"
              "  cleaned                   0\n"
              "  nothing found             1\n");
}

// The CSV starts with a byte-order mark, ends rows with CRLF and quotes fields holding commas.
// Path lists join with |, found_paths without the kept file or the repeat; footholds and
// risky_settings stay blank for reports without an audit, and on_expect_list is yes for the
// unreadable and never-reported rows because their names are listed.
TEST(SummaryCsv, HasEveryPathAndTheNewColumnsForEachRow) {
    EXPECT_EQ(
        summaryCsv(sampleSummary()),
        u8"\uFEFFoutcome,computer,report,started,ended,duration,mode,exit_code,files_counted,found,removed,failed,"
        u8"reported,kept,footholds,risky_settings,safe_mode_advised,stopped,unlisted_folders,found_paths,failed_paths,"
        u8"failed_reasons,not_walked,earlier,on_expect_list,unreadable_because\r\n"
        u8"report unreadable,,q:\\r\\DESIGN-06.json,,,,,,,,,,,,,,,,,,,,,no,yes,\"torn: its JSON ends early, after 300 "
        u8"bytes\"\r\n"
        u8"never reported,DESIGN-07,,,,,,,,,,,,,,,,,,,,,,,yes,\r\n"
        u8"stale,DESIGN-05,q:\\r\\DESIGN-05.json,2026-10-01T09:00:00+08:00,2026-10-01T09:01:40+08:00,0:01:40,clean,0,"
        u8"1234,0,0,0,0,0,,,no,no,0,,,,,no,yes,\r\n"
        u8"needs Safe Mode,DESIGN-03,q:\\r\\DESIGN-03.json,2026-12-12T14:30:05+08:00,2026-12-12T15:32:10+08:00,"
        u8"1:02:05,clean,2,1234,6,3,3,0,1,,,yes,no,0,"
        u8"e:\\lcm.fas|e:\\acad.vlx|d:\\图纸\\acad.lsp|d:\\acad.fas|e:\\dwgrun.bat,e:\\lcm.fas|e:\\acad.vlx,"
        u8"in-use|read-only,,no,yes,\r\n"
        u8"\"found, report only\",FRONT-09,q:\\r\\FRONT-09.json,2026-12-12T08:00:00+08:00,,,report-only,1,,1,0,0,1,0,"
        u8",,no,no,0,c:\\acad.lsp,,,,no,no,\r\n"
        u8"incomplete,设计部-04,q:\\r\\设计部-04.json,2026-12-12T09:00:00+08:00,2026-12-12T09:00:42+08:00,0:00:42,"
        u8"clean,4,56789,0,0,0,0,0,1,1,no,no,2,,,,e:\\ (gone),no,yes,\r\n"
        u8"cleaned,DESIGN-03,q:\\r\\history\\DESIGN-03-2026-12-01.json,2026-12-01T14:30:05+08:00,,,clean,1,1234,1,1,0,"
        u8"0,0,,,no,no,0,d:\\acad.lsp,,,,yes,yes,\r\n");
}

// Fields holding a comma, quote or line break are quoted with inner quotes doubled, and a field
// starting with =, +, - or @ gets a leading apostrophe so a spreadsheet shows it as text rather
// than a formula. The page escapes quotes, angle brackets, ampersands and apostrophes and leaves
// line breaks as they are.
TEST(SummaryEscaping, KeepsEveryTextATextInTheCsvAndThePage) {
    struct Case {
        std::string computer;
        std::string csv;   // the field as the CSV holds it
        std::string html;  // the cell as the page holds it
    };
    const Case cases[] = {
        {"PC-01", "PC-01", "<td>PC-01</td>"},
        {"a,b", "\"a,b\"", "<td>a,b</td>"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "<td>say &quot;hi&quot;</td>"},
        {"two\r\nlines", "\"two\r\nlines\"", "<td>two\r\nlines</td>"},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"", "<td>=HYPERLINK(&quot;x&quot;)</td>"},
        {"+1", "'+1", "<td>+1</td>"},
        {"-1", "'-1", "<td>-1</td>"},
        {"@SUM(A1)", "'@SUM(A1)", "<td>@SUM(A1)</td>"},
        {"<script>alert(1)</script>", "<script>alert(1)</script>", "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"},
        {"a & b's", "a & b's", "<td>a &amp; b&#39;s</td>"},
        {u8"图纸室", u8"图纸室", u8"<td>图纸室</td>"},
    };
    for (const Case& c : cases) {
        Summary summary;
        summary.rows = {scanOf("PC", "2026-12-12T14:30:05+08:00", 0)};
        summary.rows[0].computer = c.computer;
        const std::string csv = summaryCsv(summary);
        // The computer is matched between the row's outcome and its report path, so the whole
        // field, quoting included, is checked.
        EXPECT_NE(csv.find("\r\nnothing found," + c.csv + ",q:\\r\\PC.json,"), std::string::npos) << c.computer << "\n"
                                                                                                  << csv;
        const std::string html = summaryHtml(summary, "2026-12-12T15:00:00+08:00");
        EXPECT_NE(html.find(c.html), std::string::npos) << c.computer;
        EXPECT_EQ(html.find("<script"), std::string::npos) << c.computer;
    }
    // A path list's separator cannot be taken for part of a path.
    Summary piped;
    piped.rows = {scanOf("PC", "2026-12-12T14:30:05+08:00", 1,
                         {{"files",
                           {{{"path", "d:\\a|b\\acad.lsp"}, {"outcome", "removed"}},
                            {{"path", "d:\\acad.fas"}, {"outcome", "removed"}}}}})};
    // A | inside a path becomes ? in the CSV, leaving | as the only separator between paths.
    EXPECT_NE(summaryCsv(piped).find(",d:\\a?b\\acad.lsp|d:\\acad.fas,"), std::string::npos);
}

// The page must load nothing from elsewhere: it carries a content security policy of default-src
// 'none' and no script, image, link, frame, source attribute, stylesheet import or web address.
TEST(SummaryHtml, IsOnePageThatNeedsNothingFromElsewhere) {
    Summary summary = sampleSummary();
    summary.rows[0].path = "q:\\r\\\"><img src=x>.json";
    summary.rows[0].name = "\"><img src=x>.json";
    const std::string html = summaryHtml(summary, "2026-12-12T15:00:00+08:00");
    // The page starts with its doctype and declares UTF-8, so Chinese names show as written.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    for (const char* outside : {"<script", "<img", "<link", "<iframe", " src=\"", " href=\"", "url(", "@import",
                                "@font-face", "http:", "https:"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // A bar per outcome, with its count; a row per PC, worst first.
    std::size_t bars = 0;
    for (std::size_t at = html.find("class=\"bar\""); at != std::string::npos; at = html.find("class=\"bar\"", at + 1))
        ++bars;
    // One bar per outcome, zero counts included.
    EXPECT_EQ(bars, kReportOutcomes);
    EXPECT_NE(html.find(">needs Safe Mode</span></div><div class=\"count\">1</div>"), std::string::npos);
    // A bar's width is its share of the PCs: 1 of the 6 is 16.7%, shown as 17%.
    EXPECT_NE(html.find("width: 17%"), std::string::npos);
    const std::size_t body = html.find("<tbody>");
    const std::size_t earlier = html.find("<h2>Earlier reports, not counted</h2>");
    ASSERT_NE(body, std::string::npos);
    ASSERT_NE(earlier, std::string::npos);
    std::vector<std::string> order;
    // 11 is the length of <tr class=", so the class name starts right after it; rows past the
    // earlier reports' heading get a mark.
    for (std::size_t at = html.find("<tr class=\"", body); at != std::string::npos;
         at = html.find("<tr class=\"", at + 1))
        order.push_back(html.substr(at + 11, html.find('"', at + 11) - at - 11) + (at > earlier ? " (earlier)" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"unreadable", "never", "stale", "safe-mode", "report-only", "incomplete",
                                               "cleaned (earlier)"}));
    // The name and path set above appear escaped, so their markup shows only as text.
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x&gt;.json"), std::string::npos);
    // Chinese computer names go into cells as raw UTF-8.
    EXPECT_NE(html.find(u8"<td>设计部-04</td>"), std::string::npos);
    // An unreadable report's reason spans 16 columns of its row.
    EXPECT_NE(html.find("colspan=\"16\">torn: its JSON ends early, after 300 bytes</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"files\">72 days old, then: nothing found</td>"), std::string::npos);
    EXPECT_NE(html.find(u8"<td class=\"files\">failed: e:\\lcm.fas (in-use)<br>failed: e:\\acad.vlx (read-only)<br>"
                        u8"removed: d:\\图纸\\acad.lsp<br>and 2 more found (the CSV lists all)</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<p>1 PC not on the expect list reported: FRONT-09\n</p>"), std::string::npos);
}
