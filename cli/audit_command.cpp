#include "cli/audit_command.h"

#include <windows.h>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/footholds/audit.h"
#include "cli/output_file.h"
#include "cli/windows_text.h"

namespace {

// The findings' text is UTF-8 with "\n" line ends; the console gets it as the
// program's other texts.
void printFindings(const std::string& text) {
    std::wstring lines;
    for (wchar_t c : wideFromUtf8(text)) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    standardOutput().writeText(lines);
}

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
    printFindings(auditText(findings));
    if (json.wanted() && !(json.write(auditJson(findings)) && json.finish()))
        return exitcode::kCannotWrite;
    return foundAnything(findings) ? exitcode::kFoundAndDealtWith : exitcode::kNothingFound;
}
