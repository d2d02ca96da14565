#include "cli/paths/folder_names.h"

#include <windows.h>

#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// "\\?\" turns off the normalisation that strips a trailing dot or space, so
// that the folder is read by its exact name: "\\?\d:\x\*", "\\?\UNC\server\share\x\*".
std::wstring extendedPattern(const std::string& folder) {
    const std::wstring wide = wideFromPath(folder);
    if (wide.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + wide.substr(2) + L"*";
    return L"\\\\?\\" + wide + L"*";
}

bool isDotEntry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

}  // namespace

bool namesInFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW entry{};
    ScopedFind search(
        FindFirstFileExW(extendedPattern(folder).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid())
        return GetLastError() == ERROR_FILE_NOT_FOUND;  // a folder with no entries at all: a drive's empty root
    do {
        if (!isDotEntry(entry.cFileName))
            names.push_back(utf8FromWide(entry.cFileName));
    } while (FindNextFileW(search.get(), &entry));
    return GetLastError() == ERROR_NO_MORE_FILES;
}
