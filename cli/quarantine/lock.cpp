#include "cli/quarantine/lock.h"

ExclusiveLock::Take ExclusiveLock::take(const std::wstring& path, DWORD& error) {
    release();
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        handle_.reset(lock);
        return Take::taken;
    }
    error = GetLastError();
    // A lock file its last holder let go of a moment ago may still be on its
    // way out (delete pending): that is in use too.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Take::inUse : Take::failed;
}

ExclusiveLock::Take ExclusiveLock::takeWithin(const std::wstring& path, DWORD waitMs, DWORD& error) {
    const DWORD start = GetTickCount();
    Take outcome;
    while ((outcome = take(path, error)) == Take::inUse && GetTickCount() - start < waitMs)
        Sleep(50);
    return outcome;
}
