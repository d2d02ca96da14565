/*
 * Copies files into the quarantine with a SHA-256 of exactly the bytes written, makes folder
 * chains, and judges who may change a folder or file. Sha256 holds a CryptoAPI provider and hash;
 * copyAndHash feeds it 64 KiB chunks between the read and the write, and copyIntoQuarantine wraps
 * that with opening, flushing and a size check against what the source reported beforehand.
 * distrustOf reads the process token, or probes which owner a newly made file gets, and tests a
 * path's reparse flag, owner and allow entries against that. secureForAdministrators stamps a
 * fixed protected descriptor onto a folder.
 */
#include "cli/own_files/file_safety.h"

// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "cli/paths/path_forms.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

// A verify-only context with no key container is enough for hashing; if either call fails, hash_
// stays invalid, so usable() is false and error() holds the code.
Sha256::Sha256() {
    if (!CryptAcquireContextW(provider_.receive(), nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        provider_.release();
        fail();
    } else if (!CryptCreateHash(provider_.get(), CALG_SHA_256, 0, 0, hash_.receive())) {
        hash_.release();
        fail();
    }
}

// GetLastError can be 0 here; ERROR_INVALID_FUNCTION stands in so that a nonzero error() always
// means a failure, matching "0 while usable".
void Sha256::fail() {
    error_ = GetLastError();
    if (error_ == 0)
        error_ = ERROR_INVALID_FUNCTION;
}

// After one failed CryptHashData the hash is dropped, so later add calls do nothing and hex
// returns empty; callers must check usable() to notice.
void Sha256::add(const void* bytes, std::size_t size) {
    if (hash_.valid() && !CryptHashData(hash_.get(), static_cast<const BYTE*>(bytes), static_cast<DWORD>(size), 0)) {
        fail();
        hash_.reset();
    }
}

// The 32-byte digest becomes 64 characters, high nibble first: a byte 0xA7 gives "a7". A returned
// size other than 32 is treated as failure.
std::string Sha256::hex() {
    BYTE value[32];
    DWORD size = sizeof value;
    if (!hash_.valid() || !CryptGetHashParam(hash_.get(), HP_HASHVAL, value, &size, 0) || size != sizeof value)
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (BYTE byte : value) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Each chunk is hashed before it is written, and the hash is checked before the write, so a
// failing hash stops the copy with nothing unhashed on disk. `copied` counts only chunks written
// in full.
bool copyAndHash(HANDLE source, HANDLE target, Sha256& hash, std::uint64_t& copied, DWORD& error) {
    constexpr DWORD kChunk = 64 * 1024;
    std::vector<char> buffer(kChunk);
    copied = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), kChunk, &got, nullptr)) {
            error = GetLastError();
            return false;
        }
        // A successful synchronous read of zero bytes is the end of the file.
        if (got == 0)
            return true;
        hash.add(buffer.data(), got);
        if (!hash.usable()) {
            error = hash.error();
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), got, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        // A write that reports fewer bytes than asked without failing is reported as
        // ERROR_DISK_FULL.
        if (written != got) {
            error = ERROR_DISK_FULL;
            return false;
        }
        copied += got;
    }
}

// Other programs may keep writing or deleting the file while it is read. A failed add is caught by
// the usable() check before the next read. An empty file gives size 0 and the digest of no bytes,
// so it still succeeds.
bool hashFile(const std::wstring& path, std::uint64_t& size, std::string& sha256) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return false;
    Sha256 hash;
    std::vector<char> buffer(64 * 1024);
    size = 0;
    for (;;) {
        DWORD got = 0;
        if (!hash.usable() || !ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        hash.add(buffer.data(), got);
        size += got;
    }
    sha256 = hash.hex();
    return !sha256.empty();
}

