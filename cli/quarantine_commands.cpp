#include "cli/quarantine_commands.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/file_safety.h"
#include "cli/keep_list.h"
#include "cli/quarantine.h"
#include "cli/safety_rules.h"
#include "cli/windows_text.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/scoped_handles.h"

namespace {

std::wstring wide(const std::string& utf8) {
    return wideFromUtf8(utf8);
}

void warnUntrusted(const QuarantineRun& run) {
    printError(L"left alone the quarantine folder " + run.folder + L": " + run.distrust);
}

// Every line of a run's index that was skipped or is not to be restored, named
// by the run and the line's number.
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
}

void listFile(const QuarantineRun& run, const QuarantinedFile& file) {
    standardOutput().writeText(wide(file.id) + L"\t" + wide(run.name) + L"\t" + wide(file.path) + L"\t" +
                               std::to_wstring(file.size) + L"\r\n");
}

// Which file is at `path` itself, a link not followed.
bool identityAt(const std::wstring& path, FileIdentity& identity) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() && identityOf(file.get(), identity);
}

std::wstring fullPathOf(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    return length > 0 && length < std::size(full) ? std::wstring(full, length) : std::wstring();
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
    std::uint64_t size = 0;
    std::string sha256;
    return hashFile(path, size, sha256) && size == file.size && sha256 == file.sha256;
}

// The copy, hashed as it is written, so the bytes put back are the bytes checked.
bool copyChecked(HANDLE source, HANDLE target, const QuarantinedFile& file, std::wstring& why) {
    Sha256 hash;
    std::uint64_t copied = 0;
    DWORD error = 0;
    if (!hash.usable() || !copyAndHash(source, target, hash, copied, error)) {
        why = L"cannot copy it back: " + errorText(hash.usable() ? error : hash.error());
        return false;
    }
    if (copied != file.size) {
        why = L"its copy in the quarantine has changed since it was made (its size differs)";
        return false;
    }
    if (hash.hex() != file.sha256) {
        why = L"its copy in the quarantine has changed since it was made (SHA-256 differs)";
        return false;
    }
    return true;
}

// Prints the machine's keep-list as it is, one entry a line.
int listMachineKeepList() {
    const std::wstring path = machineKeepListPath();
    KeepList list;
    std::wstring why;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !readKeepListFile(path, list, why)) {
        printError(why);
        return exitcode::kSomethingLeft;
    }
    const std::wstring distrust = list.entries.empty() ? std::wstring() : distrustOf(path, Trusted::adminsOnly);
    if (!distrust.empty())
        printError(L"an elevated scan does not trust the keep-list " + path + L": " + distrust);
    if (list.entries.empty())
        printText(standardOutput(), "the keep-list is empty\n");
    for (const KeepListEntry& entry : list.entries)
        standardOutput().writeText(wide(entry.sha256) + (entry.name.empty() ? L"" : L"  " + wide(entry.name)) +
                                   L"\r\n");
    return exitcode::kNothingFound;
}

