#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

#include "cli/fleet/settings.h"
#include "cli/keep_list_format.h"

const char kUsage[] =
    "Usage:\n"
    "  cadclean-cli scan [--report-only] [--no-quarantine] [--log FILE] [--json FILE]\n"
    "                    [--keep FILE]... [--if-cad-running end|wait|skip]\n"
    "                    [--wait-minutes N] [--report-folder FOLDER] [--no-audit]\n"
    "                    [--settings FILE] [--once-per-start] [PATH...]\n"
    "  cadclean-cli scan [--settings FILE] --print-setting KEY\n"
    "  cadclean-cli list [--json]\n"
    "  cadclean-cli restore (ID... | --all) [--force] | restore ID --to FILE [--force]\n"
    "  cadclean-cli keep ID... [--force] | keep --list | keep --remove SHA256...\n"
    "  cadclean-cli purge --older-than DAYS\n"
    "  cadclean-cli summary PATH... [--history] [--expect FILE] [--stale DAYS]\n"
    "                       [--csv FILE] [--html FILE]\n"
    "  cadclean-cli summary PATH... [--history] (--by-hash | --by-finding)\n"
    "                       [--csv FILE]\n"
    "  cadclean-cli audit [--json FILE] [--all-users] [PATH...]\n"
    "  cadclean-cli repair (ID... | --all) [--all-users] [--folder FOLDER]...\n"
    "  cadclean-cli --version\n"
    "  cadclean-cli /? | -h | --help\n"
    "\n"
    "scan     Does what one press of the window program's Scan button does: ends\n"
    "         acad.exe and dwgrun.exe, walks every folder of c:\\ to z:\\ (q:\\ is\n"
    "         skipped) and removes every file named _desktop.ini, acaddoc.lsp,\n"
    "         acad.lsp, acad.fas, acad.sys, acad.ini, lcm.fas, dwgrun.exe,\n"
    "         dwgrun.bat, winsys.ini or acad.vlx. Its log goes to standard output.\n"
    "         Each file is first copied into the quarantine\n"
    "         (%ProgramData%\\cadclean\\quarantine), so that it can be put back.\n"
    "         A file whose content is on a keep-list stays where it is.\n"
    "  PATH...          walk only these drives (d: or d:\\) or folders, in the\n"
    "                   order given (q:\\ too, when named)\n"
    "  --report-only    change nothing: list what a clean-up would end and remove\n"
    "  --no-quarantine  remove files without keeping a copy\n"
    "  --keep FILE      also keep the contents whose SHA-256 FILE lists, one a\n"
    "                   line (sha256sum's lines and certutil -hashfile's output\n"
    "                   too; # starts a comment); besides the machine's\n"
    "                   keep-list, %ProgramData%\\cadclean\\keep.txt. A keep-list\n"
    "                   that cannot be read makes the scan report-only (64).\n"
    "  --log FILE       also write the log to FILE (code page 936)\n"
    "  --json FILE      write a report for fleet tools to FILE (UTF-8 JSON),\n"
    "                   with what audit finds and the hidden LISP files beside\n"
    "                   drawings that the walk passes (left in place)\n"
    "  --no-audit       leave the audit and the files beside drawings out\n"
    "                   Each output replaces FILE when the scan ends. FILE may\n"
    "                   not bear a name the scan removes, lie in the quarantine\n"
    "                   or be the other output's file.\n"
    "  --if-cad-running end|wait|skip\n"
    "                   a running AutoCAD: end it without saving (the default,\n"
    "                   as the window program does), wait for it to end, or\n"
    "                   scan nothing (exit code 5). With wait or skip no scan\n"
    "                   ends AutoCAD, not even one started during the scan.\n"
    "  --wait-minutes N with wait: wait up to N minutes (default 30), then skip\n"
    "  --report-folder FOLDER\n"
    "                   also leave the report in FOLDER as COMPUTERNAME.json,\n"
    "                   moving the one before into FOLDER\\history (kept for\n"
    "                   history-days). When FOLDER cannot be reached, the report\n"
    "                   waits in %ProgramData%\\cadclean\\reports until a scan\n"
    "                   reaches it.\n"
    "  --settings FILE  take mode, report-folder, if-cad-running, wait-minutes\n"
    "                   and history-days from a settings file (cadclean.ini);\n"
    "                   an option given here wins, --report-only always. With\n"
    "                   mode = off or remove = yes, nothing is scanned (6).\n"
    "  --once-per-start scan only when no scan given this option has completed\n"
    "                   since Windows started or since midnight (else exit\n"
    "                   code 6), and record this one when it completes\n"
    "  --print-setting KEY\n"
    "                   print the value this scan would take for KEY (a key of\n"
    "                   the settings file) and scan nothing\n"
    "list     Shows every quarantined file: id, run, original path, size, and\n"
    "         for a copy repair made its kind (foothold, repaired); then\n"
    "         every copy no whole line of its run's index names (a damaged line,\n"
    "         a lost index): id, run, size, SHA-256. Such a copy stays until\n"
    "         restore --to puts it back or purge drops its run.\n"
    "  --json           as a UTF-8 JSON array: id, run, path, size, sha256,\n"
    "                   removed, listed, kind (removed, foothold or repaired;\n"
    "                   path, removed and kind are null when not listed)\n"
    "restore  Puts quarantined files back where they were, with their attributes\n"
    "         and times; a file that exists there already is left alone.\n"
    "  ID...            the files to put back (their ids, as list shows them)\n"
    "  --all            every quarantined file\n"
    "  --force          replace a file that exists at the original path\n"
    "  --to FILE        put this one copy (listed or not) at FILE instead\n"
    "keep     Puts quarantined files back as restore does and adds their SHA-256\n"
    "         to the machine's keep-list, so that no later scan removes them.\n"
    "  --list           show the machine's keep-list\n"
    "  --remove SHA256  take these contents off the machine's keep-list\n"
    "purge    Drops whole quarantine runs that started more than DAYS days ago.\n"
    "summary  Reads the reports of scans (--json): every *.json file directly in\n"
    "         each folder PATH, and each file PATH. A PC's newest report speaks\n"
    "         for it; earlier ones are listed apart. Prints a row per PC, worst\n"
    "         first, with its report, its first files found and the places its\n"
    "         scan could not walk on lines under it, then the PCs per outcome:\n"
    "         report unreadable (empty, torn or not a report), never reported\n"
    "         (--expect), stale (--stale), report unwritable (exit code 74),\n"
    "         keep-list unreadable (64: the scan only reported), stopped (3),\n"
    "         needs Safe Mode (2), found, report only (1 from a\n"
    "         --report-only scan: what it found is still there), incomplete (4),\n"
    "         skipped: AutoCAD running (5), cleaned (1), nothing found (0).\n"
    "  --history        also read each folder's history subfolder\n"
    "  --expect FILE    the PCs that should report, one name a line (UTF-8,\n"
    "                   UTF-16 or GBK; # starts a comment; a CSV file with a\n"
    "                   Name column too): a row for each that never reported\n"
    "  --stale DAYS     a PC whose newest report started more than DAYS days\n"
    "                   ago is stale\n"
    "  --by-hash        instead, every file of the reports by its SHA-256: PCs,\n"
    "                   files, outcomes, names; most PCs first\n"
    "  --by-finding     instead, the audit's findings by id: kind, place, PCs\n"
    "  --csv FILE       also write the rows to FILE as CSV (UTF-8 with a BOM);\n"
    "                   several paths in a cell are joined by |\n"
    "  --html FILE      also write them to FILE as a web page, a bar per outcome\n"
    "audit    Looks for what brings the worm back, and changes nothing: in the\n"
    "         support folders of every AutoCAD install and user profile, compiled\n"
    "         LISP under another name (Help\\logo.gif) and support files with\n"
    "         loader lines added; and each profile's risky settings (ACADLSPASDOC\n"
    "         1, SECURELOAD 0, LEGACYCODESEARCH 1, trusted folders users may\n"
    "         write to). Exits 0 when nothing is found, 1 when something is, 4\n"
    "         when something could not be examined (listed as not examined).\n"
    "  PATH...          also examine the files directly in these folders\n"
    "  --all-users      also users not logged on, from a copy of each one's\n"
    "                   NTUSER.DAT (run it as an administrator)\n"
    "  --json FILE      also write the findings to FILE (UTF-8 JSON)\n"
    "repair   Audits again and undoes the findings asked for, each only while\n"
    "         its file still has the SHA-256 its id carries: compiled LISP under\n"
    "         another name goes into the quarantine; a support file is kept whole\n"
    "         in the quarantine and rewritten without its loaders (restore puts\n"
    "         the original back). Risky settings are never changed: their changes\n"
    "         go to a .reg file in %ProgramData%\\cadclean for an administrator to\n"
    "         review. Hidden files beside drawings are found only by a scan.\n"
    "  ID...            the findings to undo (their ids, as audit shows them)\n"
    "  --all            every finding\n"
    "  --all-users      as audit's\n"
    "  --folder FOLDER  also examine the files directly in FOLDER, as audit's PATH\n"
    "\n"
    "Exit codes:\n"
    "  0   nothing found\n"
    "  1   found, and everything found was dealt with; with --report-only:\n"
    "      something was found\n"
    "  2   a file could not be removed or a process could not be ended: clean\n"
    "      again in Safe Mode; restore, keep, purge, repair: something was left\n"
    "      undone (repair: a finding not repaired, or an id it does not find);\n"
    "      list, restore: a line of an index was skipped, or a copy is unlisted\n"
    "  3   stopped (Ctrl+C, Ctrl+Break, or the console was closed)\n"
    "  4   incomplete: a named path, or a drive that was there when the scan\n"
    "      started, could not be read during the scan (see \"not_walked\"), or\n"
    "      the audit could not examine a file, folder or profile (see\n"
    "      \"audit_not_examined\"); audit, repair: the same of their audit\n"
    "  5   skipped: AutoCAD was running and --if-cad-running said not to end it;\n"
    "      nothing was scanned or changed, the report says so\n"
    "  6   not due: the settings say mode = off or remove = yes, or with\n"
    "      --once-per-start a scan has completed since the PC started or since\n"
    "      midnight; nothing was scanned and no report written\n"
    "  64  bad command line, or a settings file that cannot be read (nothing\n"
    "      scanned); a keep-list that cannot be read makes the scan report-only,\n"
    "      listing everything and removing nothing, and its code 64\n"
    "  74  a log, report, quarantine or .reg file could not be written\n"
    "  75  restore, keep, purge: a quarantine run was in use by another program\n"
    "      (a scan or a restore); nothing of it was touched: try again later\n"
    "A scan gives the first that holds of 74, 64, 3, 2, 4, 1, 0; 5 and 6 stand\n"
    "alone (74 when even the report of a skipped scan could not be written).\n"
    "\n"
    "summary exits with the code of its PCs that comes first in the order 74, 3,\n"
    "2, 4, 5, 1, 0: each newest report's own, and 2 for a report that could not\n"
    "be read, a PC that never reported, a stale one (at least) and one whose\n"
    "keep-list could not be read; with 64 when a PATH or the --expect FILE\n"
    "does not exist or cannot be read, and with 74 when its --csv or --html\n"
    "file could not be written.\n";

