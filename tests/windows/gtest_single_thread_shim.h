// Force-included into GoogleTest's own sources only. Built without thread
// support (see CMakeLists.txt), GoogleTest still runs death tests on MinGW, and
// those use a handle owner that it declares only in its thread-safe build.
#pragma once

#include <windows.h>

namespace testing {
namespace internal {

class AutoHandle {
  public:
    typedef void* Handle;
    AutoHandle() = default;
    explicit AutoHandle(Handle handle) : handle_(handle) {}
    ~AutoHandle() { Reset(); }
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;

    Handle Get() const { return handle_; }
    void Reset() { Reset(INVALID_HANDLE_VALUE); }
    void Reset(Handle handle) {
        if (handle_ != handle && handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace internal
}  // namespace testing
