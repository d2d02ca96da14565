#include "cli/quarantine/rules.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cli/console/exit_code.h"
#include "cli/footholds/file_format.h"
#include "cli/paths/path_forms.h"
#include "cli/quarantine/index.h"
#include "cli/text/ascii.h"
#include "engine/target_names.h"

bool isTargetName(const std::string& name) {
    return std::any_of(std::begin(kTargetNames), std::end(kTargetNames),
                       [&](const char* target) { return equalIgnoringAsciiCase(name, target); });
}

namespace {

bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why one name of a recorded path is not a plain name, or empty.
std::string nameFault(const std::string& name) {
    if (name.empty())
        return "it has an empty name in it";
    if (name == "." || name == "..")
        return "it has \"" + name + "\" in it";
    if (name.back() == '.' || name.back() == ' ')
        return "a name in it ends in a dot or a blank, which Windows drops";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("<>:\"|?*").find(c) != std::string::npos)
            return "a name in it holds a character Windows reads as syntax";
    }
    if (isDeviceName(name))
        return "a name in it is a device's";
    return std::string();
}

// What Windows runs or loads as a program when it is opened or found: never a
// name restore writes for a foothold, whatever an index says.
constexpr const char* kProgramExtensions[] = {"exe", "com", "bat", "cmd", "pif", "scr", "dll", "sys", "cpl",
                                              "ocx", "drv", "msi", "msp", "vbs", "vbe", "js",  "jse", "wsf",
                                              "wsh", "ps1", "lnk", "hta", "inf", "reg", "scf", "url"};

// Why the last name of a recorded path is not one an entry of this kind has.
std::string lastNameFault(const std::string& name, EntryKind kind) {
    const std::string extension = lowerExtension(name);
    switch (kind) {
        case EntryKind::removed:
            return isTargetName(name) ? std::string() : "its name is not one a scan removes";
        case EntryKind::repaired:
            return extension == "lsp" || extension == "mnl" ? std::string()
                                                            : "its name is not one of a support file repair rewrites";
        case EntryKind::foothold:
            if (isTargetName(name))
                return "its name is one a scan removes, not a foothold's";
            return std::any_of(std::begin(kProgramExtensions), std::end(kProgramExtensions),
                               [&](const char* program) { return extension == program; })
                       ? "its name is one Windows runs as a program"
                       : std::string();
    }
    return "its kind is unknown";
}

}  // namespace

std::string recordedPathFault(const std::string& path, EntryKind kind) {
    if (path.find('\0') != std::string::npos)
        return "it holds a NUL character";
    if (path.find('/') != std::string::npos)
        return "it holds a forward slash";
    const std::string root = rootOf(path);
    if (root.empty())
        return "it does not start with a drive (X:\\) or a share (\\\\server\\share\\)";
    // A share's server and share names are names like any other.
    std::size_t start = root.size() == 3 ? 3 : 2;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string fault = nameFault(name);
        if (!fault.empty())
            return fault;
        if (end == std::string::npos)
            return start < root.size() ? "it names no file under its share" : lastNameFault(name, kind);
        start = end + 1;
    }
}

std::uint64_t numberInRun(const std::string& id, const std::string& runName) {
    if (id.size() <= runName.size() + 1 || id.compare(0, runName.size(), runName) != 0 || id[runName.size()] != '.')
        return 0;
    const std::string number = id.substr(runName.size() + 1);
    if (!isDigits(number) || number.size() > 18 || number[0] == '0')
        return 0;
    return std::stoull(number);
}

bool idBelongsToRun(const std::string& id, const std::string& runName, const std::string& stored) {
    const std::uint64_t number = numberInRun(id, runName);
    return number != 0 && stored == storedName(number);
}

std::string placeRefusal(const RestorePlace& place, const std::string& root, bool force) {
    if (place.inDataFolder)
        return "its place lies in the program's own data folder, which holds the quarantine; put it back with "
               "restore ID --to PATH";
    if (!place.link.empty())
        return "the folder " + place.link + " on its way is a link, which could lead anywhere";
    if (place.rootMissing)
        return (root.size() == 3 ? "the drive " + root.substr(0, 2) : "the share " + root.substr(0, root.size() - 1)) +
               " is not there";
    if (!place.fileOnTheWay.empty())
        return "the file " + place.fileOnTheWay + " stands where its folder must be";
    if (place.folderAtPath)
        return "a folder is there";
    if (place.linkAtPath && !force)
        return "a link is there, which could lead anywhere (--force replaces the link itself)";
    if (place.restoredHereJustNow && !isAlreadyInPlace(place)) {
        if (place.restoredAtThisPath)
            return "this restore has just put back another copy of this file, from another run; this one "
                   "stays in the quarantine (restore it alone with --force to have its bytes instead)";
        return "this restore has just put another file back there (the names differ only in letter case); "
               "rename that one, then restore this one";
    }
    if (place.fileAtPath && !force && !isAlreadyInPlace(place))
        return "a file is there already (--force replaces it)";
    return std::string();
}

bool isAlreadyInPlace(const RestorePlace& place) {
    return place.link.empty() && place.fileAtPath && !place.linkAtPath && place.sameBytesAtPath &&
           (!place.restoredHereJustNow || place.restoredAtThisPath);
}

std::string repairedPlaceRefusal(const RepairedPlace& place, bool force) {
    if (!place.fileAtPath || place.repairedBytesAtPath || place.originalBytesAtPath || force)
        return std::string();
    return "the file has changed since it was repaired (--force puts the original back over it)";
}

std::string keepRefusal(EntryKind kind) {
    switch (kind) {
        case EntryKind::removed:
            return std::string();
        case EntryKind::repaired:
            return "it is the original of a support file that repair rid of its loaders; the keep-list holds "
                   "files a scan would remove, and a scan never removes a support file (restore puts the "
                   "original back)";
        case EntryKind::foothold:
            return "it is a foothold repair took away; the keep-list holds files a scan would remove, and keeping "
                   "this content would keep the worm it recreates (restore puts it back)";
    }
    return "its kind is unknown";
}

int restoreExitCode(const RestoreTally& tally) {
    if (tally.indexNotWritten || tally.quarantineNotOwn)
        return exitcode::kCannotWrite;
    if (tally.notRestored > 0 || tally.linesSkipped > 0)
        return exitcode::kSomethingLeft;
    if (tally.runsInUse > 0)
        return exitcode::kInUse;
    return exitcode::kNothingFound;
}
