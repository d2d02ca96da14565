#include "cli/reports/report_summary.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "cli/reports/expect_list.h"
#include "cli/reports/summary_format.h"

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file writes is UTF-8.

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// The exit codes of the summary's rows, the one that speaks for them all first.
// A scan's own order (74, 3, 2, 4, 1) holds; a PC skipped because AutoCAD was
// running (5) comes after an incomplete scan (4), since its next start scans it
// as a matter of course, while a path that went unread may hide a find.
constexpr int kExitCodePrecedence[] = {74, 3, 2, 4, 5, 1, 0};

// What a PC that never reported, a stale one and an unreadable report count as:
// something an administrator has to look into, as a file left behind is.
constexpr int kUnknownPcExitCode = 2;

// What a report counts as whose audit could not examine something.
constexpr int kIncompleteExitCode = 4;

// The paths and places the text and the page show of a report; the CSV lists all.
constexpr std::size_t kPathsShown = 3;

// The bar and tag colour of each outcome on the page.
const char* const kOutcomeColours[kReportOutcomes] = {
    "#8250df", "#57606a", "#9a6700", "#bc4c00", "#a40e26", "#bf8700",
    "#cf222e", "#e16f24", "#953800", "#6639ba", "#0969da", "#1a7f37",
};

// The classes of the page's rows, one per outcome.
const char* const kOutcomeClasses[kReportOutcomes] = {
    "unreadable", "never",       "stale",      "unwritable", "keep-list", "stopped",
    "safe-mode",  "report-only", "incomplete", "skipped",    "cleaned",   "nothing",
};

std::size_t indexOf(ReportOutcome outcome) {
    return static_cast<std::size_t>(outcome);
}

int precedenceOf(int exitCode) {
    const auto at = std::find(std::begin(kExitCodePrecedence), std::end(kExitCodePrecedence), exitCode);
    return static_cast<int>(at - std::begin(kExitCodePrecedence));
}

int firstInPrecedence(int a, int b) {
    return precedenceOf(a) <= precedenceOf(b) ? a : b;
}

int rowExitCode(const ReportRow& row) {
    switch (row.outcome) {
        case ReportOutcome::reportUnreadable:
        case ReportOutcome::neverReported:
            return kUnknownPcExitCode;
        case ReportOutcome::stale:
            return firstInPrecedence(kUnknownPcExitCode, row.exitCode);
        // The scan only reported, since its keep-list could not be read; the
        // summary's own 64 means a bad command line.
        case ReportOutcome::keepListUnreadable:
            return kUnknownPcExitCode;
        // A scan's own code, or incomplete when only its audit says so.
        case ReportOutcome::incomplete:
            return firstInPrecedence(kIncompleteExitCode, row.exitCode);
        default:
            return row.exitCode;
    }
}

bool isReadable(const ReportRow& row) {
    return row.outcome != ReportOutcome::reportUnreadable && row.outcome != ReportOutcome::neverReported;
}

// The name a row sorts by: its report's file, or the PC that never wrote one.
const std::string& sortName(const ReportRow& row) {
    return row.path.empty() ? row.computer : row.name;
}

bool lessByName(const ReportRow& a, const ReportRow& b) {
    if (nameLess(sortName(a), sortName(b)))
        return true;
    if (nameLess(sortName(b), sortName(a)))
        return false;
    return a.path < b.path;
}

// The computer an unreadable report stands for, as far as its file tells: a
// report share names each PC's report "<COMPUTER>.json".
std::string computerOfFile(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string pcKey(const ReportRow& row) {
    return computerKey(isReadable(row) ? row.computer : computerOfFile(row.name));
}

// Sets apart each report a newer one of the same computer supersedes; a tie in
// start goes to the report outside the history folder.
void setApartEarlier(std::vector<ReportRow>& reports) {
    std::unordered_map<std::string, std::size_t> newestOfPc;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ReportRow& row = reports[i];
        if (!isReadable(row)) {
            row.earlier = row.fromHistory;
            continue;
        }
        const std::string key = computerKey(row.computer);
        if (key.empty())
            continue;
        const auto [same, first] = newestOfPc.emplace(key, i);
        if (first)
            continue;
        ReportRow& newest = reports[same->second];
        const bool newer = row.startedAt > newest.startedAt ||
                           (row.startedAt == newest.startedAt && newest.fromHistory && !row.fromHistory);
        (newer ? newest : row).earlier = true;
        if (newer)
            same->second = i;
    }
}

