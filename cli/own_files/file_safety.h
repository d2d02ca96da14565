// What keeps the quarantine honest: hashes of what it holds, access lists on the
// folders it makes, and the checks that decide whether a run folder may be
// trusted by a restore.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/scoped_handles.h"

// SHA-256 through the system's cryptographic provider (from Windows XP SP3 on).
class Sha256 {
  public:
    Sha256();

    bool usable() const { return hash_.valid(); }
    // The system's error code of the step that failed; 0 while usable.
    DWORD error() const { return error_; }
    void add(const void* bytes, std::size_t size);
    // Lower-case hexadecimal; empty when the provider failed.
    std::string hex();

  private:
    void fail();

    ScopedCryptContext provider_;  // released after the hash, which it made
    ScopedCryptHash hash_;
    DWORD error_ = 0;
};

// Copies what `source` holds from where it stands into `target`, hashing it on
// the way, so that the bytes hashed are the bytes written. False and the
// system's error code when a read, a write or the hash fails; `copied` is the
// number of bytes copied.
bool copyAndHash(HANDLE source, HANDLE target, Sha256& hash, std::uint64_t& copied, DWORD& error);

// The size and SHA-256 of what the file at `path` holds; false when it cannot be
// read whole. Shared, so that another program may keep it open.
bool hashFile(const std::wstring& path, std::uint64_t& size, std::string& sha256);

// A file copied into the quarantine, or why it could not be.
struct QuarantineCopy {
    std::wstring error;  // empty when the copy is whole and on disk
    DWORD code = 0;      // the system's error code that goes with it
    std::uint64_t size = 0;
    std::string sha256;
    DWORD attributes = 0;
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
};

// Copies `source` to the new file `copy` (bytes, and the source's attributes and
// times as they were read), flushed to disk. Whole only when every byte the
// file held was copied and hashed.
QuarantineCopy copyIntoQuarantine(const std::wstring& source, const std::wstring& copy);

// Makes each missing folder of the full path `path`, the last with `security`
// and those above it with `parentSecurity`. False and the system's error code
// when one cannot be made or a file stands in the way.
bool makeFolders(const std::wstring& path,
                 SECURITY_ATTRIBUTES* security,
                 SECURITY_ATTRIBUTES* parentSecurity,
                 DWORD& error);

// True when the process runs with the Administrators group in force (elevated,
// or as SYSTEM).
bool isElevated();

// Security attributes made from a security descriptor written in SDDL; null
// when there is none or it could not be made (what is made then inherits).
class SecurityAttributes {
  public:
    explicit SecurityAttributes(const std::wstring& sddl);

    SECURITY_ATTRIBUTES* attributes() { return descriptor_.valid() ? &attributes_ : nullptr; }

  private:
    ScopedLocal<void> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// For a folder the quarantine makes: full control for Administrators and SYSTEM
// only, and for the user too when not elevated, not inherited from the folder
// above. Empty when the user cannot be named.
std::wstring quarantineFolderSddl();

// For a file only Administrators and SYSTEM may change, that belongs to
// Administrators: made elevated only; empty otherwise.
std::wstring adminsOnlyFileSddl();

// Who may own, and change, what this program trusts.
enum class Trusted {
    adminsOrUser,  // Administrators, SYSTEM, or the user running this
    adminsOnly,    // Administrators, SYSTEM, and whoever owns the files this program makes
};

// Why a folder of the quarantine, or a file in it, may not be trusted, or empty
// when it may: one that is a link, that belongs to someone else than `trusted`
// allows, or that lets anyone else change it.
std::wstring distrustOf(const std::wstring& path, Trusted trusted = Trusted::adminsOrUser);

// Gives a folder of the program's own to Administrators, with full control for
// them and SYSTEM alone and nothing inherited: what an elevated command does to
// its data folder and quarantine when someone else made them (a scan run by a
// standard user made them by inheritance, so that user may change them). False
// and the system's error code when the system refuses.
bool secureForAdministrators(const std::wstring& folder, DWORD& error);

// The first folder on the way to `path` that is a link, or empty when none is.
std::wstring linkOnTheWayTo(const std::wstring& path);
