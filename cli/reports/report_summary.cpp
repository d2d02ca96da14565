#include "cli/reports/report_summary.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file writes is UTF-8.

namespace {

using nlohmann::json;

const char* const kOutcomeNames[kReportOutcomes] = {
    "report unreadable", "report unwritable", "stopped", "needs Safe Mode", "cleaned", "nothing found",
};

// The bar and tag colour of each outcome on the page.
const char* const kOutcomeColours[kReportOutcomes] = {
    "#8250df", "#bc4c00", "#bf8700", "#cf222e", "#0969da", "#1a7f37",
};

// The classes of the page's rows, one per outcome.
const char* const kOutcomeClasses[kReportOutcomes] = {
    "unreadable", "unwritable", "stopped", "safe-mode", "cleaned", "nothing",
};

std::size_t indexOf(ReportOutcome outcome) {
    return static_cast<std::size_t>(outcome);
}

// A report nests three deep (a file's fields in the list of files); much deeper
// is no report, and is refused before it can cost memory.
constexpr int kDeepestReport = 16;
struct NestedTooDeep {};

std::string fileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A text from a report with its control characters (line breaks, escapes a
// terminal would obey) shown as "?", so that each report stays one line.
std::string printable(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool c1Control = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1Control) {
            result += '?';
            i += c1Control ? 1 : 0;
        } else {
            result += text[i];
        }
    }
    return result;
}

bool readText(const json& report, const char* key, std::string& value) {
    const auto found = report.find(key);
    if (found == report.end() || !found->is_string())
        return false;
    value = printable(found->get<std::string>());
    return true;
}

bool readCount(const json& object, const char* key, std::int64_t& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned())
        return false;
    value = found->get<std::int64_t>();
    return value >= 0;
}

bool readFlag(const json& report, const char* key, bool& value) {
    const auto found = report.find(key);
    if (found == report.end() || !found->is_boolean())
        return false;
    value = found->get<bool>();
    return true;
}

bool isScanExitCode(std::int64_t code) {
    return code == 0 || code == 1 || code == 2 || code == 3 || code == 74;
}

// What a scan's exit code says about the PC. A report-only scan that found
// something (1) changed nothing: the finds are still there, so it stands with
// the PCs where an administrator must act, not with the cleaned ones.
ReportOutcome outcomeOf(int exitCode, const std::string& mode) {
    switch (exitCode) {
        case 74:
            return ReportOutcome::reportUnwritable;
        case 3:
            return ReportOutcome::stopped;
        case 2:
            return ReportOutcome::needsSafeMode;
        case 1:
            return mode == "report-only" ? ReportOutcome::needsSafeMode : ReportOutcome::cleaned;
        default:
            return ReportOutcome::nothingFound;
    }
}

// The first field a summary needs that is missing or not of its kind, or empty
// when the row holds them all.
std::string readFields(const json& report, ReportRow& row) {
    std::int64_t exitCode = -1;
    if (!readText(report, "computer", row.computer))
        return "computer";
    if (!readText(report, "started", row.started))
        return "started";
    if (!readText(report, "mode", row.mode) || (row.mode != "clean" && row.mode != "report-only"))
        return "mode";
    if (!readCount(report, "exit_code", exitCode) || !isScanExitCode(exitCode))
        return "exit_code";
    row.exitCode = static_cast<int>(exitCode);
    const auto counts = report.find("counts");
    if (counts == report.end() || !counts->is_object())
        return "counts";
    if (!readCount(*counts, "found", row.found))
        return "counts.found";
    if (!readCount(*counts, "removed", row.removed))
        return "counts.removed";
    if (!readCount(*counts, "failed", row.failed))
        return "counts.failed";
    if (!readFlag(report, "safe_mode_advised", row.safeModeAdvised))
        return "safe_mode_advised";
    if (!readFlag(report, "stopped", row.stopped))
        return "stopped";
    return std::string();
}

