#include "cli/reports/report_row.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/calendar/civil_days.h"
#include "cli/own_files/sha256_text.h"
#include "cli/text/ascii.h"

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file reads and gives is UTF-8.

namespace {

using nlohmann::json;

const char* const kOutcomeNames[kReportOutcomes] = {
    "report unreadable",
    "never reported",
    "stale",
    "report unwritable",
    "keep-list unreadable",
    "stopped",
    "needs Safe Mode",
    "found, report only",
    "incomplete",
    "skipped: AutoCAD running",
    "cleaned",
    "nothing found",
};

// The exit codes a scan gives and writes into its report: 64 only for a keep-list
// that could not be read (a bad command line writes no report), and never 6
// (a scan that is not due writes none).
constexpr int kScanExitCodes[] = {0, 1, 2, 3, 4, 5, 64, 74};

// A report nests four deep (the advice of a foothold in the list of them); much
// deeper is no report, and is refused before it can cost memory.
constexpr int kDeepestReport = 16;
struct NestedTooDeep {};

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A text of a report as the summary shows it: no longer than
// kLongestShownText bytes, a longer one cut at a character's start and ended
// with "...", so that no output grows with what one report holds (a text table
// pads a column to its widest cell in every row).
std::string shownCut(std::string text) {
    if (text.size() <= kLongestShownText)
        return text;
    std::size_t end = kLongestShownText - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "...";
}

// A text from a report with its control characters, the C1 ones of UTF-8 too
// (line breaks, escapes a terminal would obey), shown as "?", so that each
// report stays one line; cut as shownCut says.
std::string printableUtf8(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size() && result.size() <= kLongestShownText; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool c1Control = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1Control) {
            result += '?';
            i += c1Control ? 1 : 0;
        } else {
            result += text[i];
        }
    }
    return shownCut(std::move(result));
}

bool readText(const json& object, const char* key, std::string& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    value = printableUtf8(found->get<std::string>());
    return true;
}

// A text that may be missing or null; false only when it is there as something else.
bool readOptionalText(const json& object, const char* key, std::string& value) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    return readText(object, key, value);
}

bool readCount(const json& object, const char* key, std::int64_t& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned())
        return false;
    value = found->get<std::int64_t>();
    return value >= 0;
}

bool readOptionalCount(const json& object, const char* key, std::int64_t& value) {
    return object.find(key) == object.end() || readCount(object, key, value);
}

bool readFlag(const json& report, const char* key, bool& value) {
    const auto found = report.find(key);
    if (found == report.end() || !found->is_boolean())
        return false;
    value = found->get<bool>();
    return true;
}

bool isScanExitCode(std::int64_t code) {
    return std::find(std::begin(kScanExitCodes), std::end(kScanExitCodes), code) != std::end(kScanExitCodes);
}

// A list that may be missing; each of its entries read by `readEntry`, which
// says whether the entry is whole.
template <typename Entry, typename ReadEntry>
bool readList(const json& report, const char* key, std::vector<Entry>& list, ReadEntry readEntry) {
    const auto found = report.find(key);
    if (found == report.end())
        return true;
    if (!found->is_array())
        return false;
    for (const json& item : *found) {
        Entry entry;
        if (!item.is_object() || !readEntry(item, entry))
            return false;
        list.push_back(std::move(entry));
    }
    return true;
}

bool readTarget(const json& item, ReportedTarget& target) {
    if (!readText(item, "path", target.path) || !readText(item, "outcome", target.outcome))
        return false;
    if (!readOptionalText(item, "reason", target.reason) || !readOptionalText(item, "sha256", target.sha256))
        return false;
    // A value that is no SHA-256 is no content anyone can keep: counted as unread.
    target.sha256 = isSha256(target.sha256) ? asciiLowerCase(target.sha256) : std::string();
    return true;
}

bool readUnwalked(const json& item, UnwalkedPlace& place) {
    return readText(item, "path", place.path) && readOptionalText(item, "reason", place.reason);
}

// The English advice of a finding, when it has one.
bool readAdvice(const json& item, std::string& advice) {
    const auto found = item.find("advice");
    if (found == item.end() || found->is_null())
        return true;
    return found->is_object() && readOptionalText(*found, "en", advice);
}

bool readFoothold(const json& item, AuditFinding& finding) {
    return readText(item, "id", finding.id) && readOptionalText(item, "kind", finding.kind) &&
           readOptionalText(item, "place", finding.place) && readAdvice(item, finding.advice);
}

