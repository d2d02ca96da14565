#include "cli/footholds/audit.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>

#include "cli/footholds/autocad_registry.h"
#include "cli/footholds/risky_settings.h"
#include "cli/footholds/support_files.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/sha256.h"
#include "cli/paths/path_forms.h"
#include "cli/paths/places.h"
#include "cli/quarantine/store.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// AutoLISP source is read whole, up to this: support files are a few hundred
// KiB, so this is far above any, and it bounds what one file costs (the file,
// then what the reader holds: a few hundred bytes for each list still open at
// a point of the file). A larger one is named as not examined, which makes the
// audit incomplete. Compiled files are judged by their first bytes and hashed
// in pieces, at any size.
constexpr std::uint64_t kLargestLispFile = 128 * 1024 * 1024;

// What is read from a file at a time when it is hashed in pieces.
constexpr DWORD kPieceBytes = 1024 * 1024;

// The folders of an install where AutoCAD finds the files the worms use: the
// install folder, Support and its subfolders (the language folders), Express
// (acetauto.lsp) and Help (logo.gif).
constexpr const wchar_t* kInstallFolders[] = {L"", L"\\Support", L"\\Express", L"\\Help"};

// A support file's name or line for the findings: each byte that starts no
// character of code page 936 a "?".
std::string utf8FromAnsi936(std::string_view bytes) {
    std::string text;
    std::string part;
    std::size_t where = 0;
    while (!utf8FromCodePage936(bytes, part, where)) {
        std::size_t none = 0;
        utf8FromCodePage936(bytes.substr(0, where), part, none);  // all the code page has
        text += part + "?";
        bytes.remove_prefix(where + 1);
    }
    return text + part;
}

std::vector<std::wstring> subfolders(const std::wstring& folder) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW(pathIn(folder, L"*").c_str(), &entry));
    if (!search.valid())
        return found;
    do {
        const std::wstring name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            found.push_back(pathIn(folder, name));
    } while (FindNextFileW(search.get(), &entry));
    std::sort(found.begin(), found.end());
    return found;
}

ScopedHandle openToRead(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// What a file holds, read from one handle: its first `wanted` bytes, all of
// it when it is no longer.
struct FileRead {
    bool opened = false;
    DWORD error = 0;
    std::uint64_t size = 0;
    std::string bytes;
    bool whole = false;  // bytes holds all of the file
};

FileRead readFile(const std::wstring& path, std::uint64_t wanted) {
    FileRead read;
    ScopedHandle file = openToRead(path);
    if (!file.valid()) {
        read.error = GetLastError();
        return read;
    }
    read.opened = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        read.error = GetLastError();
        return read;
    }
    read.size = static_cast<std::uint64_t>(size.QuadPart);
    read.bytes.resize(static_cast<std::size_t>(std::min(wanted, read.size)));
    std::size_t got = 0;
    while (got < read.bytes.size()) {
        DWORD chunk = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(read.bytes.size() - got, kPieceBytes));
        if (!ReadFile(file.get(), read.bytes.data() + got, asked, &chunk, nullptr)) {
            read.error = GetLastError();
            break;
        }
        if (chunk == 0)
            break;
        got += chunk;
    }
    read.bytes.resize(got);
    read.whole = got == read.size;
    return read;
}

// The SHA-256 of a whole file of any size, read in pieces; empty, and the
// system's error, when it cannot be read to its end.
std::string sha256OfFile(const std::wstring& path, DWORD& error) {
    ScopedHandle file = openToRead(path);
    if (!file.valid()) {
        error = GetLastError();
        return std::string();
    }
    Sha256 hash;
    std::string piece(kPieceBytes, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), piece.data(), kPieceBytes, &got, nullptr)) {
            error = GetLastError();
            return std::string();
        }
        if (got == 0)
            return hash.hex();
        hash.add(piece.data(), got);
    }
}

std::string notReadLine(const std::wstring& path, DWORD error) {
    return utf8FromWide(path) + ": cannot be read: " + utf8FromWide(errorText(error));
}

class Audit {
  public:
    explicit Audit(const AuditRequest& request) : request_(request) {}

    // What the audit found, and, if anything stopped it, what it found until
    // then and why it stopped.
    AuditFindings run() {
        try {
            look();
        } catch (const std::bad_alloc&) {
            findings_.notExamined.push_back("the audit ended early: not enough memory");
        } catch (const std::exception& error) {
            findings_.notExamined.push_back(std::string("the audit ended early: ") + error.what());
        }
        return std::move(findings_);
    }