const char kUsagePointer[] = "cadclean-cli --help shows the usage and the exit codes\n";

namespace {

std::string lowerCase(std::string text);

bool asksForHelp(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        const std::string name = lowerCase(argument);
        return name == "/?" || name == "-h" || name == "--help";
    });
}

CommandLine bad(std::string error) {
    std::replace(error.begin(), error.end(), '\n', ' ');
    CommandLine commandLine;
    commandLine.error = std::move(error);
    return commandLine;
}

CommandLine ofKind(CommandKind kind) {
    CommandLine commandLine;
    commandLine.kind = kind;
    return commandLine;
}

// What a command takes: its flags, the options that take one value (and whether
// they may be repeated), and what its other arguments are, if it takes any.
struct CommandShape {
    const char* name;
    std::vector<std::string> flags;
    std::vector<std::string> valueOptions;
    std::vector<std::string> repeatableOptions;
    const char* operands;  // nullptr: none
};

const CommandShape kShapes[] = {
    {"scan",
     {"--report-only", "--no-quarantine", "--once-per-start", "--no-audit"},
     {"--log", "--json", "--keep", "--if-cad-running", "--wait-minutes", "--report-folder", "--settings",
      "--print-setting"},
     {"--keep"},
     "PATH"},
    {"list", {"--json"}, {}, {}, nullptr},
    {"restore", {"--all", "--force"}, {"--to"}, {}, "ID"},
    {"keep", {"--list", "--remove", "--force"}, {}, {}, "ID"},
    {"purge", {}, {"--older-than"}, {}, nullptr},
    {"summary", {"--history", "--by-hash", "--by-finding"}, {"--csv", "--html", "--expect", "--stale"}, {}, "PATH"},
    {"audit", {"--all-users"}, {"--json"}, {}, "PATH"},
    {"repair", {"--all", "--all-users"}, {"--folder"}, {"--folder"}, "ID"},
};