// Steps run in order: open the source, take its size and times, create the copy, copy and hash,
// flush, compare sizes, then take the hex digest. Each failure returns with `error` and `code` set
// and the remaining fields as they stood.
QuarantineCopy copyIntoQuarantine(const std::wstring& source, const std::wstring& copy) {
    QuarantineCopy outcome;
    ScopedHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from.valid()) {
        outcome.code = GetLastError();
        outcome.error = L"cannot read it: " + errorText(outcome.code);
        return outcome;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(from.get(), &information)) {
        outcome.code = GetLastError();
        outcome.error = L"cannot read its attributes: " + errorText(outcome.code);
        return outcome;
    }
    // Used only in messages: "C:\q\run1\a.bin" gives "C:\q\run1"; with no backslash, find_last_of
    // yields npos and the whole path is used.
    const std::wstring folder = copy.substr(0, copy.find_last_of(L'\\'));
    // CREATE_NEW refuses an existing file, so an earlier copy is never overwritten; no sharing
    // keeps others out of the copy while it is written.
    ScopedHandle to(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.valid()) {
        outcome.code = GetLastError();
        outcome.error = L"cannot copy it into " + folder + L": " + errorText(outcome.code);
        return outcome;
    }
    Sha256 hash;
    if (!hash.usable()) {
        outcome.code = hash.error();
        outcome.error = L"cannot compute SHA-256 for its copy: " + errorText(outcome.code);
        return outcome;
    }
    if (!copyAndHash(from.get(), to.get(), hash, outcome.size, outcome.code)) {
        outcome.error = L"cannot copy it into " + folder + L": " + errorText(outcome.code);
        return outcome;
    }
    // Flushed before the copy is called whole, so a success means the bytes reached the disk.
    if (!FlushFileBuffers(to.get())) {
        outcome.code = GetLastError();
        outcome.error = L"cannot copy it into " + folder + L": " + errorText(outcome.code);
        return outcome;
    }
    // The size before copying, rebuilt from two halves: high 1, low 5 gives 4294967301. A
    // difference from the bytes copied means the source grew or shrank meanwhile.
    const std::uint64_t sizeRead =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (outcome.size != sizeRead) {
        outcome.code = ERROR_INVALID_DATA;
        outcome.error = L"it changed while it was copied (" + std::to_wstring(sizeRead) + L" bytes, then " +
                        std::to_wstring(outcome.size) + L")";
        return outcome;
    }
    outcome.sha256 = hash.hex();
    if (outcome.sha256.empty()) {
        outcome.code = hash.error();
        outcome.error = L"cannot compute SHA-256 for its copy: " + errorText(outcome.code);
        return outcome;
    }
    // The source's attributes and times as first read are only recorded here; the copy keeps its
    // own.
    outcome.attributes = information.dwFileAttributes;
    outcome.created = information.ftCreationTime;
    outcome.accessed = information.ftLastAccessTime;
    outcome.written = information.ftLastWriteTime;
    return outcome;
}

// Appending a backslash tells a bare root from a folder: for "d:" the root of "d:\" is 3 long, one
// more than the path, so nothing is made.
bool makeFolders(const std::wstring& path,
                 SECURITY_ATTRIBUTES* security,
                 SECURITY_ATTRIBUTES* parentSecurity,
                 DWORD& error) {
    // A drive's root and a share are there or not; only the folders below them are made.
    if (rootOf(utf8FromWide(path + L"\\")).size() == path.size() + 1)
        return true;  // "d:", "\\server\share": the root itself
    // A path no longer than its root succeeds with ERROR_SUCCESS; one with no recognised root
    // fails with ERROR_BAD_PATHNAME.
    const std::size_t rootLength = rootOf(utf8FromWide(path)).size();
    if (rootLength == 0 || path.size() <= rootLength) {
        error = rootLength == 0 ? ERROR_BAD_PATHNAME : ERROR_SUCCESS;
        return rootLength != 0;
    }
    // Each backslash after the root ends one prefix, and npos gives the full path last: for
    // "C:\a\b" with root "C:\", the prefixes are "C:\a" and then "C:\a\b", the last one taking
    // `security`.
    for (std::size_t end = path.find(L'\\', rootLength);; end = path.find(L'\\', end + 1)) {
        const bool last = end == std::wstring::npos;
        const std::wstring folder = path.substr(0, end);
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(folder.c_str(), last ? security : parentSecurity)) {
                error = GetLastError();
                // Another process may make the folder between the check and the create; that is
                // accepted, though `error` is left at ERROR_ALREADY_EXISTS even on success.
                if (error != ERROR_ALREADY_EXISTS)
                    return false;
            }
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error = ERROR_DIRECTORY;
            return false;
        }
        if (last)
            return true;
    }
}

