#include "cli/quarantine/taking.h"

#include <algorithm>
#include <vector>

namespace {

// Another program holding the file may let go of it in a moment (an editor
// saving, a copy ending); a file still held after this stays where it is.
constexpr int kOpenTries = 10;
constexpr DWORD kOpenPauseMs = 100;

bool heldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

TakenFile::Open TakenFile::open(const std::wstring& path) {
    handle_.reset();
    error_ = 0;
    for (int attempt = 1;; ++attempt) {
        handle_.reset(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (handle_.valid())
            break;
        error_ = GetLastError();
        if (!heldByAnother(error_))
            return Open::failed;
        if (attempt == kOpenTries)
            return Open::inUse;
        Sleep(kOpenPauseMs);
    }
    if (!GetFileInformationByHandle(handle_.get(), &information_) || !identityOf(handle_.get(), identity_)) {
        error_ = GetLastError();
        handle_.reset();
        return Open::failed;
    }
    if (holdsLink(handle_.get(), path)) {
        handle_.reset();
        error_ = ERROR_CANT_ACCESS_FILE;
        return Open::link;
    }
    return Open::taken;
}

bool TakenFile::read(Sha256& hash, HANDLE copy, std::uint64_t& size, DWORD& error) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return false;
    }
    if (!hash.usable()) {
        error = hash.error();
        return false;
    }
    constexpr DWORD kChunk = 64 * 1024;
    std::vector<char> buffer(kChunk);
    size = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle_.get(), buffer.data(), kChunk, &got, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (got == 0)
            break;
        hash.add(buffer.data(), got);
        if (!hash.usable()) {
            error = hash.error();
            return false;
        }
        DWORD written = 0;
        if (copy && !WriteFile(copy, buffer.data(), got, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (copy && written != got) {
            error = ERROR_DISK_FULL;
            return false;
        }
        size += got;
    }
    // No writer can have come in while the handle is held; this is the last
    // word on that, not the first.
    const std::uint64_t expected =
        (static_cast<std::uint64_t>(information_.nFileSizeHigh) << 32) | information_.nFileSizeLow;
    if (size != expected) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    return true;
}

bool TakenFile::readAll(std::string& bytes, DWORD& error) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return false;
    }
    const std::uint64_t expected =
        (static_cast<std::uint64_t>(information_.nFileSizeHigh) << 32) | information_.nFileSizeLow;
    if (expected > 0x7fffffffu) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    bytes.assign(static_cast<std::size_t>(expected), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD chunk = 0;
        if (!ReadFile(handle_.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &chunk, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (chunk == 0)
            break;
        got += chunk;
    }
    char more = 0;
    DWORD extra = 0;
    if (got != bytes.size() || (ReadFile(handle_.get(), &more, 1, &extra, nullptr) && extra != 0)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    return true;
}

bool TakenFile::rename(const std::wstring& path, DWORD& error) {
    const std::size_t nameBytes = path.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(path.begin(), path.end(), info->FileName);
    if (!SetFileInformationByHandle(handle_.get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        error = error_ = GetLastError();
        return false;
    }
    return true;
}

bool TakenFile::remove(DWORD& error) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        error = error_ = GetLastError();
        return false;
    }
    handle_.reset();
    return true;
}
