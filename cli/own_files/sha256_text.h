// How a SHA-256 value is written in the files the program reads: 64
// hexadecimal digits, in either case.
#pragma once

#include <string_view>

inline bool isSha256(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
