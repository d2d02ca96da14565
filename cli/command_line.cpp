#include "cli/command_line.h"

#include <algorithm>
#include <map>

#include "cli/fleet/settings.h"
#include "cli/keep_lists/keep_list_format.h"
#include "cli/own_files/sha256_text.h"
#include "cli/text/ascii.h"

const char kUsagePointer[] = "cadclean-cli --help shows the usage and the exit codes\n";

namespace {

bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string checkFleetScan(const ScanArguments& scan) {
    if (!scan.fleet.ifCadRunning.empty() && !cadPolicyNamed(scan.fleet.ifCadRunning))
        return "--if-cad-running takes end, wait or skip, not " + scan.fleet.ifCadRunning;
    if (!scan.fleet.waitMinutes.empty() &&
        !(isWholeNumber(scan.fleet.waitMinutes) && std::stoi(scan.fleet.waitMinutes) >= 1 &&
          std::stoi(scan.fleet.waitMinutes) <= 1440))
        return "--wait-minutes takes a whole number of minutes from 1 to 1440, not " + scan.fleet.waitMinutes;
    const std::vector<std::string>& keys = settingKeys();
    if (!scan.fleet.printSetting.empty() && std::find(keys.begin(), keys.end(), scan.fleet.printSetting) == keys.end())
        return "--print-setting takes a key of the settings file, not " + scan.fleet.printSetting;
    if (!scan.fleet.printSetting.empty() && !scan.paths.empty())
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
            keep.hashes.push_back(asciiLowerCase(operand));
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

// What an option takes: nothing (a flag), one value, or one value each time it
// is given (it may be repeated).
enum class Takes { nothing, value, values };

struct OptionShape {
    const char* name;
    Takes takes;
    const char* wanted;  // what a missing value is, in the usage's words
};

constexpr char kFile[] = "a file name";
constexpr char kDays[] = "a number of days";
constexpr char kFolder[] = "a folder";

OptionShape flag(const char* name) {
    return {name, Takes::nothing, nullptr};
}

// What the command line gave a command: its other arguments, in order, and
// the values of each option given (a flag's one value is empty).
struct Given {
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> options;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string value(const std::string& name) const { return has(name) ? options.at(name).front() : std::string(); }
    std::vector<std::string> values(const std::string& name) const {
        return has(name) ? options.at(name) : std::vector<std::string>();
    }
};

// What restore and repair take: ids, or --all.
std::string checkIdsOrAll(const std::string& command,
                          const std::vector<std::string>& ids,
                          bool all,
                          const std::string& whatIdsName) {
    if (all && !ids.empty())
        return command + " takes either ids or --all, not both";
    if (ids.empty() && !all)
        return command + " needs the ids of " + whatIdsName + ", or --all";
    return std::string();
}

std::string readScan(const Given& given, CommandLine& commandLine) {
    ScanArguments& scan = commandLine.scan;
    scan.reportOnly = given.has("--report-only");
    scan.noQuarantine = given.has("--no-quarantine");
    scan.fleet.oncePerStart = given.has("--once-per-start");
    scan.noAudit = given.has("--no-audit");
    scan.logPath = given.value("--log");
    scan.jsonPath = given.value("--json");
    scan.keepFiles = given.values("--keep");
    scan.fleet.ifCadRunning = given.value("--if-cad-running");
    scan.fleet.waitMinutes = given.value("--wait-minutes");
    scan.fleet.reportFolder = given.value("--report-folder");
    scan.fleet.settingsPath = given.value("--settings");
    scan.fleet.printSetting = given.value("--print-setting");
    scan.paths = given.operands;
    return checkScan(scan);
}

std::string readList(const Given& given, CommandLine& commandLine) {
    commandLine.list.json = given.has("--json");
    return std::string();
}

std::string readRestore(const Given& given, CommandLine& commandLine) {
    RestoreArguments& restore = commandLine.restore;
    restore.all = given.has("--all");
    restore.force = given.has("--force");
    restore.to = given.value("--to");
    restore.ids = given.operands;
    const std::string problem = checkIdsOrAll("restore", restore.ids, restore.all, "the files to put back");
    if (!problem.empty())
        return problem;
    if (!restore.to.empty() && restore.ids.size() != 1)
        return "restore --to puts back one copy: give exactly one id";
    return std::string();
}

std::string readKeep(const Given& given, CommandLine& commandLine) {
    commandLine.keep.force = given.has("--force");
    return checkKeep(commandLine.keep, given.operands, given.has("--list"), given.has("--remove"));
}

std::string readPurge(const Given& given, CommandLine& commandLine) {
    const std::string olderThan = given.value("--older-than");
    if (olderThan.empty())
        return "purge needs --older-than DAYS";
    if (!isWholeNumber(olderThan))
        return "--older-than needs a whole number of days, not " + olderThan;
    commandLine.purge.olderThanDays = std::stoi(olderThan);
    return std::string();
}

std::string readSummary(const Given& given, CommandLine& commandLine) {
    SummaryArguments& summary = commandLine.summary;
    summary.paths = given.operands;
    summary.csvPath = given.value("--csv");
    summary.htmlPath = given.value("--html");
    summary.history = given.has("--history");
    summary.expectPath = given.value("--expect");
    return checkSummary(summary, given.value("--stale"), given.has("--by-hash"), given.has("--by-finding"));
}

std::string readAudit(const Given& given, CommandLine& commandLine) {
    AuditArguments& audit = commandLine.audit;
    audit.jsonPath = given.value("--json");
    audit.allUsers = given.has("--all-users");
    audit.paths = given.operands;
    if (audit.jsonPath == "-")
        return "--json must name a file: standard output carries the findings";
    if (std::any_of(audit.paths.begin(), audit.paths.end(), [](const std::string& path) { return path.empty(); }))
        return "an empty PATH names no folder";
    return std::string();
}

std::string readRepair(const Given& given, CommandLine& commandLine) {
    RepairArguments& repair = commandLine.repair;
    repair.all = given.has("--all");
    repair.allUsers = given.has("--all-users");
    repair.folders = given.values("--folder");
    repair.ids = given.operands;
    return checkIdsOrAll("repair", repair.ids, repair.all, "the findings to undo (as audit shows them)");
}

// Each command once: its name, its options and what each takes, whether it
// takes other arguments, how its arguments are read and checked, and its lines
// of the usage (the first part, then its block of the second).
struct CommandShape {
    const char* name;
    CommandKind kind;
    std::vector<OptionShape> options;
    bool takesOperands;
    std::string (*read)(const Given& given, CommandLine& commandLine);
    const char* synopsis;
    const char* help;
};

const CommandShape kCommands[] = {
    {"scan",
     CommandKind::scan,
     {flag("--report-only"),
      flag("--no-quarantine"),
      flag("--once-per-start"),
      flag("--no-audit"),
      {"--log", Takes::value, kFile},
      {"--json", Takes::value, kFile},
      {"--keep", Takes::values, kFile},
      {"--if-cad-running", Takes::value, "end, wait or skip"},
      {"--wait-minutes", Takes::value, "a number of minutes"},
      {"--report-folder", Takes::value, kFolder},
      {"--settings", Takes::value, kFile},
      {"--print-setting", Takes::value, "a setting's name"}},
     true,
     readScan,
     "  cadclean-cli scan [--report-only] [--no-quarantine] [--log FILE] [--json FILE]\n"
     "                    [--keep FILE]... [--if-cad-running end|wait|skip]\n"
     "                    [--wait-minutes N] [--report-folder FOLDER] [--no-audit]\n"
     "                    [--settings FILE] [--once-per-start] [PATH...]\n"
     "  cadclean-cli scan [--settings FILE] --print-setting KEY\n",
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
     "                   the settings file) and scan nothing\n"},
    {"list",
     CommandKind::list,
     {flag("--json")},
     false,
     readList,
     "  cadclean-cli list [--json]\n",
     "list     Shows every quarantined file: id, run, original path, size, and\n"
     "         for a copy repair made its kind (foothold, repaired); then\n"
     "         every copy no whole line of its run's index names (a damaged line,\n"
     "         a lost index): id, run, size, SHA-256. Such a copy stays until\n"
     "         restore --to puts it back or purge drops its run.\n"
     "  --json           as a UTF-8 JSON array: id, run, path, size, sha256,\n"
     "                   removed, listed, kind (removed, foothold or repaired;\n"
     "                   path, removed and kind are null when not listed)\n"},
    {"restore",
     CommandKind::restore,
     {flag("--all"), flag("--force"), {"--to", Takes::value, kFile}},
     true,
     readRestore,
     "  cadclean-cli restore (ID... | --all) [--force] | restore ID --to FILE [--force]\n",
     "restore  Puts quarantined files back where they were, with their attributes\n"
     "         and times; a file that exists there already is left alone.\n"
     "  ID...            the files to put back (their ids, as list shows them)\n"
     "  --all            every quarantined file\n"
     "  --force          replace a file that exists at the original path\n"
     "  --to FILE        put this one copy (listed or not) at FILE instead\n"},
    {"keep",
     CommandKind::keep,
     {flag("--list"), flag("--remove"), flag("--force")},
     true,
     readKeep,
     "  cadclean-cli keep ID... [--force] | keep --list | keep --remove SHA256...\n",
     "keep     Puts quarantined files back as restore does and adds their SHA-256\n"
     "         to the machine's keep-list, so that no later scan removes them.\n"
     "  --list           show the machine's keep-list\n"
     "  --remove SHA256  take these contents off the machine's keep-list\n"},
    {"purge",
     CommandKind::purge,
     {{"--older-than", Takes::value, kDays}},
     false,
     readPurge,
     "  cadclean-cli purge --older-than DAYS\n",
     "purge    Drops whole quarantine runs that started more than DAYS days ago.\n"},
    {"summary",
     CommandKind::summary,
     {flag("--history"),
      flag("--by-hash"),
      flag("--by-finding"),
      {"--csv", Takes::value, kFile},
      {"--html", Takes::value, kFile},
      {"--expect", Takes::value, kFile},
      {"--stale", Takes::value, kDays}},
     true,
     readSummary,
     "  cadclean-cli summary PATH... [--history] [--expect FILE] [--stale DAYS]\n"
     "                       [--csv FILE] [--html FILE]\n"
     "  cadclean-cli summary PATH... [--history] (--by-hash | --by-finding)\n"
     "                       [--csv FILE]\n",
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
     "  --html FILE      also write them to FILE as a web page, a bar per outcome\n"},
    {"audit",
     CommandKind::audit,
     {flag("--all-users"), {"--json", Takes::value, kFile}},
     true,
     readAudit,
     "  cadclean-cli audit [--json FILE] [--all-users] [PATH...]\n",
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
     "  --json FILE      also write the findings to FILE (UTF-8 JSON)\n"},
    {"repair",
     CommandKind::repair,
     {flag("--all"), flag("--all-users"), {"--folder", Takes::values, kFolder}},
     true,
     readRepair,
     "  cadclean-cli repair (ID... | --all) [--all-users] [--folder FOLDER]...\n",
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
     "  --folder FOLDER  also examine the files directly in FOLDER, as audit's PATH\n"},
};

const char kUsageHead[] = "Usage:\n";

const char kUsageOtherForms[] =
    "  cadclean-cli --version\n"
    "  cadclean-cli /? | -h | --help\n"
    "\n";

const char kExitCodes[] =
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
    "      started, could not be read during the scan (see \"not_walked\"), a\n"
    "      folder below them is there but could not be read (see\n"
    "      \"unread_folders\"), or the audit could not examine a file, folder\n"
    "      or profile (see \"audit_not_examined\"); audit, repair: the same of\n"
    "      their audit\n"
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

const CommandShape* commandNamed(const std::string& name) {
    const auto shape = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandShape& command) { return name == command.name; });
    return shape == std::end(kCommands) ? nullptr : &*shape;
}

