#include "cli/quarantine/restorer.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "cli/console/console.h"
#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/sha256.h"
#include "cli/paths/path_forms.h"
#include "cli/paths/places.h"
#include "cli/quarantine/repairing.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Which file is at `path` itself, a link not followed.
bool fileAt(const std::wstring& path, FileIdentity& identity) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() && identityOf(file.get(), identity);
}

// The folder a file is put back in, made with the folders above it when missing.
bool makeFolderOf(const std::wstring& target, std::wstring& why) {
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
    DWORD error = 0;
    if (makeFolders(folder, nullptr, nullptr, error))
        return true;
    why = L"cannot make its folder " + folder + L": " + errorText(error);
    return false;
}

void setTimesAndAttributes(const std::wstring& path, const QuarantinedFile& file) {
    const FILETIME created{static_cast<DWORD>(file.created), static_cast<DWORD>(file.created >> 32)};
    const FILETIME accessed{static_cast<DWORD>(file.accessed), static_cast<DWORD>(file.accessed >> 32)};
    const FILETIME written{static_cast<DWORD>(file.written), static_cast<DWORD>(file.written >> 32)};
    {
        ScopedHandle handle(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        if (handle.valid())
            SetFileTime(handle.get(), &created, &accessed, &written);
    }
    SetFileAttributesW(path.c_str(), file.attributes ? file.attributes : FILE_ATTRIBUTE_NORMAL);
}

// True when the file at `path` holds exactly the bytes the copy was made of.
bool hasBytesOf(const std::wstring& path, const QuarantinedFile& file) {
    return holdsBytes(path, file.size, file.sha256);
}

// How a file at the place is replaced: by a rename, or, for a repaired support
// file, held and replaced keeping its access list, over a file that must hold
// `mustHold`'s bytes (null: any file but a link).
struct PlaceReplacement {
    bool keepAccess = false;
    const FileBytes* mustHold = nullptr;
};

// The copy, hashed as it is written, so the bytes put back are the bytes checked.
bool copyChecked(HANDLE source, HANDLE target, std::uint64_t size, const std::string& sha256, std::wstring& why) {
    Sha256 hash;
    std::uint64_t copied = 0;
    DWORD error = 0;
    if (!hash.usable() || !copyAndHash(source, target, hash, copied, error)) {
        why = L"cannot copy it back: " + errorText(hash.usable() ? error : hash.error());
        return false;
    }
    if (copied != size) {
        why = L"its copy in the quarantine has changed since it was made (its size differs)";
        return false;
    }
    if (hash.hex() != sha256) {
        why = L"its copy in the quarantine has changed since it was made (SHA-256 differs)";
        return false;
    }
    return true;
}

// Readies the place for a restored file that replaces what stands there
// (--force). A link is replaced itself, by the rename: what it leads to keeps
// its attributes. A read-only file loses its mark, unless it has other names,
// which share the mark: then this name alone goes first, and the file keeps its
// mark and its bytes under the others. The attributes taken off, to be put
// back should the replacement fail; INVALID_FILE_ATTRIBUTES when none were.
DWORD makeWayAt(const std::wstring& target) {
    if (isLinkAt(target))
        return INVALID_FILE_ATTRIBUTES;
    if (hasOtherNames(target)) {
        deleteOwnFile(target);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL))
        return INVALID_FILE_ATTRIBUTES;
    return attributes;
}

