#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/path_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// The open of a link whose chain of links cannot be resolved (a loop, or more
// links in one path than the system follows) fails with this code.
constexpr DWORD kLinkChainUnresolvable = ERROR_CANT_RESOLVE_FILENAME;

// Where a path leads once every link on it is followed. FILE_FLAG_BACKUP_SEMANTICS
// is what lets CreateFile open a directory; without FILE_FLAG_OPEN_REPARSE_POINT
// every link on the path is followed.
bool identify(const std::string& path, FileIdentity& identity) {
    ScopedHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && identityOf(file.get(), identity);
}

// "d:\a\b\" -> "d:\a\b"; a drive root keeps its backslash, which makes it the
// root rather than the current folder of that drive.
std::string withoutTrailingBackslash(const std::string& path) {
    if (path.size() > 3 && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

// "d:\a\b" -> "d:\a", "d:\a" -> "d:\"; the empty text above a root.
std::string parentOf(const std::string& path) {
    const std::size_t lastSeparator = lastBackslashOf(path);
    if (lastSeparator == std::string::npos || lastSeparator + 1 == path.size())
        return std::string();
    const bool parentIsRoot = lastSeparator == 2 && path[1] == ':';
    return path.substr(0, parentIsRoot ? lastSeparator + 1 : lastSeparator);
}

bool isDirectoryLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// Identities are compared rather than path texts: a link's target may be given
// relative, through other links, in another letter case or by volume name.
bool isLinkToAncestor(const std::string& directoryPath) {
    const std::string link = withoutTrailingBackslash(directoryPath);
    if (!isDirectoryLink(link))
        return false;
    FileIdentity target;
    if (!identify(link, target))
        return GetLastError() == kLinkChainUnresolvable;
    for (std::string ancestor = parentOf(link); !ancestor.empty(); ancestor = parentOf(ancestor)) {
        FileIdentity identity;
        if (identify(ancestor, identity) && identity == target)
            return true;
    }
    return false;
}
