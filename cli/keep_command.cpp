// The keep command: quarantined files put back and their contents kept from
// then on, and the machine's keep-list shown or shortened.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/keep_lists/keep_list.h"
#include "cli/own_files/access.h"
#include "cli/quarantine/restorer.h"
#include "cli/quarantine_commands.h"
#include "cli/text/windows_text.h"

namespace {

// Prints the machine's keep-list as it is, one entry a line.
int listMachineKeepList() {
    const std::wstring path = machineKeepListPath();
    KeepList list;
    std::wstring why;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !readKeepListFile(path, list, why)) {
        printError(why);
        return exitcode::kSomethingLeft;
    }
    const std::wstring distrust = list.entries.empty() ? std::wstring() : distrustOf(path, Trusted::adminsOnly);
    if (!distrust.empty())
        printError(L"an elevated scan does not trust the keep-list " + path + L": " + distrust);
    if (list.entries.empty())
        printText(standardOutput(), "the keep-list is empty\n");
    for (const KeepListEntry& entry : list.entries)
        standardOutput().writeText(wide(entry.sha256) + (entry.name.empty() ? L"" : L"  " + wide(entry.name)) +
                                   L"\r\n");
    return exitcode::kNothingFound;
}

}  // namespace

int runKeepCommand(const KeepArguments& arguments) {
    if (arguments.action == KeepArguments::Action::list)
        return listMachineKeepList();
    std::wstring why;
    if (arguments.action == KeepArguments::Action::remove) {
        std::vector<std::string> hashes;
        for (const std::string& hash : arguments.hashes) {
            if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end())
                hashes.push_back(hash);
        }
        std::vector<std::string> removed;
        // No list, nothing to take off it: none is made for the asking.
        const KeepListChange change =
            GetFileAttributesW(machineKeepListPath().c_str()) == INVALID_FILE_ATTRIBUTES
                ? KeepListChange::changed
                : changeMachineKeepList(
                      [&](std::vector<KeepListEntry>& entries) {
                          for (const std::string& hash : hashes) {
                              const auto gone =
                                  std::remove_if(entries.begin(), entries.end(),
                                                 [&](const KeepListEntry& entry) { return entry.sha256 == hash; });
                              if (gone != entries.end())
                                  removed.push_back(hash);
                              entries.erase(gone, entries.end());
                          }
                      },
                      why);
        if (change != KeepListChange::changed) {
            printError(why);
            return change == KeepListChange::inUse ? exitcode::kInUse : exitcode::kCannotWrite;
        }
        for (const std::string& hash : hashes) {
            if (std::find(removed.begin(), removed.end(), hash) != removed.end())
                standardOutput().writeText(L"removed from the keep-list: " + wide(hash) + L"\r\n");
            else
                printError(L"was not on the keep-list: " + wide(hash));
        }
        return exitcode::kNothingFound;
    }

    Restorer restorer(arguments.force, true);
    restoreWanted(arguments.ids, false, restorer);
    RestoreTally tally = restorer.tally();
    if (!restorer.restored().empty()) {
        const KeepListChange change = changeMachineKeepList(
            [&](std::vector<KeepListEntry>& entries) {
                for (const QuarantinedFile& file : restorer.restored()) {
                    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const KeepListEntry& entry) {
                        return entry.sha256 == file.sha256;
                    });
                    if (!listed)
                        entries.push_back({file.sha256, file.path});
                }
            },
            why);
        if (change != KeepListChange::changed) {
            printError(why + L"; the files put back are not on the keep-list");
            tally.indexNotWritten = tally.indexNotWritten || change == KeepListChange::failed;
            tally.runsInUse += change == KeepListChange::inUse ? 1 : 0;
        } else {
            for (const QuarantinedFile& file : restorer.restored())
                standardOutput().writeText(L"kept " + wide(file.sha256) + L"\t" + wide(file.path) + L"\r\n");
        }
    }
    return restoreExitCode(tally);
}
