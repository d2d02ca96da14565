// The list command: every copy the quarantine holds, listed or not.
#include <windows.h>

#include <utility>
#include <vector>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/quarantine/restorer.h"
#include "cli/quarantine/store.h"
#include "cli/quarantine_commands.h"
#include "cli/text/windows_text.h"

namespace {

struct Listed {
    const QuarantineRun* run;
    QuarantinedFile file;
    bool listed;
};

// Everything the trusted runs hold: listed copies, the copies restore will not
// put back (those are in the quarantine all the same), and the copies no whole
// line names. What a reader skipped is said on standard error.
std::vector<Listed> everyCopy(const std::vector<QuarantineRun>& runs, int& skipped) {
    std::vector<Listed> copies;
    for (const QuarantineRun& run : runs) {
        if (!run.distrust.empty()) {
            warnUntrusted(run);
            ++skipped;  // what it holds is not shown
            continue;
        }
        warnAboutLines(run);
        skipped += static_cast<int>(run.index.damaged.size() + run.unlisted.size());
        for (const QuarantinedFile& file : run.index.files)
            copies.push_back({&run, file, true});
        for (const IndexLineProblem& problem : run.index.refused)
            copies.push_back({&run, problem.file, true});
        for (const UnlistedCopy& unlisted : run.unlisted) {
            QuarantinedFile file;
            file.id = unlisted.id;
            file.size = unlisted.size;
            file.sha256 = unlisted.sha256;
            copies.push_back({&run, file, false});
        }
    }
    return copies;
}

void printTable(const std::vector<Listed>& copies) {
    bool header = false;
    for (const Listed& copy : copies) {
        if (!copy.listed)
            continue;
        if (!header)
            printText(standardOutput(), "id\trun\tpath\tsize\n");
        header = true;
        // A scan's removal is shown as it always was; a repair's copy says what it is.
        const std::wstring kind =
            copy.file.kind == EntryKind::removed ? std::wstring() : L"\t" + wide(entryKindName(copy.file.kind));
        standardOutput().writeText(wide(copy.file.id) + L"\t" + wide(copy.run->name) + L"\t" + wide(copy.file.path) +
                                   L"\t" + std::to_wstring(copy.file.size) + kind + L"\r\n");
    }
    header = false;
    for (const Listed& copy : copies) {
        if (copy.listed)
            continue;
        if (!header)
            printText(standardOutput(),
                      "unlisted copies (no whole line of their run's index names them; "
                      "restore ID --to PATH puts one back):\nid\trun\tsize\tsha256\n");
        header = true;
        standardOutput().writeText(wide(copy.file.id) + L"\t" + wide(copy.run->name) + L"\t" +
                                   std::to_wstring(copy.file.size) + L"\t" + wide(copy.file.sha256) + L"\r\n");
    }
}

}  // namespace

int runListCommand(const ListArguments& arguments) {
    std::vector<QuarantineRun> runs;
    if (!findQuarantineRuns(runs))
        return exitcode::kCannotWrite;
    int skipped = 0;
    const std::vector<Listed> copies = everyCopy(runs, skipped);
    if (arguments.json) {
        std::vector<QuarantineListing> listing;
        for (const Listed& copy : copies)
            listing.push_back({copy.run->name, copy.file, copy.listed});
        standardOutput().writeUtf8(quarantineListJson(listing));
    } else if (copies.empty() && skipped == 0) {
        printText(standardOutput(), "nothing in the quarantine\n");
    } else {
        printTable(copies);
    }
    return skipped > 0 ? exitcode::kSomethingLeft : exitcode::kNothingFound;
}
