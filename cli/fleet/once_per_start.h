// Once a start, once a day: the rule that lets a scheduled task try a scan
// every 30 minutes and stop trying once one has completed. Task Scheduler
// cannot say it itself: its restart on failure reacts to a task that failed to
// start, not to an exit code.
//
// A scan is due unless one completed since the later of the PC's last start
// and the last local midnight. The midnight is there because Windows' Fast
// Startup (the default) makes a power-on resume the last session rather than
// start Windows: the PC's start stays where it was, days ago, and only the day
// makes the morning's power-on due. A record from the future (the clock was set
// back) proves nothing, so the scan is due then too.
#pragma once

#include <optional>
#include <string>

#include "cli/fleet/fleet_time.h"

bool scanDue(UtcSeconds lastStart, std::optional<UtcSeconds> lastCompleted, UtcSeconds now, int utcOffset);

// The record of a completed scan, %ProgramData%\cadclean\completed-scan.json:
// when it completed and when the PC had last started then.
std::string completedScanRecord(UtcSeconds completed, UtcSeconds lastStart);

// When the recorded scan completed; none when the text is no such record.
std::optional<UtcSeconds> completedScanTime(const std::string& record);
