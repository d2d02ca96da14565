#include "cli/keep_lists/keep_list_format.h"

#include <algorithm>
#include <cctype>

#include "cli/fleet/text_encoding.h"
#include "cli/own_files/sha256_text.h"
#include "cli/text/ascii.h"

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// certutil -hashfile's line before its value: "SHA256 hash of FILE:" (Windows 7:
// "SHA256 hash of file FILE:"; a Chinese Windows: "SHA256 的 FILE 哈希:"), its
// colon ASCII or full-width, in UTF-8 or GBK.
bool isCertutilHeader(const std::string& line) {
    return startsWithIgnoringAsciiCase(line, "SHA256 ") &&
           (endsWith(line, ":") || endsWith(line, "\xEF\xBC\x9A") || endsWith(line, "\xA3\xBA"));
}

// Its line after: "CertUtil: -hashfile command completed successfully." A
// failure ("... FAILED: 0x80070002", "... 失败") gave no value, which the list
// must not pass over in silence.
bool isCertutilSuccess(const std::string& line) {
    const std::string lower = asciiLowerCase(line);
    return startsWithIgnoringAsciiCase(line, "CertUtil:") && lower.find("failed") == std::string::npos &&
           line.find("\xE5\xA4\xB1\xE8\xB4\xA5") == std::string::npos &&
           line.find("\xCA\xA7\xB0\xDC") == std::string::npos;
}

// Windows 7's certutil parts the value's 32 pairs of digits with blanks.
bool spacedValue(const std::string& line, std::string& hash) {
    hash.clear();
    for (char c : line) {
        if (isBlankInLine(c))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        hash += c;
    }
    return isSha256(hash);
}

// One line's entry; false when the line is not one.
bool entryOf(const std::string& line, KeepListEntry& entry) {
    std::string hash = line.substr(0, 64);
    if (!isSha256(hash)) {
        if (!spacedValue(line, hash))
            return false;
        entry = {asciiLowerCase(hash), std::string()};
        return true;
    }
    std::string rest = line.substr(hash.size());
    if (!rest.empty() && !isBlankInLine(rest[0]))
        return false;
    rest = trimmedLine(rest);
    if (!rest.empty() && rest[0] == '*')  // sha256sum's mark for a file read as binary
        rest.erase(0, 1);
    entry = {asciiLowerCase(hash), rest};
    return true;
}

}  // namespace

bool KeepList::holds(const std::string& sha256) const {
    return std::any_of(entries.begin(), entries.end(), [&](const KeepListEntry& e) { return e.sha256 == sha256; });
}

KeepList parseKeepList(const std::string& bytes) {
    KeepList list;
    const std::string text = decodeText(bytes).text;
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmedLine(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || isCertutilHeader(line) || isCertutilSuccess(line))
            continue;
        KeepListEntry entry;
        if (!entryOf(line, entry)) {
            list.badLine = number;
            list.entries.clear();
            return list;
        }
        list.entries.push_back(entry);
    }
    return list;
}

std::string keepListText(const std::vector<KeepListEntry>& entries) {
    std::string text =
        "# cadclean keep-list: a scan leaves in place every file named like the\r\n"
        "# malware whose content has one of these SHA-256 values. Written by\r\n"
        "# cadclean-cli keep; one SHA-256 a line, then the file it was taken from.\r\n";
    for (const KeepListEntry& entry : entries)
        text += entry.sha256 + (entry.name.empty() ? "" : "  " + entry.name) + "\r\n";
    return text;
}
