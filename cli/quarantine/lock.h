// A file held open without sharing for as long as something is in use: a second
// holder is refused until it is let go, and the system deletes the file then,
// even when the holder is killed. It holds a quarantine run for one program at
// a time, and the machine's keep-list while keep changes it.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/scoped_handles.h"

class ExclusiveLock {
  public:
    enum class Take { taken, inUse, failed };

    Take take(const std::wstring& path, DWORD& error);
    // Tries again for up to `waitMs` while another holder has it.
    Take takeWithin(const std::wstring& path, DWORD waitMs, DWORD& error);
    bool held() const { return handle_.valid(); }
    void release() { handle_.reset(); }

  private:
    ScopedHandle handle_;
};
