#include "cli/quarantine/lock.h"

#include "cli/quarantine/taking.h"

namespace {

bool inUse(DWORD error) {
    // A lock file its last holder let go of a moment ago may still be on its
    // way out (delete pending): that is in use too.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

}  // namespace

// The lock is made anew, or, when a file stands there already (one that a
// killed holder could not leave, or one somebody put there), opened only when
// it is no link: a lock is deleted when it is let go, and that must never be
// the file a link leads to. Marked for deletion at once, it goes with its
// holder, even a killed one.
ExclusiveLock::Take ExclusiveLock::take(const std::wstring& path, DWORD& error) {
    release();
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return inUse(error) ? Take::inUse : Take::failed;
    }
    handle_.reset(lock);
    if (holdsLink(handle_.get(), path)) {
        handle_.reset();
        error = ERROR_CANT_ACCESS_FILE;
        return Take::failed;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        error = GetLastError();
        handle_.reset();
        return Take::failed;
    }
    return Take::taken;
}

ExclusiveLock::Take ExclusiveLock::takeWithin(const std::wstring& path, DWORD waitMs, DWORD& error) {
    const DWORD start = GetTickCount();
    Take outcome;
    while ((outcome = take(path, error)) == Take::inUse && GetTickCount() - start < waitMs)
        Sleep(50);
    return outcome;
}
