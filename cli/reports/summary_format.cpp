#include "cli/reports/summary_format.h"

#include <algorithm>

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file writes is UTF-8.

const char kUtf8Bom[] = "\xEF\xBB\xBF";

namespace {

unsigned char foldedByte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool nameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldedByte(x) < foldedByte(y); });
}

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool wide = (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
                          (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
                          (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
                          (point >= 0xFFE0 && point <= 0xFFE6) || point >= 0x20000;
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

std::string padded(const std::string& text, std::size_t width, Align align) {
    const std::string blanks(width - std::min(width, displayWidth(text)), ' ');
    return align == Align::left ? text + blanks : blanks + text;
}

std::string textTable(const std::vector<std::vector<std::string>>& lines, const std::vector<Align>& aligns) {
    // A short line's last cell runs on, so it sets no column's width.
    std::vector<std::size_t> widths(aligns.size(), 0);
    for (const std::vector<std::string>& cells : lines) {
        const std::size_t measured = cells.size() < aligns.size() && !cells.empty() ? cells.size() - 1 : cells.size();
        for (std::size_t column = 0; column < measured; ++column)
            widths[column] = std::max(widths[column], displayWidth(cells[column]));
    }
    std::string text;
    for (const std::vector<std::string>& cells : lines) {
        std::string line;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (column > 0)
                line += "  ";
            const bool last = column + 1 == cells.size();
            line += last && (aligns[column] == Align::left || cells.size() < aligns.size())
                        ? cells[column]
                        : padded(cells[column], widths[column], aligns[column]);
        }
        text += line + "\n";
    }
    return text;
}

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled. A field that a spreadsheet would take for a formula (a
// computer name such as "=HYPERLINK(...)" written by a hostile PC) gets a
// leading apostrophe, so that it stays text.
std::string csvField(const std::string& text) {
    std::string field = text;
    if (!field.empty() && std::string("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(0, "'");
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace

std::string csvRecord(const std::vector<std::string>& cells) {
    std::string record;
    for (std::size_t i = 0; i < cells.size(); ++i)
        record += (i > 0 ? "," : "") + csvField(cells[i]);
    return record + "\r\n";
}

std::string joinedList(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        if (!joined.empty())
            joined += '|';
        std::string shown = item;
        std::replace(shown.begin(), shown.end(), '|', '?');
        joined += shown;
    }
    return joined;
}

std::string escapeHtml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
