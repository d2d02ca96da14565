// ASCII in the program's texts. Letter case the way its words, keys, names and
// extensions take it: ASCII letters only, every other byte as it is, so that a
// byte of code page 936 or of UTF-8 is never case-folded. And the control
// characters a line of a report or a .reg file must not hold.
#pragma once

#include <string>
#include <string_view>

inline bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

inline std::string asciiUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = asciiUpper(c);
    return upper;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// A blank inside a line: a space, a tab, or the CR of a CRLF line end.
inline bool isBlankInLine(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

inline bool isAsciiControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// `text` with each control character a "?": what a line may show of it.
inline std::string printable(std::string text) {
    for (char& c : text) {
        if (isAsciiControl(c))
            c = '?';
    }
    return text;
}

inline bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}
