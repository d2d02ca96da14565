// What the Windows-side tests share: the fixture that scripts/test-windows.sh
// builds and maps as d:, and small readers of its state.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

inline bool existsOnDisk(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every name one search returns, in order, from findFirst to the empty text.
inline std::vector<std::string> listAll(const std::string& pattern, AttributeFilter filter) {
    FileFinder finder;
    std::vector<std::string> names;
    for (std::string name = findFirst(finder, pattern, filter); !name.empty(); name = findNext(finder, filter))
        names.push_back(name);
    return names;
}
