// The restore command: quarantined files back where they were, or one copy at
// a place the administrator names.
#include <windows.h>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/paths/outputs.h"
#include "cli/quarantine/restorer.h"
#include "cli/quarantine/store.h"
#include "cli/quarantine_commands.h"
#include "cli/text/windows_text.h"

namespace {

int restoreTo(const RestoreArguments& arguments) {
    // Where --to may write: a file on a disk, never in the quarantine; a name a
    // scan removes is what a restore puts back.
    std::vector<NamedOutput> outputs = {{arguments.to, L"place for the copy", Place()}};
    if (!outputsAllowed(outputs, {}, true))
        return exitcode::kBadCommandLine;
    const Place& target = outputs.front().place;
    Restorer restorer(arguments.force);
    const std::string& id = arguments.ids.front();
    std::vector<QuarantineRun> runs;
    if (!findQuarantineRuns(runs))
        return exitcode::kCannotWrite;
    for (const QuarantineRun& run : runs) {
        if (run.name != runNameOf(id))
            continue;
        if (!run.distrust.empty())
            restorer.refuse(L"did not restore " + wideFromUtf8(id) + L": " + run.folder + L" is not safe: " +
                            run.distrust);
        else
            restorer.restoreTo(run, id, target);
        return restoreExitCode(restorer.tally());
    }
    restorer.refuse(L"no quarantined file has the id " + wideFromUtf8(id));
    return restoreExitCode(restorer.tally());
}

}  // namespace

int runRestoreCommand(const RestoreArguments& arguments) {
    if (!arguments.to.empty())
        return restoreTo(arguments);
    Restorer restorer(arguments.force);
    restoreWanted(arguments.ids, arguments.all, restorer);
    const RestoreTally& tally = restorer.tally();
    if (arguments.all && restorer.restored().empty() && tally.notRestored == 0 && tally.runsInUse == 0 &&
        tally.linesSkipped == 0)
        printText(standardOutput(), "nothing in the quarantine to put back\n");
    return restoreExitCode(tally);
}
