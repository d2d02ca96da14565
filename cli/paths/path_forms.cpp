#include "cli/paths/path_forms.h"

#include <algorithm>
#include <iterator>

#include "cli/text/ascii.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// "x:" followed by a separator or nothing.
bool isDriveStart(const std::string& path) {
    return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':' && (path.size() == 2 || isSeparator(path[2]));
}

// The path with forward slashes read as backslashes, as Windows reads them.
std::string withBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

PathForm refused(const char* why) {
    PathForm form;
    form.refusal = why;
    return form;
}

PathForm plain(std::string path, bool prefixed) {
    PathForm form;
    form.plain = std::move(path);
    form.prefixed = prefixed;
    return form;
}

}  // namespace

PathForm plainFormOf(const std::string& given) {
    const std::string path = withBackslashes(given);
    std::string upper(path.size(), '\0');
    std::transform(path.begin(), path.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; });
    if (upper.find("GLOBALROOT") != std::string::npos)
        return refused("it goes through GLOBALROOT, the system's own namespace");
    if (startsWithIgnoringAsciiCase(path, "\\\\.\\") || path == "\\\\.")
        return refused("it is in the device namespace (\\\\.\\), which names devices, not files");
    if (startsWithIgnoringAsciiCase(path, "\\??\\"))
        return refused("it is a path of the system's object namespace (\\??\\)");
    if (!startsWithIgnoringAsciiCase(path, "\\\\?\\"))
        return plain(given, false);
    const std::string rest = path.substr(4);
    if (isDriveStart(rest))
        return plain(rest.size() == 2 ? rest + "\\" : rest, true);
    if (startsWithIgnoringAsciiCase(rest, "UNC\\") && rest.size() > 4)
        return plain("\\\\" + rest.substr(4), true);
    if (startsWithIgnoringAsciiCase(rest, "Volume{"))
        return refused("it names a volume by its GUID; give the drive letter or the share instead");
    return refused("it is a \\\\?\\ path of a form other than \\\\?\\X:\\ or \\\\?\\UNC\\");
}

std::string rootOf(const std::string& path) {
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return path.substr(0, 3);
    if (path.size() < 3 || path[0] != '\\' || path[1] != '\\' || path[2] == '\\')
        return std::string();
    const std::size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd + 1 >= path.size() || path[serverEnd + 1] == '\\')
        return std::string();
    const std::size_t shareEnd = path.find('\\', serverEnd + 1);
    return shareEnd == std::string::npos ? path + "\\" : path.substr(0, shareEnd + 1);
}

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
