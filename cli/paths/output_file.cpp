/*
 * Drives one output through a passing file. create makes it shared for reading only, write appends
 * with checked counts, and finish flushes, closes and renames it over the place. discard, also run
 * by the destructor, deletes what is left. Each failure is reported by complain.
 */
#include "cli/paths/output_file.h"

#include <iterator>

#include "cli/console/console.h"
#include "cli/own_files/links.h"
#include "cli/own_files/whole_files.h"
#include "cli/text/windows_text.h"

bool OutputFile::create() {
    DWORD error = 0;
    handle_ = createPassingFile(path_, passing_, nullptr, FILE_SHARE_READ, error);
    if (!handle_.valid()) {
        complain(error);
        return false;
    }
    return true;
}

bool OutputFile::write(const std::string& text) {
    DWORD written = 0;
    if (!WriteFile(handle_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        complain(GetLastError());
        return false;
    }
    if (written != text.size()) {
        complain(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool OutputFile::finish() {
    const bool flushed = FlushFileBuffers(handle_.get());
    // Taken at once, before the handle's reset can change the last error.
    DWORD error = GetLastError();
    // Closed before the rename, which the open handle would block.
    handle_.reset();
    if (flushed && MoveFileExW(passing_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Only a failed rename replaces the flush's error; a failed flush keeps its own.
    if (flushed)
        error = GetLastError();
    complain(error);
    // Clears passing_, so the destructor's later discard deletes nothing.
    discard();
    return false;
}

void OutputFile::discard() {
    handle_.reset();
    if (!passing_.empty())
        deleteOwnFile(passing_);
    passing_.clear();
}

void OutputFile::complain(DWORD error) const {
    printError(L"cannot write the " + describe() + L": " + errorText(error));
}
