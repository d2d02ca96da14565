#include "cli/output_file.h"

#include <iterator>

#include "cli/console.h"
#include "cli/windows_text.h"

// A path in the form two paths are compared in: full, long names for the part
// that exists, one letter case.
std::wstring comparablePath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    std::wstring result = length > 0 && length < std::size(full) ? std::wstring(full, length) : path;
    // The long form of the deepest part that exists, and the rest as given.
    std::wstring rest;
    for (;;) {
        wchar_t longer[MAX_PATH * 2];
        const DWORD size = GetLongPathNameW(result.c_str(), longer, static_cast<DWORD>(std::size(longer)));
        if (size > 0 && size < std::size(longer)) {
            result = std::wstring(longer, size) + rest;
            break;
        }
        const std::size_t separator = result.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator < 3) {
            result += rest;
            break;
        }
        rest = result.substr(separator) + rest;
        result.erase(separator);
    }
    std::wstring upper(result.size(), L'\0');
    if (!result.empty() &&
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, result.c_str(), static_cast<int>(result.size()), &upper[0],
                     static_cast<int>(upper.size())) == static_cast<int>(result.size()))
        return upper;
    return result;
}

OutputFile::OutputFile(const std::string& path, const wchar_t* what) : path_(wideFromPath(path)), what_(what) {}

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
