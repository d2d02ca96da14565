// Owners for what the system hands out, one kind each, so that every path out of
// a function releases what it opened. An owner holds one resource or none; it
// may be moved, never copied, and releases what it holds when it goes.
#pragma once

#include <windows.h>

#include <utility>

// One owner, for the kind of resource `Kind` describes: its value type, the value
// that stands for none, which values the system returns for none, and the call
// that releases it.
template <typename Kind>
class Scoped {
  public:
    using Value = typename Kind::Value;

    Scoped() = default;
    explicit Scoped(Value value) : value_(value) {}
    ~Scoped() { reset(); }
    Scoped(Scoped&& other) noexcept : value_(other.release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    bool valid() const { return !Kind::isNone(value_); }
    Value get() const { return value_; }

    // Releases what it holds, then holds `value`.
    void reset(Value value = Kind::none()) {
        if (valid())
            Kind::release(value_);
        value_ = value;
    }

    // Hands what it holds to the caller, releasing nothing.
    Value release() { return std::exchange(value_, Kind::none()); }

    // For a call that returns its resource through a pointer: releases what it
    // holds and gives the place the call writes to.
    Value* receive() {
        reset();
        return &value_;
    }

  private:
    Value value_ = Kind::none();
};

namespace resource_kinds {

// Closed with CloseHandle. Some calls fail with NULL, others with
// INVALID_HANDLE_VALUE; both are none.
struct KernelObject {
    using Value = HANDLE;
    static Value none() { return nullptr; }
    static bool isNone(Value value) { return value == nullptr || value == INVALID_HANDLE_VALUE; }
    static void release(Value value) { CloseHandle(value); }
};

struct DirectorySearch {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool isNone(Value value) { return value == INVALID_HANDLE_VALUE; }
    static void release(Value value) { FindClose(value); }
};

struct ChangeWatch {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool isNone(Value value) { return value == INVALID_HANDLE_VALUE; }
    static void release(Value value) { FindCloseChangeNotification(value); }
};

struct CryptContext {
    using Value = HCRYPTPROV;
    static Value none() { return 0; }
    static bool isNone(Value value) { return value == 0; }
    static void release(Value value) { CryptReleaseContext(value, 0); }
};

struct CryptHash {
    using Value = HCRYPTHASH;
    static Value none() { return 0; }
    static bool isNone(Value value) { return value == 0; }
    static void release(Value value) { CryptDestroyHash(value); }
};

struct RegistryKey {
    using Value = HKEY;
    static Value none() { return nullptr; }
    static bool isNone(Value value) { return value == nullptr; }
    static void release(Value value) { RegCloseKey(value); }
};

// What the system allocated for the caller and leaves to LocalFree: the texts of
// FormatMessage and ConvertSidToStringSid, the descriptors of GetNamedSecurityInfo.
template <typename T>
struct LocalAllocation {
    using Value = T*;
    static Value none() { return nullptr; }
    static bool isNone(Value value) { return value == nullptr; }
    static void release(Value value) { LocalFree(value); }
};

}  // namespace resource_kinds

// A file, a process, a Toolhelp snapshot or an access token.
using ScopedHandle = Scoped<resource_kinds::KernelObject>;
// A search of FindFirstFile and its kin.
using ScopedFind = Scoped<resource_kinds::DirectorySearch>;
// A watch of FindFirstChangeNotification.
using ScopedChangeWatch = Scoped<resource_kinds::ChangeWatch>;
using ScopedCryptContext = Scoped<resource_kinds::CryptContext>;
using ScopedCryptHash = Scoped<resource_kinds::CryptHash>;
// An open registry key (RegOpenKeyEx, RegLoadAppKey).
using ScopedKey = Scoped<resource_kinds::RegistryKey>;
template <typename T>
using ScopedLocal = Scoped<resource_kinds::LocalAllocation<T>>;
