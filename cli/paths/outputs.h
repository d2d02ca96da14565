// The one check every command makes before it writes a file the user named
// (a scan's log and report, a summary's CSV and page, a restore's --to file):
// where each leads, by identity, against the quarantine, against the other
// outputs and against every file the command reads.
#pragma once

#include <string>
#include <vector>

#include "cli/paths/places.h"

// A file a command reads or writes, with what it is ("the report", "the
// keep-list d:\k.txt").
struct NamedPlace {
    std::wstring what;
    Place place;
};

// An output as the command line gives it, and where it leads once checked.
struct NamedOutput {
    std::string given;  // in the file API's code page
    std::wstring what;  // "report", "log file"...
    Place place;
};

// False, with the refusal on standard error, when an output may not be written
// where it is asked for: not a plain path to a file on a disk (cli/places.h),
// a name a scan removes (unless `targetNamesAllowed`), in the quarantine, the
// same file as another output or as one of `inputs`.
bool outputsAllowed(std::vector<NamedOutput>& outputs,
                    const std::vector<NamedPlace>& inputs,
                    bool targetNamesAllowed = false);

// The checked full path of the output given as `given`; empty when none was.
std::wstring checkedPathOf(const std::vector<NamedOutput>& outputs, const std::string& given);

// The folder a scan leaves its report in for the office (--report-folder, or
// the settings' report-folder): a plain path, never in the program's data
// folder. It need not be there now (a share may be down). False and why.
bool reportFolderAllowed(const std::wstring& folder, std::wstring& why);