void markExpected(Summary& summary, const std::vector<std::string>& expected) {
    std::unordered_map<std::string, bool> reported;  // by the PC's key: whether a report names it
    for (const std::string& name : expected)
        reported.emplace(computerKey(name), false);
    for (std::vector<ReportRow>* rows : {&summary.rows, &summary.earlier}) {
        for (ReportRow& row : *rows) {
            const auto listed = reported.find(pcKey(row));
            if (listed != reported.end())
                listed->second = true;
            if (listed != reported.end() || isReadable(row))
                row.expected = listed != reported.end();
            if (listed == reported.end() && isReadable(row) && !row.earlier)
                summary.unexpected.push_back(row.computer.empty() ? row.name : row.computer);
        }
    }
    for (const std::string& name : expected) {
        bool& covered = reported.at(computerKey(name));
        if (covered)
            continue;
        covered = true;
        ReportRow never;
        never.outcome = ReportOutcome::neverReported;
        never.reportOutcome = never.outcome;
        never.computer = name;
        never.expected = true;
        summary.rows.push_back(never);
    }
    std::sort(summary.unexpected.begin(), summary.unexpected.end(), nameLess);
}

void markStale(std::vector<ReportRow>& rows, std::int64_t now, std::int64_t staleDays) {
    for (ReportRow& row : rows) {
        if (!isReadable(row) || now - row.startedAt <= staleDays * kSecondsPerDay)
            continue;
        row.outcome = ReportOutcome::stale;
        row.ageDays = (now - row.startedAt) / kSecondsPerDay;
    }
}

// ---- what a row shows ----------------------------------------------------

// The files a report found (kept ones are not finds), failed ones first, each
// path once (a file whose removal failed twice is listed twice).
std::vector<const ReportedTarget*> foundTargets(const ReportRow& row) {
    std::vector<const ReportedTarget*> found;
    std::unordered_set<std::string> listed;
    for (bool failed : {true, false}) {
        for (const ReportedTarget& target : row.targets) {
            if (target.outcome != "kept" && (target.outcome == "failed") == failed && listed.insert(target.path).second)
                found.push_back(&target);
        }
    }
    return found;
}

std::string targetLine(const ReportedTarget& target) {
    return target.outcome + ": " + target.path + (target.reason.empty() ? "" : " (" + target.reason + ")");
}

std::string placeText(const UnwalkedPlace& place) {
    return place.path + (place.reason.empty() ? "" : " (" + place.reason + ")");
}

std::string unwalkedLine(const UnwalkedPlace& place) {
    return "not walked: " + placeText(place);
}

// The first few files found and places not walked, one a line, and how many
// more there are.
std::vector<std::string> pathLines(const ReportRow& row) {
    std::vector<std::string> lines;
    const std::vector<const ReportedTarget*> found = foundTargets(row);
    for (std::size_t i = 0; i < found.size() && i < kPathsShown; ++i)
        lines.push_back(targetLine(*found[i]));
    if (found.size() > kPathsShown)
        lines.push_back("and " + std::to_string(found.size() - kPathsShown) + " more found (the CSV lists all)");
    for (std::size_t i = 0; i < row.notWalked.size() && i < kPathsShown; ++i)
        lines.push_back(unwalkedLine(row.notWalked[i]));
    if (row.notWalked.size() > kPathsShown)
        lines.push_back("and " + std::to_string(row.notWalked.size() - kPathsShown) +
                        " more not walked (the CSV lists all)");
    const std::size_t unreadShown = std::min(row.firstUnreadFolders.size(), kPathsShown);
    for (std::size_t i = 0; i < unreadShown; ++i)
        lines.push_back("not read: " + placeText(row.firstUnreadFolders[i]));
    if (row.unreadFolders > static_cast<std::int64_t>(unreadShown))
        lines.push_back("and " + std::to_string(row.unreadFolders - static_cast<std::int64_t>(unreadShown)) +
                        " more not read");
    for (std::size_t i = 0; i < row.auditNotExamined.size() && i < kPathsShown; ++i)
        lines.push_back("not examined by the audit: " + row.auditNotExamined[i]);
    if (row.auditNotExamined.size() > kPathsShown)
        lines.push_back("and " + std::to_string(row.auditNotExamined.size() - kPathsShown) +
                        " more not examined by the audit");
    return lines;
}

