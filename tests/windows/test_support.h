// What the Windows-side tests share: the fixture that scripts/test-windows.sh
// builds and maps as d:, and small readers of its state.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/scoped_handles.h"

inline bool existsOnDisk(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every name one search of `finder` returns, in order, from findFirst to the
// empty text. The finder keeps what it listed, as a run's does.
inline std::vector<std::string> listAll(FileFinder& finder, const std::string& pattern, AttributeFilter filter) {
    std::vector<std::string> names;
    for (std::string name = findFirst(finder, pattern, filter); !name.empty(); name = findNext(finder, filter))
        names.push_back(name);
    return names;
}

// The same through a finder of its own, which knows nothing of earlier searches.
inline std::vector<std::string> listAll(const std::string& pattern, AttributeFilter filter) {
    FileFinder finder;
    std::vector<std::string> names = listAll(finder, pattern, filter);
    closeFinder(finder);
    return names;
}

// A new empty file, as another program would make it.
inline bool createFile(const std::string& path) {
    const ScopedHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}
