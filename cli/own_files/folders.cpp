#include "cli/own_files/folders.h"

#include <shlobj.h>

#include <vector>

#include "cli/console/console.h"
#include "cli/own_files/access.h"
#include "cli/own_files/links.h"
#include "cli/paths/path_forms.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Whether what stands at `folder` is a link or another reparse point, looked
// at without following it.
bool isLinkedFolder(const std::wstring& folder) {
    ScopedHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return handle.valid() && holdsLink(handle.get(), folder);
}

// Each folder from the data folder down to `path`, the data folder first.
std::vector<std::wstring> programFoldersDownTo(const std::wstring& path) {
    std::vector<std::wstring> folders;
    const std::wstring data = dataFolder();
    if (data.empty() || path.compare(0, data.size(), data) != 0 ||
        (path.size() > data.size() && path[data.size()] != L'\\'))
        return folders;
    for (std::size_t end = data.size();; end = path.find(L'\\', end + 1)) {
        folders.push_back(path.substr(0, end));
        if (end == std::wstring::npos)
            return folders;
    }
}

// A folder of the program's own that is a link leads wherever its maker chose:
// it is named and left as it is. Renaming it aside is not safe everywhere
// (Wine renames the folder a link leads to, not the link).
bool noLinkAmong(const std::vector<std::wstring>& folders, DWORD& error) {
    for (const std::wstring& folder : folders) {
        if (isLinkedFolder(folder)) {
            error = ERROR_CANT_ACCESS_FILE;
            printError(L"left " + folder +
                       L" alone: it is a link, which could lead anywhere; nothing is read or written through it (an "
                       L"administrator removes the link, and the next run makes the folder)");
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring dataFolder() {
    wchar_t common[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();
    return std::wstring(common) + L"\\cadclean";
}

std::wstring quarantineRoot() {
    const std::wstring data = dataFolder();
    return data.empty() ? data : data + L"\\quarantine";
}

void secureProgramFolders() {
    for (const std::wstring& folder : {dataFolder(), quarantineRoot()}) {
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        const std::wstring distrust = distrustOf(folder, Trusted::adminsOnly);
        if (distrust.empty())
            continue;
        DWORD code = 0;
        if (secureForAdministrators(folder, code))
            printError(L"made " + folder + L" administrators' only: " + distrust);
        else
            printError(L"cannot make " + folder + L" administrators' only (" + distrust + L"): " + errorText(code));
    }
}

bool programFoldersAreOwn(const std::wstring& path) {
    DWORD ignored = 0;
    return noLinkAmong(programFoldersDownTo(path), ignored);
}

bool makeProgramFolders(const std::wstring& path,
                        SECURITY_ATTRIBUTES* security,
                        SECURITY_ATTRIBUTES* parentSecurity,
                        DWORD& error) {
    const std::vector<std::wstring> folders = programFoldersDownTo(path);
    if (folders.empty()) {
        error = ERROR_BAD_PATHNAME;
        return false;
    }
    // Checked before anything is made or written, and again after: one planted
    // between the two is never written through either.
    if (!noLinkAmong(folders, error) || !makeFolders(path, security, parentSecurity, error))
        return false;
    if (isElevated())
        secureProgramFolders();
    return noLinkAmong(folders, error);
}

bool makeFolders(const std::wstring& path,
                 SECURITY_ATTRIBUTES* security,
                 SECURITY_ATTRIBUTES* parentSecurity,
                 DWORD& error) {
    // A drive's root and a share are there or not; only the folders below them are made.
    if (rootOf(utf8FromWide(path + L"\\")).size() == path.size() + 1)
        return true;  // "d:", "\\server\share": the root itself
    const std::size_t rootLength = rootOf(utf8FromWide(path)).size();
    if (rootLength == 0 || path.size() <= rootLength) {
        error = rootLength == 0 ? ERROR_BAD_PATHNAME : ERROR_SUCCESS;
        return rootLength != 0;
    }
    for (std::size_t end = path.find(L'\\', rootLength);; end = path.find(L'\\', end + 1)) {
        const bool last = end == std::wstring::npos;
        const std::wstring folder = path.substr(0, end);
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(folder.c_str(), last ? security : parentSecurity)) {
                error = GetLastError();
                if (error != ERROR_ALREADY_EXISTS)
                    return false;
            }
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error = ERROR_DIRECTORY;
            return false;
        }
        if (last)
            return true;
    }
}

std::wstring linkOnTheWayTo(const std::wstring& path) {
    const std::size_t rootLength = rootOf(utf8FromWide(path)).size();
    if (rootLength == 0)
        return std::wstring();
    for (std::size_t end = path.find(L'\\', rootLength); end != std::wstring::npos; end = path.find(L'\\', end + 1)) {
        const std::wstring folder = path.substr(0, end);
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return std::wstring();  // the rest of the way does not exist yet
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return folder;
    }
    return std::wstring();
}
