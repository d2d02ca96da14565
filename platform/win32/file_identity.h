// Which file or directory an open handle names: the volume and the file's id on
// it, which together name one file whatever path reaches it.
#pragma once

#include <windows.h>

#include <cstring>

struct FileIdentity {
    ULONGLONG volumeSerial = 0;
    BYTE id[16] = {};

    bool operator==(const FileIdentity& other) const {
        return volumeSerial == other.volumeSerial && std::memcmp(id, other.id, sizeof id) == 0;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// False when the system cannot say. The 128-bit id where the system gives one
// (Windows 8 on; ReFS ids do not fit in 64 bits), else the 64-bit file index;
// a system gives the same kind for every file of a volume, so identities are
// compared like for like.
inline bool identityOf(HANDLE file, FileIdentity& identity) {
    FILE_ID_INFO wide{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &wide, sizeof wide)) {
        identity.volumeSerial = wide.VolumeSerialNumber;
        std::memcpy(identity.id, wide.FileId.Identifier, sizeof identity.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    identity = FileIdentity();
    identity.volumeSerial = information.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    std::memcpy(identity.id, &index, sizeof index);
    return true;
}
