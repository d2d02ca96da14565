#include "cli/footholds/autocad_registry.h"

#include <algorithm>
#include <iterator>

#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

constexpr wchar_t kAutocadKey[] = L"SOFTWARE\\Autodesk\\AutoCAD";
constexpr wchar_t kProfileListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The value that holds the profile's support file search path, in its General key.
constexpr wchar_t kSupportPathValue[] = L"ACAD";

ScopedKey openKey(HKEY parent, const std::wstring& name, REGSAM extra = 0) {
    ScopedKey key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | extra, key.receive()) != ERROR_SUCCESS)
        key.release();
    return key;
}

std::vector<std::wstring> subkeys(HKEY key) {
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = static_cast<DWORD>(std::size(name));
        const LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    return names;
}

// A value as text or number; false when it is absent or of another type.
bool readValue(HKEY key, const wchar_t* name, RegistryValue& value, std::wstring* wide = nullptr) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS)
            return false;
        value.type = RegistryValueType::number;
        value.number = number;
        return true;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) != ERROR_SUCCESS)
        return false;
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    value.type = RegistryValueType::text;
    value.text = utf8FromWide(text);
    if (wide)
        *wide = text;
    return true;
}

// The folders of a search path: parted by ";", blanks and quotes taken away,
// only whole paths (a drive or a server).
std::vector<std::wstring> searchPathFolders(const std::wstring& path) {
    std::vector<std::wstring> folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring entry = path.substr(start, end - start);
        entry.erase(std::remove(entry.begin(), entry.end(), L'"'), entry.end());
        entry.erase(0, entry.find_first_not_of(L" \t"));
        entry.erase(entry.find_last_not_of(L" \t") + 1);
        entry = expandedEnvironment(entry);
        const bool whole = (entry.size() >= 3 && entry[1] == L':' && entry[2] == L'\\') ||
                           (entry.size() > 2 && entry[0] == L'\\' && entry[1] == L'\\');
        if (whole)
            folders.push_back(entry);
        start = end + 1;
    }
    return folders;
}

AutocadProfile readProfile(HKEY profileKey, const std::wstring& keyName) {
    AutocadProfile profile;
    profile.key = utf8FromWide(keyName);
    profile.variablesKey = profile.key + "\\Variables";
    const ScopedKey variables = openKey(profileKey, L"Variables");
    if (variables.valid()) {
        std::vector<const char*> names(std::begin(kRiskySettingNames), std::end(kRiskySettingNames));
        names.push_back("TRUSTEDPATHS");
        for (const char* name : names) {
            RegistryValue value;
            if (readValue(variables.get(), toWide(name, CP_ACP).c_str(), value))
                profile.settings[name] = value;
        }
    }
    const ScopedKey general = openKey(profileKey, L"General");
    RegistryValue supportPath;
    std::wstring wide;
    if (general.valid() && readValue(general.get(), kSupportPathValue, supportPath, &wide))
        profile.supportFolders = searchPathFolders(wide);
    return profile;
}

// Every Software\Autodesk\AutoCAD\R*\*\Profiles\* of one user's hive, whose
// root is `root`, named `rootName` in the report.
void readUserProfiles(HKEY root, const std::wstring& rootName, bool fromCopy, std::vector<AutocadProfile>& profiles) {
    const std::wstring base = L"Software\\Autodesk\\AutoCAD";
    const ScopedKey autocad = openKey(root, base);
    if (!autocad.valid())
        return;
    for (const std::wstring& release : subkeys(autocad.get())) {
        const ScopedKey releaseKey = openKey(autocad.get(), release);
        if (!releaseKey.valid())
            continue;
        for (const std::wstring& product : subkeys(releaseKey.get())) {
            const std::wstring profilesName = release + L"\\" + product + L"\\Profiles";
            const ScopedKey profilesKey = openKey(autocad.get(), profilesName);
            if (!profilesKey.valid())
                continue;
            for (const std::wstring& name : subkeys(profilesKey.get())) {
                const ScopedKey profileKey = openKey(profilesKey.get(), name);
                if (!profileKey.valid())
                    continue;
                AutocadProfile profile =
                    readProfile(profileKey.get(), rootName + L"\\" + base + L"\\" + profilesName + L"\\" + name);
                profile.fromCopy = fromCopy;
                profiles.push_back(std::move(profile));
            }
        }
    }
}

bool isUserHiveName(const std::wstring& sid) {
    return sid.rfind(L"S-1-5-", 0) == 0 && sid.find(L"_Classes") == std::wstring::npos;
}