bool readRiskySetting(const json& item, AuditFinding& finding) {
    std::string setting;
    std::string value;
    std::string profile;
    if (!readText(item, "id", finding.id) || !readOptionalText(item, "setting", setting) ||
        !readOptionalText(item, "profile", profile) || !readAdvice(item, finding.advice))
        return false;
    const auto found = item.find("value");
    if (found != item.end() && !found->is_null())
        value = found->is_string() ? printableUtf8(found->get<std::string>()) : printableUtf8(found->dump());
    finding.kind = "risky setting";
    finding.place = setting + (value.empty() ? "" : " = " + value) + (profile.empty() ? "" : " (" + profile + ")");
    return true;
}

// An audit's findings: absent when the scan left the audit out.
bool readFindings(const json& report,
                  const char* key,
                  std::optional<std::vector<AuditFinding>>& findings,
                  bool (*readEntry)(const json&, AuditFinding&)) {
    if (report.find(key) == report.end())
        return true;
    findings.emplace();
    return readList(report, key, *findings, readEntry);
}

// Lines a scan's audit wrote among "audit_notes" for what it left aside on
// purpose; every other line of an older report, which has no
// "audit_not_examined", is something it could not examine.
bool leftAsideOnPurpose(const std::string& note) {
    const std::string notThere = ": not there";
    const bool trustedFolderNotThere = note.rfind("trusted folder ", 0) == 0 && note.size() >= notThere.size() &&
                                       note.compare(note.size() - notThere.size(), notThere.size(), notThere) == 0;
    return trustedFolderNotThere ||
           note.find(": left unexamined: it lies in the program's data folder") != std::string::npos;
}

bool readTexts(const json& report, const char* key, std::vector<std::string>& texts) {
    const auto found = report.find(key);
    if (found == report.end())
        return true;
    if (!found->is_array())
        return false;
    for (const json& item : *found) {
        if (!item.is_string())
            return false;
        texts.push_back(shownCut(printable(item.get<std::string>())));
    }
    return true;
}

bool readAuditNotExamined(const json& report, std::vector<std::string>& notExamined) {
    if (report.find("audit_not_examined") != report.end())
        return readTexts(report, "audit_not_examined", notExamined);
    std::vector<std::string> notes;
    if (!readTexts(report, "audit_notes", notes))
        return false;
    for (std::string& note : notes) {
        if (!leftAsideOnPurpose(note))
            notExamined.push_back(std::move(note));
    }
    return true;
}

bool readUnlisted(const json& report, std::int64_t& count) {
    const auto found = report.find("unlisted_folders");
    if (found == report.end())
        return true;
    return found->is_object() && readCount(*found, "count", count);
}

// The folders a scan found still there and could not read: how many, and the
// first few. Reports from before they were written down have none.
bool readUnread(const json& report, std::int64_t& count, std::vector<UnwalkedPlace>& first) {
    const auto found = report.find("unread_folders");
    if (found == report.end())
        return true;
    return found->is_object() && readCount(*found, "count", count) && readList(*found, "first", first, readUnwalked);
}

// The first field a summary needs that is missing or not of its kind, or empty
// when the row holds them all.
std::string readFields(const json& report, ReportRow& row) {
    std::int64_t exitCode = -1;
    if (!readText(report, "computer", row.computer))
        return "computer";
    const std::optional<std::int64_t> startedAt =
        readText(report, "started", row.started) ? instantOf(row.started) : std::nullopt;
    if (!startedAt)
        return "started";
    row.startedAt = *startedAt;
    if (!readOptionalText(report, "ended", row.ended))
        return "ended";
    row.endedAt = instantOf(row.ended);
    if (!readText(report, "mode", row.mode) || (row.mode != "clean" && row.mode != "report-only"))
        return "mode";
    if (!readCount(report, "exit_code", exitCode) || !isScanExitCode(exitCode))
        return "exit_code";
    row.exitCode = static_cast<int>(exitCode);
    std::int64_t counted = 0;
    if (report.find("files_counted") != report.end()) {
        if (!readCount(report, "files_counted", counted))
            return "files_counted";
        row.filesCounted = counted;
    }
    const auto counts = report.find("counts");
    if (counts == report.end() || !counts->is_object())
        return "counts";
    if (!readCount(*counts, "found", row.found))
        return "counts.found";
    if (!readCount(*counts, "removed", row.removed))
        return "counts.removed";
    if (!readCount(*counts, "failed", row.failed))
        return "counts.failed";
    if (!readOptionalCount(*counts, "reported", row.reported))
        return "counts.reported";
    if (!readOptionalCount(*counts, "kept", row.kept))
        return "counts.kept";
    if (!readFlag(report, "safe_mode_advised", row.safeModeAdvised))
        return "safe_mode_advised";
    if (!readFlag(report, "stopped", row.stopped))
        return "stopped";
    if (!readList(report, "files", row.targets, readTarget))
        return "files";
    if (!readList(report, "not_walked", row.notWalked, readUnwalked))
        return "not_walked";
    if (!readUnlisted(report, row.unlistedFolders))
        return "unlisted_folders";
    if (!readUnread(report, row.unreadFolders, row.firstUnreadFolders))
        return "unread_folders";
    if (!readFindings(report, "footholds", row.footholds, readFoothold))
        return "footholds";
    if (!readFindings(report, "risky_settings", row.riskySettings, readRiskySetting))
        return "risky_settings";
    if (!readAuditNotExamined(report, row.auditNotExamined))
        return report.find("audit_not_examined") != report.end() ? "audit_not_examined" : "audit_notes";
    return std::string();
}

