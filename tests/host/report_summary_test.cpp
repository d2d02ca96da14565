// The summary of many reports: reading one, the order, the totals, the exit
// code, and the text, CSV and page made of them. Chinese texts are u8 literals:
// the build stores plain literals in code page 936, the reports are UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/reports/report_summary.h"

namespace {

using nlohmann::ordered_json;

// A report as a scan writes it, the fields it has always had and those it
// gains (size, sha256, reason, error, the outcome "kept", counts.kept), with
// `patch` merged in (a null removes a field).
std::string reportText(const ordered_json& patch = ordered_json::object()) {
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
    report.merge_patch(patch);
    return report.dump(2) + "\n";
}

ReportRow row(const std::string& path, ReportOutcome outcome, int exitCode = 0) {
    ReportRow r;
    r.path = path;
    r.name = path.substr(path.find_last_of('\\') + 1);
    r.outcome = outcome;
    r.computer = "PC";
    r.started = "2026-12-12T14:30:05+08:00";
    r.mode = "clean";
    r.exitCode = exitCode;
    return r;
}

std::vector<std::string> namesOf(const std::vector<ReportRow>& rows) {
    std::vector<std::string> names;
    for (const ReportRow& r : rows)
        names.push_back(r.path);
    return names;
}

struct ReadCase {
    const char* name;
    std::string text;
    ReportOutcome outcome;
    std::string why;  // a part of the reason, for an unreadable report
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadReportTest : public ::testing::TestWithParam<ReadCase> {};

const std::string kWhole = reportText();

const ReadCase kReadCases[] = {
    {"nothing found", reportText({{"exit_code", 0}}), ReportOutcome::nothingFound, ""},
    {"cleaned", reportText({{"exit_code", 1}}), ReportOutcome::cleaned, ""},
    {"report-only find", reportText({{"exit_code", 1}, {"mode", "report-only"}}), ReportOutcome::needsSafeMode, ""},
    {"report-only, nothing", reportText({{"exit_code", 0}, {"mode", "report-only"}}), ReportOutcome::nothingFound, ""},
    {"a failure", kWhole, ReportOutcome::needsSafeMode, ""},
    {"stopped", reportText({{"exit_code", 3}, {"stopped", true}}), ReportOutcome::stopped, ""},
    {"output unwritten", reportText({{"exit_code", 74}}), ReportOutcome::reportUnwritable, ""},
    {"an older report", reportText({{"files", ordered_json::array()}, {"counts", {{"kept", nullptr}}}}),
     ReportOutcome::needsSafeMode, ""},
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
    {"an exit code no scan gives", reportText({{"exit_code", 64}}), ReportOutcome::reportUnreadable, "\"exit_code\""},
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
    {"another mode", reportText({{"mode", "fast"}}), ReportOutcome::reportUnreadable, "\"mode\""},
    {"a computer that is no text", reportText({{"computer", 7}}), ReportOutcome::reportUnreadable, "\"computer\""},
    {"no start", reportText({{"started", nullptr}}), ReportOutcome::reportUnreadable, "\"started\""},
    {"a flag as text", reportText({{"stopped", "no"}}), ReportOutcome::reportUnreadable, "\"stopped\""},
    {"no Safe Mode flag", reportText({{"safe_mode_advised", nullptr}}), ReportOutcome::reportUnreadable,
     "\"safe_mode_advised\""},
};

}  // namespace

TEST_P(ReadReportTest, ReadsWholeReportsAndSaysWhyOthersCannotBeRead) {
    const ReportRow r = readReport("q:\\reports\\PC-01.json", GetParam().text);
    EXPECT_EQ(outcomeName(r.outcome), std::string(outcomeName(GetParam().outcome))) << r.unreadable;
    EXPECT_NE(r.unreadable.find(GetParam().why), std::string::npos) << r.unreadable;
    EXPECT_EQ(r.unreadable.empty(), GetParam().outcome != ReportOutcome::reportUnreadable) << r.unreadable;
    EXPECT_EQ(r.name, "PC-01.json");
    EXPECT_EQ(r.path, "q:\\reports\\PC-01.json");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadReportTest, ::testing::ValuesIn(kReadCases));

TEST(ReadReport, TakesTheFieldsTheLinesShow) {
    const ReportRow r = readReport(u8"\\\\fs\\报告\\设计部.json",
                                   reportText({{"computer", u8"设计部-01"},
                                               {"mode", "report-only"},
                                               {"exit_code", 1},
                                               {"safe_mode_advised", false},
                                               {"counts", {{"found", 3}, {"removed", 0}, {"failed", 0}}}}));
    EXPECT_EQ(r.name, u8"设计部.json");
    EXPECT_EQ(r.computer, u8"设计部-01");
    EXPECT_EQ(r.started, "2026-12-12T14:30:05+08:00");
    EXPECT_EQ(r.mode, "report-only");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.found, 3);
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(r.failed, 0);
    EXPECT_FALSE(r.safeModeAdvised);
    EXPECT_FALSE(r.stopped);
}