// Writes the copy beside `target` under `passing`, checks it against what the
// quarantine recorded, and only then renames it into place, so a failed
// restore leaves no half file at the place.
bool writeInPlace(const std::wstring& copy,
                  const std::wstring& target,
                  const std::wstring& passing,
                  std::uint64_t size,
                  const std::string& sha256,
                  bool replace,
                  std::wstring& why,
                  const PlaceReplacement& replacement = PlaceReplacement()) {
    bool ok = false;
    {
        // Both files are closed before the rename: what stands at the place
        // may be a link to the copy itself, which is replaced, not written.
        ScopedHandle source(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!source.valid()) {
            why = L"its copy cannot be read: " + errorText(GetLastError());
            return false;
        }
        ScopedHandle written(
            CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!written.valid()) {
            why = L"cannot write it beside its place: " + errorText(GetLastError());
            return false;
        }
        ok = copyChecked(source.get(), written.get(), size, sha256, why);
        if (ok && !FlushFileBuffers(written.get())) {
            why = L"cannot write it beside its place: " + errorText(GetLastError());
            ok = false;
        }
    }
    if (ok && replace && replacement.keepAccess) {
        // A repaired support file keeps its access list when its original goes back.
        if (!replaceHeldFile(target, passing, replacement.mustHold, why)) {
            why = L"cannot put it in place: " + why;
            return false;
        }
        return true;
    }
    const DWORD attributesTakenOff = ok && replace ? makeWayAt(target) : INVALID_FILE_ATTRIBUTES;
    if (ok && !MoveFileExW(passing.c_str(), target.c_str(),
                           (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
        why = L"cannot put it in place: " + errorText(GetLastError());
        ok = false;
        // What stands there stays as it was.
        if (attributesTakenOff != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(target.c_str(), attributesTakenOff);
    }
    if (!ok)
        deleteOwnFile(passing);
    return ok;
}

}  // namespace

void warnUntrusted(const QuarantineRun& run) {
    printError(L"left alone the quarantine folder " + run.folder + L": " + run.distrust);
}

void warnAboutLines(const QuarantineRun& run) {
    for (const IndexLineProblem& problem : run.index.damaged)
        printError(L"skipped line " + std::to_wstring(problem.line) + L" of the index of run " + wide(run.name) +
                   L": " + wide(problem.why));
    for (const IndexLineProblem& problem : run.index.refused) {
        const std::wstring copy =
            storedNumber(problem.file.stored) ? L"; its copy is " + storedPath(run, problem.file) : std::wstring();
        printError(L"will not restore " + wide(problem.id) + L" (line " + std::to_wstring(problem.line) +
                   L" of the index of run " + wide(run.name) + L"): " + wide(problem.why) + copy);
    }
    for (const UnlistedCopy& copy : run.unlisted)
        printError(L"no whole line of the index of run " + wide(run.name) + L" names the copy " + wide(copy.id) +
                   L" (" + std::to_wstring(copy.size) + L" bytes, SHA-256 " + wide(copy.sha256) +
                   L"); it stays: put it back with restore " + wide(copy.id) + L" --to PATH");
}

void warnAboutLeftAlone(const HeldRun& held) {
    for (const std::wstring& path : held.leftAlone())
        printError(L"left alone " + path + L": it bears the name of a file restore or repair of run " +
                   wide(held.run().name) + L" writes beside a place, but not bytes they wrote there");
}

std::string runNameOf(const std::string& id) {
    const std::size_t dot = id.find_last_of('.');
    return dot == std::string::npos ? std::string() : id.substr(0, dot);
}

void restoreWanted(const std::vector<std::string>& wantedIds, bool all, Restorer& restorer) {
    std::vector<QuarantineRun> runs;
    if (!findQuarantineRuns(runs)) {
        restorer.leaveQuarantineNotOwn();
        return;
    }
    std::vector<std::string> unplaced = wantedIds;
    for (const QuarantineRun& run : runs) {
        std::vector<std::string> ids;
        for (const std::string& id : wantedIds) {
            if (runNameOf(id) == run.name && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        unplaced.erase(std::remove_if(unplaced.begin(), unplaced.end(),
                                      [&](const std::string& id) { return runNameOf(id) == run.name; }),
                       unplaced.end());
        if (ids.empty() && !all)
            continue;
        if (!run.distrust.empty()) {
            for (const std::string& id : ids)
                restorer.refuse(L"did not restore " + wide(id) + L": " + run.folder + L" is not safe: " + run.distrust);
            if (ids.empty())
                restorer.leaveUntrusted(run);
            continue;
        }
        restorer.restoreFromRun(run, ids, all);
    }
    for (const std::string& id : unplaced)
        restorer.refuse(L"no quarantined file has the id " + wide(id));
}

void Restorer::refuse(const std::wstring& message) {
    printError(message);
    ++tally_.notRestored;
}

void Restorer::leaveUntrusted(const QuarantineRun& run) {
    warnUntrusted(run);
    ++tally_.notRestored;
}

bool Restorer::hold(HeldRun& held, const QuarantineRun& found) {
    DWORD error = 0;
    switch (held.hold(found, error)) {
        case HeldRun::Hold::held:
            warnAboutLeftAlone(held);
            return true;
        case HeldRun::Hold::inUse:
            printError(L"left the quarantine run " + wide(found.name) +
                       L" alone: another program (a scan, restore, keep or purge) is using it; try again later");
            ++tally_.runsInUse;
            return false;
        case HeldRun::Hold::failed:
            refuse(L"cannot take the quarantine run " + wide(found.name) + L": " + errorText(error));
            return false;
    }
    return false;
}

void Restorer::forget(HeldRun& held, const std::string& id) {
    DWORD error = 0;
    if (!held.forget(id, error)) {
        printError(L"cannot write the quarantine's index in " + held.run().folder + L": " + errorText(error));
        tally_.indexNotWritten = true;
    }
}

void Restorer::noteRestored(const std::wstring& path, const QuarantinedFile& file) {
    FileIdentity identity;
    fileAt(path, identity);
    restored_.push_back(identity);
    restoredFiles_.push_back(file);
}

void Restorer::restoreFromRun(const QuarantineRun& found, const std::vector<std::string>& ids, bool all) {
    HeldRun held;
    if (!hold(held, found))
        return;
    const QuarantineRun& run = held.run();
    warnAboutLines(run);
    tally_.linesSkipped += static_cast<int>(run.index.damaged.size() + run.unlisted.size());
    std::vector<QuarantinedFile> wanted;
    if (all) {
        wanted = run.index.files;
        tally_.notRestored += static_cast<int>(run.index.refused.size());  // warnAboutLines said why
    }
    for (const std::string& id : ids) {
        if (const QuarantinedFile* file = run.index.find(id))
            wanted.push_back(*file);
        else if (run.index.refusal(id) || run.findUnlisted(id))
            ++tally_.notRestored;  // warnAboutLines said why
        else
            refuse(L"no quarantined file has the id " + wide(id));
    }
    for (const QuarantinedFile& file : wanted) {
        std::wstring why;
        const std::string keepFault = keeping_ ? keepRefusal(file.kind) : std::string();
        if (!keepFault.empty()) {
            refuse(L"did not keep " + wide(file.id) + L" (" + wide(file.path) + L"): " + wide(keepFault));
            continue;
        }
        if (!putBack(run, file, why)) {
            refuse(L"did not restore " + wide(file.path) + L" (" + wide(file.id) + L"): " + why);
            continue;
        }
        standardOutput().writeText(L"restored " + wide(file.id) + L"\t" + wide(file.path) + L"\r\n");
        noteRestored(wide(file.path), file);
        forget(held, file.id);
    }
    held.release();
}

void Restorer::restoreTo(const QuarantineRun& found, const std::string& id, const Place& target) {
    HeldRun held;
    if (!hold(held, found))
        return;
    const QuarantineRun& run = held.run();
    // Any copy the run holds may go where the administrator says: listed, one
    // whose entry restore refuses to write where it names, or unlisted.
    const QuarantinedFile* listed = run.index.find(id);
    const IndexLineProblem* refused = run.index.refusal(id);
    const UnlistedCopy* unlisted = run.findUnlisted(id);
    const std::uint64_t number = numberInRun(id, run.name);
    if ((!listed && !refused && !unlisted) || number == 0) {
        refuse(L"no quarantined file has the id " + wide(id));
        held.release();
        return;
    }
    QuarantinedFile file = listed ? *listed : refused ? refused->file : QuarantinedFile();
    if (unlisted) {
        file.id = unlisted->id;
        file.size = unlisted->size;
        file.sha256 = unlisted->sha256;
    }
    const Place now = placeAt(target.path);
    FileIdentity folder;
    std::wstring why;
    if (now.exists && !force_)
        why = L"a file is there already (--force replaces it)";
    else if (!identityAt(target.path.substr(0, target.path.find_last_of(L'\\')), folder))
        why = L"its folder does not exist";
    else if (isElevated() && !linkOnTheWayTo(target.path).empty())
        why = L"the folder " + linkOnTheWayTo(target.path) + L" on its way is a link, which could lead anywhere";
    QuarantinedFile atTarget;
    atTarget.id = id;
    atTarget.path = utf8FromWide(target.path);
    if (why.empty())
        writeInPlace(storedPath(run, number), target.path, passingPath(atTarget), file.size, file.sha256, now.exists,
                     why);
    if (!why.empty()) {
        refuse(L"did not restore " + wide(id) + L" to " + target.path + L": " + why);
        held.release();
        return;
    }
    if (listed || refused)
        setTimesAndAttributes(target.path, file);
    standardOutput().writeText(L"restored " + wide(id) + L"\t" + target.path + L"\r\n");
    noteRestored(target.path, file);
    forget(held, id);
    held.release();
}

RestorePlace Restorer::examinePlace(const std::wstring& target, const QuarantinedFile& file) const {
    RestorePlace place;
    // Only an elevated restore could be led by a link to a place its user may
    // not write; a standard user's writes are bounded by the user's own rights.
    if (isElevated())
        place.link = utf8FromWide(linkOnTheWayTo(target));
    // A drive letter mapped since the scan may lead the recorded path anywhere.
    // The folder the file is written in decides: a link at the place itself is
    // replaced, never written through.
    place.inDataFolder = liesInDataFolder(folderOf(target));
    const std::wstring root = wide(rootOf(file.path));
    if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
        place.rootMissing = true;
        return place;
    }
    for (std::size_t end = target.find(L'\\', root.size()); end != std::wstring::npos;
         end = target.find(L'\\', end + 1)) {
        const DWORD attributes = GetFileAttributesW(target.substr(0, end).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return place;  // the rest of the way is made when the file is put back
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            place.fileOnTheWay = utf8FromWide(target.substr(0, end));
            return place;
        }
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return place;
    place.folderAtPath = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    place.fileAtPath = !place.folderAtPath;
    FileIdentity identity;
    if (place.fileAtPath && fileAt(target, identity)) {
        for (std::size_t i = 0; i < restored_.size(); ++i) {
            if (restored_[i] == identity) {
                place.restoredHereJustNow = true;
                place.restoredAtThisPath = place.restoredAtThisPath || restoredFiles_[i].path == file.path;
            }
        }
    }
    place.linkAtPath = place.fileAtPath && isLinkAt(target);
    place.sameBytesAtPath = place.fileAtPath && hasBytesOf(target, file);
    return place;
}

// Puts one file back where the scan found it.
bool Restorer::putBack(const QuarantineRun& run, const QuarantinedFile& file, std::wstring& why) {
    const std::wstring target = wide(file.path);
    // The index's reader has refused every path a scan could not have recorded;
    // the system's own reading of this one must agree that it is whole.
    if (fullPathOf(target) != target) {
        why = L"its path is not in the whole form a scan records";
        return false;
    }
    const RestorePlace place = examinePlace(target, file);
    if (file.kind == EntryKind::repaired)
        return putBackRepaired(run, file, place, why);
    const std::string refusal = placeRefusal(place, rootOf(file.path), force_);
    if (!refusal.empty()) {
        why = wide(refusal);
        return false;
    }
    if (isAlreadyInPlace(place))
        return true;
    if (!makeFolderOf(target, why))
        return false;
    if (!writeInPlace(storedPath(run, file), target, passingPath(file), file.size, file.sha256, place.fileAtPath, why))
        return false;
    setTimesAndAttributes(target, file);
    return true;
}

// Puts a repaired file's original back over what repair left, or where nothing
// is; over anything else only when forced.
bool Restorer::putBackRepaired(const QuarantineRun& run,
                               const QuarantinedFile& file,
                               const RestorePlace& place,
                               std::wstring& why) {
    const std::wstring target = wide(file.path);
    // What stands on the way, and a file this restore has just put back, are
    // refused as for any other entry; what is at the path, by its own rule.
    const std::string wayRefusal = placeRefusal(place, rootOf(file.path), true);
    RepairedPlace repaired;
    repaired.fileAtPath = place.fileAtPath;
    repaired.originalBytesAtPath = place.sameBytesAtPath;
    repaired.repairedBytesAtPath = place.fileAtPath && holdsBytes(target, file.repairedSize, file.repairedSha256);
    const std::string refusal = !wayRefusal.empty() ? wayRefusal : repairedPlaceRefusal(repaired, force_);
    if (!refusal.empty()) {
        why = wide(refusal);
        return false;
    }
    if (repaired.originalBytesAtPath)
        return true;
    if (!makeFolderOf(target, why))
        return false;
    // Unless forced, what is replaced must still be what repair left.
    const FileBytes repairLeft{file.repairedSize, file.repairedSha256};
    const PlaceReplacement replacement{true, force_ ? nullptr : &repairLeft};
    if (!writeInPlace(storedPath(run, file), target, passingPath(file), file.size, file.sha256, place.fileAtPath, why,
                      replacement))
        return false;
    setTimesAndAttributes(target, file);
    return true;
}
