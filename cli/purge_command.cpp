// The purge command: whole quarantine runs older than a number of days go.
#include <windows.h>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/quarantine/restorer.h"
#include "cli/quarantine/run_names.h"
#include "cli/quarantine/store.h"
#include "cli/quarantine_commands.h"
#include "cli/text/windows_text.h"

// A run's age comes from the start it recorded in UTC (or, for a run made before
// runs recorded their start, from its folder), never from its name, so a time
// zone cannot make a run of minutes ago look days old. Its unlisted copies go
// with it, by that age alone.
int runPurgeCommand(const PurgeArguments& arguments) {
    const std::int64_t now = utcSecondsNow();
    RestoreTally tally;
    bool droppedAny = false;
    std::vector<QuarantineRun> runs;
    if (!findQuarantineRuns(runs))
        return exitcode::kCannotWrite;
    for (const QuarantineRun& found : runs) {
        if (!isOlderThanDays(runAgeSeconds(found.recordedStart, found.folderMade, now), arguments.olderThanDays))
            continue;
        if (!found.distrust.empty()) {
            warnUntrusted(found);
            ++tally.notRestored;
            continue;
        }
        HeldRun held;
        DWORD error = 0;
        const HeldRun::Hold hold = held.hold(found, error);
        if (hold != HeldRun::Hold::held) {
            printError(hold == HeldRun::Hold::inUse
                           ? L"left the quarantine run " + wide(found.name) +
                                 L" alone: another program (a scan or a restore) is using it; try again later"
                           : L"cannot take the quarantine run " + wide(found.name) + L": " + errorText(error));
            ++(hold == HeldRun::Hold::inUse ? tally.runsInUse : tally.notRestored);
            continue;
        }
        warnAboutLeftAlone(held);
        const int copies = held.dropAll();
        held.release();
        if (GetFileAttributesW(found.folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
            printError(L"dropped the copies of run " + wide(found.name) + L", but its folder " + found.folder +
                       L" holds other files and stays");
            ++tally.notRestored;
        }
        standardOutput().writeText(L"dropped run " + wide(found.name) + L" (" + std::to_wstring(copies) +
                                   L" files)\r\n");
        droppedAny = true;
    }
    if (!droppedAny && tally.notRestored == 0 && tally.runsInUse == 0)
        printText(standardOutput(), "no quarantine run is that old\n");
    return restoreExitCode(tally);
}
