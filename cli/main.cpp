// cadclean-cli.exe: the console program's entry.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/quarantine_commands.h"
#include "cli/scan_command.h"
#include "cli/windows_text.h"
#include "platform/win32/system_services.h"

int main(int argc, char* argv[]) {
    applyQuietErrorMode();
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.kind) {
        case CommandKind::help:
            printText(standardOutput(), kUsage);
            return 0;
        case CommandKind::scan:
            return runScanCommand(commandLine.scan);
        case CommandKind::list:
            return runListCommand();
        case CommandKind::restore:
            return runRestoreCommand(commandLine.restore);
        case CommandKind::bad:
            break;
    }
    printError(toWide(commandLine.error, CP_ACP));
    printText(standardError(), kUsage);
    return exitcode::kBadCommandLine;
}