  private:
    void look() {
        for (const AutocadInstall& install : findInstalls()) {
            findings_.installs.push_back(
                utf8FromWide(install.product + L"  " + install.location + L"  (" + install.view + L" registry view)"));
            for (const wchar_t* folder : kInstallFolders)
                addFolder(install.location + folder);
            for (const std::wstring& language : subfolders(install.location + L"\\Support"))
                addFolder(language);
        }
        std::vector<AutocadProfile> profiles = findLoadedProfiles(findings_.notExamined);
        if (request_.allUsers) {
            std::vector<AutocadProfile> others = findOtherUsersProfiles(findings_.notExamined);
            std::move(others.begin(), others.end(), std::back_inserter(profiles));
        }
        for (const AutocadProfile& profile : profiles) {
            findings_.profiles.push_back(profile.key + (profile.fromCopy ? "  (from a copy of its NTUSER.DAT)" : ""));
            judgeSettings(profile);
            for (const std::wstring& folder : profile.supportFolders)
                addFolder(folder);
        }
        for (const std::string& folder : request_.folders)
            addFolder(wideFromPath(folder));
        for (const std::wstring& folder : folders_)
            examineFolder(folder);
    }

    // A folder that exists, once, whichever way it was named.
    void addFolder(const std::wstring& folder) {
        if (!isFolderAt(folder))
            return;
        FileIdentity identity;
        if (!identityAt(folder, identity))
            return;
        if (std::find(seen_.begin(), seen_.end(), identity) != seen_.end())
            return;
        seen_.push_back(identity);
        folders_.push_back(folder);
    }

    void judgeSettings(const AutocadProfile& profile) {
        for (const char* name : kRiskySettingNames) {
            const auto value = profile.settings.find(name);
            if (value == profile.settings.end())
                continue;
            if (auto setting = judgeSetting(name, value->second, profile.key, profile.variablesKey))
                findings_.riskySettings.push_back(std::move(*setting));
        }
        const auto trusted = profile.settings.find("TRUSTEDPATHS");
        if (trusted == profile.settings.end() || trusted->second.type != RegistryValueType::text)
            return;
        std::vector<std::string> writable;
        for (const std::string& folder : trustedFolders(trusted->second.text)) {
            if (trustedFolderWritable(folder))
                writable.push_back(folder);
        }
        for (RiskySetting& setting : writableTrustedPaths(writable, trusted->second, profile.key, profile.variablesKey))
            findings_.riskySettings.push_back(std::move(setting));
    }

