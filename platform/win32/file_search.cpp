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
