// The list of PCs a summary expects reports from (--expect FILE): one computer
// name a line, as a directory export writes it. Texts here are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The list's bytes as UTF-8: UTF-16 (little or big endian) or UTF-8 after a
// byte-order mark, or valid UTF-8 without one. Nothing for other bytes, which
// the caller may read in the system's ANSI code page instead.
std::optional<std::string> expectListText(const std::string& bytes);

struct ExpectList {
    std::vector<std::string> names;  // each PC once, as the list first spells it, in its order
    std::string error;               // what is wrong, naming the line; empty when the list was read
};

// Reads the names of UTF-8 text. A line holds one name, quotes around it
// dropped; blank lines and lines starting with "#" say nothing. A first line
// "Name" (or a CSV header with a field "Name") makes the rest CSV records whose
// Name field is taken; a line of dashes under it is skipped. A line that holds
// no computer name, or a list that names none, is an error.
ExpectList readExpectList(const std::string& text);

// The form in which computer names are compared: ASCII letter case, a leading
// "\\", a trailing "$" and a DNS suffix aside; "DESIGN-03" for "design-03",
// "DESIGN-03$" and "DESIGN-03.corp.example.com".
std::string computerKey(const std::string& name);
