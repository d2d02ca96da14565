// A keep-list as text: the contents a scan leaves in place, one SHA-256 a line.
// The same form serves the machine's keep-list and the files given with --keep:
// a line is a 64-digit hexadecimal SHA-256, alone or followed by blanks and a
// name as sha256sum prints it, or its 32 pairs of digits parted by blanks, as
// Windows 7's certutil prints it; blank lines, lines starting with "#", and
// the lines certutil -hashfile prints around its value ("SHA256 hash of
// FILE:", "CertUtil: ... successfully") say nothing. Any other line, certutil's
// line of a failure among them, makes the whole list unreadable. The file may
// be in any encoding an editor or a redirection saves (cli/fleet/text_encoding.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct KeepListEntry {
    std::string sha256;  // lower case
    std::string name;    // what the line says the content is; may be empty
};

struct KeepList {
    std::vector<KeepListEntry> entries;
    std::size_t badLine = 0;  // the first line that is none of the above, counted from 1; 0: none

    bool holds(const std::string& sha256) const;
};

KeepList parseKeepList(const std::string& text);

// The machine's keep-list as keep writes it: a comment that says what it is,
// then one "<sha256>  <name>" line an entry.
std::string keepListText(const std::vector<KeepListEntry>& entries);
