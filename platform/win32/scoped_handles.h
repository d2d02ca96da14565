// Owners for the kernel handles the platform layer opens, so that every path out
// of a function closes what it opened.
#pragma once

#include <windows.h>

// A handle closed with CloseHandle: a file, a process or a Toolhelp snapshot.
// Holds either a valid handle or none; both INVALID_HANDLE_VALUE and NULL, which
// different API functions return on failure, are taken as none.
class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~ScopedHandle() {
        if (handle_)
            CloseHandle(handle_);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    bool valid() const { return handle_ != nullptr; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};
