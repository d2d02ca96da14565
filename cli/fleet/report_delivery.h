// The report folder on Windows: each PC's newest report, its history, and the
// reports waiting on the PC while the folder cannot be reached
// (cli/fleet/report_placement.h says where each goes).
#pragma once

#include <windows.h>

#include <string>

#include "cli/fleet/fleet_time.h"

UtcSeconds utcNow();
UtcSeconds utcSecondsOf(const FILETIME& time);

// Leaves a report in `folder` as the computer's newest (the one there going
// to its history) or, when it is older than that one, in the history; prunes
// the computer's own history files older than `historyDays`. When `folder`
// cannot be reached or written, the report waits on the PC instead. False,
// named on standard error, when it reached neither.
bool deliverReport(const std::wstring& folder, const std::string& computer, const std::string& report, int historyDays);

// Takes every report waiting on the PC to `folder`, oldest first, when the
// folder can be reached; a waiting report older than `historyDays` goes.
void deliverWaitingReports(const std::wstring& folder, const std::string& computer, int historyDays);