const OptionShape* optionNamed(const CommandShape& command, const std::string& name) {
    const auto option = std::find_if(command.options.begin(), command.options.end(),
                                     [&](const OptionShape& shape) { return name == shape.name; });
    return option == command.options.end() ? nullptr : &*option;
}

bool asksForHelp(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        const std::string name = asciiLowerCase(argument);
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

// The name of an option argument, "--log" for "--log=x".
std::string optionName(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

// Sorts the arguments after the command into its options and its other
// arguments. Windows' own tools take option names in any letter case: names
// are read in lower case, values and every other argument stay as given, and
// an option's value is the next argument whatever it looks like. Only the
// usage's spelling names an option ("--log", not "/log"); "--" is passed over.
// Empty when all is well, else what is wrong.
std::string sortArguments(const CommandShape& command, const std::vector<std::string>& arguments, Given& given) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '/') {
            const std::string asOption = optionName("--" + asciiLowerCase(argument.substr(1)));
            if (optionNamed(command, asOption))
                return "options are spelled as the usage shows them: " + asOption + ", not " + optionName(argument);
        }
        if (argument == "--")
            continue;
        if (argument.size() < 2 || argument[0] != '-') {
            given.operands.push_back(argument);
            continue;
        }
        const std::string name = asciiLowerCase(optionName(argument));
        const OptionShape* option = optionNamed(command, name);
        if (!option)
            return std::string(command.name) + " has no option " + optionName(argument);
        const bool valueInline = argument.size() > name.size();
        if (option->takes == Takes::nothing && valueInline)
            return name + " takes no value";
        if (given.has(name) && option->takes != Takes::values)
            return name + " may be given only once";
        std::string value;
        if (option->takes != Takes::nothing) {
            if (valueInline)
                value = argument.substr(name.size() + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (value.empty())
                return name + " needs " + option->wanted;
        }
        given.options[name].push_back(value);
    }
    return std::string();
}

}  // namespace