// Keeps the top of the report (its fields and counts) and drops what lies
// deeper (each file's fields), which the summary does not show.
json parseShallow(const std::string& text) {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
        if (depth > kDeepestReport)
            throw NestedTooDeep{};
        return depth <= 2;
    });
}

bool lessByName(const ReportRow& a, const ReportRow& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto charLess = [&](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), charLess))
        return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), charLess))
        return false;
    return a.path < b.path;
}

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

// ---- columns -------------------------------------------------------------

enum class Align { left, right };

// A column of the lines, the CSV and the page: its heading in each, and how its
// values line up in the lines and on the page.
struct Column {
    const char* text;
    const char* csv;
    const char* html;
    Align align;
};

// The outcome and the report's file come first; an unreadable report says why
// in place of the columns after them.
const Column kColumns[] = {
    {"outcome", "outcome", "outcome", Align::left},
    {"report", "report", "report", Align::left},
    {"computer", "computer", "computer", Align::left},
    {"started", "started", "started", Align::left},
    {"mode", "mode", "mode", Align::left},
    {"exit", "exit_code", "exit code", Align::right},
    {"found", "found", "found", Align::right},
    {"removed", "removed", "removed", Align::right},
    {"failed", "failed", "failed", Align::right},
    {"Safe Mode", "safe_mode_advised", "Safe Mode advised", Align::left},
    {"stopped", "stopped", "stopped", Align::left},
};
constexpr std::size_t kColumnCount = std::size(kColumns);
constexpr std::size_t kWhyColumn = 2;

struct Value {
    std::string text;
    bool alert = false;  // tells an administrator to act
};

// The values of a readable report from kWhyColumn on.
std::vector<Value> fieldValues(const ReportRow& row) {
    return {{row.computer},
            {row.started},
            {row.mode},
            {std::to_string(row.exitCode)},
            {std::to_string(row.found)},
            {std::to_string(row.removed)},
            {std::to_string(row.failed), row.failed > 0},
            {yesNo(row.safeModeAdvised), row.safeModeAdvised},
            {yesNo(row.stopped)}};
}

// ---- text ----------------------------------------------------------------

// Columns a console gives a text: two for the wide characters of East Asian
// scripts (a Chinese name among them), one for the rest.
std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool wide = (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
                          (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
                          (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
                          (point >= 0xFFE0 && point <= 0xFFE6) || point >= 0x20000;
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

std::vector<std::string> textCells(const ReportRow& row) {
    std::vector<std::string> cells = {outcomeName(row.outcome), row.name};
    if (row.outcome == ReportOutcome::reportUnreadable) {
        cells.push_back(row.unreadable);
        return cells;
    }
    for (const Value& value : fieldValues(row))
        cells.push_back(value.text);
    return cells;
}

std::string padded(const std::string& text, std::size_t width, Align align) {
    const std::string blanks(width - std::min(width, displayWidth(text)), ' ');
    return align == Align::left ? text + blanks : blanks + text;
}

// One line of cells, two blanks between columns, no blanks at its end.
std::string textLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0)
            line += "  ";
        const bool last = column + 1 == cells.size();
        line += last && kColumns[column].align == Align::left
                    ? cells[column]
                    : padded(cells[column], widths[column], kColumns[column].align);
    }
    return line + "\n";
}

