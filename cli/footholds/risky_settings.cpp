#include "cli/footholds/risky_settings.h"

#include <algorithm>
#include <iterator>

#include "cli/footholds/file_format.h"
#include "cli/text/ascii.h"

const char* const kRiskySettingNames[3] = {"ACADLSPASDOC", "SECURELOAD", "LEGACYCODESEARCH"};

namespace {

struct SettingRule {
    const char* name;
    std::uint32_t risky;
    std::uint32_t safe;
};

const SettingRule kRules[] = {
    {"ACADLSPASDOC", 1, 0},
    {"SECURELOAD", 0, 1},
    {"LEGACYCODESEARCH", 1, 0},
};

// The groups whose write access to a trusted folder lets any user plant code.
const char* const kEveryUserSids[] = {
    "S-1-5-32-545",  // BUILTIN\Users
    "S-1-5-11",      // Authenticated Users
    "S-1-1-0",       // Everyone
    "S-1-5-4",       // INTERACTIVE
};

// Rights over a folder that let a user put or replace code in it.
constexpr std::uint32_t kWriteRights = 0x00000002     // FILE_ADD_FILE
                                       | 0x00000004   // FILE_ADD_SUBDIRECTORY
                                       | 0x00000040   // FILE_DELETE_CHILD
                                       | 0x00040000   // WRITE_DAC
                                       | 0x00080000   // WRITE_OWNER
                                       | 0x10000000   // GENERIC_ALL
                                       | 0x40000000;  // GENERIC_WRITE

bool readWholeNumber(const RegistryValue& value, std::uint32_t& number) {
    if (value.type == RegistryValueType::number) {
        number = value.number;
        return true;
    }
    std::string text = value.text;
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

std::string shownValue(const RegistryValue& value) {
    return value.type == RegistryValueType::number ? std::to_string(value.number) : value.text;
}

// A short, stable name for a folder, the same on every PC that trusts it.
std::string folderHash(const std::string& folder) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : asciiLowerCase(folder)) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return text;
}

std::string withoutTrailingSeparators(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

bool isEveryUser(const std::string& sid) {
    return std::any_of(std::begin(kEveryUserSids), std::end(kEveryUserSids),
                       [&](const char* every) { return sid == every; });
}

// A .reg file has no escape for a line break: a user's value that holds one
// (a profile name, a TRUSTEDPATHS entry) could start a line of its own, such
// as a key to delete, in a file an administrator imports.
bool holdsControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), isAsciiControl);
}

// "...", with \ and " escaped as a .reg file wants them.
std::string regString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string regValueLine(const RiskySetting& setting) {
    const std::string name = regString(setting.setting) + "=";
    if (setting.type == RegistryValueType::number) {
        const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(setting.change));
        static const char kDigits[] = "0123456789abcdef";
        std::string hex(8, '0');
        std::uint32_t rest = number;
        for (int i = 7; i >= 0; --i, rest >>= 4)
            hex[static_cast<std::size_t>(i)] = kDigits[rest & 0xF];
        return name + "dword:" + hex;
    }
    return name + regString(setting.change);
}

}  // namespace

std::optional<RiskySetting> judgeSetting(const std::string& name,
                                         const RegistryValue& value,
                                         const std::string& profile,
                                         const std::string& valueKey) {
    const auto rule = std::find_if(std::begin(kRules), std::end(kRules), [&](const SettingRule& r) {
        return asciiLowerCase(name) == asciiLowerCase(r.name);
    });
    std::uint32_t number = 0;
    if (rule == std::end(kRules) || !readWholeNumber(value, number) || number != rule->risky)
        return std::nullopt;
    RiskySetting setting;
    setting.setting = rule->name;
    setting.value = shownValue(value);
    setting.id = "setting-" + setting.setting + "-" + std::to_string(number);
    setting.profile = profile;
    setting.valueKey = valueKey;
    setting.type = value.type;
    setting.change = std::to_string(rule->safe);
    return setting;
}