const std::string& usageText() {
    static const std::string usage = [] {
        std::string text = kUsageHead;
        for (const CommandShape& command : kCommands)
            text += command.synopsis;
        text += kUsageOtherForms;
        for (const CommandShape& command : kCommands)
            text += command.help;
        return text + kExitCodes;
    }();
    return usage;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (asksForHelp(arguments))
        return ofKind(CommandKind::help);
    if (arguments.empty())
        return bad("no command given");
    if (arguments.size() == 1 && asciiLowerCase(arguments.front()) == "--version")
        return ofKind(CommandKind::version);
    const std::string name = asciiLowerCase(arguments.front());
    const CommandShape* command = commandNamed(name);
    if (!command)
        return bad("unknown command: " + name);
    Given given;
    const std::string sortingProblem = sortArguments(*command, arguments, given);
    if (!sortingProblem.empty())
        return bad(sortingProblem);
    if (!command->takesOperands && !given.operands.empty()) {
        const std::string& first = given.operands.front();
        return bad(name + " takes no " + (first[0] == '-' ? "option " : "argument ") + first);
    }
    CommandLine commandLine;
    const std::string problem = command->read(given, commandLine);
    if (!problem.empty())
        return bad(problem);
    commandLine.kind = command->kind;
    return commandLine;
}

bool startedByDoubleClick(bool noArguments, bool consoleIsItsOwn, bool inputIsThatConsole) {
    return noArguments && consoleIsItsOwn && inputIsThatConsole;
}