// The local time now, counted as a run's start is.
std::int64_t localSecondsNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return localSeconds(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// One restore (or keep) command: what it has put back so far and how it went.
class Restorer {
  public:
    explicit Restorer(bool force) : force_(force) {}

    // Puts back the wanted copies of one run, every copy it lists when `all`.
    void restoreFromRun(const QuarantineRun& found, const std::vector<std::string>& ids, bool all);

    void refuse(const std::wstring& message) {
        printError(message);
        ++tally_.notRestored;
    }
    void leaveUntrusted(const QuarantineRun& run) {
        warnUntrusted(run);
        ++tally_.notRestored;
    }
    const RestoreTally& tally() const { return tally_; }
    // What this restore has put back (or found back in place already).
    const std::vector<QuarantinedFile>& restored() const { return restoredFiles_; }

  private:
    RestorePlace examinePlace(const std::wstring& target, const QuarantinedFile& file) const;
    bool putBack(const QuarantineRun& run, const QuarantinedFile& file, std::wstring& why);

    bool force_;
    std::vector<FileIdentity> restored_;
    std::vector<QuarantinedFile> restoredFiles_;
    RestoreTally tally_;
};

void Restorer::restoreFromRun(const QuarantineRun& found, const std::vector<std::string>& ids, bool all) {
    HeldRun held;
    DWORD error = 0;
    switch (held.hold(found, error)) {
        case HeldRun::Hold::held:
            break;
        case HeldRun::Hold::inUse:
            printError(L"left the quarantine run " + wide(found.name) +
                       L" alone: another program (a scan, restore, keep or purge) is using it; try again later");
            ++tally_.runsInUse;
            return;
        case HeldRun::Hold::failed:
            refuse(L"cannot take the quarantine run " + wide(found.name) + L": " + errorText(error));
            return;
    }
    const QuarantineRun& run = held.run();
    warnAboutLines(run);
    std::vector<QuarantinedFile> wanted;
    if (all) {
        wanted = run.index.files;
        tally_.notRestored += static_cast<int>(run.index.refused.size());  // warnAboutLines said why
    }
    for (const std::string& id : ids) {
        if (const QuarantinedFile* file = run.index.find(id))
            wanted.push_back(*file);
        else if (run.index.refusal(id))
            ++tally_.notRestored;  // warnAboutLines said why
        else
            refuse(L"no quarantined file has the id " + wide(id));
    }
    for (const QuarantinedFile& file : wanted) {
        std::wstring why;
        if (!putBack(run, file, why)) {
            refuse(L"did not restore " + wide(file.path) + L" (" + wide(file.id) + L"): " + why);
            continue;
        }
        standardOutput().writeText(L"restored " + wide(file.id) + L"\t" + wide(file.path) + L"\r\n");
        FileIdentity identity;
        identityAt(wide(file.path), identity);
        restored_.push_back(identity);
        restoredFiles_.push_back(file);
        if (!held.forget(file, error)) {
            printError(L"cannot write the quarantine's index in " + run.folder + L": " + errorText(error));
            tally_.indexNotWritten = true;
        }
    }
    held.release();
}

RestorePlace Restorer::examinePlace(const std::wstring& target, const QuarantinedFile& file) const {
    RestorePlace place;
    // Only an elevated restore could be led by a link to a place its user may
    // not write; a standard user's writes are bounded by the user's own rights.
    if (isElevated())
        place.link = utf8FromWide(linkOnTheWayTo(target));
    if (GetFileAttributesW(target.substr(0, 3).c_str()) == INVALID_FILE_ATTRIBUTES) {
        place.driveMissing = true;
        return place;
    }
    for (std::size_t end = target.find(L'\\', 3); end != std::wstring::npos; end = target.find(L'\\', end + 1)) {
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
    if (place.fileAtPath && identityAt(target, identity)) {
        for (std::size_t i = 0; i < restored_.size(); ++i) {
            if (restored_[i] == identity) {
                place.restoredHereJustNow = true;
                place.restoredAtThisPath = place.restoredAtThisPath || restoredFiles_[i].path == file.path;
            }
        }
    }
    place.sameBytesAtPath = place.fileAtPath && hasBytesOf(target, file);
    return place;
}

// Puts one file back: written beside its place under a passing name, checked,
// then renamed into place, so a failed restore leaves no half file at the path.
bool Restorer::putBack(const QuarantineRun& run, const QuarantinedFile& file, std::wstring& why) {
    const std::wstring target = wide(file.path);
    // The index's reader has refused every path a scan could not have recorded;
    // the system's own reading of this one must agree that it is whole.
    if (fullPathOf(target) != target) {
        why = L"its path is not in the whole form a scan records";
        return false;
    }
    const RestorePlace place = examinePlace(target, file);
    const std::string refusal = placeRefusal(place, file.path.substr(0, 2), force_);
    if (!refusal.empty()) {
        why = wide(refusal);
        return false;
    }
    if (isAlreadyInPlace(place))
        return true;
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
    DWORD error = 0;
    if (folder.size() > 2 && !makeFolders(folder, nullptr, nullptr, error)) {
        why = L"cannot make its folder " + folder + L": " + errorText(error);
        return false;
    }
    ScopedHandle source(CreateFileW(storedPath(run, file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.valid()) {
        why = L"its copy cannot be read: " + errorText(GetLastError());
        return false;
    }
    const std::wstring passing = passingPath(file);
    bool ok = false;
    {
        ScopedHandle written(
            CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!written.valid()) {
            why = L"cannot write it beside its place: " + errorText(GetLastError());
            return false;
        }
        ok = copyChecked(source.get(), written.get(), file, why);
        if (ok && !FlushFileBuffers(written.get())) {
            why = L"cannot write it beside its place: " + errorText(GetLastError());
            ok = false;
        }
    }
    if (ok && place.fileAtPath)
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (ok && !MoveFileExW(passing.c_str(), target.c_str(),
                           (place.fileAtPath ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
        why = L"cannot put it in place: " + errorText(GetLastError());
        ok = false;
    }
    if (!ok) {
        DeleteFileW(passing.c_str());
        return false;
    }
    setTimesAndAttributes(target, file);
    return true;
}

// The run an id names: "<run>.<n>".
std::string runNameOf(const std::string& id) {
    const std::size_t dot = id.find_last_of('.');
    return dot == std::string::npos ? std::string() : id.substr(0, dot);
}

}  // namespace

int runListCommand(const ListArguments& arguments) {
    const std::vector<QuarantineRun> runs = findQuarantineRuns();
    std::vector<std::pair<const QuarantineRun*, const QuarantinedFile*>> listed;
    for (const QuarantineRun& run : runs) {
        if (!run.distrust.empty()) {
            warnUntrusted(run);
            continue;
        }
        // Everything the run holds, the copies restore will not put back too:
        // those are in the quarantine all the same.
        warnAboutLines(run);
        for (const QuarantinedFile& file : run.index.files)
            listed.emplace_back(&run, &file);
        for (const IndexLineProblem& problem : run.index.refused)
            listed.emplace_back(&run, &problem.file);
    }
    if (arguments.json) {
        std::vector<QuarantineListing> listing;
        for (const auto& [run, file] : listed)
            listing.push_back({run->name, *file});
        standardOutput().writeUtf8(quarantineListJson(listing));
    } else if (listed.empty()) {
        printText(standardOutput(), "nothing in the quarantine\n");
    } else {
        printText(standardOutput(), "id\trun\tpath\tsize\n");
        for (const auto& [run, file] : listed)
            listFile(*run, *file);
    }
    return exitcode::kNothingFound;
}

namespace {

// Puts back the files `arguments` name, run by run.
void restoreWanted(const RestoreArguments& arguments, Restorer& restorer) {
    const std::vector<QuarantineRun> runs = findQuarantineRuns();
    std::vector<std::string> unplaced = arguments.ids;
    for (const QuarantineRun& run : runs) {
        std::vector<std::string> ids;
        for (const std::string& id : arguments.ids) {
            if (runNameOf(id) == run.name && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        unplaced.erase(std::remove_if(unplaced.begin(), unplaced.end(),
                                      [&](const std::string& id) { return runNameOf(id) == run.name; }),
                       unplaced.end());
        if (ids.empty() && !arguments.all)
            continue;
        if (!run.distrust.empty()) {
            for (const std::string& id : ids)
                restorer.refuse(L"did not restore " + wide(id) + L": " + run.folder + L" is not safe: " + run.distrust);
            if (ids.empty())
                restorer.leaveUntrusted(run);
            continue;
        }
        restorer.restoreFromRun(run, ids, arguments.all);
    }
    for (const std::string& id : unplaced)
        restorer.refuse(L"no quarantined file has the id " + wide(id));
}

}  // namespace

int runRestoreCommand(const RestoreArguments& arguments) {
    Restorer restorer(arguments.force);
    restoreWanted(arguments, restorer);
    if (arguments.all && restorer.restored().empty() && restorer.tally().notRestored == 0 &&
        restorer.tally().runsInUse == 0)
        printText(standardOutput(), "nothing in the quarantine to put back\n");
    return restoreExitCode(restorer.tally());
}

int runKeepCommand(const KeepArguments& arguments) {
    if (arguments.action == KeepArguments::Action::list)
        return listMachineKeepList();
    std::wstring why;
    if (arguments.action == KeepArguments::Action::remove) {
        std::vector<std::string> absent = arguments.hashes;
        const KeepListChange change = changeMachineKeepList(
            [&](std::vector<KeepListEntry>& entries) {
                for (const std::string& hash : arguments.hashes) {
                    const auto gone = std::remove_if(entries.begin(), entries.end(),
                                                     [&](const KeepListEntry& entry) { return entry.sha256 == hash; });
                    if (gone != entries.end())
                        absent.erase(std::find(absent.begin(), absent.end(), hash));
                    entries.erase(gone, entries.end());
                }
            },
            why);
        if (change != KeepListChange::changed) {
            printError(why);
            return change == KeepListChange::inUse ? exitcode::kInUse : exitcode::kCannotWrite;
        }
        for (const std::string& hash : absent)
            printError(L"was not on the keep-list: " + wide(hash));
        return exitcode::kNothingFound;
    }

    Restorer restorer(arguments.force);
    restoreWanted(RestoreArguments{arguments.ids, false, arguments.force}, restorer);
    RestoreTally tally = restorer.tally();
    if (!restorer.restored().empty()) {
        const KeepListChange change = changeMachineKeepList(
            [&](std::vector<KeepListEntry>& entries) {
                for (const QuarantinedFile& file : restorer.restored()) {
                    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const KeepListEntry& entry) {
                        return entry.sha256 == file.sha256;
                    });
                    if (!listed)
                        entries.push_back({file.sha256, file.path});
                }
            },
            why);
        if (change != KeepListChange::changed) {
            printError(why + L"; the files put back are not on the keep-list");
            tally.indexNotWritten = tally.indexNotWritten || change == KeepListChange::failed;
            tally.runsInUse += change == KeepListChange::inUse ? 1 : 0;
        } else {
            for (const QuarantinedFile& file : restorer.restored())
                standardOutput().writeText(L"kept " + wide(file.sha256) + L"\t" + wide(file.path) + L"\r\n");
        }
    }
    return restoreExitCode(tally);
}

int runPurgeCommand(const PurgeArguments& arguments) {
    const std::int64_t now = localSecondsNow();
    RestoreTally tally;
    bool droppedAny = false;
    for (const QuarantineRun& found : findQuarantineRuns()) {
        const std::int64_t started = runStartSeconds(found.name);
        if (started < 0 || now - started <= static_cast<std::int64_t>(arguments.olderThanDays) * 86400)
            continue;
        if (!found.distrust.empty()) {
            warnUntrusted(found);
            ++tally.notRestored;
            continue;
        }
        HeldRun held;
        DWORD error = 0;
        const HeldRun::Hold hold = held.hold(found, error);
        if (hold != HeldRun::Hold::held) {
            printError(hold == HeldRun::Hold::inUse
                           ? L"left the quarantine run " + wide(found.name) +
                                 L" alone: another program (a scan or a restore) is using it; try again later"
                           : L"cannot take the quarantine run " + wide(found.name) + L": " + errorText(error));
            ++(hold == HeldRun::Hold::inUse ? tally.runsInUse : tally.notRestored);
            continue;
        }
        const int copies = held.dropAll();
        held.release();
        if (GetFileAttributesW(found.folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
            printError(L"dropped the copies of run " + wide(found.name) + L", but its folder " + found.folder +
                       L" holds other files and stays");
            ++tally.notRestored;
        }
        standardOutput().writeText(L"dropped run " + wide(found.name) + L" (" + std::to_wstring(copies) +
                                   L" files)\r\n");
        droppedAny = true;
    }
    if (!droppedAny && tally.notRestored == 0 && tally.runsInUse == 0)
        printText(standardOutput(), "no quarantine run is that old\n");
    return restoreExitCode(tally);
}
