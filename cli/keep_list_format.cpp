#include "cli/keep_list_format.h"

#include <algorithm>
#include <cctype>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trimmed(const std::string& line) {
    std::size_t start = 0;
    std::size_t end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One line's entry; false when the line is not one.
bool entryOf(const std::string& line, KeepListEntry& entry) {
    const std::string hash = line.substr(0, 64);
    if (!isSha256(hash))
        return false;
    std::string rest = line.substr(hash.size());
    if (!rest.empty() && !isBlank(rest[0]))
        return false;
    rest = trimmed(rest);
    if (!rest.empty() && rest[0] == '*')  // sha256sum's mark for a file read as binary
        rest.erase(0, 1);
    entry = {lowerCase(hash), rest};
    return true;
}

}  // namespace

bool isSha256(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

bool KeepList::holds(const std::string& sha256) const {
    return std::any_of(entries.begin(), entries.end(), [&](const KeepListEntry& e) { return e.sha256 == sha256; });
}

KeepList parseKeepList(const std::string& text) {
    KeepList list;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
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
