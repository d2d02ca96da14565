#include "cli/quarantine/repairing.h"

#include <aclapi.h>

#include "cli/console/fault_points.h"
#include "cli/own_files/sha256.h"
#include "cli/own_files/whole_files.h"
#include "cli/quarantine/rules.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

std::wstring openRefusal(TakenFile::Open opened, DWORD error) {
    switch (opened) {
        case TakenFile::Open::taken:
            return std::wstring();
        case TakenFile::Open::inUse:
            return L"another program holds it open (close AutoCAD and try again)";
        case TakenFile::Open::link:
            return L"it is a link, which is neither followed nor changed";
        case TakenFile::Open::failed:
            break;
    }
    return L"cannot open it: " + errorText(error);
}

// Opens and copies the file into the run; refused unless the copy's SHA-256 is
// the one the audit found, and unless restore could put it back where it is.
bool takeChecked(QuarantineKeeper& keeper,
                 TakenFile& taken,
                 const std::string& path,
                 const std::string& sha256,
                 EntryKind kind,
                 PendingCopy& pending,
                 RepairTaking& outcome) {
    const std::string pathFault = recordedPathFault(path, kind);
    if (!pathFault.empty()) {
        outcome.why = L"restore could not put it back: " + wideFromUtf8(pathFault);
        return false;
    }
    const TakenFile::Open opened = taken.open(wideFromUtf8(path));
    if (opened != TakenFile::Open::taken) {
        outcome.why = openRefusal(opened, taken.error());
        return false;
    }
    DWORD code = 0;
    if (!keeper.copy(taken, path, pending, outcome.why, code)) {
        if (code != ERROR_INVALID_DATA)
            outcome.result = RepairTaking::Result::writeFailed;
        return false;
    }
    if (pending.entry.sha256 != sha256) {
        keeper.abandon(pending);
        outcome.why = L"it has changed since the audit read it (its SHA-256 differs); audit again";
        return false;
    }
    pending.entry.kind = kind;
    return true;
}

// The rewritten bytes in a new file beside the place, on disk before it returns.
bool writePassing(const std::wstring& passing, const std::string& bytes, DWORD& error) {
    ScopedHandle file(
        CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        return false;
    }
    error = 0;
    const bool whole = writeChecked(file.get(), bytes, error);
    file.reset();
    if (!whole)
        deleteOwnFile(passing);
    return whole;
}

// Gives the passing file what the taken file carries besides its bytes: its
// access list (protected or inheriting as it was), its attributes and its
// creation time, all through handles.
bool takeOnWhatItCarries(TakenFile& taken, const std::wstring& passing, DWORD& error) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetSecurityInfo(taken.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor);
    if (error != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    ScopedHandle file(CreateFileW(passing.c_str(), FILE_WRITE_ATTRIBUTES | WRITE_DAC | READ_CONTROL, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        LocalFree(descriptor);
        return false;
    }
    const SECURITY_INFORMATION inheritance =
        (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
    error = SetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr, dacl,
                            nullptr);
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS)
        return false;
    const BY_HANDLE_FILE_INFORMATION& was = taken.information();
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = was.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(was.ftCreationTime.dwHighDateTime);
    basic.FileAttributes = was.dwFileAttributes ? was.dwFileAttributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
        return false;
    }
    return true;
}

// Puts the passing file in the taken file's place without ever letting the
// taken file go, so that nothing put at its name meanwhile (a link, another
// file) is followed, replaced or lost: the taken file steps aside through its
// handle, the passing file takes its name (never over anything that appeared
// there), and the taken file, whose bytes the run keeps, is deleted through the
// handle. When the passing file cannot take the name, or the taken file does not
// hold `mustHold`'s bytes (null: any), the taken file goes back.
// This does by hand what ReplaceFileW does, which opens the file anew by its name.
// True when the held file holds exactly these bytes.
bool heldFileHolds(TakenFile& taken, const FileBytes& bytes) {
    Sha256 hash;
    std::uint64_t size = 0;
    DWORD error = 0;
    return taken.read(hash, nullptr, size, error) && size == bytes.size && hash.hex() == bytes.sha256;
}

