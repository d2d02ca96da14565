// The summary of many scans' reports (--json files): a row per PC, worst first,
// the PCs that never reported or report stale results, the totals per outcome,
// the exit code, and the rows as text, CSV and a web page. Texts here are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/reports/report_row.h"

struct SummaryOptions {
    std::int64_t now = 0;                              // the summary's time, seconds since 1970-01-01 UTC
    std::optional<std::vector<std::string>> expected;  // --expect: the PCs that should report
    std::optional<std::int64_t> staleDays;             // --stale: the most days a newest report may be old
};

struct Summary {
    std::vector<ReportRow> rows;          // a row per PC and per unreadable report, worst first
    std::vector<ReportRow> earlier;       // reports a newer one of the same PC supersedes: by PC, newest first
    std::vector<std::string> unexpected;  // computers that reported but are not on the expect list, by name
    bool expectList = false;
    bool staleRule = false;
};

// The reports read, made into a summary: each PC's newest report speaks for it
// (earlier ones of the same computer are set apart, and so is an unreadable one
// from a history folder); a PC on the expect list without a report gets a row
// of its own, and one whose newest report started more than the stale days
// before `now` is stale.
Summary summarize(std::vector<ReportRow> reports, const SummaryOptions& options);

// Worst outcome first; within one, by file name (code point order, ASCII letter
// case aside), then path; a PC that never reported, by its name.
void sortWorstFirst(std::vector<ReportRow>& rows);

// Rows per outcome, indexed by ReportOutcome.
std::array<int, kReportOutcomes> totalsPerOutcome(const std::vector<ReportRow>& rows);

// The exit code of the rows, the one that comes first in 74, 3, 2, 4, 5, 1, 0:
// a report's own, and 2 for an unreadable report or a PC that never reported;
// a stale PC's at least 2.
int summaryExitCode(const std::vector<ReportRow>& rows);

// Columns lined up for a console, each report's details on indented lines
// under its row, then the totals; "\n" line ends.
std::string summaryText(const Summary& summary);

// A byte-order mark, a header, one record a row (every path a report lists);
// CRLF line ends.
std::string summaryCsv(const Summary& summary);

// One page that needs nothing from elsewhere: a bar per outcome and the table.
// `made` is when the summary was made, shown on the page.
std::string summaryHtml(const Summary& summary, const std::string& made);
