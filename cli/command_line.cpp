#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

const char kUsage[] =
    "Usage:\n"
    "  cadclean-cli scan [--report-only] [--no-quarantine] [--log FILE] [--json FILE]\n"
    "  cadclean-cli list\n"
    "  cadclean-cli restore (ID... | --all) [--force]\n"
    "  cadclean-cli summary PATH... [--csv FILE] [--html FILE]\n"
    "  cadclean-cli /? | -h | --help\n"
    "\n"
    "scan     Does what one press of the window program's Scan button does: ends\n"
    "         acad.exe and dwgrun.exe, walks every folder of c:\\ to z:\\ (q:\\ is\n"
    "         skipped) and removes every file named _desktop.ini, acaddoc.lsp,\n"
    "         acad.lsp, acad.fas, acad.sys, acad.ini, lcm.fas, dwgrun.exe,\n"
    "         dwgrun.bat, winsys.ini or acad.vlx. Its log goes to standard output.\n"
    "         Each file is first copied into the quarantine\n"
    "         (%ProgramData%\\cadclean\\quarantine), so that it can be put back.\n"
    "  --report-only    change nothing: list what a clean-up would end and remove\n"
    "  --no-quarantine  remove files without keeping a copy\n"
    "  --log FILE       also write the log to FILE (code page 936)\n"
    "  --json FILE      write a report for fleet tools to FILE (UTF-8 JSON)\n"
    "                   Each output replaces FILE when the scan ends. FILE may\n"
    "                   not bear a name the scan removes, lie in the quarantine\n"
    "                   or be the other output's file.\n"
    "list     Shows every quarantined file: id, run, original path, size.\n"
    "restore  Puts quarantined files back where they were, with their attributes\n"
    "         and times; a file that exists there already is left alone.\n"
    "  ID...            the files to put back (their ids, as list shows them)\n"
    "  --all            every quarantined file\n"
    "  --force          replace a file that exists at the original path\n"
    "summary  Reads the reports of scans (--json): every *.json file directly in\n"
    "         each folder PATH, and each file PATH. Prints a line per report,\n"
    "         worst first, then the reports per outcome: report unreadable\n"
    "         (empty, torn or not a report), report unwritable (exit code 74),\n"
    "         stopped (3), needs Safe Mode (2, and 1 from a --report-only scan:\n"
    "         what it found is still there), cleaned (1), nothing found (0).\n"
    "  --csv FILE       also write the lines to FILE as CSV (UTF-8 with a BOM)\n"
    "  --html FILE      also write them to FILE as a web page, a bar per outcome\n"
    "\n"
    "Exit codes:\n"
    "  0   nothing found\n"
    "  1   found, and everything found was dealt with; with --report-only:\n"
    "      something was found\n"
    "  2   a file could not be removed or a process could not be ended: clean\n"
    "      again in Safe Mode; restore: a file was not put back\n"
    "  3   stopped (Ctrl+C, Ctrl+Break, or the console was closed)\n"
    "  64  bad command line\n"
    "  74  a log, report or quarantine file could not be written\n"
    "  75  restore: a quarantine run was in use by another program (a scan or\n"
    "      a restore); nothing of it was touched: try again later\n"
    "\n"
    "summary exits with the highest exit code of its reports, at least 2 when a\n"
    "report could not be read; with 64 when a PATH does not exist, and with 74\n"
    "when its --csv or --html file could not be written.\n";

namespace {

bool asksForHelp(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "/?" || argument == "-h" || argument == "--help";
    });
}

CommandLine bad(std::string error) {
    std::replace(error.begin(), error.end(), '\n', ' ');
    CommandLine commandLine;
    commandLine.error = std::move(error);
    return commandLine;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    if (asksForHelp(arguments)) {
        commandLine.kind = CommandKind::help;
        return commandLine;
    }
    if (arguments.empty())
        return bad("no command given");
    const std::string& command = arguments.front();
    if (command != "scan" && command != "list" && command != "restore" && command != "summary")
        return bad("unknown command: " + command);

    CLI::App app("", "cadclean-cli");
    app.set_help_flag();
    app.require_subcommand(1, 1);
    CLI::App* scan = app.add_subcommand("scan");
    scan->add_flag("--report-only", commandLine.scan.reportOnly);
    scan->add_flag("--no-quarantine", commandLine.scan.noQuarantine);
    scan->add_option("--log", commandLine.scan.logPath)->allow_extra_args(false);
    scan->add_option("--json", commandLine.scan.jsonPath)->allow_extra_args(false);
    CLI::App* list = app.add_subcommand("list");
    CLI::App* restore = app.add_subcommand("restore");
    CLI::Option* ids = restore->add_option("ids", commandLine.restore.ids);
    restore->add_flag("--all", commandLine.restore.all)->excludes(ids);
    restore->add_flag("--force", commandLine.restore.force);
    CLI::App* summary = app.add_subcommand("summary");
    summary->add_option("paths", commandLine.summary.paths);
    summary->add_option("--csv", commandLine.summary.csvPath)->allow_extra_args(false);
    summary->add_option("--html", commandLine.summary.htmlPath)->allow_extra_args(false);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return bad(error.what());
    }
    if (scan->parsed()) {
        if (commandLine.scan.logPath.empty() && scan->count("--log"))
            return bad("--log needs a file name");
        if (commandLine.scan.jsonPath.empty() && scan->count("--json"))
            return bad("--json needs a file name");
        commandLine.kind = CommandKind::scan;
    } else if (list->parsed()) {
        commandLine.kind = CommandKind::list;
    } else if (restore->parsed()) {
        if (commandLine.restore.ids.empty() && !commandLine.restore.all)
            return bad("restore needs the ids of the files to put back, or --all");
        commandLine.kind = CommandKind::restore;
    } else if (summary->parsed()) {
        const SummaryArguments& arguments = commandLine.summary;
        if (arguments.paths.empty())
            return bad("summary needs the folders or files of the reports to read");
        if (arguments.csvPath.empty() && summary->count("--csv"))
            return bad("--csv needs a file name");
        if (arguments.htmlPath.empty() && summary->count("--html"))
            return bad("--html needs a file name");
        if (!arguments.csvPath.empty() && arguments.csvPath == arguments.htmlPath)
            return bad("--csv and --html name the same file");
        commandLine.kind = CommandKind::summary;
    }
    return commandLine;
}
