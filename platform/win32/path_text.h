// Paths as the ANSI entry points take them: code page 936, whose double-byte
// characters may have a trail byte equal to '\\'.
#pragma once

#include <windows.h>

#include <string>

// Where the last backslash of `path` that is a character of its own stands;
// std::string::npos when there is none. The path is read from the front, since
// only a character's lead byte tells that the byte after it is its trail byte.
// A lead byte is never below 0x80, so a plain ASCII path asks the system nothing.
inline std::size_t lastBackslashOf(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\')
            last = i;
        else if (byte >= 0x80 && IsDBCSLeadByteEx(CP_ACP, byte) && i + 1 < path.size())
            ++i;
    }
    return last;
}
