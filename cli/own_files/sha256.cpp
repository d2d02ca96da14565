/*
 * Computes SHA-256 through the CryptoAPI: the constructor gets a verify-only provider context and
 * a SHA-256 hash object, add feeds bytes, and hex finishes the hash and writes it out. A failing
 * step records the system's error and drops the hash handle. After that, usable is false, later
 * adds do nothing and hex is empty.
 */
#include "cli/own_files/sha256.h"

#include <vector>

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

void Sha256::fail() {
    error_ = GetLastError();
    // A failed call that left no error code still records one, so error() never reads 0 after a
    // failure.
    if (error_ == 0)
        error_ = ERROR_INVALID_FUNCTION;
}

void Sha256::add(const void* bytes, std::size_t size) {
    // Once the hash is dropped, the rest of the input is skipped, and callers learn of it through
    // usable().
    if (hash_.valid() && !CryptHashData(hash_.get(), static_cast<const BYTE*>(bytes), static_cast<DWORD>(size), 0)) {
        fail();
        hash_.reset();
    }
}

// Reading HP_HASHVAL finishes the CryptoAPI hash: call hex once, after every add, since later adds
// fail.
std::string Sha256::hex() {
    BYTE value[32];
    DWORD size = sizeof value;
    if (!hash_.valid() || !CryptGetHashParam(hash_.get(), HP_HASHVAL, value, &size, 0) || size != sizeof value)
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (BYTE byte : value) {
        // High nibble first: byte 0x3a gives "3a", so 32 bytes give the 64 digits isSha256
        // expects.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Stops cleanly only when a read returns 0 bytes, at the end of the source. `copied` counts only
// chunks both hashed and written whole.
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
        if (got == 0)
            return true;
        hash.add(buffer.data(), got);
        // Checked before the write, so a chunk the hash missed never reaches the target.
        if (!hash.usable()) {
            error = hash.error();
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), got, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (written != got) {
            error = ERROR_DISK_FULL;
            return false;
        }
        copied += got;
    }
}

std::string sha256Of(const std::string& bytes) {
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex();
}

bool hashFile(const std::wstring& path, std::uint64_t& size, std::string& sha256) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return file.valid() && hashOpenFile(file.get(), size, sha256);
}

bool hashOpenFile(HANDLE file, std::uint64_t& size, std::string& sha256) {
    Sha256 hash;
    std::vector<char> buffer(64 * 1024);
    size = 0;
    for (;;) {
        DWORD got = 0;
        // Checked before every read, the first too: a provider that failed in the constructor, or
        // an add that failed in the last round, ends here with false.
        if (!hash.usable() || !ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        hash.add(buffer.data(), got);
        size += got;
    }
    sha256 = hash.hex();
    // An empty file still succeeds, with size 0 and the hash of no bytes.
    return !sha256.empty();
}
