// Where a PC's reports go in the office's report folder R, and when they leave:
//
//   R\<COMPUTER>.json                               the PC's newest report
//   R\history\<COMPUTER>-<YYYYMMDD-HHMMSS>Z.json    earlier ones, by their start in UTC
//
// A report that cannot reach R waits on the PC, in
// %ProgramData%\cadclean\reports\, under its history name; the next scan that
// reaches R takes every waiting report there. A PC prunes its own history
// files, and only those, once they are older than the history's days.
#pragma once

#include <optional>
#include <string>

#include "cli/fleet/fleet_time.h"

std::string newestReportName(const std::string& computer);
std::string historyReportName(const std::string& computer, UtcSeconds started);

// The start of a report named as historyReportName names this computer's
// reports (letter case aside); none for any other file, another computer's
// whose name begins like this one's included.
std::optional<UtcSeconds> ownHistoryReportStart(const std::string& fileName, const std::string& computer);

// The report's "started", in UTC; none when the text is no report or says no
// time.
std::optional<UtcSeconds> reportStart(const std::string& reportText);

// Whether a report that started then becomes the newest in R, where the newest
// now started at `newestThere` (none: R has none, or one that says no time).
// A report newer than the one there takes its place; an older one, delivered
// late, goes to the history.
bool becomesNewest(UtcSeconds started, std::optional<UtcSeconds> newestThere, bool newestThereExists);

// A history file is kept for `historyDays` whole days after its start.
bool outlivedHistory(UtcSeconds started, UtcSeconds now, int historyDays);
