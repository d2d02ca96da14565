// The program's own small files, written and read whole: the quarantine's
// index lines and start files, the keep-list, the fleet's record and reports,
// a repaired file's new bytes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/scoped_handles.h"

// Writes all of `bytes` at the file's position and puts them on disk. False and
// the system's error code when the write or the flush fails; a short write is
// ERROR_DISK_FULL.
bool writeChecked(HANDLE file, std::string_view bytes, DWORD& error);

// A new file beside `path` ("FILE.cadclean-<pid>.tmp", or "-<pid>-2"... when
// that name is taken) that no link or earlier file stands behind. Its name in
// `passing`; an invalid handle and the system's error code when none could be made.
ScopedHandle createPassingFile(const std::wstring& path,
                               std::wstring& passing,
                               SECURITY_ATTRIBUTES* security,
                               DWORD share,
                               DWORD& error);

// How putting a file of the program's own in place went.
enum class Replacement { done, notWritten, notPlaced };

// Writes `bytes` whole into a passing file beside `path`, made with `security`
// (null: inherited), and renames it into place, so that a file there stays
// whole until the new one is. Unless done, the passing file is gone and
// `error` is the system's error code.
Replacement replaceWhole(const std::wstring& path, std::string_view bytes, SECURITY_ATTRIBUTES* security, DWORD& error);

// Reads a small file whole, while other programs may only read it. False and
// the system's error code when it cannot be read or is larger than `largest`
// (ERROR_FILE_TOO_LARGE).
bool readSmallFile(const std::wstring& path, std::string& bytes, DWORD largest, DWORD& error);