std::string staleNote(const ReportRow& row) {
    return counted(static_cast<std::size_t>(row.ageDays.value_or(0)), "day", "days") +
           " old, then: " + outcomeName(row.reportOutcome);
}

std::string countOf(const std::optional<std::vector<AuditFinding>>& findings) {
    return findings ? std::to_string(findings->size()) : std::string();
}

// What the text shows of a report under its row, beside its files.
std::string factsLine(const ReportRow& row) {
    std::vector<std::string> facts = {"report " + row.name, row.mode};
    if (!row.ended.empty())
        facts.push_back("ended " + row.ended);
    if (row.safeModeAdvised)
        facts.push_back("Safe Mode advised");
    if (row.stopped)
        facts.push_back("stopped");
    if (row.reported > 0)
        facts.push_back("reported " + std::to_string(row.reported));
    if (row.kept > 0)
        facts.push_back("kept " + std::to_string(row.kept));
    if (row.footholds)
        facts.push_back("footholds " + countOf(row.footholds));
    if (row.riskySettings)
        facts.push_back("risky settings " + countOf(row.riskySettings));
    if (!row.auditNotExamined.empty())
        facts.push_back("audit incomplete: " + std::to_string(row.auditNotExamined.size()) + " not examined");
    if (row.unlistedFolders > 0)
        facts.push_back(counted(static_cast<std::size_t>(row.unlistedFolders), "folder", "folders") + " unlisted");
    if (row.outcome == ReportOutcome::stale)
        facts.push_back(staleNote(row));
    std::string line;
    for (const std::string& fact : facts)
        line += (line.empty() ? "" : "; ") + fact;
    return line;
}

// ---- columns -------------------------------------------------------------

enum class Field {
    outcome,
    computer,
    report,
    started,
    ended,
    duration,
    mode,
    exitCode,
    counted,
    found,
    removed,
    failed,
    reported,
    kept,
    footholds,
    riskySettings,
    safeMode,
    stopped,
    unlisted,
    foundPaths,
    failedPaths,
    failedReasons,
    notWalked,
    details,
    earlier,
    expected,
    unreadable,
};

// A column of the text, the CSV and the page: its heading in each (none: not
// there), and how its values line up in the text and on the page.
struct Column {
    Field field;
    const char* text;
    const char* csv;
    const char* html;
    Align align;
};

