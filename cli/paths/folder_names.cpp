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

// Each name beside the form the walk's code page gives it, where that
// differs: a character the code page writes as a look-alike is still the
// name the walk asked for.
std::vector<std::string> withWalkedForms(const std::vector<std::string>& names) {
    std::vector<std::string> forms = names;
    for (const std::string& name : names) {
        const std::string walked = utf8FromPath(fromWide(wideFromUtf8(name), pathCodePage()));
        if (walked != name)
            forms.push_back(walked);
    }
    return forms;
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

FailedListing failedListingVerdict(const std::string& directory, std::uint32_t error) {
    std::string parent;
    std::string name;
    if (!splitFailedDirectory(directory, parent, name))
        return error == ERROR_ACCESS_DENIED ? FailedListing::refused : FailedListing::unread;
    std::vector<std::string> above;
    const bool aboveListed = namesInFolder(parent, above);
    return judgeFailedListing(error, utf8FromPath(name), withWalkedForms(above), aboveListed);
}
