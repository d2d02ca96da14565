#include "cli/own_files/links.h"

#include <vector>

#include "cli/own_files/sha256.h"
#include "platform/win32/scoped_handles.h"

namespace {

std::wstring finalPathOf(HANDLE handle) {
    std::vector<wchar_t> path(MAX_PATH * 2);
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    return length > 0 && length < path.size() ? std::wstring(path.data(), length) : std::wstring();
}

bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Windows opens a symbolic link itself when asked (FILE_FLAG_OPEN_REPARSE_POINT)
// and marks it a reparse point. Wine 8 does neither for a link to a file: it
// opens the file the link points to, and deleting through that handle deletes
// that file. What gives such a link away is where the system says the handle's
// file lies: not in the folder the link was listed in, or not under the link's
// own name. Only this is asked of the resolved names; they are never recorded.
bool resolvesElsewhere(HANDLE file, const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L'\\');
    if (separator == std::wstring::npos)
        return false;
    std::wstring folderPath = path.substr(0, separator);
    if (folderPath.size() == 2 && folderPath[1] == L':')
        folderPath += L'\\';
    ScopedHandle folder(CreateFileW(folderPath.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring fileResolved = finalPathOf(file);
    const std::wstring folderResolved = folder.valid() ? finalPathOf(folder.get()) : std::wstring();
    if (fileResolved.empty() || folderResolved.empty())
        return false;  // the system cannot say; the attributes have been asked already
    const std::wstring expected =
        folderResolved + (folderResolved.back() == L'\\' ? L"" : L"\\") + path.substr(separator + 1);
    return !sameTextIgnoringCase(fileResolved, expected);
}

void markReadOnly(HANDLE file, FILE_BASIC_INFO basic, bool readOnly) {
    basic.FileAttributes =
        readOnly ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY : basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;  // 0: left as they are
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Deletes the name through which the handle holds its file, opened with
// DELETE; a read-only file too (a support file set aside by a repair keeps its
// read-only attribute). Every name of a file shares its attributes, so a file
// that keeps another name keeps its read-only mark.
bool deleteThrough(HANDLE file) {
    FILE_BASIC_INFO basic{};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool readOnly = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
                          (basic.FileAttributes & FILE_ATTRIBUTE_READONLY);
    const bool otherNames = GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1;
    if (readOnly)
        markReadOnly(file, basic, false);
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    if (readOnly && (otherNames || !deleted))
        markReadOnly(file, basic, true);
    return deleted;
}

}  // namespace

bool holdsLink(HANDLE file, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return true;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || resolvesElsewhere(file, path);
}

bool deleteOwnFile(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() && !holdsLink(file.get(), path) && deleteThrough(file.get());
}

bool hasOtherNames(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    return file.valid() && GetFileInformationByHandle(file.get(), &information) && information.nNumberOfLinks > 1;
}

OwnFileDeletion deleteOwnFileIf(const std::wstring& path, const std::function<bool(HANDLE)>& wrote) {
    ScopedHandle file(CreateFileW(path.c_str(), DELETE | GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return OwnFileDeletion::absent;
        // This program never makes a folder under such a name.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? OwnFileDeletion::foreign
                   : OwnFileDeletion::failed;
    }
    // A file this program wrote has one name; one with another name elsewhere
    // is someone else's, even holding the same bytes.
    BY_HANDLE_FILE_INFORMATION information;
    if (holdsLink(file.get(), path) ||
        (GetFileInformationByHandle(file.get(), &information) && information.nNumberOfLinks > 1))
        return OwnFileDeletion::foreign;
    if (!wrote(file.get()))
        return OwnFileDeletion::foreign;
    return deleteThrough(file.get()) ? OwnFileDeletion::deleted : OwnFileDeletion::failed;
}

OwnFileDeletion deleteOwnFileHolding(const std::wstring& path, std::uint64_t size, const std::string& sha256) {
    return deleteOwnFileIf(path, [&](HANDLE file) { return holdsExactly(file, size, sha256); });
}

bool holdsExactly(HANDLE file, std::uint64_t size, const std::string& sha256) {
    LARGE_INTEGER start{};
    std::uint64_t found = 0;
    std::string hash;
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && hashOpenFile(file, found, hash) && found == size &&
           hash == sha256;
}