namespace {

// One kind of information of the process's own token; empty when it cannot be read.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    // The first query only reports the needed size; the second fills the buffer. Any failure
    // leaves the buffer empty.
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

// For a buffer holding a bare SID, as ownerOfNewFiles returns; userSid instead reads a TOKEN_USER.
PSID sidIn(std::vector<BYTE>& sidBuffer) {
    return sidBuffer.empty() ? nullptr : reinterpret_cast<PSID>(sidBuffer.data());
}

// Who owns a file this process makes: Administrators for an elevated
// administrator (unless a policy gives files to their creator), SYSTEM for
// SYSTEM. Found by making one, since that is what the system decides.
std::vector<BYTE> ownerOfNewFiles() {
    // GetTempFileNameW with 0 creates the file, so the probe has a real owner. The SID bytes are
    // copied because the descriptor that holds them is freed on return. The probe is deleted
    // whether or not the owner was read.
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

// The pointer lies inside the buffer and is valid only while that buffer lives.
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
    // A null `user` limits trust to the three well-known SIDs.
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || (user && EqualSid(sid, user));
}

// When the lookup fails, for an unknown account or a name over 256 characters, the SID's string
// form is shown instead.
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
    // Only allow entries are weighed; deny and other entry types are skipped. An entry that cannot
    // be read returns "someone", so the path counts as untrusted. The first offending account is
    // returned.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return L"someone";
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inline, starting at SidStart.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kChangeRights) && !isTrusted(sid, user))
            return accountName(sid);
    }
    return std::wstring();
}

}  // namespace

// CheckTokenMembership with no token tests the caller's effective token, so a standard or filtered
// administrator token gives false.
bool isElevated() {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
}

// For empty or unparseable text the descriptor stays invalid and attributes() returns null, so
// CreateDirectoryW falls back to inheritance.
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

// "P" protects the list from the parent, and "OICI" passes each entry to the files and folders
// inside. When not elevated, the user's SID is added; if the token cannot be read, the result is
// empty.
std::wstring quarantineFolderSddl() {
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (isElevated())
        return sddl;
    std::vector<BYTE> user = tokenUser();
    return user.empty() ? std::wstring() : sddl + L"(A;OICI;FA;;;" + sidText(userSid(user)) + L")";
}

// "O:BA" makes Administrators the owner. No inheritance flags are needed for a file.
std::wstring adminsOnlyFileSddl() {
    return isElevated() ? L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)" : std::wstring();
}

// The link test comes first, so a reparse point is refused before its security is read.
// adminsOrUser trusts the token's user; adminsOnly trusts whoever owns a file this process
// creates, such as Administrators when elevated. A null list grants everyone everything, hence
// "anyone may change it".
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

// The owner and list are taken out of a descriptor parsed from fixed text.
// PROTECTED_DACL_SECURITY_INFORMATION cuts inheritance from the parent, so the folder's inherited
// entries for the user who made it are dropped.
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
    error = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      PROTECTED_DACL_SECURITY_INFORMATION,
                                  owner, nullptr, dacl, nullptr);
    return error == ERROR_SUCCESS;
}

// Only folders above the last backslash are checked, not the final name: "C:\a\b\f.txt" checks
// "C:\a" and then "C:\a\b".
std::wstring linkOnTheWayTo(const std::wstring& path) {
    const std::size_t rootLength = rootOf(utf8FromWide(path)).size();
    if (rootLength == 0)
        return std::wstring();
    for (std::size_t end = path.find(L'\\', rootLength); end != std::wstring::npos;
         end = path.find(L'\\', end + 1)) {
        const std::wstring folder = path.substr(0, end);
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return std::wstring();  // the rest of the way does not exist yet
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return folder;
    }
    return std::wstring();
}
