// Which file or directory an open handle names: its volume and the file's id on
// it, which together name one file whatever path reaches it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

// The volume's serial number and the file's id on it: quick to ask for, but two
// volumes may share a serial number (disks cloned from one image), so files
// whose ids agree are one file only when their identities agree too. Files
// whose ids differ are different files.
struct FileId {
    ULONGLONG volumeSerial = 0;
    BYTE id[16] = {};

    bool operator==(const FileId& other) const {
        return volumeSerial == other.volumeSerial && std::memcmp(id, other.id, sizeof id) == 0;
    }
    bool operator!=(const FileId& other) const { return !(*this == other); }
    bool operator<(const FileId& other) const {
        return volumeSerial != other.volumeSerial ? volumeSerial < other.volumeSerial
                                                  : std::memcmp(id, other.id, sizeof id) < 0;
    }
};

struct FileIdentity {
    std::wstring volume;  // the volume's own name, "\\?\Volume{GUID}"; empty where it has none (a share)
    FileId file;

    bool operator==(const FileIdentity& other) const { return file == other.file && volume == other.volume; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The name of the volume the handle's file lies on: only the volume's part of
// the path the system resolves (which is never used as a path). Two volumes may
// share a serial number (disks cloned from one image), never a name.
inline std::wstring volumeNameOf(HANDLE file) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH, VOLUME_NAME_GUID);
    const std::wstring resolved = length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
    const std::size_t end = resolved.find(L"}\\");
    return resolved.rfind(L"\\\\?\\Volume{", 0) == 0 && end != std::wstring::npos ? resolved.substr(0, end + 1)
                                                                                  : std::wstring();
}

// False when the system cannot say. The 128-bit id where the system gives one
// (Windows 8 on; ReFS ids do not fit in 64 bits), else the 64-bit file index;
// a system gives the same kind for every file of a volume, so ids are compared
// like for like.
inline bool fileIdOf(HANDLE file, FileId& id) {
    id = FileId();
    FILE_ID_INFO wide{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &wide, sizeof wide)) {
        id.volumeSerial = wide.VolumeSerialNumber;
        std::memcpy(id.id, wide.FileId.Identifier, sizeof id.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    id.volumeSerial = information.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    std::memcpy(id.id, &index, sizeof index);
    return true;
}

// False when the system cannot say.
inline bool identityOf(HANDLE file, FileIdentity& identity) {
    identity = FileIdentity();
    if (!fileIdOf(file, identity.file))
        return false;
    identity.volume = volumeNameOf(file);
    return true;
}
