// The program's own small files, written and read whole: the quarantine's
// index lines and start files, the keep-list, the fleet's record and reports,
// a repaired file's new bytes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Writes all of `bytes` at the file's position and puts them on disk. False and
// the system's error code when the write or the flush fails; a short write is
// ERROR_DISK_FULL.
bool writeChecked(HANDLE file, std::string_view bytes, DWORD& error);

// Reads a small file whole, while other programs may only read it. False and
// the system's error code when it cannot be read or is larger than `largest`
// (ERROR_FILE_TOO_LARGE).
bool readSmallFile(const std::wstring& path, std::string& bytes, DWORD largest, DWORD& error);
