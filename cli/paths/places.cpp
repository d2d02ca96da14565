#include "cli/paths/places.h"

#include <iterator>
#include <vector>

#include "cli/own_files/folders.h"
#include "cli/paths/path_forms.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Opens what `path` names for nothing but its attributes, letting everyone
// else do anything meanwhile; a folder too.
ScopedHandle openToLookAt(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::wstring upperCased(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    if (!text.empty() && LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                      &upper[0], static_cast<int>(upper.size())) == static_cast<int>(text.size()))
        return upper;
    return text;
}

std::wstring lastNameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The path without its last name; empty at a root.

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_NAME;
}

// Fills `place` for `path` as it stands. False and why when the system answers
// neither "here it is" nor "nothing is there".
bool lookAt(const std::wstring& path, Place& place, std::wstring& why) {
    place.path = path;
    ScopedHandle handle = openToLookAt(path);
    if (handle.valid()) {
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
            why = L"it is a device, not a file on a disk";
            return false;
        }
        if (!GetFileInformationByHandle(handle.get(), &information) || !identityOf(handle.get(), place.identity)) {
            why = L"the system cannot say which file it is: " + errorText(GetLastError());
            return false;
        }
        place.exists = true;
        place.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else if (!isMissing(GetLastError())) {
        why = L"the system cannot say what is there: " + errorText(GetLastError());
        return false;
    }
    // The nearest folder that exists, and the names below it.
    std::wstring folder = place.exists && place.folder ? path : folderOf(path);
    std::wstring rest = place.exists ? std::wstring() : lastNameOf(path);
    while (!folder.empty() && !identityAt(folder, place.nearest)) {
        rest = lastNameOf(folder) + L"\\" + rest;
        folder = folderOf(folder);
    }
    place.rest = upperCased(rest);
    return true;
}

bool fitsUse(const Place& place, PathUse use, std::wstring& why) {
    switch (use) {
        case PathUse::readFile:
            if (!place.exists)
                why = L"there is no such file";
            else if (place.folder)
                why = L"it is a folder, not a file";
            break;
        case PathUse::writeFile:
            if (place.exists && place.folder)
                why = L"it is a folder, not a file";
            break;
        case PathUse::walkFolder:
            if (!place.exists || !place.folder)
                why = L"it is not an existing folder or drive";
            break;
    }
    return why.empty();
}

}  // namespace

std::wstring folderOf(const std::wstring& path) {
    const std::wstring root = wideFromUtf8(rootOf(utf8FromWide(path)));
    const std::size_t separator = path.find_last_of(L'\\');
    if (separator == std::wstring::npos || path.size() <= root.size())
        return std::wstring();
    return separator + 1 <= root.size() ? root : path.substr(0, separator);
}

std::wstring pathIn(const std::wstring& folder, const std::wstring& name) {
    const wchar_t last = folder.empty() ? L'\\' : folder.back();
    return last == L'\\' || last == L'/' || last == L':' ? folder + name : folder + L"\\" + name;
}

bool isFolderAt(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring fullPathOf(const std::wstring& path) {
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::wstring();
        if (length < full.size())
            return std::wstring(full.data(), length);
        full.resize(length);
    }
}

bool identityAt(const std::wstring& path, FileIdentity& identity) {
    ScopedHandle handle = openToLookAt(path);
    return handle.valid() && identityOf(handle.get(), identity);
}

Place placeAt(const std::wstring& fullPath) {
    Place place;
    std::wstring ignored;
    lookAt(fullPath, place, ignored);
    return place;
}

bool placeOf(const std::wstring& given, PathUse use, Place& place, std::wstring& why) {
    const PathForm form = plainFormOf(utf8FromWide(given));
    if (!form.refusal.empty()) {
        why = wideFromUtf8(form.refusal);
        return false;
    }
    const std::wstring full = fullPathOf(wideFromUtf8(form.plain));
    if (full.empty() || plainFormOf(utf8FromWide(full)).prefixed || !plainFormOf(utf8FromWide(full)).refusal.empty() ||
        rootOf(utf8FromWide(full)).empty()) {
        why = full.rfind(L"\\\\.\\", 0) == 0 ? L"it names a device (such as NUL, CON, AUX or COM1), not a file"
                                             : L"it does not read as a full path of a drive or a share";
        return false;
    }
    if (full.find(L':', 2) != std::wstring::npos) {
        why = L"it names a stream of a file (a colon after the drive), not a file";
        return false;
    }
    if (isDeviceName(utf8FromWide(lastNameOf(full)))) {
        why = L"it bears a device's name (such as NUL, CON, AUX or COM1), which Windows opens as the device";
        return false;
    }
    if (!lookAt(full, place, why) || !fitsUse(place, use, why))
        return false;
    if (form.prefixed) {
        // The prefix turns off the system's reading of the path (trailing dots
        // and blanks, "..", short names): the plain form must still be the same file.
        Place asGiven;
        std::wstring ignored;
        if (!lookAt(given, asGiven, ignored) || !samePlace(asGiven, place)) {
            why = L"its \\\\?\\ form and its plain form " + full + L" lead to different places";
            return false;
        }
    }
    return true;
}

bool samePlace(const Place& a, const Place& b) {
    if (a.exists != b.exists)
        return false;
    if (a.exists)
        return a.identity == b.identity;
    return a.nearest == b.nearest && a.rest == b.rest;
}

bool liesInside(const Place& place, const FileIdentity& folder) {
    if (place.exists && place.identity == folder)
        return true;
    // Every folder on the way by the path's own names...
    FileIdentity identity;
    for (std::wstring way = folderOf(place.path); !way.empty(); way = folderOf(way)) {
        if (identityAt(way, identity) && identity == folder)
            return true;
    }
    // ... and by the names the system resolves them to: a folder on the way may
    // be a link into the folder from elsewhere. Only identities are compared;
    // the resolved names are used to open folders, never compared as text
    // (under Wine they may name another drive letter for the same folder).
    const std::wstring nearest = place.exists ? place.path : std::wstring();
    std::wstring start = nearest;
    if (start.empty()) {
        for (std::wstring way = folderOf(place.path); !way.empty(); way = folderOf(way)) {
            if (identityAt(way, identity)) {
                start = way;
                break;
            }
        }
    }
    ScopedHandle handle = start.empty() ? ScopedHandle() : openToLookAt(start);
    if (!handle.valid())
        return false;
    std::vector<wchar_t> resolved(MAX_PATH * 2);
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), resolved.data(), static_cast<DWORD>(resolved.size()), VOLUME_NAME_DOS);
    if (length == 0 || length >= resolved.size())
        return false;
    for (std::wstring way(resolved.data(), length); !way.empty();) {
        if (identityAt(way, identity) && identity == folder)
            return true;
        const std::size_t separator = way.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator <= 6)  // not up to "\\?\X:", the volume itself
            break;
        way.erase(separator);
    }
    return false;
}

bool liesInDataFolder(const std::wstring& fullPath) {
    const Place data = placeAt(dataFolder());
    return data.exists && liesInside(placeAt(fullPath), data.identity);
}

std::wstring longPathOf(const std::wstring& path) {
    std::vector<wchar_t> longPath(MAX_PATH);
    for (;;) {
        const DWORD length = GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
        if (length == 0)
            return path;
        if (length < longPath.size())
            return std::wstring(longPath.data(), length);
        longPath.resize(length);
    }
}
