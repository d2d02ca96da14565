#include "cli/output_file.h"

#include <iterator>

#include "cli/console.h"
#include "cli/windows_text.h"

bool OutputFile::create() {
    passing_ = path_ + L".cadclean-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(passing_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        complain(GetLastError());
        return false;
    }
    handle_.reset(file);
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
    DWORD error = GetLastError();
    handle_.reset();
    if (flushed && MoveFileExW(passing_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (flushed)
        error = GetLastError();
    complain(error);
    discard();
    return false;
}

void OutputFile::discard() {
    handle_.reset();
    if (!passing_.empty())
        DeleteFileW(passing_.c_str());
    passing_.clear();
}

void OutputFile::complain(DWORD error) const {
    printError(L"cannot write the " + describe() + L": " + errorText(error));
}
