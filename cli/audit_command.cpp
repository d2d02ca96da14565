#include "cli/audit_command.h"

#include <windows.h>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/footholds/audit.h"
#include "cli/output_file.h"
#include "cli/windows_text.h"

namespace {

bool pathsExist(const std::vector<std::string>& paths) {
    bool all = true;
    for (const std::string& path : paths) {
        const DWORD attributes = GetFileAttributesW(wideFromPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            printError(L"no such folder: " + wideFromPath(path));
            all = false;
        }
    }
    return all;
}

}  // namespace

int runAuditCommand(const AuditArguments& arguments) {
    if (!pathsExist(arguments.paths))
        return exitcode::kBadCommandLine;
    OutputFile json(arguments.jsonPath, L"audit's JSON file");
    // An output that cannot be made is known before anything is read.
    if (json.wanted() && !json.create())
        return exitcode::kCannotWrite;
    AuditRequest request;
    request.folders = arguments.paths;
    request.allUsers = arguments.allUsers;
    const AuditFindings findings = runAudit(request);
    printUtf8Text(standardOutput(), auditText(findings));
    if (json.wanted() && !(json.write(auditJson(findings)) && json.finish()))
        return exitcode::kCannotWrite;
    return foundAnything(findings) ? exitcode::kFoundAndDealtWith : exitcode::kNothingFound;
}
