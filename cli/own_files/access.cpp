#include "cli/own_files/access.h"

// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "cli/own_files/links.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// One kind of information of the process's own token; empty when it cannot be read.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    ScopedHandle token;
    std::vector<BYTE> buffer;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive()))
        return buffer;
    DWORD size = 0;
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token.get(), kind, buffer.data(), size, &size))
        buffer.clear();
    return buffer;
}

// The SID of the user the process runs as.
std::vector<BYTE> tokenUser() {
    return tokenInformation(TokenUser);
}

PSID sidIn(std::vector<BYTE>& sidBuffer) {
    return sidBuffer.empty() ? nullptr : reinterpret_cast<PSID>(sidBuffer.data());
}

// Who owns a file this process makes: Administrators for an elevated
// administrator (unless a policy gives files to their creator), SYSTEM for
// SYSTEM. Found by making one, since that is what the system decides.
std::vector<BYTE> ownerOfNewFiles() {
    std::vector<BYTE> owner;
    wchar_t folder[MAX_PATH];
    wchar_t probe[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"ccl", 0, probe))
        return owner;
    PSID sid = nullptr;
    ScopedLocal<void> descriptor;
    if (GetNamedSecurityInfoW(probe, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                              descriptor.receive()) == ERROR_SUCCESS &&
        sid && IsValidSid(sid))
        owner.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    DeleteFileW(probe);
    return owner;
}

PSID userSid(std::vector<BYTE>& tokenUserBuffer) {
    return tokenUserBuffer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(tokenUserBuffer.data())->User.Sid;
}

std::wstring sidText(PSID sid) {
    ScopedLocal<wchar_t> text;
    if (!ConvertSidToStringSidW(sid, text.receive()))
        return std::wstring();
    return text.get();
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

// Administrators, SYSTEM, the user running this, and "the creator" of what the
// folder will hold (whoever made it through a trusted folder: one of those).
bool isTrusted(PSID sid, PSID user) {
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || (user && EqualSid(sid, user));
}

std::wstring accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return domainSize ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return sidText(sid);
}

// Every right that would let someone change the folder or what it holds.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

// Inherit-only entries count too: they are what the folder's files would get.
std::wstring untrustedChanger(PACL dacl, PSID user) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return L"someone";
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kChangeRights) && !isTrusted(sid, user))
            return accountName(sid);
    }
    return std::wstring();
}

}  // namespace

bool isElevated() {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
}

SecurityAttributes::SecurityAttributes(const std::wstring& sddl) {
    if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                              descriptor_.receive(), nullptr)) {
        descriptor_.release();
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE;
}

std::wstring programFolderSddl() {
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (isElevated())
        return sddl;
    std::vector<BYTE> user = tokenUser();
    return user.empty() ? std::wstring() : sddl + L"(A;OICI;FA;;;" + sidText(userSid(user)) + L")";
}

std::wstring adminsOnlyFileSddl() {
    return isElevated() ? L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)" : std::wstring();
}

std::wstring distrustOf(const std::wstring& path, Trusted trusted) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return L"it cannot be read";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return L"it is a link";
    PSID owner = nullptr;
    PACL dacl = nullptr;
    ScopedLocal<void> descriptor;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, descriptor.receive()) != ERROR_SUCCESS)
        return L"its access list cannot be read";
    std::vector<BYTE> user = trusted == Trusted::adminsOrUser ? tokenUser() : ownerOfNewFiles();
    PSID trustedUser = trusted == Trusted::adminsOrUser ? userSid(user) : sidIn(user);
    if (!owner || !isTrusted(owner, trustedUser))
        return L"it belongs to " + (owner ? accountName(owner) : std::wstring(L"no one"));
    if (!dacl)
        return L"anyone may change it";
    const std::wstring changer = untrustedChanger(dacl, trustedUser);
    if (!changer.empty())
        return L"it lets " + changer + L" change it";
    return std::wstring();
}

bool secureForAdministrators(const std::wstring& folder, DWORD& error) {
    ScopedLocal<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, descriptor.receive(), nullptr)) {
        error = GetLastError();
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
        error = GetLastError();
        return false;
    }
    // Through a handle to the folder itself, never by its name: a name may be
    // turned into a link to anywhere between a check and the change.
    ScopedHandle handle(CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
        error = GetLastError();
        return false;
    }
    if (holdsLink(handle.get(), folder)) {
        error = ERROR_CANT_ACCESS_FILE;
        return false;
    }
    error =
        SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        owner, nullptr, dacl, nullptr);
    return error == ERROR_SUCCESS;
}