// The outcome and the computer come first; an unreadable report says why in
// place of the columns after them, on its row in the text.
const Column kColumns[] = {
    {Field::outcome, "outcome", "outcome", "outcome", Align::left},
    {Field::computer, "computer", "computer", "computer", Align::left},
    {Field::report, nullptr, "report", "report", Align::left},
    {Field::started, "started", "started", "started", Align::left},
    {Field::ended, nullptr, "ended", "ended", Align::left},
    {Field::duration, "duration", "duration", "duration", Align::right},
    {Field::mode, nullptr, "mode", "mode", Align::left},
    {Field::exitCode, "exit", "exit_code", "exit code", Align::right},
    {Field::counted, "counted", "files_counted", "files counted", Align::right},
    {Field::found, "found", "found", "found", Align::right},
    {Field::removed, "removed", "removed", "removed", Align::right},
    {Field::failed, "failed", "failed", "failed", Align::right},
    {Field::reported, nullptr, "reported", "reported", Align::right},
    {Field::kept, nullptr, "kept", "kept", Align::right},
    {Field::footholds, nullptr, "footholds", "footholds", Align::right},
    {Field::riskySettings, nullptr, "risky_settings", "risky settings", Align::right},
    {Field::safeMode, nullptr, "safe_mode_advised", "Safe Mode advised", Align::left},
    {Field::stopped, nullptr, "stopped", "stopped", Align::left},
    {Field::unlisted, nullptr, "unlisted_folders", nullptr, Align::right},
    {Field::foundPaths, nullptr, "found_paths", nullptr, Align::left},
    {Field::failedPaths, nullptr, "failed_paths", nullptr, Align::left},
    {Field::failedReasons, nullptr, "failed_reasons", nullptr, Align::left},
    {Field::notWalked, nullptr, "not_walked", nullptr, Align::left},
    {Field::details, nullptr, nullptr, "files found, places not walked", Align::left},
    {Field::earlier, nullptr, "earlier", nullptr, Align::left},
    {Field::expected, nullptr, "on_expect_list", nullptr, Align::left},
    {Field::unreadable, nullptr, "unreadable_because", nullptr, Align::left},
};

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string durationOf(const ReportRow& row) {
    if (!row.endedAt || *row.endedAt < row.startedAt)
        return std::string();
    return durationText(*row.endedAt - row.startedAt);
}

std::vector<std::string> pathsOf(const ReportRow& row, bool failedOnly, bool reasons) {
    std::vector<std::string> paths;
    for (const ReportedTarget* target : foundTargets(row)) {
        if (!failedOnly || target->outcome == "failed")
            paths.push_back(reasons ? target->reason : target->path);
    }
    return paths;
}

std::vector<std::string> unwalkedPaths(const ReportRow& row) {
    std::vector<std::string> paths;
    for (const UnwalkedPlace& place : row.notWalked)
        paths.push_back(placeText(place));
    return paths;
}

// A field of a row whose report could be read, beside those of every row.
std::string reportValue(const ReportRow& row, Field field) {
    switch (field) {
        case Field::started:
            return row.started;
        case Field::ended:
            return row.ended;
        case Field::duration:
            return durationOf(row);
        case Field::mode:
            return row.mode;
        case Field::exitCode:
            return number(row.exitCode);
        case Field::counted:
            return row.filesCounted ? number(*row.filesCounted) : std::string();
        case Field::found:
            return number(row.found);
        case Field::removed:
            return number(row.removed);
        case Field::failed:
            return number(row.failed);
        case Field::reported:
            return number(row.reported);
        case Field::kept:
            return number(row.kept);
        case Field::footholds:
            return countOf(row.footholds);
        case Field::riskySettings:
            return countOf(row.riskySettings);
        case Field::safeMode:
            return yesNo(row.safeModeAdvised);
        case Field::stopped:
            return yesNo(row.stopped);
        case Field::unlisted:
            return number(row.unlistedFolders);
        case Field::foundPaths:
            return joinedList(pathsOf(row, false, false));
        case Field::failedPaths:
            return joinedList(pathsOf(row, true, false));
        case Field::failedReasons:
            return joinedList(pathsOf(row, true, true));
        case Field::notWalked:
            return joinedList(unwalkedPaths(row));
        case Field::outcome:
        case Field::computer:
        case Field::report:
        case Field::details:
        case Field::earlier:
        case Field::expected:
        case Field::unreadable:
            break;
    }
    return std::string();
}

// A field of any row: a PC that never reported has its name and outcome, an
// unreadable report its file and why.
std::string valueOf(const ReportRow& row, Field field) {
    switch (field) {
        case Field::outcome:
            return outcomeName(row.outcome);
        case Field::computer:
            return row.computer;
        case Field::report:
            return row.path;
        case Field::earlier:
            return row.path.empty() ? std::string() : yesNo(row.earlier);
        case Field::expected:
            return row.expected ? yesNo(*row.expected) : std::string();
        case Field::unreadable:
            return row.unreadable;
        default:
            return isReadable(row) ? reportValue(row, field) : std::string();
    }
}

