#include "cli/safety_rules.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cli/exit_code.h"
#include "engine/target_names.h"

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool isTargetName(const std::string& name) {
    return std::any_of(std::begin(kTargetNames), std::end(kTargetNames),
                       [&](const char* target) { return equalIgnoringAsciiCase(name, target); });
}

bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Windows opens these as devices in any folder, with or without an extension:
// "d:\NUL\acad.lsp" and "d:\con.txt\acad.lsp" lead nowhere a scan has been.
bool isDeviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices),
                    [&](const char* device) { return equalIgnoringAsciiCase(base, device); }))
        return true;
    // COM0-9 and LPT0-9, and the superscript digits ¹ ² ³ Windows also takes.
    if (base.size() < 4)
        return false;
    const std::string prefix = base.substr(0, 3);
    if (!equalIgnoringAsciiCase(prefix, "COM") && !equalIgnoringAsciiCase(prefix, "LPT"))
        return false;
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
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

}  // namespace

std::string recordedPathFault(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return "it holds a NUL character";
    if (path.find('/') != std::string::npos)
        return "it holds a forward slash";
    const bool drive = path.size() >= 3 && asciiLower(path[0]) >= 'a' && asciiLower(path[0]) <= 'z' && path[1] == ':' &&
                       path[2] == '\\';
    if (!drive)
        return "it does not start with a drive letter, a colon and a backslash";
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string fault = nameFault(name);
        if (!fault.empty())
            return fault;
        if (end == std::string::npos)
            return isTargetName(name) ? std::string() : "its name is not one a scan removes";
        start = end + 1;
    }
}

bool idBelongsToRun(const std::string& id, const std::string& runName, const std::string& stored) {
    const std::string suffix = ".quarantined";
    if (id.size() <= runName.size() + 1 || id.compare(0, runName.size(), runName) != 0 || id[runName.size()] != '.')
        return false;
    const std::string number = id.substr(runName.size() + 1);
    return isDigits(number) && stored == number + suffix;
}

std::string placeRefusal(const RestorePlace& place, const std::string& drive, bool force) {
    if (!place.link.empty())
        return "the folder " + place.link + " on its way is a link, which could lead anywhere";
    if (place.driveMissing)
        return "the drive " + drive + " is not there";
    if (!place.fileOnTheWay.empty())
        return "the file " + place.fileOnTheWay + " stands where its folder must be";
    if (place.folderAtPath)
        return "a folder is there";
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
    return place.link.empty() && place.fileAtPath && place.sameBytesAtPath &&
           (!place.restoredHereJustNow || place.restoredAtThisPath);
}

int restoreExitCode(const RestoreTally& tally) {
    if (tally.indexNotWritten)
        return exitcode::kCannotWrite;
    if (tally.notRestored > 0)
        return exitcode::kSomethingLeft;
    if (tally.runsInUse > 0)
        return exitcode::kInUse;
    return exitcode::kNothingFound;
}

std::string outputFault(const std::string& file, const std::string& quarantineRoot, const std::string& otherOutput) {
    const std::size_t separator = file.find_last_of('\\');
    const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);
    if (isTargetName(name))
        return "it bears a name the scan removes";
    if (!quarantineRoot.empty() &&
        equalIgnoringAsciiCase(file.substr(0, quarantineRoot.size() + 1), quarantineRoot + "\\"))
        return "it lies in the quarantine";
    if (!otherOutput.empty() && equalIgnoringAsciiCase(file, otherOutput))
        return "it is the other output's file too";
    return std::string();
}