TEST(ReadReport, ShowsControlCharactersOfAReportAsQuestionMarks) {
    // A line break, an escape a terminal obeys, and U+009B (the C1 form of it).
    const ReportRow r = readReport("a.json", reportText({{"computer", u8"PC\n-\x1b[2J-\u009b-\u00e9"}}));
    EXPECT_EQ(r.computer, u8"PC?-?[2J-?-\u00e9");
}

TEST(ReadReport, TellsATornReportFromOneThatIsNotJson) {
    // Every cut of a real report is torn; none reads, none is taken for another kind of file.
    for (std::size_t length = 1; length < kWhole.size() - 1; length += 7) {
        const ReportRow r = readReport("a.json", kWhole.substr(0, length));
        ASSERT_EQ(r.outcome, ReportOutcome::reportUnreadable) << length;
        ASSERT_EQ(r.unreadable.rfind("torn", 0), 0u) << length << ": " << r.unreadable;
    }
}

TEST(SummaryOrder, WorstFirstThenByFileNameLetterCaseAside) {
    std::vector<ReportRow> rows = {
        row("q:\\r\\pc-05.json", ReportOutcome::nothingFound),
        row("q:\\r\\PC-02.json", ReportOutcome::cleaned, 1),
        row("q:\\r\\pc-03.json", ReportOutcome::needsSafeMode, 2),
        row("q:\\b\\PC-01.json", ReportOutcome::needsSafeMode, 1),
        row("q:\\r\\PC-09.json", ReportOutcome::reportUnwritable, 74),
        row("q:\\r\\zz.json", ReportOutcome::reportUnreadable),
        row("q:\\a\\PC-01.json", ReportOutcome::needsSafeMode, 2),
        row("q:\\r\\PC-04.json", ReportOutcome::stopped, 3),
        row("q:\\r\\aa.json", ReportOutcome::reportUnreadable),
    };
    sortWorstFirst(rows);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"q:\\r\\aa.json", "q:\\r\\zz.json", "q:\\r\\PC-09.json",
                                                       "q:\\r\\PC-04.json", "q:\\a\\PC-01.json", "q:\\b\\PC-01.json",
                                                       "q:\\r\\pc-03.json", "q:\\r\\PC-02.json", "q:\\r\\pc-05.json"}));
    const std::array<int, kReportOutcomes> totals = totalsPerOutcome(rows);
    EXPECT_EQ(totals, (std::array<int, kReportOutcomes>{2, 1, 1, 3, 1, 1}));
}

TEST(SummaryExitCode, IsTheHighestOfTheReportsAndTwoForOneUnread) {
    const ReportRow nothing = row("a.json", ReportOutcome::nothingFound, 0);
    const ReportRow cleaned = row("b.json", ReportOutcome::cleaned, 1);
    const ReportRow reportOnly = row("c.json", ReportOutcome::needsSafeMode, 1);
    const ReportRow safeMode = row("d.json", ReportOutcome::needsSafeMode, 2);
    const ReportRow stopped = row("e.json", ReportOutcome::stopped, 3);
    const ReportRow unwritable = row("f.json", ReportOutcome::reportUnwritable, 74);
    const ReportRow unread = unreadableReport("g.json", "empty");
    struct Case {
        std::vector<ReportRow> rows;
        int code;
    };
    const Case cases[] = {
        {{}, 0},
        {{nothing}, 0},
        {{nothing, cleaned}, 1},
        {{reportOnly, nothing}, 1},
        {{cleaned, safeMode}, 2},
        {{nothing, unread}, 2},
        {{cleaned, unread, safeMode}, 2},
        {{unread, stopped}, 3},
        {{unwritable, stopped, unread}, 74},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaryExitCode(c.rows), c.code) << ::testing::PrintToString(namesOf(c.rows));
}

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

// Rows of each kind, worst first, with a Chinese name among them.
std::vector<ReportRow> sampleRows() {
    ReportRow failed = row("q:\\r\\PC-03.json", ReportOutcome::needsSafeMode, 2);
    failed.computer = "CAD-PC-03";
    failed.found = 12;
    failed.removed = 11;
    failed.failed = 1;
    failed.safeModeAdvised = true;
    ReportRow cleaned = row(u8"q:\\r\\设计部.json", ReportOutcome::cleaned, 1);
    cleaned.computer = u8"设计部";
    cleaned.found = 1;
    cleaned.removed = 1;
    ReportRow reportOnly = row("q:\\r\\PC-07.json", ReportOutcome::needsSafeMode, 1);
    reportOnly.mode = "report-only";
    reportOnly.found = 2;
    return {unreadableReport("q:\\r\\PC-04.json", "torn: its JSON ends early, after 300 bytes"), failed, reportOnly,
            cleaned};
}

}  // namespace