// A value an administrator must act on, marked on the page.
bool isAlert(const ReportRow& row, Field field) {
    switch (field) {
        case Field::failed:
            return row.failed > 0;
        case Field::safeMode:
            return row.safeModeAdvised;
        case Field::footholds:
            return row.footholds && !row.footholds->empty();
        case Field::riskySettings:
            return row.riskySettings && !row.riskySettings->empty();
        default:
            return false;
    }
}

// ---- text ----------------------------------------------------------------

void addTextLines(const ReportRow& row, std::vector<std::vector<std::string>>& lines) {
    if (row.outcome == ReportOutcome::reportUnreadable) {
        lines.push_back({outcomeName(row.outcome), row.name + ": " + row.unreadable});
        return;
    }
    if (row.outcome == ReportOutcome::neverReported) {
        lines.push_back({outcomeName(row.outcome), row.computer});
        return;
    }
    std::vector<std::string> cells;
    for (const Column& column : kColumns) {
        if (column.text)
            cells.push_back(valueOf(row, column.field));
    }
    lines.push_back(cells);
    lines.push_back({"    " + factsLine(row)});
    for (const std::string& line : pathLines(row))
        lines.push_back({"    " + line});
}

// The outcomes a summary speaks of: "never reported" only with an expect list,
// "stale" only with a stale rule.
std::vector<std::size_t> shownOutcomes(const Summary& summary) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < kReportOutcomes; ++i) {
        const auto outcome = static_cast<ReportOutcome>(i);
        if ((outcome == ReportOutcome::neverReported && !summary.expectList) ||
            (outcome == ReportOutcome::stale && !summary.staleRule))
            continue;
        shown.push_back(i);
    }
    return shown;
}

std::string pcsCounted(std::size_t count) {
    return counted(count, "PC", "PCs");
}

std::string unexpectedLine(const Summary& summary) {
    std::string line = counted(summary.unexpected.size(), "PC", "PCs") + " not on the expect list reported:";
    for (std::size_t i = 0; i < summary.unexpected.size(); ++i)
        line += (i == 0 ? " " : ", ") + summary.unexpected[i];
    return line + "\n";
}

// ---- HTML ----------------------------------------------------------------

// The page allows itself its own style and nothing else: no script, font,
// image or request, whatever a report's texts hold.
const char kHtmlHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

const char kHtmlStyle[] =
    "<style>\n"
    "body { margin: 24px; color: #1f2328; background: #fff;"
    " font: 14px/1.4 \"Segoe UI\", \"Microsoft YaHei\", \"WenQuanYi Zen Hei\", sans-serif; }\n"
    "h1 { font-size: 22px; margin: 0 0 4px; }\n"
    "h2 { font-size: 16px; margin: 24px 0 8px; }\n"
    "p.made { color: #59636e; margin: 0 0 20px; }\n"
    ".bars { display: grid; grid-template-columns: max-content max-content minmax(200px, 560px);"
    " gap: 6px 12px; align-items: center; }\n"
    ".bars .count { text-align: right; font-weight: 600; font-variant-numeric: tabular-nums; }\n"
    ".bars .zero { color: #8c959f; }\n"
    ".track { background: #eaeef2; border-radius: 4px; height: 18px; }\n"
    ".bar { height: 18px; border-radius: 4px; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { padding: 5px 10px; text-align: left; border-bottom: 1px solid #d0d7de; white-space: nowrap;"
    " vertical-align: top; }\n"
    "th { background: #f6f8fa; font-weight: 600; }\n"
    "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
    "td.why { white-space: normal; font-style: italic; }\n"
    "td.alert { color: #cf222e; font-weight: 600; }\n"
    "td.files { font-size: 12px; }\n"
    ".tag { display: inline-block; padding: 1px 8px; border-radius: 10px; color: #fff; font-weight: 600; }\n"
    "</style>\n"
    "</head>\n";

std::string tag(ReportOutcome outcome) {
    return std::string("<span class=\"tag\" style=\"background: ") + kOutcomeColours[indexOf(outcome)] + "\">" +
           outcomeName(outcome) + "</span>";
}

