// How a scan takes one target file: opened once, the link itself and never
// what it points to, with no other writer or deleter let in while it is held;
// then hashed, copied and judged from that handle, and deleted through it. So
// the file removed is exactly the bytes copied, hashed, judged and reported.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "cli/own_files/links.h"
#include "cli/own_files/sha256.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/scoped_handles.h"

class TakenFile {
  public:
    enum class Open {
        taken,
        inUse,   // another program holds it open for writing, or without letting it be deleted
        link,    // a symbolic link (or other reparse point): neither followed nor removed
        failed,  // anything else: error() says what
    };

    // Opens the file at `path` (a full path). A file held by another program is
    // tried again for about a second.
    Open open(const std::wstring& path);
    bool held() const { return handle_.valid(); }
    // The system's error code of the open, or of the deletion, that failed.
    DWORD error() const { return error_; }

    const FileIdentity& identity() const { return identity_; }
    const BY_HANDLE_FILE_INFORMATION& information() const { return information_; }

    // Reads the whole file from its start into `hash`, and into `copy` too when
    // it is a handle. False and the system's error code when a read, a write or
    // the hash fails, or when fewer or more bytes came than the file holds.
    bool read(Sha256& hash, HANDLE copy, std::uint64_t& size, DWORD& error);

    // The whole file from its start into `bytes`, as read() reads it. False and
    // the system's error code when a read fails or the size differs.
    bool readAll(std::string& bytes, DWORD& error);

    // Deletes the file this handle holds. False and the system's error code
    // when the system refuses (a read-only file among others); the file stays.
    bool remove(DWORD& error);

    // Lets the file go; a file whose deletion was asked for is gone then.
    void close() { handle_.reset(); }

    // Gives the file this handle holds another full name in the same volume,
    // never over a file that bears it. False and the system's error code when
    // it cannot.
    bool rename(const std::wstring& path, DWORD& error);

    // The handle, to read what the file carries besides its bytes.
    HANDLE get() const { return handle_.get(); }

  private:
    ScopedHandle handle_;
    DWORD error_ = 0;
    FileIdentity identity_;
    BY_HANDLE_FILE_INFORMATION information_{};
};
