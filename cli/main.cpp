// cadclean-cli.exe: the console program's entry.
#include <conio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cli/audit_command.h"
#include "cli/command_line.h"
#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/quarantine_commands.h"
#include "cli/repair_command.h"
#include "cli/scan_command.h"
#include "cli/summary_command.h"
#include "cli/text/windows_text.h"
#include "platform/win32/system_services.h"
#include "project_version.h"

namespace {

// Said to someone who double-clicked the console program: code page 936 bytes.
constexpr char kDoubleClickAdvice[] =
    "cadclean-cli.exe 是给 IT 人员在命令行和脚本中使用的程序，双击它什么也不会做。\r\n"
    "要查杀病毒，请双击同一文件夹中的 cadclean.exe（窗口程序）。\r\n"
    "\r\n"
    "按任意键关闭此窗口...";

// Started from Explorer, the program has a console of its own that closes as
// soon as it ends; the user would see nothing but a flash.
bool explainDoubleClick(int argc) {
    DWORD processes[2];
    DWORD mode = 0;
    const bool consoleIsItsOwn = GetConsoleProcessList(processes, 2) == 1;
    const bool inputIsThatConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    if (!startedByDoubleClick(argc <= 1, consoleIsItsOwn, inputIsThatConsole))
        return false;
    standardOutput().writeText(toWide(kDoubleClickAdvice, kTranscriptCodePage));
    _getch();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    applyQuietErrorMode();
    if (explainDoubleClick(argc))
        return exitcode::kBadCommandLine;
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.kind) {
        case CommandKind::help:
            printText(standardOutput(), usageText());
            return 0;
        case CommandKind::version:
            printText(standardOutput(), std::string("cadclean-cli ") + CADCLEAN_VERSION_TEXT + "\n");
            return 0;
        case CommandKind::scan:
            return runScanCommand(commandLine.scan);
        case CommandKind::list:
            return runListCommand(commandLine.list);
        case CommandKind::restore:
            return runRestoreCommand(commandLine.restore);
        case CommandKind::keep:
            return runKeepCommand(commandLine.keep);
        case CommandKind::purge:
            return runPurgeCommand(commandLine.purge);
        case CommandKind::summary:
            return runSummaryCommand(commandLine.summary);
        case CommandKind::audit:
            return runAuditCommand(commandLine.audit);
        case CommandKind::repair:
            return runRepairCommand(commandLine.repair);
        case CommandKind::bad:
            break;
    }
    printError(toWide(commandLine.error, CP_ACP));
    printText(standardError(), kUsagePointer);
    return exitcode::kBadCommandLine;
}
