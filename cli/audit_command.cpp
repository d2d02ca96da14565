#include "cli/audit_command.h"

#include <windows.h>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/footholds/audit.h"
#include "cli/paths/output_file.h"
#include "cli/paths/outputs.h"
#include "cli/paths/places.h"
#include "cli/text/windows_text.h"

bool foldersToAudit(const std::vector<std::string>& paths, std::vector<std::string>& folders) {
    bool all = true;
    for (const std::string& path : paths) {
        Place place;
        std::wstring why;
        if (!placeOf(wideFromPath(path), PathUse::walkFolder, place, why)) {
            printError(wideFromPath(path) + L": " + why);
            all = false;
            continue;
        }
        if (liesInDataFolder(place.path)) {
            printError(wideFromPath(path) + L": it lies in the program's data folder, which holds the quarantine");
            all = false;
            continue;
        }
        folders.push_back(fromWide(place.path, pathCodePage()));
    }
    return all;
}

namespace {

bool overwritesAnExaminedFile(const Place& output, const AuditFindings& findings) {
    if (!output.exists)
        return false;
    for (const std::string& folder : findings.folders) {
        FileIdentity examined;
        const std::wstring path = wideFromUtf8(folder);
        if (identityAt(path, examined) && output.nearest == examined)
            return true;
    }
    return false;
}

}  // namespace

int runAuditCommand(const AuditArguments& arguments) {
    AuditRequest request;
    if (!foldersToAudit(arguments.paths, request.folders))
        return exitcode::kBadCommandLine;
    std::vector<NamedOutput> outputs;
    if (!arguments.jsonPath.empty())
        outputs.push_back({arguments.jsonPath, L"audit's JSON file", Place()});
    if (!outputsAllowed(outputs, {}))
        return exitcode::kBadCommandLine;
    OutputFile json(outputs.empty() ? std::wstring() : outputs.front().place.path, L"audit's JSON file");
    // An output that cannot be made is known before anything is read.
    if (json.wanted() && !json.create())
        return exitcode::kCannotWrite;
    request.allUsers = arguments.allUsers;
    const AuditFindings findings = runAudit(request);
    // Where the audit looks is known only now: its findings must not be written
    // over a file it has just read, in any folder it examined.
    if (json.wanted() && overwritesAnExaminedFile(outputs.front().place, findings)) {
        printError(L"refused the audit's JSON file " + json.path() + L": it is a file of a folder the audit examined");
        return exitcode::kBadCommandLine;
    }
    printUtf8Text(standardOutput(), auditText(findings));
    if (json.wanted() && !(json.write(auditJson(findings)) && json.finish()))
        return exitcode::kCannotWrite;
    if (json.wanted())
        standardOutput().writeText(L"wrote the " + json.describe() + L"\r\n");
    return auditExitCode(foundAnything(findings), auditIncomplete(findings));
}
