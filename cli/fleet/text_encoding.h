// Text files an administrator edits (the fleet's settings, keep-lists), in
// whatever encoding their editor saved: a byte-order mark says UTF-8, UTF-16 LE
// or UTF-16 BE; without one, text that is valid UTF-8 is UTF-8 (ASCII
// included), and anything else is taken for GBK, the code page of a Chinese
// Windows, which Notepad used before Windows 10 1903.
#pragma once

#include <string>

enum class TextEncoding { utf8, utf16le, utf16be, gbk };

struct DecodedText {
    TextEncoding encoding = TextEncoding::utf8;
    // UTF-8 without its mark, for every encoding but GBK, whose bytes are kept
    // as they are (their ASCII is ASCII); an odd byte of UTF-16 and an unpaired
    // surrogate become U+FFFD.
    std::string text;
};

DecodedText decodeText(const std::string& bytes);

bool isValidUtf8(const std::string& bytes);

// A line of such a file without the blanks, tabs and carriage return around it.
std::string trimmedLine(const std::string& line);
