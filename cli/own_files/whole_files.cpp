/*
 * Writes and reads the program's small files whole. writeChecked turns short writes into errors
 * and flushes. createPassingFile takes a fresh name beside the target that nothing stood at.
 * replaceWhole writes into that name, closes it and renames it over the target, deleting it on any
 * failure. readSmallFile refuses a file above a given size before reading.
 */
#include "cli/own_files/whole_files.h"

#include "cli/own_files/links.h"

bool writeChecked(HANDLE file, std::string_view bytes, DWORD& error) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
        return false;
    }
    if (written != bytes.size()) {
        error = ERROR_DISK_FULL;
        return false;
    }
    // The bytes are on disk before a caller renames the file into place, so a crash cannot leave a
    // renamed but unwritten file.
    if (!FlushFileBuffers(file)) {
        error = GetLastError();
        return false;
    }
    return true;
}

// Only a name nothing stands at is taken: a link put there in advance (the
// process id is easy to guess) would have the output written wherever it leads.
ScopedHandle createPassingFile(const std::wstring& path,
                               std::wstring& passing,
                               SECURITY_ATTRIBUTES* security,
                               DWORD share,
                               DWORD& error) {
    // For "d:\x.log" and process 1234: "d:\x.log.cadclean-1234.tmp", then
    // "d:\x.log.cadclean-1234-2.tmp" through "-10".
    const std::wstring stem = path + L".cadclean-" + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 1; attempt <= 10; ++attempt) {
        passing = stem + (attempt == 1 ? L"" : L"-" + std::to_wstring(attempt)) + L".tmp";
        // CREATE_NEW fails when anything bears the name, a link included, so nothing existing is
        // ever opened.
        ScopedHandle file(CreateFileW(passing.c_str(), GENERIC_WRITE, share, security, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.valid())
            return file;
        error = GetLastError();
        // Only a taken name moves on to the next attempt; any other error ends the search with
        // that code.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    // Cleared so that a caller never deletes a name this call did not make.
    passing.clear();
    return ScopedHandle();
}

Replacement replaceWhole(const std::wstring& path,
                         std::string_view bytes,
                         SECURITY_ATTRIBUTES* security,
                         DWORD& error) {
    std::wstring passing;
    {
        // Share 0 keeps others out while writing. The block closes the handle before the rename,
        // which the exclusive open would otherwise block.
        ScopedHandle file = createPassingFile(path, passing, security, 0, error);
        if (!file.valid() || !writeChecked(file.get(), bytes, error)) {
            // Closed first, since deleteOwnFile opens the name again and the exclusive handle
            // would refuse it.
            file.reset();
            if (!passing.empty())
                deleteOwnFile(passing);
            return Replacement::notWritten;
        }
    }
    // One rename replaces the old file, so readers see either it or the whole new one;
    // write-through returns only once the move is on disk.
    if (!MoveFileExW(passing.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        deleteOwnFile(passing);
        return Replacement::notPlaced;
    }
    return Replacement::done;
}

bool readSmallFile(const std::wstring& path, std::string& bytes, DWORD largest, DWORD& error) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        error = GetLastError();
        return false;
    }
    // Checked before resize, so `largest` bounds the memory taken.
    if (size.QuadPart > largest) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips the read and yields empty bytes with true.
    if (!bytes.empty() &&
        (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())) {
        // A read that succeeded but came back short may set no error code; ERROR_HANDLE_EOF stands
        // in then.
        error = got != bytes.size() && GetLastError() == 0 ? ERROR_HANDLE_EOF : GetLastError();
        return false;
    }
    return true;
}
