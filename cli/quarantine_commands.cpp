#include "cli/quarantine_commands.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/file_safety.h"
#include "cli/quarantine.h"
#include "cli/safety_rules.h"
#include "cli/windows_text.h"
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

// Which file this is, whatever name it is reached by.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

bool identityOf(const std::wstring& path, FileIdentity& identity) {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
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
    ScopedHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!handle.valid() || !GetFileSizeEx(handle.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != file.size)
        return false;
    Sha256 hash;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (hash.usable() && ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        hash.add(buffer, got);
    return hash.hex() == file.sha256;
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

  private:
    RestorePlace examinePlace(const std::wstring& target, const QuarantinedFile& file) const;
    bool putBack(const QuarantineRun& run, const QuarantinedFile& file, std::wstring& why);

    bool force_;
    std::vector<FileIdentity> restored_;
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
    place.restoredHereJustNow = place.fileAtPath && identityOf(target, identity) &&
                                std::find(restored_.begin(), restored_.end(), identity) != restored_.end();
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
    FileIdentity identity;
    if (identityOf(target, identity))
        restored_.push_back(identity);
    return true;
}

// The run an id names: "<run>.<n>".
std::string runNameOf(const std::string& id) {
    const std::size_t dot = id.find_last_of('.');
    return dot == std::string::npos ? std::string() : id.substr(0, dot);
}

}  // namespace

int runListCommand() {
    const std::vector<QuarantineRun> runs = findQuarantineRuns();
    printText(standardOutput(), "id\trun\tpath\tsize\n");
    for (const QuarantineRun& run : runs) {
        if (!run.distrust.empty()) {
            warnUntrusted(run);
            continue;
        }
        // Everything the run holds, the copies restore will not put back too:
        // those are in the quarantine all the same.
        warnAboutLines(run);
        for (const QuarantinedFile& file : run.index.files)
            listFile(run, file);
        for (const IndexLineProblem& problem : run.index.refused)
            listFile(run, problem.file);
    }
    return exitcode::kNothingFound;
}

int runRestoreCommand(const RestoreArguments& arguments) {
    const std::vector<QuarantineRun> runs = findQuarantineRuns();
    Restorer restorer(arguments.force);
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
                restorer.refuse(L"did not restore " + wide(id) + L": " + run.folder + L" is not safe: " +
                                run.distrust);
            if (ids.empty())
                restorer.leaveUntrusted(run);
            continue;
        }
        restorer.restoreFromRun(run, ids, arguments.all);
    }
    for (const std::string& id : unplaced)
        restorer.refuse(L"no quarantined file has the id " + wide(id));
    return restoreExitCode(restorer.tally());
}
