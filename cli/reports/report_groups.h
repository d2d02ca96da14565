// The files and findings of many reports grouped across PCs: by content
// (--by-hash), so that an office's own acaddoc.lsp stands out for the
// keep-list, and by audit finding (--by-finding), so that PCs that share a
// foothold are seen together. Texts here are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/reports/report_row.h"

// The file outcomes a group counts, in this order; any other counts as "other".
constexpr std::size_t kTargetOutcomes = 5;

struct HashGroup {
    std::string sha256;
    std::vector<std::string> computers;  // each PC once, by name
    std::size_t files = 0;
    std::array<std::size_t, kTargetOutcomes> outcomes{};  // removed, failed, reported, kept, other
    std::vector<std::string> names;                       // the file names seen, each once, by name
    std::string samplePath;                               // the first path seen, on the first PC seen
    std::string sampleComputer;
};

struct FindingGroup {
    std::string id;
    std::string kind;
    std::string place;  // the first place seen, on the first PC seen
    std::string advice;
    std::vector<std::string> computers;  // each PC once, by name
    std::size_t findings = 0;
};

struct Groups {
    std::vector<HashGroup> hashes;          // most PCs first, then most files, then by SHA-256
    std::vector<FindingGroup> findings;     // most PCs first, then by id
    std::size_t reports = 0;                // readable reports grouped
    std::size_t pcs = 0;                    // their PCs
    HashGroup unhashed;                     // the files whose content their scan could not read
    std::vector<std::string> withoutAudit;  // PCs whose reports leave the audit out
    std::vector<ReportRow> unreadable;      // reports that could not be read: named, never left out
};

// Groups the files (every one a report lists, kept ones too) and the findings
// (footholds and risky settings) of the reports given; unreadable ones are kept
// aside to be named.
Groups groupReports(const std::vector<ReportRow>& reports);

// A table of the groups, each with its details on an indented line, then what
// was left out of them; "\n" line ends.
std::string hashGroupsText(const Groups& groups);
std::string findingGroupsText(const Groups& groups);

// A byte-order mark, a header, one record a group (all its PCs and names); CRLF.
std::string hashGroupsCsv(const Groups& groups);
std::string findingGroupsCsv(const Groups& groups);
