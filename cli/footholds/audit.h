// The footholds audit on this PC: AutoCAD's installs and profiles, their
// settings, the files of their support folders, and the access lists of their
// trusted folders. It reads and never writes; what it finds is returned, for
// `audit` to print and a scan's report to carry, with what it could not
// examine and why: nothing it meets ends it without its findings.
#pragma once

#include <string>
#include <vector>

#include "cli/footholds/beside_drawings.h"
#include "cli/footholds/findings.h"

struct AuditRequest {
    std::vector<std::string> folders;  // more folders to examine as support folders (code page 936 paths)
    bool allUsers = false;             // also users not logged on, from copies of their NTUSER.DAT
};

AuditFindings runAudit(const AuditRequest& request);

// The footholds among a drawing folder's candidates (BesideDrawingsWatch's
// callback): each file's first bytes are read, and a foothold's file hashed
// whole, at any size. A file that cannot be read is added to `notExamined`.
std::vector<Foothold> examineBesideDrawings(const std::string& directory,
                                            const std::vector<BesideDrawingsCandidate>& candidates,
                                            std::vector<std::string>& notExamined);
