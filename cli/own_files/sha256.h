// SHA-256 of the files the program handles: what the quarantine holds, what a
// keep-list names, what a repair checks.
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

// The SHA-256 of `bytes`, lower-case hexadecimal; empty when the provider failed.
std::string sha256Of(const std::string& bytes);

// The size and SHA-256 of what the file at `path` holds; false when it cannot be
// read whole. Shared, so that another program may keep it open.
bool hashFile(const std::wstring& path, std::uint64_t& size, std::string& sha256);

// The same of an open file, read from where it stands to its end.
bool hashOpenFile(HANDLE file, std::uint64_t& size, std::string& sha256);