std::string htmlBars(const Summary& summary) {
    const std::array<int, kReportOutcomes> totals = totalsPerOutcome(summary.rows);
    const std::size_t rows = summary.rows.size();
    std::string bars = "<div class=\"bars\">\n";
    for (std::size_t i : shownOutcomes(summary)) {
        const int percent = rows == 0 ? 0 : static_cast<int>((totals[i] * 100 + rows - 1) / rows);
        bars += std::string("<div>") + tag(static_cast<ReportOutcome>(i)) + "</div>";
        bars += std::string("<div class=\"count") + (totals[i] == 0 ? " zero" : "") + "\">" +
                std::to_string(totals[i]) + "</div>";
        bars += std::string("<div class=\"track\"><div class=\"bar\" style=\"width: ") + std::to_string(percent) +
                "%; background: " + kOutcomeColours[i] + "\"></div></div>\n";
    }
    return bars + "</div>\n";
}

std::size_t htmlColumnCount() {
    return static_cast<std::size_t>(
        std::count_if(std::begin(kColumns), std::end(kColumns), [](const Column& column) { return column.html; }));
}

// The details cell: how old a stale report is, and the first files and places.
std::string htmlDetails(const ReportRow& row) {
    std::vector<std::string> lines = pathLines(row);
    if (row.outcome == ReportOutcome::stale)
        lines.insert(lines.begin(), staleNote(row));
    std::string cell;
    for (const std::string& line : lines)
        cell += (cell.empty() ? "" : "<br>") + escapeHtml(line);
    return cell;
}

std::string htmlCell(const ReportRow& row, const Column& column) {
    if (column.field == Field::outcome)
        return "<td>" + tag(row.outcome) + "</td>";
    if (column.field == Field::report)
        return "<td title=\"" + escapeHtml(row.path) + "\">" + escapeHtml(row.name) + "</td>";
    if (column.field == Field::details)
        return "<td class=\"files\">" + htmlDetails(row) + "</td>";
    std::string classes = column.align == Align::right ? "n" : "";
    if (isAlert(row, column.field))
        classes += classes.empty() ? "alert" : " alert";
    return (classes.empty() ? "<td>" : "<td class=\"" + classes + "\">") + escapeHtml(valueOf(row, column.field)) +
           "</td>";
}

std::string htmlRow(const ReportRow& row) {
    std::string html = std::string("<tr class=\"") + kOutcomeClasses[indexOf(row.outcome)] + "\">";
    // A row without a report fills the columns after its name and file.
    constexpr std::size_t kNamedColumns = 3;
    std::size_t shown = 0;
    for (const Column& column : kColumns) {
        if (!column.html)
            continue;
        if (shown++ == kNamedColumns && !isReadable(row)) {
            const std::string rest = std::to_string(htmlColumnCount() - kNamedColumns);
            return html + "<td class=\"why\" colspan=\"" + rest + "\">" + escapeHtml(row.unreadable) + "</td></tr>\n";
        }
        html += htmlCell(row, column);
    }
    return html + "</tr>\n";
}

std::string htmlTable(const std::vector<ReportRow>& rows) {
    std::string html = "<table>\n<thead><tr>";
    for (const Column& column : kColumns) {
        if (column.html)
            html += std::string("<th>") + column.html + "</th>";
    }
    html += "</tr></thead>\n<tbody>\n";
    for (const ReportRow& row : rows)
        html += htmlRow(row);
    return html + "</tbody>\n</table>\n";
}

}  // namespace

Summary summarize(std::vector<ReportRow> reports, const SummaryOptions& options) {
    Summary summary;
    summary.expectList = options.expected.has_value();
    summary.staleRule = options.staleDays.has_value();
    setApartEarlier(reports);
    for (ReportRow& row : reports)
        (row.earlier ? summary.earlier : summary.rows).push_back(std::move(row));
    if (options.expected)
        markExpected(summary, *options.expected);
    if (options.staleDays)
        markStale(summary.rows, options.now, *options.staleDays);
    sortWorstFirst(summary.rows);
    std::stable_sort(summary.earlier.begin(), summary.earlier.end(), [](const ReportRow& a, const ReportRow& b) {
        const std::string pcA = pcKey(a);
        const std::string pcB = pcKey(b);
        if (pcA != pcB)
            return nameLess(pcA, pcB) || (!nameLess(pcB, pcA) && pcA < pcB);
        if (a.startedAt != b.startedAt)
            return a.startedAt > b.startedAt;
        return lessByName(a, b);
    });
    return summary;
}