json parseBounded(const std::string& text) {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
        if (depth > kDeepestReport)
            throw NestedTooDeep{};
        return true;
    });
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number of `digits` decimal digits at `at`, or -1.
int digitsAt(const std::string& text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

const char* outcomeName(ReportOutcome outcome) {
    return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

// A report-only scan that found something (1) changed nothing: the finds are
// still there, which is neither "cleaned" nor a case for Safe Mode.
ReportOutcome outcomeOf(int exitCode, const std::string& mode) {
    switch (exitCode) {
        case 74:
            return ReportOutcome::reportUnwritable;
        case 64:
            return ReportOutcome::keepListUnreadable;
        case 5:
            return ReportOutcome::skippedCadRunning;
        case 4:
            return ReportOutcome::incomplete;
        case 3:
            return ReportOutcome::stopped;
        case 2:
            return ReportOutcome::needsSafeMode;
        case 1:
            return mode == "report-only" ? ReportOutcome::foundReportOnly : ReportOutcome::cleaned;
        default:
            return ReportOutcome::nothingFound;
    }
}

ReportRow unreadableReport(const std::string& path, const std::string& why) {
    ReportRow row;
    row.path = path;
    row.name = fileNameOf(path);
    row.outcome = ReportOutcome::reportUnreadable;
    row.reportOutcome = row.outcome;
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
        report = parseBounded(text);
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
    // A PC is never counted clean when its audit could not examine something,
    // or its walk left a folder unread.
    if ((!row.auditNotExamined.empty() || row.unreadFolders > 0) &&
        (row.outcome == ReportOutcome::cleaned || row.outcome == ReportOutcome::nothingFound))
        row.outcome = ReportOutcome::incomplete;
    row.reportOutcome = row.outcome;
    return row;
}

std::optional<std::int64_t> instantOf(const std::string& iso) {
    // 2026-12-12T14:30:05
    const int year = digitsAt(iso, 0, 4);
    const int month = digitsAt(iso, 5, 2);
    const int day = digitsAt(iso, 8, 2);
    const int hour = digitsAt(iso, 11, 2);
    const int minute = digitsAt(iso, 14, 2);
    const int second = digitsAt(iso, 17, 2);
    if (iso.size() < 20 || iso[4] != '-' || iso[7] != '-' || (iso[10] != 'T' && iso[10] != 't') || iso[13] != ':' ||
        iso[16] != ':')
        return std::nullopt;
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60 || static_cast<unsigned>(day) > daysInMonth(year, month))
        return std::nullopt;
    std::size_t at = 19;
    if (iso[at] == '.' || iso[at] == ',') {
        ++at;
        const std::size_t digits = at;
        while (at < iso.size() && iso[at] >= '0' && iso[at] <= '9')
            ++at;
        if (at == digits)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at + 1 == iso.size() && (iso[at] == 'Z' || iso[at] == 'z')) {
        offsetMinutes = 0;
    } else if (at + 6 == iso.size() && (iso[at] == '+' || iso[at] == '-') && iso[at + 3] == ':') {
        const int offsetHours = digitsAt(iso, at + 1, 2);
        const int offsetRest = digitsAt(iso, at + 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetRest < 0 || offsetRest > 59)
            return std::nullopt;
        offsetMinutes = (offsetHours * 60 + offsetRest) * (iso[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t local = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second;
    return local - offsetMinutes * 60;
}

std::string durationText(std::int64_t seconds) {
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 3600) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes) +
           (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool isReportFileName(const std::string& name) {
    const std::string extension = ".json";
    if (name.size() <= extension.size())
        return false;
    return std::equal(extension.begin(), extension.end(), name.end() - extension.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}
