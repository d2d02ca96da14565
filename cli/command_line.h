// What the console program is asked to do: its command line, read, and the usage
// text it answers with.
#pragma once

#include <string>
#include <vector>

enum class CommandKind { help, scan, list, restore, summary, bad };

struct ScanArguments {
    bool reportOnly = false;
    bool noQuarantine = false;
    std::string logPath;   // empty: no log file
    std::string jsonPath;  // empty: no report
};

struct RestoreArguments {
    std::vector<std::string> ids;
    bool all = false;
    bool force = false;
};

struct SummaryArguments {
    std::vector<std::string> paths;  // folders of reports, and reports
    std::string csvPath;             // empty: no CSV
    std::string htmlPath;            // empty: no page
};

struct CommandLine {
    CommandKind kind = CommandKind::bad;
    ScanArguments scan;
    RestoreArguments restore;
    SummaryArguments summary;
    std::string error;  // what is wrong with a bad command line, one line
};

// Reads the arguments after the program's name. "/?", "-h" or "--help" anywhere
// asks for help; anything the usage does not show is a bad command line.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage and the exit codes, as `cadclean-cli --help` prints them and the
// README repeats them.
extern const char kUsage[];