TEST(SummaryText, LinesUpItsColumnsForWideCharactersAndEndsWithTheTotals) {
    EXPECT_EQ(summaryText(sampleRows()),
              u8"outcome            report       computer   started                    mode         exit  found  "
              u8"removed  failed  Safe Mode  stopped\n"
              u8"report unreadable  PC-04.json   torn: its JSON ends early, after 300 bytes\n"
              u8"needs Safe Mode    PC-03.json   CAD-PC-03  2026-12-12T14:30:05+08:00  clean           2     12       "
              u8"11       1  yes        no\n"
              u8"needs Safe Mode    PC-07.json   PC         2026-12-12T14:30:05+08:00  report-only     1      2        "
              u8"0       0  no         no\n"
              u8"cleaned            设计部.json  设计部     2026-12-12T14:30:05+08:00  clean           1      1        "
              u8"1       0  no         no\n"
              u8"\n"
              u8"totals of 4 reports:\n"
              u8"  report unreadable  1\n"
              u8"  report unwritable  0\n"
              u8"  stopped            0\n"
              u8"  needs Safe Mode    2\n"
              u8"  cleaned            1\n"
              u8"  nothing found      0\n");
}

TEST(SummaryCsv, HasAByteOrderMarkAHeaderAndARecordPerReportWithCrlf) {
    EXPECT_EQ(summaryCsv(sampleRows()),
              u8"\uFEFFoutcome,report,computer,started,mode,exit_code,found,removed,failed,safe_mode_advised,stopped,"
              u8"unreadable_because\r\n"
              u8"report unreadable,q:\\r\\PC-04.json,,,,,,,,,,\"torn: its JSON ends early, after 300 bytes\"\r\n"
              u8"needs Safe Mode,q:\\r\\PC-03.json,CAD-PC-03,2026-12-12T14:30:05+08:00,clean,2,12,11,1,yes,no,\r\n"
              u8"needs Safe Mode,q:\\r\\PC-07.json,PC,2026-12-12T14:30:05+08:00,report-only,1,2,0,0,no,no,\r\n"
              u8"cleaned,q:\\r\\设计部.json,设计部,2026-12-12T14:30:05+08:00,clean,1,1,1,0,no,no,\r\n");
}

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
        ReportRow r = row("q:\\r\\a.json", ReportOutcome::nothingFound);
        r.computer = c.computer;
        const std::string csv = summaryCsv({r});
        EXPECT_NE(csv.find("\r\nnothing found,q:\\r\\a.json," + c.csv + ",2026"), std::string::npos)
            << c.computer << "\n"
            << csv;
        const std::string html = summaryHtml({r}, "2026-12-12T15:00:00+08:00");
        EXPECT_NE(html.find(c.html), std::string::npos) << c.computer;
        EXPECT_EQ(html.find("<script"), std::string::npos) << c.computer;
    }
}

TEST(SummaryHtml, IsOnePageThatNeedsNothingFromElsewhere) {
    std::vector<ReportRow> rows = sampleRows();
    rows[0].path = "q:\\r\\\"><img src=x>.json";
    rows[0].name = "\"><img src=x>.json";
    const std::string html = summaryHtml(rows, "2026-12-12T15:00:00+08:00");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    for (const char* outside : {"<script", "<img", "<link", "<iframe", " src=\"", " href=\"", "url(", "@import",
                                "@font-face", "http:", "https:"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // A bar per outcome, with its count; a row per report, worst first.
    std::size_t bars = 0;
    for (std::size_t at = html.find("class=\"bar\""); at != std::string::npos; at = html.find("class=\"bar\"", at + 1))
        ++bars;
    EXPECT_EQ(bars, kReportOutcomes);
    EXPECT_NE(html.find(">needs Safe Mode</span></div><div class=\"count\">2</div>"), std::string::npos);
    EXPECT_NE(html.find("width: 50%"), std::string::npos);
    const std::size_t body = html.find("<tbody>");
    ASSERT_NE(body, std::string::npos);
    std::vector<std::string> order;
    for (std::size_t at = html.find("<tr class=\"", body); at != std::string::npos;
         at = html.find("<tr class=\"", at + 1))
        order.push_back(html.substr(at + 11, html.find('"', at + 11) - at - 11));
    EXPECT_EQ(order, (std::vector<std::string>{"unreadable", "safe-mode", "safe-mode", "cleaned"}));
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x&gt;.json"), std::string::npos);
    EXPECT_NE(html.find(u8"<td>设计部</td>"), std::string::npos);
    EXPECT_NE(html.find("colspan=\"9\">torn: its JSON ends early, after 300 bytes</td>"), std::string::npos);
}
