// What the summary's views share to show their texts: the order of names, the
// columns of a console, CSV fields and the escaping of a web page. UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Names in code point order (UTF-8 bytes compared unsigned), ASCII letter case
// aside: "PC-01" before "pc-02" before "Zeta" before "中文".
bool nameLess(const std::string& a, const std::string& b);

// Columns a console gives a text: two for the wide characters of East Asian
// scripts (a Chinese name among them), one for the rest.
std::size_t displayWidth(const std::string& text);

enum class Align { left, right };

// The text, blanks added on the side away from `align` up to `width` columns.
std::string padded(const std::string& text, std::size_t width, Align align);

// Lines of cells lined up in columns two blanks apart, no blanks at a line's
// end. A line with fewer cells than there are columns lets its last cell run on.
std::string textTable(const std::vector<std::vector<std::string>>& lines, const std::vector<Align>& aligns);

// A record of RFC 4180 fields ending in CRLF; a text a spreadsheet would take
// for a formula stays a text.
std::string csvRecord(const std::vector<std::string>& cells);

// The byte-order mark that makes Excel read a CSV file as UTF-8.
extern const char kUtf8Bom[];

// Several paths or names in one CSV cell, joined by "|", which no Windows path
// or computer name holds (one from a hostile report shows it as "?").
std::string joinedList(const std::vector<std::string>& items);

std::string escapeHtml(const std::string& text);

// "1 report", "3 reports".
std::string counted(std::size_t count, const char* one, const char* many);
