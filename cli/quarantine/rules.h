// What a restore refuses to do, decided from facts the system gave: which
// entries of an index it takes, and where it may write. Paths here are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "cli/quarantine/index.h"

// True for a name a scan removes, letter case aside (UTF-8).
bool isTargetName(const std::string& name);

// Why a path read from an index is not one a scan or a repair could have
// recorded, or empty when it is: a drive ("X:\") or a share ("\\server\share\"),
// then names (none empty, "." or "..", ending in a dot or a blank, holding a
// character that Windows reads as syntax, or naming a device), the last of them
// as the entry's kind has it: a name a scan removes; for a repaired file AutoLISP
// source (*.lsp, *.mnl); for a foothold taken away whole any other name that is
// neither a scan's nor one Windows runs or loads as a program. A restore writes
// nowhere else.
std::string recordedPathFault(const std::string& path, EntryKind kind = EntryKind::removed);

// n when `id` is "<runName>.<n>" (n written without leading zeros), else 0.
std::uint64_t numberInRun(const std::string& id, const std::string& runName);

// True when `id` is "<runName>.<n>" and `stored` is "<n>.quarantined": the copy
// is one this run kept, in its own folder.
bool idBelongsToRun(const std::string& id, const std::string& runName, const std::string& stored);

// What a restore found at the original path and on the way to it.
struct RestorePlace {
    bool inDataFolder = false;  // it lies in the program's own data folder, by whatever names
    std::string link;           // a folder on the way that is a link (looked for when elevated)
    bool rootMissing = false;   // its drive or share is not there
    std::string fileOnTheWay;   // a file standing where a folder of the path must be
    bool folderAtPath = false;
    bool fileAtPath = false;
    bool linkAtPath = false;           // what is there is a link: never the file, whatever it leads to
    bool sameBytesAtPath = false;      // a plain file is there with the copy's size and SHA-256
    bool restoredHereJustNow = false;  // the file there is one this restore put back
    bool restoredAtThisPath = false;   // ... and put back under this very path, not a twin's
};

// Why a file may not be put back at its place, or empty when it may. --force
// replaces a file at the path, but never one this restore has just put back:
// two names that differ only in letter case, removed from one case-sensitive
// folder, would otherwise leave one file where two were; and of two runs'
// copies of one path, the one put back first would be lost.
std::string placeRefusal(const RestorePlace& place, const std::string& root, bool force);

// The very bytes are back in place already (a scan ended between listing the
// copy and deleting the file, or two runs hold the same file): nothing is
// written, and the copy may go.
bool isAlreadyInPlace(const RestorePlace& place);

// What a restore found at the path of a file repair rewrote.
struct RepairedPlace {
    bool fileAtPath = false;
    bool repairedBytesAtPath = false;  // the file there is what repair left: its size and SHA-256
    bool originalBytesAtPath = false;  // the original is there already
};

// Why the original of a repaired file may not be put back, or empty when it
// may: over the file repair left, or where no file is (nothing is lost then);
// over anything else only with --force, since that would lose a change made
// since the repair.
std::string repairedPlaceRefusal(const RepairedPlace& place, bool force);

// Why keep does not take an entry of this kind, or empty: the keep-list holds
// contents a scan would remove, and repair's copies are no such thing.
std::string keepRefusal(EntryKind kind);

// How a restore (or keep) ended, as far as its exit code is concerned.
struct RestoreTally {
    int notRestored = 0;  // a file asked for was not put back
    int runsInUse = 0;    // a run another program held was left alone
    bool indexNotWritten = false;
    int linesSkipped = 0;           // a line of an index was skipped, or a copy is named by no whole line
    bool quarantineNotOwn = false;  // a folder on the way to the quarantine is a link: nothing was read through it
};
int restoreExitCode(const RestoreTally& tally);