const CommandShape* shapeOf(const std::string& command) {
    const auto shape =
        std::find_if(std::begin(kShapes), std::end(kShapes), [&](const CommandShape& s) { return command == s.name; });
    return shape == std::end(kShapes) ? nullptr : &*shape;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Windows' own tools take command and option names in any letter case. The
// command and each option name the command knows are read in lower case; values
// and every other argument stay as given.
std::vector<std::string> withNamesInLowerCase(const std::vector<std::string>& arguments) {
    std::vector<std::string> named = arguments;
    if (named.empty())
        return named;
    named.front() = lowerCase(named.front());
    const CommandShape* shape = shapeOf(named.front());
    for (std::size_t i = 1; shape && i < named.size(); ++i) {
        const std::string& argument = named[i];
        if (argument.size() < 3 || argument.compare(0, 2, "--") != 0)
            continue;
        const std::size_t equals = argument.find('=');
        const std::string name = lowerCase(argument.substr(0, equals));
        const bool valued = contains(shape->valueOptions, name);
        if (!contains(shape->flags, name) && !valued)
            continue;
        named[i] = name + (equals == std::string::npos ? std::string() : argument.substr(equals));
        if (valued && equals == std::string::npos)
            ++i;  // its value, whatever it looks like
    }
    return named;
}

// The name of an option argument, "--log" for "--log=x".
std::string optionName(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

// What a value option is missing, in the usage's words.
std::string valueWanted(const std::string& name) {
    if (name == "--older-than" || name == "--stale")
        return "a number of days";
    if (name == "--if-cad-running")
        return "end, wait or skip";
    if (name == "--wait-minutes")
        return "a number of minutes";
    if (name == "--report-folder")
        return "a folder";
    if (name == "--print-setting")
        return "a setting's name";
    if (name == "--folder")
        return "a folder";
    return "a file name";
}

// Checks what the parser library would word in its own way: options it does
// not know, a value missing or given twice, and an option spelled as on Windows
// ("/log"), which only the usage's spelling may be. Empty when all is well.
std::string shapeError(const CommandShape& shape, const std::vector<std::string>& arguments) {
    std::vector<std::string> seen;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::string name = optionName(argument);
        if (argument.size() > 1 && argument[0] == '/') {
            const std::string asOption = "--" + lowerCase(argument.substr(1));
            if (contains(shape.flags, optionName(asOption)) || contains(shape.valueOptions, optionName(asOption)))
                return "options are spelled as the usage shows them: " + optionName(asOption) + ", not " +
                       optionName(argument);
        }
        if (argument.size() < 2 || argument[0] != '-' || argument == "--")
            continue;
        const bool flag = contains(shape.flags, name);
        const bool valued = contains(shape.valueOptions, name);
        if (!flag && !valued)
            return std::string(shape.name) + " has no option " + name;
        if (flag && name != argument)
            return name + " takes no value";
        if (contains(seen, name) && !contains(shape.repeatableOptions, name))
            return name + " may be given only once";
        seen.push_back(name);
        const bool valueMissing = name == argument ? i + 1 == arguments.size() || arguments[i + 1].empty()
                                                   : argument.size() == name.size() + 1;
        if (valued && valueMissing)
            return name + " needs " + valueWanted(name);
        if (valued && name == argument)
            ++i;
    }
    return std::string();
}

bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string checkFleetScan(const ScanArguments& scan) {
    if (!scan.ifCadRunning.empty() && !cadPolicyNamed(scan.ifCadRunning))
        return "--if-cad-running takes end, wait or skip, not " + scan.ifCadRunning;
    if (!scan.waitMinutes.empty() &&
        !(isWholeNumber(scan.waitMinutes) && std::stoi(scan.waitMinutes) >= 1 && std::stoi(scan.waitMinutes) <= 1440))
        return "--wait-minutes takes a whole number of minutes from 1 to 1440, not " + scan.waitMinutes;
    const std::vector<std::string>& keys = settingKeys();
    if (!scan.printSetting.empty() && std::find(keys.begin(), keys.end(), scan.printSetting) == keys.end())
        return "--print-setting takes a key of the settings file, not " + scan.printSetting;
    if (!scan.printSetting.empty() && !scan.paths.empty())
        return "--print-setting scans nothing and takes no PATH";
    return std::string();
}

std::string checkScan(const ScanArguments& scan) {
    for (const std::string* output : {&scan.logPath, &scan.jsonPath}) {
        if (*output == "-")
            return "an output must be a file: standard output carries the log, so \"-\" is not taken";
    }
    for (const std::string& path : scan.paths) {
        if (path.empty())
            return "an empty PATH names no folder";
    }
    return checkFleetScan(scan);
}

std::string checkKeep(KeepArguments& keep, const std::vector<std::string>& operands, bool list, bool remove) {
    if (list && (remove || !operands.empty() || keep.force))
        return "keep --list takes nothing else";
    if (remove) {
        if (operands.empty())
            return "keep --remove needs the SHA-256 values to take off the keep-list";
        for (const std::string& operand : operands) {
            if (!isSha256(operand))
                return operand + " is not a SHA-256 (64 hexadecimal digits)";
            keep.hashes.push_back(lowerCase(operand));
        }
        keep.action = KeepArguments::Action::remove;
        return std::string();
    }
    if (list) {
        keep.action = KeepArguments::Action::list;
        return std::string();
    }
    if (operands.empty())
        return "keep needs the ids of the files to put back and keep, --list, or --remove";
    keep.ids = operands;
    return std::string();
}

// --by-hash and --by-finding group the reports' files and findings across PCs:
// the options about PCs, and the page of them, do not go with them.
std::string checkSummary(SummaryArguments& summary, const std::string& staleDays, bool byHash, bool byFinding) {
    if (summary.paths.empty())
        return "summary needs the folders or files of the reports to read";
    if (!summary.csvPath.empty() && summary.csvPath == summary.htmlPath)
        return "--csv and --html name the same file";
    if (!summary.expectPath.empty() &&
        (summary.expectPath == summary.csvPath || summary.expectPath == summary.htmlPath))
        return "--expect names an output's file";
    if (!staleDays.empty() && !isWholeNumber(staleDays))
        return "--stale needs a whole number of days, not " + staleDays;
    if (byHash && byFinding)
        return "--by-hash and --by-finding are two views: give one";
    const char* view = byHash ? "--by-hash" : byFinding ? "--by-finding" : nullptr;
    for (const auto& [given, option] :
         {std::pair{!summary.htmlPath.empty(), "--html"}, std::pair{!summary.expectPath.empty(), "--expect"},
          std::pair{!staleDays.empty(), "--stale"}}) {
        if (view && given)
            return std::string(view) + " does not go with " + option + ", which is about PCs";
    }
    summary.staleDays = staleDays.empty() ? -1 : std::stoi(staleDays);
    summary.view = byHash      ? SummaryArguments::View::byHash
                   : byFinding ? SummaryArguments::View::byFinding
                               : SummaryArguments::View::pcs;
    return std::string();
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& given) {
    if (asksForHelp(given))
        return ofKind(CommandKind::help);
    if (given.empty())
        return bad("no command given");
    if (given.size() == 1 && lowerCase(given.front()) == "--version")
        return ofKind(CommandKind::version);
    const std::vector<std::string> arguments = withNamesInLowerCase(given);
    const std::string& command = arguments.front();
    const CommandShape* shape = shapeOf(command);
    if (!shape)
        return bad("unknown command: " + command);
    const std::string shapeProblem = shapeError(*shape, arguments);
    if (!shapeProblem.empty())
        return bad(shapeProblem);

    CommandLine commandLine;
    std::vector<std::string> operands;
    std::string olderThan;
    std::string staleDays;
    bool list = false;
    bool remove = false;
    bool byHash = false;
    bool byFinding = false;
    CLI::App app("", "cadclean-cli");
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.add_option("operands", operands);
    if (command == "scan") {
        app.add_flag("--report-only", commandLine.scan.reportOnly);
        app.add_flag("--no-quarantine", commandLine.scan.noQuarantine);
        app.add_option("--log", commandLine.scan.logPath);
        app.add_option("--json", commandLine.scan.jsonPath);
        app.add_option("--keep", commandLine.scan.keepFiles)->allow_extra_args(false)->take_all();
        app.add_option("--if-cad-running", commandLine.scan.ifCadRunning);
        app.add_option("--wait-minutes", commandLine.scan.waitMinutes);
        app.add_option("--report-folder", commandLine.scan.reportFolder);
        app.add_option("--settings", commandLine.scan.settingsPath);
        app.add_option("--print-setting", commandLine.scan.printSetting);
        app.add_flag("--once-per-start", commandLine.scan.oncePerStart);
        app.add_flag("--no-audit", commandLine.scan.noAudit);
    } else if (command == "list") {
        app.add_flag("--json", commandLine.list.json);
    } else if (command == "restore") {
        app.add_flag("--all", commandLine.restore.all);
        app.add_flag("--force", commandLine.restore.force);
        app.add_option("--to", commandLine.restore.to);
    } else if (command == "keep") {
        app.add_flag("--list", list);
        app.add_flag("--remove", remove);
        app.add_flag("--force", commandLine.keep.force);
    } else if (command == "purge") {
        app.add_option("--older-than", olderThan);
    } else if (command == "summary") {
        app.add_option("--csv", commandLine.summary.csvPath);
        app.add_option("--html", commandLine.summary.htmlPath);
        app.add_flag("--history", commandLine.summary.history);
        app.add_option("--expect", commandLine.summary.expectPath);
        app.add_option("--stale", staleDays);
        app.add_flag("--by-hash", byHash);
        app.add_flag("--by-finding", byFinding);
    } else if (command == "audit") {
        app.add_option("--json", commandLine.audit.jsonPath);
        app.add_flag("--all-users", commandLine.audit.allUsers);
    } else if (command == "repair") {
        app.add_flag("--all", commandLine.repair.all);
        app.add_flag("--all-users", commandLine.repair.allUsers);
        app.add_option("--folder", commandLine.repair.folders)->allow_extra_args(false)->take_all();
    }
    // The library reads the arguments last first; shapeError has already
    // caught everything it would word in its own way.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - 1);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError&) {
        return bad("the command line cannot be read; see the usage");
    }

    if (!shape->operands && !operands.empty())
        return bad(command + " takes no " + (operands.front()[0] == '-' ? "option " : "argument ") + operands.front());
    if (command == "scan") {
        commandLine.scan.paths = operands;
        const std::string problem = checkScan(commandLine.scan);
        if (!problem.empty())
            return bad(problem);
        commandLine.kind = CommandKind::scan;
    } else if (command == "list") {
        commandLine.kind = CommandKind::list;
    } else if (command == "restore") {
        if (commandLine.restore.all && !operands.empty())
            return bad("restore takes either ids or --all, not both");
        if (operands.empty() && !commandLine.restore.all)
            return bad("restore needs the ids of the files to put back, or --all");
        if (!commandLine.restore.to.empty() && operands.size() != 1)
            return bad("restore --to puts back one copy: give exactly one id");
        commandLine.restore.ids = operands;
        commandLine.kind = CommandKind::restore;
    } else if (command == "keep") {
        const std::string problem = checkKeep(commandLine.keep, operands, list, remove);
        if (!problem.empty())
            return bad(problem);
        commandLine.kind = CommandKind::keep;
    } else if (command == "purge") {
        if (olderThan.empty())
            return bad("purge needs --older-than DAYS");
        if (!isWholeNumber(olderThan))
            return bad("--older-than needs a whole number of days, not " + olderThan);
        commandLine.purge.olderThanDays = std::stoi(olderThan);
        commandLine.kind = CommandKind::purge;
    } else if (command == "summary") {
        commandLine.summary.paths = operands;
        const std::string problem = checkSummary(commandLine.summary, staleDays, byHash, byFinding);
        if (!problem.empty())
            return bad(problem);
        commandLine.kind = CommandKind::summary;
    } else if (command == "audit") {
        commandLine.audit.paths = operands;
        if (commandLine.audit.jsonPath == "-")
            return bad("--json must name a file: standard output carries the findings");
        if (std::any_of(operands.begin(), operands.end(), [](const std::string& path) { return path.empty(); }))
            return bad("an empty PATH names no folder");
        commandLine.kind = CommandKind::audit;
    } else if (command == "repair") {
        if (commandLine.repair.all && !operands.empty())
            return bad("repair takes either ids or --all, not both");
        if (operands.empty() && !commandLine.repair.all)
            return bad("repair needs the ids of the findings to undo (as audit shows them), or --all");
        commandLine.repair.ids = operands;
        commandLine.kind = CommandKind::repair;
    }
    return commandLine;
}

bool startedByDoubleClick(bool noArguments, bool consoleIsItsOwn, bool inputIsThatConsole) {
    return noArguments && consoleIsItsOwn && inputIsThatConsole;
}
