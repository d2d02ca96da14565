#include "cli/paths/unread_folders.h"

#include <algorithm>

#include "cli/text/ascii.h"

namespace {

constexpr std::uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED
constexpr std::uint32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND

// Characters no Windows name holds; a folder listed with one (a Unix name
// that Wine passes on) cannot be opened by that name, nor found again by it.
bool holdsCharacterNotAllowed(const std::string& name) {
    return name.find_first_of("*<>|\":/") != std::string::npos;
}

bool endsInDotOrSpace(const std::string& name) {
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

}  // namespace

bool splitFailedDirectory(const std::string& directory, std::string& parent, std::string& name) {
    std::string path = directory;
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    const std::size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos || cut + 1 == path.size())
        return false;
    parent = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
    return true;
}

// The walk asks by the name its listing gave, so an entry of the same name,
// ASCII letter case aside, is the folder asked for; the caller hands each
// entry also as the walk's code page writes it, where that differs.
FailedListing judgeFailedListing(std::uint32_t error,
                                 const std::string& asked,
                                 const std::vector<std::string>& above,
                                 bool aboveListed) {
    if (asked.find('?') != std::string::npos)
        return FailedListing::nameOutsideCode;
    if (holdsCharacterNotAllowed(asked))
        return FailedListing::nameNotAllowed;
    if (error == kAccessDenied)
        return FailedListing::refused;
    const bool stillListed = std::any_of(
        above.begin(), above.end(), [&](const std::string& entry) { return equalIgnoringAsciiCase(entry, asked); });
    const bool notFound = error == kFileNotFound || error == kPathNotFound;
    if (notFound && aboveListed && !stillListed)
        return FailedListing::gone;
    if (endsInDotOrSpace(asked))
        return FailedListing::nameEndsInDot;
    return FailedListing::unread;
}

std::string unreadNameReason(FailedListing verdict) {
    switch (verdict) {
        case FailedListing::nameOutsideCode:
            return "its name holds characters outside the system's code page: not walked";
        case FailedListing::nameNotAllowed:
            return "its name holds a character Windows does not allow in names: not walked";
        case FailedListing::nameEndsInDot:
            return "its name ends in a dot or a space, which Windows strips from the walk's paths: not walked";
        default:
            return std::string();
    }
}
