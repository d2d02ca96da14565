// The fleet's settings file, cadclean.ini: what every PC of an office does,
// kept in one place only domain administrators may change and copied to each
// PC at its start. "key = value" lines, one setting a line; blank lines and
// lines starting with ";" or "#" say nothing; keys and the words of values are
// read without letter case; a value may stand in double quotes. Any other line,
// an unknown key, a key given twice or a value a key does not take makes the
// whole file unreadable: nothing runs on a guess.
//
//   mode            report-only | clean | off     (must be given)
//   report-folder   where each PC leaves its reports: a drive path or \\server\share
//   if-cad-running  end | wait | skip             (default skip)
//   wait-minutes    1 to 1440                     (default 30)
//   history-days    1 to 3650                     (default 90)
//   quarantine-days 1 to 3650                     (default 30)
//   remove          yes | no                      (default no)
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/fleet/text_encoding.h"

// What a scan's command line says of the fleet: each empty or false when not given.
struct FleetArguments {
    std::string settingsPath;   // --settings FILE
    std::string ifCadRunning;   // --if-cad-running: end, wait or skip
    std::string waitMinutes;    // --wait-minutes: 1 to 1440
    std::string reportFolder;   // --report-folder FOLDER
    bool oncePerStart = false;  // --once-per-start
    std::string printSetting;   // --print-setting KEY: print it and scan nothing
};

enum class FleetMode { reportOnly, clean, off };

// What a scan does about a running AutoCAD: ends it (as the window program
// does), waits for it to end, or scans another time.
enum class CadPolicy { end, wait, skip };

struct FleetSettings {
    std::optional<FleetMode> mode;
    std::string reportFolder;  // UTF-8; empty: none
    std::optional<CadPolicy> cadPolicy;
    std::optional<int> waitMinutes;
    std::optional<int> historyDays;
    std::optional<int> quarantineDays;
    std::optional<bool> remove;
};

struct SettingsReading {
    FleetSettings settings;
    TextEncoding encoding = TextEncoding::utf8;
    std::size_t badLine = 0;  // the line the error is about, counted from 1; 0: the file as a whole
    std::string error;        // what is wrong, one sentence; empty when the file is good
};

// Converts GBK bytes to UTF-8; false when they are not GBK. The system does it
// on Windows; host tests bring their own.
using GbkToUtf8 = std::function<bool(const std::string& gbk, std::string& utf8)>;

SettingsReading readSettings(const std::string& bytes, const GbkToUtf8& gbkToUtf8);

// The policy a word names ("end", "wait", "skip", letter case aside); none for
// any other word.
std::optional<CadPolicy> cadPolicyNamed(const std::string& word);
const char* cadPolicyName(CadPolicy policy);

// What one scan does, from its command line (its fleet options and
// --report-only) and, when it has one, its
// settings file. An option given on the command line wins over the file, and
// --report-only over any mode, since it is the cautious one; mode = off and
// remove = yes stop the scan whatever the command line says.
struct ScanPlan {
    bool runs = true;         // false: mode = off or remove = yes
    bool reportOnly = false;  // the command line's --report-only, or mode = report-only
    CadPolicy cadPolicy = CadPolicy::end;
    int waitMinutes = 30;
    int historyDays = 90;
    int quarantineDays = 30;
    bool remove = false;
    FleetMode mode = FleetMode::clean;
};

ScanPlan planScan(const FleetArguments& arguments, bool reportOnly, const FleetSettings* settings);

// The keys a settings file takes, in the order the file's template gives them.
const std::vector<std::string>& settingKeys();

// A setting of the plan as the file would spell it ("report-only", "skip",
// "30", "no"); empty for report-folder, whose text is not the plan's, and for
// a key there is not.
std::string plannedSetting(const ScanPlan& plan, const std::string& key);
