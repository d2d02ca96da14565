// The report a scan leaves for fleet tools (--json): one JSON object, UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/footholds/findings.h"
#include "engine/scan_options.h"

struct ReportedProcess {
    std::string name;
    ProcessOutcome outcome;
};

// Why a target file stayed where it was: for a failed removal, what stopped it;
// for a kept file, why it was kept.
enum class FailureReason {
    none,
    readOnly,
    inUse,
    accessDenied,
    notCopied,
    link,  // a symbolic link or another reparse point: never followed, never removed
    other,
    onKeepList,      // kept: its content is on a keep-list
    readByThisScan,  // kept: it is a keep-list this scan was handed
};

struct ReportedFile {
    std::string path;  // UTF-8
    FileOutcome outcome;
    std::string quarantineId;  // empty: no copy kept
    bool read = false;         // its content could be read: size and sha256 hold
    std::uint64_t size = 0;
    std::string sha256;
    FailureReason reason = FailureReason::none;  // for a failed removal or a kept file
    std::uint32_t error = 0;                     // the system's error code that goes with the reason
};

// A folder the scan could not read, and why.
struct UnreadFolder {
    std::string path;    // UTF-8
    std::string reason;  // what the system said
    std::uint32_t error = 0;
};

// How many folders below the scan's paths refused their listing (or, as
// unread folders, could not be read for another reason), the first few named.
constexpr std::size_t kUnlistedFoldersNamed = 20;
struct UnlistedFolders {
    std::int32_t count = 0;
    std::vector<UnreadFolder> first;  // at most kUnlistedFoldersNamed
};

struct ScanReport {
    std::string version;
    std::string computer;  // UTF-8
    std::string started;   // ISO 8601 with the local offset
    std::string ended;
    ScanMode mode = ScanMode::clean;
    std::vector<std::string> paths;  // UTF-8; empty: the drives c: to z:, q: left out
    bool quarantine = false;
    std::string quarantineFolder;  // UTF-8; empty when nothing was kept
    std::vector<ReportedProcess> processes;
    std::vector<ReportedFile> files;
    std::vector<UnreadFolder> notWalked;  // named paths, or drives there at the start, that could not be read
    UnlistedFolders unlistedFolders;
    UnlistedFolders unreadFolders;  // still there below the scan's paths and not read: the scan is incomplete
    std::int32_t filesCounted = 0;
    std::int32_t removed = 0;
    std::int32_t failed = 0;
    std::int32_t reported = 0;
    std::int32_t kept = 0;
    bool safeModeAdvised = false;
    bool stopped = false;
    std::string cadPolicy = "end";  // what the scan was told to do about a running AutoCAD: end, wait or skip
    std::int64_t cadWaitedSeconds = 0;
    // A keep-list that could not be read, which made the scan report-only:
    // the file (UTF-8; empty: none) and its first bad line (0: unreadable as a whole).
    std::string keepListErrorFile;
    std::size_t keepListErrorLine = 0;
    // Why the scan could not use the quarantine, which made it report-only
    // (empty: it could, or it was not asked to).
    std::string quarantineError;
    // The footholds audit, unless the scan was told --no-audit: what it found on
    // the PC and beside the drawings the walk passed, and what it could not read.
    bool audited = false;
    AuditFindings audit;
    int exitCode = 0;
};

// The reason's name in the report and on standard error: "read-only", "in-use",
// "access-denied", "not-copied", "link", "other", "on-keep-list", "read-by-this-scan".
const char* reasonName(FailureReason reason);

// The report as JSON text, pretty-printed, ending with a line break. A text that
// is not valid UTF-8 has its bad bytes replaced rather than failing the report.
std::string reportJson(const ScanReport& report);