void sortWorstFirst(std::vector<ReportRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) {
        if (a.outcome != b.outcome)
            return a.outcome < b.outcome;
        return lessByName(a, b);
    });
}

std::array<int, kReportOutcomes> totalsPerOutcome(const std::vector<ReportRow>& rows) {
    std::array<int, kReportOutcomes> totals{};
    for (const ReportRow& row : rows)
        ++totals[indexOf(row.outcome)];
    return totals;
}

int summaryExitCode(const std::vector<ReportRow>& rows) {
    int code = 0;
    for (const ReportRow& row : rows)
        code = firstInPrecedence(code, rowExitCode(row));
    return code;
}

std::string summaryText(const Summary& summary) {
    std::vector<std::vector<std::string>> lines;
    std::vector<Align> aligns;
    std::vector<std::string> headings;
    for (const Column& column : kColumns) {
        if (column.text) {
            headings.push_back(column.text);
            aligns.push_back(column.align);
        }
    }
    lines.push_back(headings);
    for (const ReportRow& row : summary.rows)
        addTextLines(row, lines);
    if (!summary.earlier.empty()) {
        lines.push_back({""});
        lines.push_back({"earlier reports, not counted: " + counted(summary.earlier.size(), "report", "reports")});
        for (const ReportRow& row : summary.earlier)
            addTextLines(row, lines);
    }
    std::string text = textTable(lines, aligns);

    const std::array<int, kReportOutcomes> totals = totalsPerOutcome(summary.rows);
    std::size_t nameWidth = 0;
    for (std::size_t i : shownOutcomes(summary))
        nameWidth = std::max(nameWidth, displayWidth(outcomeName(static_cast<ReportOutcome>(i))));
    text += "\ntotals of " + pcsCounted(summary.rows.size()) + ":\n";
    for (std::size_t i : shownOutcomes(summary))
        text += "  " + padded(outcomeName(static_cast<ReportOutcome>(i)), nameWidth, Align::left) + "  " +
                std::to_string(totals[i]) + "\n";
    if (!summary.unexpected.empty())
        text += "\n" + unexpectedLine(summary);
    return text;
}

std::string summaryCsv(const Summary& summary) {
    std::string csv = kUtf8Bom;
    std::vector<std::string> headings;
    for (const Column& column : kColumns) {
        if (column.csv)
            headings.push_back(column.csv);
    }
    csv += csvRecord(headings);
    for (const std::vector<ReportRow>* rows : {&summary.rows, &summary.earlier}) {
        for (const ReportRow& row : *rows) {
            std::vector<std::string> cells;
            for (const Column& column : kColumns) {
                if (column.csv)
                    cells.push_back(valueOf(row, column.field));
            }
            csv += csvRecord(cells);
        }
    }
    return csv;
}

std::string summaryHtml(const Summary& summary, const std::string& made) {
    const std::string title = "cadclean-cli summary: " + pcsCounted(summary.rows.size());
    std::string html = kHtmlHead;
    html += "<title>" + title + "</title>\n";
    html += kHtmlStyle;
    html += "<body>\n<h1>" + title + "</h1>\n";
    html += "<p class=\"made\">Made " + escapeHtml(made) + ". Worst first.</p>\n";
    html += htmlBars(summary);
    if (!summary.unexpected.empty())
        html += "<p>" + escapeHtml(unexpectedLine(summary)) + "</p>\n";
    html += "<h2>PCs</h2>\n" + htmlTable(summary.rows);
    if (!summary.earlier.empty())
        html += "<h2>Earlier reports, not counted</h2>\n" + htmlTable(summary.earlier);
    return html + "</body>\n</html>\n";
}