std::wstring lowerCase(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

void addInstalls(REGSAM view, const wchar_t* viewName, std::vector<AutocadInstall>& installs) {
    const ScopedKey autocad = openKey(HKEY_LOCAL_MACHINE, kAutocadKey, view);
    if (!autocad.valid())
        return;
    for (const std::wstring& release : subkeys(autocad.get())) {
        const ScopedKey releaseKey = openKey(autocad.get(), release, view);
        if (!releaseKey.valid())
            continue;
        for (const std::wstring& product : subkeys(releaseKey.get())) {
            const ScopedKey productKey = openKey(releaseKey.get(), product, view);
            RegistryValue location;
            std::wstring folder;
            if (!productKey.valid() || !readValue(productKey.get(), L"Location", location, &folder) || folder.empty())
                continue;
            folder = expandedEnvironment(folder);
            while (folder.size() > 3 && folder.back() == L'\\')
                folder.pop_back();
            const std::wstring name = release + L"\\" + product;
            const bool known = std::any_of(installs.begin(), installs.end(), [&](const AutocadInstall& install) {
                return lowerCase(install.product) == lowerCase(name) &&
                       lowerCase(install.location) == lowerCase(folder);
            });
            if (!known)
                installs.push_back(AutocadInstall{name, folder, viewName});
        }
    }
}

// A copy of a hive file beside nothing of the user's: in this program's
// temporary folder, under a name of its own.
std::wstring hiveCopyName(std::size_t index) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
    std::wstring base = length > 0 && length < std::size(folder) ? std::wstring(folder, length) : L".\\";
    return base + L"cadclean-hive-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(index) + L".dat";
}

// The copy and what loading it left beside it (its transaction logs).
void deleteHiveCopy(const std::wstring& copy) {
    const std::size_t separator = copy.find_last_of(L'\\');
    const std::wstring folder = copy.substr(0, separator + 1);
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((copy + L"*").c_str(), &entry));
    std::vector<std::wstring> names;
    if (search.valid()) {
        do {
            names.push_back(folder + entry.cFileName);
        } while (FindNextFileW(search.get(), &entry));
    }
    search.reset();
    for (const std::wstring& name : names)
        DeleteFileW(name.c_str());
}

std::string errorLine(DWORD error) {
    return utf8FromWide(errorText(error));
}

}  // namespace

std::wstring expandedEnvironment(const std::wstring& text) {
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (length == 0)
        return text;
    std::wstring result(length, L'\0');
    if (ExpandEnvironmentStringsW(text.c_str(), result.data(), length) == 0)
        return text;
    result.resize(length - 1);
    return result;
}

std::vector<AutocadInstall> findInstalls() {
    std::vector<AutocadInstall> installs;
    addInstalls(KEY_WOW64_64KEY, L"64-bit", installs);
    addInstalls(KEY_WOW64_32KEY, L"32-bit", installs);
    return installs;
}

std::vector<AutocadProfile> findLoadedProfiles(std::vector<std::string>& notes) {
    std::vector<AutocadProfile> profiles;
    for (const std::wstring& sid : subkeys(HKEY_USERS)) {
        if (!isUserHiveName(sid))
            continue;
        const ScopedKey hive = openKey(HKEY_USERS, sid);
        if (!hive.valid()) {
            notes.push_back("HKEY_USERS\\" + utf8FromWide(sid) + ": cannot be read");
            continue;
        }
        readUserProfiles(hive.get(), L"HKEY_USERS\\" + sid, false, profiles);
    }
    return profiles;
}

std::vector<AutocadProfile> findOtherUsersProfiles(std::vector<std::string>& notes) {
    std::vector<AutocadProfile> profiles;
    const ScopedKey list = openKey(HKEY_LOCAL_MACHINE, kProfileListKey, KEY_WOW64_64KEY);
    if (!list.valid()) {
        notes.push_back("the users' profile list cannot be read");
        return profiles;
    }
    std::size_t copies = 0;
    for (const std::wstring& sid : subkeys(list.get())) {
        if (!isUserHiveName(sid) || sid.rfind(L"S-1-5-21-", 0) != 0)
            continue;
        if (openKey(HKEY_USERS, sid).valid())
            continue;  // logged on: read with the loaded hives
        const ScopedKey entry = openKey(list.get(), sid);
        RegistryValue value;
        std::wstring folder;
        if (!entry.valid() || !readValue(entry.get(), L"ProfileImagePath", value, &folder))
            continue;
        const std::wstring hive = expandedEnvironment(folder) + L"\\NTUSER.DAT";
        const std::wstring copy = hiveCopyName(copies++);
        const std::string named = utf8FromWide(hive);
        if (!CopyFileW(hive.c_str(), copy.c_str(), FALSE)) {
            notes.push_back(named + ": cannot be copied: " + errorLine(GetLastError()));
            deleteHiveCopy(copy);
            continue;
        }
        // Changes the system had not yet written into the hive itself wait in
        // its logs; beside the copy, under its name, loading the copy applies them.
        for (const wchar_t* log : {L".LOG1", L".LOG2"})
            CopyFileW((hive + log).c_str(), (copy + log).c_str(), FALSE);
        ScopedKey root;
        const LONG status = RegLoadAppKeyW(copy.c_str(), root.receive(), KEY_READ, REG_PROCESS_APPKEY, 0);
        if (status != ERROR_SUCCESS) {
            root.release();
            notes.push_back(named + ": its copy cannot be loaded: " + errorLine(static_cast<DWORD>(status)));
        } else if (RegQueryInfoKeyW(root.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            // Wine's RegLoadAppKey says it loaded the file and hands back a key
            // that opens nothing: say so rather than report no profiles.
            notes.push_back(named + ": its copy was loaded, but nothing of it can be read");
        } else {
            readUserProfiles(root.get(), L"HKEY_USERS\\" + sid, true, profiles);
        }
        root.reset();
        deleteHiveCopy(copy);
    }
    return profiles;
}
