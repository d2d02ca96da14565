#include <windows.h>

#include "platform/platform.h"

namespace {

// Windows before 7 reject FindExInfoBasic and FIND_FIRST_EX_LARGE_FETCH with
// ERROR_INVALID_PARAMETER. Once a system has said so, every later search goes
// straight to the plain call, which lists the same entries in smaller fetches.
bool extendedSearchRejected = false;

// Starts a search with the basic information level (no short alias is needed)
// and large fetches (a walk lists every directory of the machine once).
HANDLE startSearch(const std::string& pattern, WIN32_FIND_DATAA& entry) {
    if (!extendedSearchRejected) {
        HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
        if (search != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_PARAMETER)
            return search;
        extendedSearchRejected = true;
    }
    return FindFirstFileA(pattern.c_str(), &entry);
}

// A search for one exact name costs Wine as much as listing the whole directory,
// found or not, while asking for the attributes of a missing name is cheap. Both
// match the name the same way (letter case aside, 8.3 aliases included), so "no
// such file or folder" settles the search; any other answer is left to it.
bool nothingBearsName(const std::string& pattern) {
    const std::size_t nameStart = pattern.rfind('\\') + 1;
    if (pattern.find_first_of("*?<>\"", nameStart) != std::string::npos)
        return false;
    if (GetFileAttributesA(pattern.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// From `entry` on, the first entry of the open search that passes `filter`: its
// name, or the empty text and the search closed when the listing ends first.
std::string firstPassing(FileFinder& finder, WIN32_FIND_DATAA& entry, AttributeFilter filter) {
    for (;;) {
        if (passesFilter(entry.dwFileAttributes, filter)) {
            finder.lastAttributes = entry.dwFileAttributes;
            return entry.cFileName;
        }
        if (!FindNextFileA(static_cast<HANDLE>(finder.search), &entry)) {
            closeFinder(finder);
            return std::string();
        }
    }
}

}  // namespace

std::string findFirst(FileFinder& finder, const std::string& pattern, AttributeFilter filter) {
    closeFinder(finder);
    if (nothingBearsName(pattern))
        return std::string();
    WIN32_FIND_DATAA entry;
    HANDLE search = startSearch(pattern, entry);
    if (search == INVALID_HANDLE_VALUE)
        return std::string();
    finder.search = search;
    return firstPassing(finder, entry, filter);
}

std::string findNext(FileFinder& finder, AttributeFilter filter) {
    if (!finder.search)
        return std::string();
    WIN32_FIND_DATAA entry;
    if (!FindNextFileA(static_cast<HANDLE>(finder.search), &entry)) {
        closeFinder(finder);
        return std::string();
    }
    return firstPassing(finder, entry, filter);
}

void closeFinder(FileFinder& finder) {
    if (finder.search)
        FindClose(static_cast<HANDLE>(finder.search));
    finder.search = nullptr;
    finder.lastAttributes = 0;
}

bool deleteFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0;
}