bool putInPlaceOf(TakenFile& taken,
                  const std::wstring& target,
                  const std::wstring& passing,
                  const FileBytes* mustHold,
                  std::wstring& why) {
    DWORD error = 0;
    if (!takeOnWhatItCarries(taken, passing, error)) {
        deleteOwnFile(passing);
        why = L"cannot give it the file's access list and attributes: " + errorText(error);
        return false;
    }
    if (!taken.rename(replacedPathOf(passing), error)) {
        deleteOwnFile(passing);
        why = errorText(error);
        return false;
    }
    // Read once more, aside, from the handle held since it was checked: the
    // bytes replaced are the bytes checked (no program could have written
    // them since on Windows; under Wine a Linux process can).
    if (mustHold && !heldFileHolds(taken, *mustHold)) {
        DWORD ignored = 0;
        taken.rename(target, ignored);
        deleteOwnFile(passing);
        why = L"it has changed since it was checked; it is left as it is";
        return false;
    }
    if (!MoveFileExW(passing.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DWORD ignored = 0;
        taken.rename(target, ignored);
        deleteOwnFile(passing);
        why = errorText(error);
        return false;
    }
    // The original, whose bytes the run keeps, goes; left aside when it cannot,
    // the next holder of the run clears it.
    taken.close();
    deleteOwnFile(replacedPathOf(passing));
    return true;
}

}  // namespace

bool holdsBytes(const std::wstring& path, std::uint64_t size, const std::string& sha256) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr));
    std::uint64_t found = 0;
    std::string hash;
    return file.valid() && !holdsLink(file.get(), path) && hashOpenFile(file.get(), found, hash) && found == size &&
           hash == sha256;
}

bool isLinkAt(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && holdsLink(file.get(), path);
}

bool replaceHeldFile(const std::wstring& target,
                     const std::wstring& passing,
                     const FileBytes* mustHold,
                     std::wstring& why) {
    TakenFile present;
    const TakenFile::Open opened = present.open(target);
    if (opened != TakenFile::Open::taken) {
        deleteOwnFile(passing);
        why = openRefusal(opened, present.error());
        return false;
    }
    return putInPlaceOf(present, target, passing, mustHold, why);
}

RepairTaking quarantineWhole(QuarantineKeeper& keeper, const std::string& path, const std::string& sha256) {
    RepairTaking outcome;
    TakenFile taken;
    PendingCopy pending;
    if (!takeChecked(keeper, taken, path, sha256, EntryKind::foothold, pending, outcome))
        return outcome;
    DWORD code = 0;
    outcome.id = keeper.commit(pending, outcome.why, code);
    if (outcome.id.empty()) {
        outcome.result = RepairTaking::Result::writeFailed;
        return outcome;
    }
    if (!taken.remove(code)) {
        keeper.drop(outcome.id);
        outcome.id.clear();
        outcome.why = L"cannot delete it: " + errorText(code);
        return outcome;
    }
    taken.close();
    outcome.result = RepairTaking::Result::done;
    return outcome;
}

RepairTaking replaceRewritten(QuarantineKeeper& keeper,
                              const std::string& path,
                              const std::string& sha256,
                              const Rewrite& rewrite) {
    RepairTaking outcome;
    TakenFile taken;
    PendingCopy pending;
    if (!takeChecked(keeper, taken, path, sha256, EntryKind::repaired, pending, outcome))
        return outcome;
    std::string original;
    std::string rewritten;
    std::string refusal;
    DWORD code = 0;
    // The same handle, which no writer has got past, so these are the bytes just hashed.
    if (!taken.readAll(original, code)) {
        keeper.abandon(pending);
        outcome.why = L"cannot read it again: " + errorText(code ? code : ERROR_INVALID_DATA);
        return outcome;
    }
    if (!rewrite(original, rewritten, refusal)) {
        keeper.abandon(pending);
        outcome.why = wideFromUtf8(refusal);
        return outcome;
    }
    pending.entry.repairedSize = rewritten.size();
    pending.entry.repairedSha256 = sha256Of(rewritten);
    outcome.id = keeper.commit(pending, outcome.why, code);
    if (outcome.id.empty()) {
        outcome.result = RepairTaking::Result::writeFailed;
        return outcome;
    }
    const std::wstring target = wideFromUtf8(path);
    const std::wstring passing = passingPath(pending.entry);
    if (!writePassing(passing, rewritten, code)) {
        keeper.drop(outcome.id);
        outcome.id.clear();
        outcome.why = L"cannot write it beside its place: " + errorText(code);
        return outcome;
    }
    faultPoint("replacing");
    std::wstring why;
    const FileBytes takenBytes{pending.entry.size, pending.entry.sha256};
    if (!putInPlaceOf(taken, target, passing, &takenBytes, why)) {
        taken.close();
        outcome.why = L"cannot put the repaired file in its place: " + why;
        // The original is where it was, or aside with its bytes in the run:
        // the copy is dropped only when the original is back in its place.
        if (holdsBytes(target, pending.entry.size, pending.entry.sha256)) {
            keeper.drop(outcome.id);
            outcome.id.clear();
        } else {
            outcome.why += L"; its original is kept as " + wideFromUtf8(outcome.id);
        }
        return outcome;
    }
    outcome.result = RepairTaking::Result::done;
    return outcome;
}
