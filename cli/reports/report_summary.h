// The summary of many scans' reports (--json files): each report read into a
// row, the rows worst first, the totals per outcome, the exit code, and the
// rows as text, CSV and a web page. Texts here are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Worst first: the order of the rows, the totals and the bars.
enum class ReportOutcome { reportUnreadable, reportUnwritable, stopped, needsSafeMode, cleaned, nothingFound };
constexpr std::size_t kReportOutcomes = 6;

// "report unreadable", "needs Safe Mode"...
const char* outcomeName(ReportOutcome outcome);

// A report larger than this is not read.
constexpr std::uint64_t kMaxReportBytes = 8 * 1024 * 1024;

struct ReportRow {
    std::string path;  // the report's file, as the summary reached it
    std::string name;  // its file name
    ReportOutcome outcome = ReportOutcome::reportUnreadable;
    std::string unreadable;  // why, for an unreadable report
    std::string computer;
    std::string started;
    std::string mode;
    int exitCode = 0;
    std::int64_t found = 0;
    std::int64_t removed = 0;
    std::int64_t failed = 0;
    bool safeModeAdvised = false;
    bool stopped = false;
};

// The row of the report at `path` whose file holds `text`; an unreadable row
// that says why when the text is larger than kMaxReportBytes, empty, torn, not
// JSON, or not a whole cadclean-cli report.
ReportRow readReport(const std::string& path, const std::string& text);

// The row of a report that could not be read at all.
ReportRow unreadableReport(const std::string& path, const std::string& why);

// Worst outcome first; within one, by file name (letter case aside), then path.
void sortWorstFirst(std::vector<ReportRow>& rows);

// Reports per outcome, indexed by ReportOutcome.
std::array<int, kReportOutcomes> totalsPerOutcome(const std::vector<ReportRow>& rows);

// The highest exit code of the reports; at least 2 when one could not be read.
int summaryExitCode(const std::vector<ReportRow>& rows);

// True for a file name the summary reads in a folder: "*.json", letter case aside.
bool isReportFileName(const std::string& name);

// Columns lined up for a console, then the totals; "\n" line ends.
std::string summaryText(const std::vector<ReportRow>& rows);

// A byte-order mark, a header, one record a row; CRLF line ends.
std::string summaryCsv(const std::vector<ReportRow>& rows);

// One page that needs nothing from elsewhere: a bar per outcome and the table.
// `made` is when the summary was made, shown on the page.
std::string summaryHtml(const std::vector<ReportRow>& rows, const std::string& made);
