// One scan's report (--json) read into what a summary shows of it. Texts here
// are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Worst first: the order of the rows, the totals and the bars.
enum class ReportOutcome {
    reportUnreadable,
    neverReported,  // on the expect list, no report
    stale,          // the PC's newest report is older than --stale allows
    reportUnwritable,
    keepListUnreadable,  // a keep-list could not be read, so the scan only reported
    stopped,
    needsSafeMode,
    foundReportOnly,  // a report-only scan found something: it is all still there
    incomplete,
    skippedCadRunning,
    cleaned,
    nothingFound,
};
constexpr std::size_t kReportOutcomes = 12;

// "report unreadable", "found, report only"...
const char* outcomeName(ReportOutcome outcome);

// A report larger than this is not read.
constexpr std::uint64_t kMaxReportBytes = 8 * 1024 * 1024;

// The longest text of a report the summary shows (bytes of UTF-8): a longer
// one is cut and ends in "...".
constexpr std::size_t kLongestShownText = 1024;

// A target file a report lists.
struct ReportedTarget {
    std::string path;
    std::string outcome;  // "removed", "failed", "reported", "kept"
    std::string reason;   // why a removal failed
    std::string sha256;   // lower case; empty when the report has none
};

struct UnwalkedPlace {
    std::string path;
    std::string reason;
};

// A foothold or a risky setting, as the audit names it on every PC.
struct AuditFinding {
    std::string id;
    std::string kind;   // a foothold's kind; "risky setting" for a setting
    std::string place;  // where: a foothold's place, or "setting = value (profile)"
    std::string advice;
};

struct ReportRow {
    std::string path;  // the report's file, as the summary reached it; empty for a PC that never reported
    std::string name;  // its file name
    ReportOutcome outcome = ReportOutcome::reportUnreadable;
    std::string unreadable;  // why, for an unreadable report
    std::string computer;
    std::string started;
    std::string ended;           // empty when the report has none
    std::int64_t startedAt = 0;  // seconds since 1970-01-01 UTC
    std::optional<std::int64_t> endedAt;
    std::string mode;
    int exitCode = 0;
    std::optional<std::int64_t> filesCounted;
    std::int64_t found = 0;
    std::int64_t removed = 0;
    std::int64_t failed = 0;
    std::int64_t reported = 0;
    std::int64_t kept = 0;
    bool safeModeAdvised = false;
    bool stopped = false;
    std::vector<ReportedTarget> targets;  // in the report's order
    std::vector<UnwalkedPlace> notWalked;
    std::int64_t unlistedFolders = 0;
    std::int64_t unreadFolders = 0;  // still there and unread: the PC's report is incomplete
    std::vector<UnwalkedPlace> firstUnreadFolders;
    // Absent when the scan left its audit out: then shown as nothing, not as none.
    std::optional<std::vector<AuditFinding>> footholds;
    std::optional<std::vector<AuditFinding>> riskySettings;
    std::vector<std::string> auditNotExamined;  // what the audit could not examine: the PC's report is incomplete

    bool fromHistory = false;  // read from a report folder's history
    // Set by the summary.
    bool earlier = false;                                           // a newer report of the same PC speaks for it
    ReportOutcome reportOutcome = ReportOutcome::reportUnreadable;  // what the report says, before --stale
    std::optional<std::int64_t> ageDays;  // whole days from its start to the summary, for a stale row
    std::optional<bool> expected;         // on the expect list, when there is one
};

// The row of the report at `path` whose file holds `text`; an unreadable row
// that says why when the text is larger than kMaxReportBytes, empty, torn, not
// JSON, or not a whole cadclean-cli report. Fields older reports lack are not
// needed; a field that is there must be of its kind.
ReportRow readReport(const std::string& path, const std::string& text);

// The row of a report that could not be read at all.
ReportRow unreadableReport(const std::string& path, const std::string& why);

// What a scan's exit code says about the PC, given the scan's mode.
ReportOutcome outcomeOf(int exitCode, const std::string& mode);

// Seconds since 1970-01-01 UTC of "2026-12-12T14:30:05+08:00" (an offset or
// "Z", a fraction of a second allowed); nothing for any other text.
std::optional<std::int64_t> instantOf(const std::string& iso);

// "0:00:55", "26:03:07".
std::string durationText(std::int64_t seconds);

// The last name of a path: "PC-01.json" of "q:\r\PC-01.json".
std::string fileNameOf(const std::string& path);

// True for a file name the summary reads in a folder: "*.json", letter case aside.
bool isReportFileName(const std::string& name);