std::vector<std::string> trustedFolders(const std::string& trustedPaths) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= trustedPaths.size()) {
        std::size_t end = trustedPaths.find(';', start);
        if (end == std::string::npos)
            end = trustedPaths.size();
        std::string entry = trustedPaths.substr(start, end - start);
        entry.erase(std::remove(entry.begin(), entry.end(), '"'), entry.end());
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry.size() >= 4 && entry.compare(entry.size() - 4, 4, "\\...") == 0)
            entry.erase(entry.size() - 4);
        entry = withoutTrailingSeparators(entry);
        if (!entry.empty() && entry != ".")
            folders.push_back(entry);
        start = end + 1;
    }
    return folders;
}

std::vector<RiskySetting> writableTrustedPaths(const std::vector<std::string>& writableFolders,
                                               const RegistryValue& trustedPaths,
                                               const std::string& profile,
                                               const std::string& valueKey) {
    const auto isWritable = [&](const std::string& folder) {
        return std::any_of(writableFolders.begin(), writableFolders.end(), [&](const std::string& writable) {
            return asciiLowerCase(writable) == asciiLowerCase(folder);
        });
    };
    std::string kept;
    std::size_t start = 0;
    const std::string& all = trustedPaths.text;
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        const std::vector<std::string> named = trustedFolders(entry);
        if (!entry.empty() && (named.empty() || !isWritable(named.front())))
            kept += (kept.empty() ? "" : ";") + entry;
        start = end + 1;
    }
    std::vector<RiskySetting> settings;
    for (const std::string& folder : writableFolders) {
        RiskySetting setting;
        setting.setting = "TRUSTEDPATHS";
        setting.value = folder;
        setting.id = "setting-TRUSTEDPATHS-" + folderHash(folder);
        setting.profile = profile;
        setting.valueKey = valueKey;
        setting.type = RegistryValueType::text;
        setting.change = kept;
        settings.push_back(setting);
    }
    return settings;
}

bool usersMayWrite(const std::vector<AccessEntry>& accessList, bool noAccessList) {
    if (noAccessList)
        return true;
    std::uint32_t denied = 0;
    for (const AccessEntry& entry : accessList) {
        if (entry.inheritOnly || !isEveryUser(entry.sid))
            continue;
        if (!entry.allows)
            denied |= entry.mask;
        else if ((entry.mask & kWriteRights & ~denied) != 0)
            return true;
    }
    return false;
}

std::string settingsRegText(const std::vector<RiskySetting>& settings) {
    std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; Written by cadclean-cli for an administrator to review. Nothing here was applied.\r\n"
        "; Import it (reg import FILE) only after reading it; a key under HKEY_USERS is there only\r\n"
        "; while its user is logged on.\r\n";
    std::vector<std::string> keys;
    for (const RiskySetting& setting : settings) {
        if (std::find(keys.begin(), keys.end(), setting.valueKey) == keys.end())
            keys.push_back(setting.valueKey);
    }
    for (const std::string& key : keys) {
        if (holdsControlCharacters(key)) {
            text +=
                "\r\n; Left out: a profile whose key holds line breaks or other control characters: " + printable(key) +
                "\r\n";
            continue;
        }
        text += "\r\n[" + key + "]\r\n";
        std::vector<std::string> written;
        for (const RiskySetting& setting : settings) {
            if (setting.valueKey != key)
                continue;
            text += "; " + printable(setting.setting) + ": " + printable(setting.value) + "\r\n";
            // A profile's writable trusted folders share one TRUSTEDPATHS without all of them.
            if (std::find(written.begin(), written.end(), setting.setting) == written.end()) {
                written.push_back(setting.setting);
                text += holdsControlCharacters(setting.setting) || holdsControlCharacters(setting.change)
                            ? "; Left out: its new value would hold line breaks or other control characters: "
                              "change it by hand.\r\n"
                            : regValueLine(setting) + "\r\n";
            }
        }
    }
    return text;
}