    // Only Windows keeps access lists; a folder that is not there, or whose
    // list cannot be read, is named among what was not examined.
    bool trustedFolderWritable(const std::string& folder) {
        const std::wstring path = expandedEnvironment(wideFromUtf8(folder));
        if (!isFolderAt(path)) {
            findings_.notes.push_back("trusted folder " + folder + ": not there");
            return false;
        }
        PACL accessList = nullptr;
        ScopedLocal<void> descriptor;
        const DWORD status =
            GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &accessList, nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.receive()));
        if (status != ERROR_SUCCESS) {
            descriptor.release();
            findings_.notExamined.push_back("trusted folder " + folder +
                                            ": its access list cannot be read: " + utf8FromWide(errorText(status)));
            return false;
        }
        return usersMayWrite(accessEntries(accessList), accessList == nullptr);
    }

    static std::vector<AccessEntry> accessEntries(PACL accessList) {
        std::vector<AccessEntry> entries;
        for (DWORD index = 0; accessList && index < accessList->AceCount; ++index) {
            void* ace = nullptr;
            if (!GetAce(accessList, index, &ace))
                continue;
            const auto* header = static_cast<ACE_HEADER*>(ace);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
                continue;
            // Allowed and denied entries share one layout: header, mask, SID.
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            ScopedLocal<wchar_t> sid;
            if (!ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), sid.receive())) {
                sid.release();
                continue;
            }
            entries.push_back(AccessEntry{header->AceType == ACCESS_ALLOWED_ACE_TYPE,
                                          (header->AceFlags & INHERIT_ONLY_ACE) != 0, allowed->Mask,
                                          utf8FromWide(sid.get())});
        }
        return entries;
    }

    void examineFolder(const std::wstring& folder) {
        // A user's support path may name a quarantine run: its copies are
        // the quarantine's, never footholds for repair to take.
        if (liesInDataFolder(folder)) {
            findings_.notes.push_back(utf8FromWide(folder) +
                                      ": left unexamined: it lies in the program's data folder, which holds the "
                                      "quarantine");
            return;
        }
        findings_.folders.push_back(utf8FromWide(folder));
        WIN32_FIND_DATAW entry;
        ScopedFind search(FindFirstFileW(pathIn(folder, L"*").c_str(), &entry));
        if (!search.valid()) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                findings_.notExamined.push_back(utf8FromWide(folder) + ": cannot be listed");
            return;
        }
        std::vector<std::wstring> names;
        // A device's name (com1.lsp) would open the device, not a file.
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !isDeviceName(utf8FromWide(entry.cFileName)))
                names.push_back(entry.cFileName);
        } while (FindNextFileW(search.get(), &entry));
        search.reset();
        std::sort(names.begin(), names.end());
        for (const std::wstring& name : names)
            examineFile(pathIn(folder, name), name);
    }

    // Whatever one file holds or costs, the audit goes on to the next and says
    // what it could not do.
    void examineFile(const std::wstring& path, const std::wstring& wideName) {
        try {
            judgeFile(path, wideName);
        } catch (const std::bad_alloc&) {
            findings_.notExamined.push_back(utf8FromWide(path) + ": not examined: not enough memory to read it");
        } catch (const std::exception& error) {
            findings_.notExamined.push_back(utf8FromWide(path) + ": not examined: " + error.what());
        }
    }

    void judgeFile(const std::wstring& path, const std::wstring& wideName) {
        const std::string place = fromWide(path, kTranscriptCodePage);
        const std::string name = fromWide(wideName, kTranscriptCodePage);
        const FileRead start = readFile(path, kSniffBytes);
        if (!start.opened || start.error != 0) {
            findings_.notExamined.push_back(notReadLine(path, start.error));
            return;
        }
        const ContentFormat format = sniffContent(start.bytes);
        std::optional<Foothold> foothold;
        if (compiledUnderForeignName(name, format)) {
            DWORD error = 0;
            const std::string sha256 = sha256OfFile(path, error);
            if (sha256.empty()) {
                findings_.notExamined.push_back(notReadLine(path, error));
                return;
            }
            foothold = examineSupportFile(place, name, start.bytes, std::string_view(), sha256, utf8FromAnsi936);
        } else if (isLispSourceName(name) && !isCompiledLisp(format)) {
            if (start.size > kLargestLispFile) {
                findings_.notExamined.push_back(utf8FromWide(path) + ": not examined: larger than " +
                                                std::to_string(kLargestLispFile >> 20) +
                                                " MiB, the most the audit reads of a LISP file");
                return;
            }
            const FileRead whole = readFile(path, kLargestLispFile);
            if (!whole.whole) {
                findings_.notExamined.push_back(whole.error != 0 ? notReadLine(path, whole.error)
                                                                 : utf8FromWide(path) + ": cannot be read whole");
                return;
            }
            foothold =
                examineSupportFile(place, name, whole.bytes, whole.bytes, sha256Of(whole.bytes), utf8FromAnsi936);
        }
        if (foothold) {
            foothold->place = utf8FromWide(path);
            findings_.footholds.push_back(std::move(*foothold));
        }
    }

    const AuditRequest& request_;
    AuditFindings findings_;
    std::vector<std::wstring> folders_;
    std::vector<FileIdentity> seen_;
};

}  // namespace

AuditFindings runAudit(const AuditRequest& request) {
    return Audit(request).run();
}

std::vector<Foothold> examineBesideDrawings(const std::string& directory,
                                            const std::vector<BesideDrawingsCandidate>& candidates,
                                            std::vector<std::string>& notExamined) {
    std::vector<Foothold> footholds;
    for (const BesideDrawingsCandidate& candidate : candidates) {
        const std::wstring path = wideFromPath(directory + candidate.name);
        try {
            const FileRead start = readFile(path, kSniffBytes);
            if (!start.opened || start.error != 0) {
                notExamined.push_back(notReadLine(path, start.error));
                continue;
            }
            const std::string evidence = besideDrawingsEvidence(candidate, start.bytes);
            if (evidence.empty())
                continue;
            DWORD error = 0;
            footholds.push_back(makeFoothold(FootholdKind::hiddenBesideDrawings, utf8FromWide(path), evidence,
                                             sha256OfFile(path, error)));
        } catch (const std::exception& error) {
            notExamined.push_back(utf8FromWide(path) + ": not examined: " + error.what());
        }
    }
    return footholds;
}
