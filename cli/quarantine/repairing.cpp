#include "cli/quarantine/repairing.h"

#include "cli/fault_points.h"
#include "cli/file_safety.h"
#include "cli/quarantine/rules.h"
#include "cli/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

std::wstring openRefusal(TakenFile::Open opened, DWORD error) {
    switch (opened) {
        case TakenFile::Open::taken:
            return std::wstring();
        case TakenFile::Open::inUse:
            return L"another program holds it open (close AutoCAD and try again)";
        case TakenFile::Open::link:
            return L"it is a link, which repair neither follows nor changes";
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

std::string sha256Of(const std::string& bytes) {
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex();
}

// The rewritten bytes in a new file beside the place, on disk before it returns.
bool writePassing(const std::wstring& passing, const std::string& bytes, DWORD& error) {
    ScopedHandle file(
        CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        return false;
    }
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size() && FlushFileBuffers(file.get());
    error = whole ? 0 : (GetLastError() ? GetLastError() : ERROR_DISK_FULL);
    file.reset();
    if (!whole)
        deleteOwnFile(passing);
    return whole;
}

}  // namespace

bool holdsBytes(const std::wstring& path, std::uint64_t size, const std::string& sha256) {
    std::uint64_t found = 0;
    std::string hash;
    return hashFile(path, found, hash) && found == size && hash == sha256;
}

bool isLinkAt(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && holdsLink(file.get(), path);
}

bool replaceKeepingAccess(const std::wstring& target,
                          const std::wstring& passing,
                          const FileBytes* mustHold,
                          std::wstring& why) {
    if (isLinkAt(target)) {
        deleteOwnFile(passing);
        why = L"a link stands at its place, which is neither followed nor replaced";
        return false;
    }
    // Windows keeps the replaced file's access list and creation time. Wine 8
    // replaces the file but leaves the replacement's own attributes (a hidden,
    // read-only file comes out plain), so the attributes are set again as
    // they were. A read-only file is not replaced: that attribute is taken
    // off first.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool known = attributes != INVALID_FILE_ATTRIBUTES;
    if (known && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const std::wstring replaced = replacedPathOf(passing);
    if (!ReplaceFileW(target.c_str(), passing.c_str(), replaced.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
        const DWORD error = GetLastError();
        // ReplaceFileW can fail after it has moved the file aside: back it goes.
        if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(replaced.c_str()) != INVALID_FILE_ATTRIBUTES)
            MoveFileExW(replaced.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (known && (attributes & FILE_ATTRIBUTE_READONLY) && !isLinkAt(target))
            SetFileAttributesW(target.c_str(), attributes);
        deleteOwnFile(passing);
        why = errorText(error);
        return false;
    }
    // What was at the place bears the name `replaced` now: the file the caller
    // checked, unless something got in after the caller let it go.
    if (isLinkAt(replaced) || (mustHold && !holdsBytes(replaced, mustHold->size, mustHold->sha256))) {
        MoveFileExW(replaced.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        why = L"it changed while it was being replaced (a link or another program's write); it is left as it is";
        return false;
    }
    deleteOwnFile(replaced);
    if (known)
        SetFileAttributesW(target.c_str(), attributes);
    return true;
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
    // ReplaceFileW must open the file for deleting it, which the handle held
    // until now keeps everyone from: it is let go only here, and what was
    // replaced is checked to be what was taken before it goes.
    taken.close();
    const FileBytes takenBytes{pending.entry.size, pending.entry.sha256};
    std::wstring why;
    if (!replaceKeepingAccess(target, passing, &takenBytes, why)) {
        outcome.why = L"cannot put the repaired file in its place: " + why;
        // Still the original where it was: its copy is not needed. Anything
        // else there keeps the original in the quarantine, for restore.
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
