// What the console program is asked to do: its command line, read, and the usage
// text it answers with.
#pragma once

#include <string>
#include <vector>

#include "cli/fleet/settings.h"

enum class CommandKind { help, version, scan, list, restore, keep, purge, summary, audit, repair, bad };

struct ScanArguments {
    bool reportOnly = false;
    bool noQuarantine = false;
    bool noAudit = false;                // no footholds in the report
    std::string logPath;                 // empty: no log file
    std::string jsonPath;                // empty: no report
    std::vector<std::string> keepFiles;  // --keep FILE, in the order given
    std::vector<std::string> paths;      // empty: c:\ to z:\ without q:\ (the window's walk)
    FleetArguments fleet;                // a fleet's scan (cli/fleet/)
};

struct ListArguments {
    bool json = false;
};

struct RestoreArguments {
    std::vector<std::string> ids;
    bool all = false;
    bool force = false;
    std::string to;  // --to PATH: one copy, put at this place; empty: where it was
};

struct KeepArguments {
    enum class Action { keep, list, remove };
    Action action = Action::keep;
    std::vector<std::string> ids;     // keep: the quarantined files to put back and keep
    std::vector<std::string> hashes;  // remove: SHA-256 values, lower case
    bool force = false;
};

struct PurgeArguments {
    int olderThanDays = 0;
};

struct SummaryArguments {
    enum class View { pcs, byHash, byFinding };
    std::vector<std::string> paths;  // folders of reports, and reports
    std::string csvPath;             // empty: no CSV
    std::string htmlPath;            // empty: no page
    bool history = false;            // also each folder's history subfolder
    std::string expectPath;          // empty: no list of the PCs that should report
    int staleDays = -1;              // -1: no report is too old
    View view = View::pcs;
};

struct AuditArguments {
    std::string jsonPath;            // empty: no JSON file
    bool allUsers = false;           // also users not logged on
    std::vector<std::string> paths;  // more folders to examine, besides AutoCAD's own
};

struct RepairArguments {
    std::vector<std::string> ids;      // the audit's findings to undo
    bool all = false;                  // every finding the audit makes now
    bool allUsers = false;             // as audit --all-users
    std::vector<std::string> folders;  // --folder: more folders to examine, as audit's PATHs
};

struct CommandLine {
    CommandKind kind = CommandKind::bad;
    ScanArguments scan;
    ListArguments list;
    RestoreArguments restore;
    KeepArguments keep;
    PurgeArguments purge;
    SummaryArguments summary;
    AuditArguments audit;
    RepairArguments repair;
    std::string error;  // what is wrong with a bad command line: one sentence of ours
};

// Reads the arguments after the program's name. "/?", "-h" or "--help" anywhere
// asks for help; anything the usage does not show is a bad command line. Only
// the spellings the usage shows are taken ("--log", not "/log"), in any letter
// case ("SCAN --Report-Only").
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// True when the program was started by a double-click in Explorer: no
// arguments, a console of its own that nobody else shares, and that console
// for its input. Then, and only then, it explains itself and waits for a key; a
// service, PsExec or WinRM may give it a console of its own too, but never with
// no arguments and that console for input.
bool startedByDoubleClick(bool noArguments, bool consoleIsItsOwn, bool inputIsThatConsole);

// The usage and the exit codes, as `cadclean-cli --help` prints them and
// docs/IT.md repeats them.
const std::string& usageText();

// What follows an error on standard error, in place of the whole usage, which
// would scroll the error out of a console window.
extern const char kUsagePointer[];
