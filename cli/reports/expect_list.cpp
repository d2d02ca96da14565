#include "cli/reports/expect_list.h"

#include <algorithm>
#include <cstdint>

#include "cli/text/ascii.h"

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file reads and gives is UTF-8.

namespace {

void appendUtf8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// UTF-16 after its byte-order mark; nothing for an odd length or a lone surrogate.
std::optional<std::string> fromUtf16(const std::string& bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](std::size_t i) {
        const auto high = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto low = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>(high << 8 | low);
    };
    std::string text;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t point = unitAt(i);
        if (point >= 0xDC00 && point <= 0xDFFF)
            return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
            const char32_t low = i + 3 < bytes.size() ? unitAt(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(text, point);
    }
    return text;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate.
bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of one CSV record (RFC 4180 on one line), each trimmed and unquoted.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(trimmed(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(trimmed(field));
    return fields;
}

// A line as a lone name: one pair of quotes around it dropped (dsquery -o rdn
// quotes every name).
std::string loneName(const std::string& line) {
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        return trimmed(line.substr(1, line.size() - 2));
    return line;
}

bool isDashes(const std::string& line) {
    return line.find_first_not_of("- \t") == std::string::npos;
}

// A NetBIOS or DNS name, with the "\\" and "$" computer names come with: no
// blank, control character, or character Windows keeps out of computer names.
bool isComputerName(const std::string& name) {
    const std::string bare = name.compare(0, 2, "\\\\") == 0 ? name.substr(2) : name;
    if (bare.empty() || bare.size() > 255 || computerKey(bare).empty())
        return false;
    return std::none_of(bare.begin(), bare.end(), [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || std::string("\\/:*?\"<>|,;=+[]").find(c) != std::string::npos;
    });
}

}  // namespace

std::optional<std::string> expectListText(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        return fromUtf16(bytes, false);
    if (bytes.compare(0, 2, "\xFE\xFF") == 0)
        return fromUtf16(bytes, true);
    const std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    if (!isUtf8(text))
        return std::nullopt;
    return text;
}

ExpectList readExpectList(const std::string& text) {
    ExpectList list;
    std::vector<std::string> keys;
    std::optional<std::size_t> nameField;  // set by a header line
    bool first = true;
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trimmed(line);
        if (line.empty() || line.front() == '#' || (nameField && isDashes(line)))
            continue;
        if (first) {
            first = false;
            const std::vector<std::string> header = csvFields(line);
            const auto name = std::find_if(header.begin(), header.end(),
                                           [](const std::string& field) { return asciiUpperCase(field) == "NAME"; });
            if (name != header.end()) {
                nameField = static_cast<std::size_t>(name - header.begin());
                continue;
            }
        }
        std::string name = loneName(line);
        if (nameField) {
            const std::vector<std::string> fields = csvFields(line);
            name = *nameField < fields.size() ? fields[*nameField] : std::string();
        }
        if (!isComputerName(name)) {
            list.error = "line " + std::to_string(number + 1) + " holds no computer name: " + line;
            return list;
        }
        const std::string key = computerKey(name);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
            list.names.push_back(name);
        }
    }
    if (list.names.empty())
        list.error = "it names no computer";
    return list;
}

std::string computerKey(const std::string& name) {
    std::string key = trimmed(name);
    if (key.compare(0, 2, "\\\\") == 0)
        key.erase(0, 2);
    key = key.substr(0, key.find('.'));
    if (!key.empty() && key.back() == '$')
        key.pop_back();
    return asciiUpperCase(key);
}