// ---- CSV -----------------------------------------------------------------

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled. A field that a spreadsheet would take for a formula (a
// computer name such as "=HYPERLINK(...)" written by a hostile PC) gets a
// leading apostrophe, so that it stays text.
std::string csvField(const std::string& text) {
    std::string field = text;
    if (!field.empty() && std::string("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(0, "'");
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::vector<std::string> csvCells(const ReportRow& row) {
    std::vector<std::string> cells = {outcomeName(row.outcome), row.path};
    const bool unreadable = row.outcome == ReportOutcome::reportUnreadable;
    for (const Value& value : unreadable ? std::vector<Value>(kColumnCount - kWhyColumn) : fieldValues(row))
        cells.push_back(value.text);
    cells.push_back(row.unreadable);
    return cells;
}

std::string csvRecord(const std::vector<std::string>& cells) {
    std::string record;
    for (std::size_t i = 0; i < cells.size(); ++i)
        record += (i > 0 ? "," : "") + csvField(cells[i]);
    return record + "\r\n";
}

// ---- HTML ----------------------------------------------------------------

std::string escapeHtml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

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
    "th, td { padding: 5px 10px; text-align: left; border-bottom: 1px solid #d0d7de; white-space: nowrap; }\n"
    "th { background: #f6f8fa; font-weight: 600; }\n"
    "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
    "td.why { white-space: normal; font-style: italic; }\n"
    "td.alert { color: #cf222e; font-weight: 600; }\n"
    ".tag { display: inline-block; padding: 1px 8px; border-radius: 10px; color: #fff; font-weight: 600; }\n"
    "</style>\n"
    "</head>\n";

std::string tag(ReportOutcome outcome) {
    return std::string("<span class=\"tag\" style=\"background: ") + kOutcomeColours[indexOf(outcome)] + "\">" +
           outcomeName(outcome) + "</span>";
}

std::string htmlBars(const std::array<int, kReportOutcomes>& totals, std::size_t reports) {
    std::string bars = "<div class=\"bars\">\n";
    for (std::size_t i = 0; i < kReportOutcomes; ++i) {
        const int percent = reports == 0 ? 0 : static_cast<int>((totals[i] * 100 + reports - 1) / reports);
        bars += std::string("<div>") + tag(static_cast<ReportOutcome>(i)) + "</div>";
        bars += std::string("<div class=\"count") + (totals[i] == 0 ? " zero" : "") + "\">" +
                std::to_string(totals[i]) + "</div>";
        bars += std::string("<div class=\"track\"><div class=\"bar\" style=\"width: ") + std::to_string(percent) +
                "%; background: " + kOutcomeColours[i] + "\"></div></div>\n";
    }
    return bars + "</div>\n";
}

std::string htmlRow(const ReportRow& row) {
    std::string html = std::string("<tr class=\"") + kOutcomeClasses[indexOf(row.outcome)] + "\"><td>" +
                       tag(row.outcome) + "</td><td title=\"" + escapeHtml(row.path) + "\">" + escapeHtml(row.name) +
                       "</td>";
    if (row.outcome == ReportOutcome::reportUnreadable)
        return html + "<td class=\"why\" colspan=\"" + std::to_string(kColumnCount - kWhyColumn) + "\">" +
               escapeHtml(row.unreadable) + "</td></tr>\n";
    const std::vector<Value> values = fieldValues(row);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string classes = kColumns[kWhyColumn + i].align == Align::right ? "n" : "";
        if (values[i].alert)
            classes += classes.empty() ? "alert" : " alert";
        html += (classes.empty() ? "<td>" : "<td class=\"" + classes + "\">") + escapeHtml(values[i].text) + "</td>";
    }
    return html + "</tr>\n";
}

std::string reportsCounted(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " report" : " reports");
}

}  // namespace

const char* outcomeName(ReportOutcome outcome) {
    return kOutcomeNames[indexOf(outcome)];
}

ReportRow unreadableReport(const std::string& path, const std::string& why) {
    ReportRow row;
    row.path = path;
    row.name = fileNameOf(path);
    row.outcome = ReportOutcome::reportUnreadable;
    row.unreadable = why;
    return row;
}

ReportRow readReport(const std::string& path, const std::string& text) {
    if (text.size() > kMaxReportBytes)
        return unreadableReport(path, "larger than " + std::to_string(kMaxReportBytes >> 20) + " MiB, not read");
    if (isBlank(text))
        return unreadableReport(path, "empty");
    json report;
    try {
        report = parseShallow(text);
    } catch (const json::parse_error& error) {
        // The parser ran out of text: a report cut short, as a full disk or a
        // killed copy leaves it.
        if (error.byte > text.size())
            return unreadableReport(path, "torn: its JSON ends early, after " + std::to_string(text.size()) + " bytes");
        return unreadableReport(path, "not JSON (byte " + std::to_string(error.byte) + ")");
    } catch (const NestedTooDeep&) {
        return unreadableReport(path, "not a cadclean-cli report (nested too deep)");
    }
    const auto program = report.is_object() ? report.find("program") : report.end();
    if (!report.is_object() || program == report.end() || *program != "cadclean-cli")
        return unreadableReport(path, "not a cadclean-cli report");
    ReportRow row;
    row.path = path;
    row.name = fileNameOf(path);
    const std::string missing = readFields(report, row);
    if (!missing.empty())
        return unreadableReport(path, "not a whole cadclean-cli report: no valid \"" + missing + "\"");
    row.outcome = outcomeOf(row.exitCode, row.mode);
    return row;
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
        code = std::max(code, row.outcome == ReportOutcome::reportUnreadable ? 2 : row.exitCode);
    return code;
}

bool isReportFileName(const std::string& name) {
    const std::string extension = ".json";
    if (name.size() <= extension.size())
        return false;
    return std::equal(extension.begin(), extension.end(), name.end() - extension.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}

std::string summaryText(const std::vector<ReportRow>& rows) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> headings;
    for (const Column& column : kColumns)
        headings.push_back(column.text);
    lines.push_back(headings);
    for (const ReportRow& row : rows)
        lines.push_back(textCells(row));

    // An unreadable report's reason is free to run past the columns after it.
    std::vector<std::size_t> widths(kColumnCount, 0);
    for (const std::vector<std::string>& cells : lines) {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const bool reason = cells.size() < kColumnCount && column == kWhyColumn;
            if (!reason)
                widths[column] = std::max(widths[column], displayWidth(cells[column]));
        }
    }
    std::string text;
    for (const std::vector<std::string>& cells : lines)
        text += textLine(cells, widths);

    const std::array<int, kReportOutcomes> totals = totalsPerOutcome(rows);
    std::size_t nameWidth = 0;
    for (const char* name : kOutcomeNames)
        nameWidth = std::max(nameWidth, displayWidth(name));
    text += "\ntotals of " + reportsCounted(rows.size()) + ":\n";
    for (std::size_t i = 0; i < kReportOutcomes; ++i)
        text += "  " + padded(kOutcomeNames[i], nameWidth, Align::left) + "  " + std::to_string(totals[i]) + "\n";
    return text;
}

std::string summaryCsv(const std::vector<ReportRow>& rows) {
    std::string csv = "\xEF\xBB\xBF";
    std::vector<std::string> headings;
    for (const Column& column : kColumns)
        headings.push_back(column.csv);
    headings.push_back("unreadable_because");
    csv += csvRecord(headings);
    for (const ReportRow& row : rows)
        csv += csvRecord(csvCells(row));
    return csv;
}

std::string summaryHtml(const std::vector<ReportRow>& rows, const std::string& made) {
    std::string html = kHtmlHead;
    html += "<title>cadclean-cli summary: " + reportsCounted(rows.size()) + "</title>\n";
    html += kHtmlStyle;
    html += "<body>\n<h1>cadclean-cli summary: " + reportsCounted(rows.size()) + "</h1>\n";
    html += "<p class=\"made\">Made " + escapeHtml(made) + ". Worst first.</p>\n";
    html += htmlBars(totalsPerOutcome(rows), rows.size());
    html += "<h2>Reports</h2>\n<table>\n<thead><tr>";
    for (const Column& column : kColumns)
        html += std::string("<th>") + column.html + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const ReportRow& row : rows)
        html += htmlRow(row);
    return html + "</tbody>\n</table>\n</body>\n</html>\n";
}
