#include "cli/quarantine/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/console/console.h"
#include "cli/console/fault_points.h"
#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/links.h"
#include "cli/own_files/sha256.h"
#include "cli/own_files/whole_files.h"
#include "cli/paths/places.h"
#include "cli/quarantine/leftovers.h"
#include "cli/quarantine/repairing.h"
#include "cli/quarantine/rules.h"
#include "cli/quarantine/run_names.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

constexpr wchar_t kIndexName[] = L"index.jsonl";
constexpr wchar_t kLockName[] = L"in-use.lock";
constexpr wchar_t kStartName[] = L"started.txt";

// A start file is one short line; anything longer is no start file.
constexpr DWORD kLongestStartFile = 64;

// A scan that finds its new run already held (a restore looking at it in the
// moment between the folder's making and the scan's hold) waits this long.
constexpr DWORD kNewRunHoldWaitMs = 5000;

// FILETIME counts 100-nanosecond steps from 1601; the epoch is this many seconds later.
constexpr std::int64_t kEpochAfter1601 = 11644473600;

std::wstring indexPath(const QuarantineRun& run) {
    return run.folder + L"\\" + kIndexName;
}

std::wstring startPath(const QuarantineRun& run) {
    return run.folder + L"\\" + kStartName;
}

std::uint64_t fileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::int64_t epochSecondsOf(const FILETIME& time) {
    return static_cast<std::int64_t>(fileTimeValue(time) / 10000000) - kEpochAfter1601;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the index as it stands, without holding the run: a writer may be
// appending, so it is opened for reading with writers allowed. False when it
// cannot be read whole; `hasIndex` then says whether there is one at all.
bool readIndex(QuarantineRun& run) {
    ScopedHandle file(CreateFileW(indexPath(run).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        run.hasIndex = error != ERROR_FILE_NOT_FOUND;
        SetLastError(error);
        return false;
    }
    run.hasIndex = true;
    IndexReader reader(run.name);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        reader.feed(buffer.data(), got);
    }
    run.index = reader.finish();
    return true;
}

// When the run began: its start file, and when its folder was made (the only
// age a run made before start files has).
void readStart(QuarantineRun& run) {
    ScopedHandle file(CreateFileW(startPath(run).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    char text[kLongestStartFile + 1];
    DWORD got = 0;
    if (file.valid() && ReadFile(file.get(), text, kLongestStartFile, &got, nullptr))
        run.recordedStart = secondsOfStartStamp(std::string(text, got));
    WIN32_FILE_ATTRIBUTE_DATA folder;
    if (GetFileAttributesExW(run.folder.c_str(), GetFileExInfoStandard, &folder))
        run.folderMade = epochSecondsOf(folder.ftCreationTime);
}

// The names of the files (not folders) in a run's folder.
std::vector<std::string> namesIn(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (search.valid()) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(utf8FromWide(entry.cFileName));
        } while (FindNextFileW(search.get(), &entry));
    }
    return names;
}

// Every copy among `names` (the folder's, listed before its index was read,
// so that a copy a scan adds meanwhile has its line by then) that no whole line
// accounts for, with what it holds.
std::vector<UnlistedCopy> unlistedIn(const QuarantineRun& run, const std::vector<std::string>& names) {
    std::vector<UnlistedCopy> unlisted;
    for (std::uint64_t number : unlistedCopies(names, run.index)) {
        UnlistedCopy copy;
        copy.number = number;
        copy.id = run.name + "." + std::to_string(number);
        if (!hashFile(storedPath(run, number), copy.size, copy.sha256)) {
            copy.size = 0;
            copy.sha256.clear();
        }
        unlisted.push_back(copy);
    }
    return unlisted;
}

// A number no other run of this machine has drawn, as far as chance goes; the
// start second in the name does the rest.
std::uint32_t drawNumber() {
    std::uint32_t drawn = 0;
    ScopedCryptContext provider;
    if (CryptAcquireContextW(provider.receive(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT) &&
        CryptGenRandom(provider.get(), sizeof drawn, reinterpret_cast<BYTE*>(&drawn)))
        return drawn;
    provider.release();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
}

UtcTime utcTimeNow() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return UtcTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// Writes a new file whole and puts it on disk.
bool writeNewFile(const std::wstring& path, const std::string& text, DWORD& error) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        return false;
    }
    return writeChecked(file.get(), text, error);
}

// True when the open file, read from its start, holds the first bytes of the
// copy at `copyPath`, or all of them: what a restore killed while writing the
// copy beside its place leaves there.
bool holdsStartOf(HANDLE file, const std::wstring& copyPath) {
    ScopedHandle copy(CreateFileW(copyPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER start{};
    if (!copy.valid() || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> held(64 * 1024), original(held.size());
    for (;;) {
        DWORD gotHeld = 0, gotOriginal = 0;
        if (!ReadFile(file, held.data(), static_cast<DWORD>(held.size()), &gotHeld, nullptr) ||
            !ReadFile(copy.get(), original.data(), static_cast<DWORD>(original.size()), &gotOriginal, nullptr))
            return false;
        if (gotHeld == 0)
            return true;
        if (gotHeld > gotOriginal || std::memcmp(held.data(), original.data(), gotHeld) != 0)
            return false;
    }
}

}  // namespace

std::int64_t utcSecondsNow() {
    return secondsSinceEpoch(utcTimeNow());
}

const UnlistedCopy* QuarantineRun::findUnlisted(const std::string& id) const {
    const auto copy = std::find_if(unlisted.begin(), unlisted.end(), [&](const UnlistedCopy& c) { return c.id == id; });
    return copy == unlisted.end() ? nullptr : &*copy;
}

std::wstring storedPath(const QuarantineRun& run, const QuarantinedFile& file) {
    return run.folder + L"\\" + wideFromUtf8(file.stored);
}

std::wstring storedPath(const QuarantineRun& run, std::uint64_t number) {
    return run.folder + L"\\" + wideFromUtf8(storedName(number));
}

// Short, so that a file whose path is near the system's limit can still be put
// back: its folder, "~", a tag of its run (FNV-1a of the run's name) and its
// number in the run. Runs restoring into one folder at once never meet.
std::wstring passingPath(const QuarantinedFile& file) {
    const std::size_t dot = file.id.find_last_of('.');
    std::uint32_t tag = 2166136261u;
    for (char c : file.id.substr(0, dot))
        tag = (tag ^ static_cast<unsigned char>(c)) * 16777619u;
    char name[40];
    std::snprintf(name, sizeof name, "~%08x-%s.tmp", static_cast<unsigned>(tag),
                  dot == std::string::npos ? "0" : file.id.substr(dot + 1).c_str());
    const std::size_t separator = file.path.find_last_of('\\');
    return wideFromUtf8(file.path.substr(0, separator + 1) + name);
}

std::wstring replacedPathOf(const std::wstring& passing) {
    return passing.substr(0, passing.size() - 4) + L".old";
}

bool findQuarantineRuns(std::vector<QuarantineRun>& runs) {
    runs.clear();
    const std::wstring root = quarantineRoot();
    if (root.empty())
        return true;
    if (!programFoldersAreOwn(root))
        return false;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((root + L"\\*").c_str(), &entry));
    if (!search.valid())
        return true;
    do {
        const std::wstring name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        QuarantineRun run;
        run.name = utf8FromWide(name);
        run.folder = root + L"\\" + name;
        run.distrust = distrustOf(run.folder);
        if (run.distrust.empty() && exists(indexPath(run))) {
            const std::wstring why = distrustOf(indexPath(run));
            if (!why.empty())
                run.distrust = std::wstring(L"its ") + kIndexName + L": " + why;
        }
        const std::vector<std::string> names = namesIn(run.folder);
        if (run.distrust.empty() && !readIndex(run) && run.hasIndex)
            run.distrust = L"its index cannot be read: " + errorText(GetLastError());
        readStart(run);
        if (run.distrust.empty())
            run.unlisted = unlistedIn(run, names);
        runs.push_back(std::move(run));
    } while (FindNextFileW(search.get(), &entry));
    std::sort(runs.begin(), runs.end(), [](const QuarantineRun& a, const QuarantineRun& b) { return a.name < b.name; });
    return true;
}

// ---- IndexAppender -------------------------------------------------------------

bool IndexAppender::open(const std::wstring& path, DWORD& error) {
    close();
    HANDLE index = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (index == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    handle_.reset(index);
    // What the last holder left: a line cut short by a crash or a full disk.
    LARGE_INTEGER size{};
    char last = '\n';
    DWORD got = 0;
    LARGE_INTEGER lastByte{};
    if (GetFileSizeEx(handle_.get(), &size) && size.QuadPart > 0) {
        lastByte.QuadPart = size.QuadPart - 1;
        if (!SetFilePointerEx(handle_.get(), lastByte, nullptr, FILE_BEGIN) ||
            !ReadFile(handle_.get(), &last, 1, &got, nullptr))
            last = 0;
    }
    atLineStart_ = last == '\n';
    return true;
}

bool IndexAppender::append(const std::string& line, DWORD& error) {
    const std::string bytes = (atLineStart_ ? std::string() : std::string("\n")) + line;
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(handle_.get(), end, nullptr, FILE_END)) {
        error = GetLastError();
        atLineStart_ = false;
        return false;
    }
    // Whatever part of the line reached the disk, the next one starts afresh.
    atLineStart_ = writeChecked(handle_.get(), bytes, error);
    return atLineStart_;
}

// ---- HeldRun -------------------------------------------------------------------

HeldRun::~HeldRun() {
    index_.close();
}

HeldRun::Hold HeldRun::hold(const QuarantineRun& run, DWORD& error) {
    run_ = QuarantineRun();
    run_.name = run.name;
    run_.folder = run.folder;
    switch (lock_.take(run_.folder + L"\\" + kLockName, error)) {
        case ExclusiveLock::Take::taken:
            break;
        case ExclusiveLock::Take::inUse:
            return Hold::inUse;
        case ExclusiveLock::Take::failed:
            return Hold::failed;
    }
    if (!readIndex(run_) && run_.hasIndex) {
        error = GetLastError();
        lock_.release();
        return Hold::failed;
    }
    readStart(run_);
    settleLeftovers();
    run_.unlisted = unlistedIn(run_, namesIn(run_.folder));
    return Hold::held;
}

bool HeldRun::openIndex(DWORD& error) {
    if (!indexOpen_ && !index_.open(indexPath(run_), error))
        return false;
    indexOpen_ = true;
    run_.hasIndex = true;
    return true;
}

bool HeldRun::append(const std::string& line, DWORD& error) {
    return openIndex(error) && index_.append(line, error);
}

bool HeldRun::add(const QuarantinedFile& file, DWORD& error) {
    if (!append(entryLine(file), error))
        return false;
    run_.index.files.push_back(file);
    run_.index.highestNumber = std::max(run_.index.highestNumber, storedNumber(file.stored));
    return true;
}

// The copy's entry stays in run() (a restore that goes through a run's entries
// one by one never searches them again); what the run still holds is asked of
// holdsAnyListed.
bool HeldRun::forget(const std::string& id, DWORD& error) {
    if (!append(goneLine(id), error))
        return false;
    const std::uint64_t number = numberInRun(id, run_.name);
    if (number != 0) {
        DeleteFileW(storedPath(run_, number).c_str());
        run_.index.goneNumbers.push_back(number);
    }
    forgotten_.insert(id);
    return true;
}

bool HeldRun::holdsAnyListed() const {
    const auto kept = [&](const std::string& id) { return forgotten_.count(id) == 0; };
    return std::any_of(run_.index.files.begin(), run_.index.files.end(),
                       [&](const QuarantinedFile& file) { return kept(file.id); }) ||
           std::any_of(run_.index.refused.begin(), run_.index.refused.end(),
                       [&](const IndexLineProblem& problem) { return kept(problem.id); });
}

// What a killed scan or restore left: copies that nothing accounts for any more
// go, a copy listed but killed before its rename gets its final name (only with
// the very bytes its entry names), and a restore's half-written files beside
// their places go.
void HeldRun::settleLeftovers() {
    for (const FolderFile& file : leftoverFates(namesIn(run_.folder), run_.index)) {
        const std::wstring path = run_.folder + L"\\" + wideFromUtf8(file.name);
        if (file.fate == LeftoverFate::clear) {
            DeleteFileW(path.c_str());
        } else if (file.fate == LeftoverFate::complete) {
            const std::uint64_t number = partialNumber(file.name);
            const auto entry = std::find_if(run_.index.files.begin(), run_.index.files.end(),
                                            [&](const QuarantinedFile& f) { return storedNumber(f.stored) == number; });
            std::uint64_t size = 0;
            std::string sha256;
            if (entry != run_.index.files.end() && hashFile(path, size, sha256) && size == entry->size &&
                sha256 == entry->sha256)
                MoveFileExW(path.c_str(), storedPath(run_, number).c_str(), MOVEFILE_WRITE_THROUGH);
        }
    }
    for (const QuarantinedFile& file : run_.index.files) {
        const std::wstring passing = passingPath(file);
        clearPassing(passing, file);
        clearReplaced(replacedPathOf(passing), file);
    }
}

// A restore's passing file goes when it holds the start of the copy (a restore
// killed while writing it leaves only that), a repair's when it holds exactly
// what repair made of the copy. Anything else bearing the name is someone
// else's, and stays, named.
void HeldRun::clearPassing(const std::wstring& path, const QuarantinedFile& file) {
    const std::wstring copy = storedPath(run_, file);
    const bool repaired = file.kind == EntryKind::repaired;
    const OwnFileDeletion outcome = deleteOwnFileIf(path, [&](HANDLE passing) {
        return holdsStartOf(passing, copy) ||
               (repaired && holdsExactly(passing, file.repairedSize, file.repairedSha256));
    });
    if (outcome == OwnFileDeletion::foreign)
        leftAlone_.push_back(path);
}

// A replaced file a killed repair or restore left aside goes only when it is
// the copy's original, which the run keeps. What repair made, set aside by a
// restore, stays, unnamed: it is ours, and the only one of its kind. Anything
// else bearing the name is someone else's, and stays, named.
void HeldRun::clearReplaced(const std::wstring& path, const QuarantinedFile& file) {
    const OwnFileDeletion outcome = deleteOwnFileHolding(path, file.size, file.sha256);
    if (outcome != OwnFileDeletion::foreign)
        return;
    if (file.kind == EntryKind::repaired && holdsBytes(path, file.repairedSize, file.repairedSha256))
        return;
    leftAlone_.push_back(path);
}

bool HeldRun::holdsNothing() const {
    if (holdsAnyListed())
        return false;
    for (const std::string& name : namesIn(run_.folder)) {
        if (storedNumber(name) != 0 || partialNumber(name) != 0)
            return false;
    }
    return true;
}

// A run that holds nothing goes, index, start file and folder. A folder without
// an index may be a new scan's that it has not taken yet; that scan then makes
// another.
void HeldRun::release() {
    if (!lock_.held())
        return;
    index_.close();
    indexOpen_ = false;
    const bool remove = holdsNothing();
    if (remove) {
        DeleteFileW(indexPath(run_).c_str());
        DeleteFileW(startPath(run_).c_str());
    }
    lock_.release();
    if (remove)
        RemoveDirectoryW(run_.folder.c_str());
}

int HeldRun::dropAll() {
    index_.close();
    indexOpen_ = false;
    int dropped = 0;
    for (const std::string& name : namesIn(run_.folder)) {
        const bool copy = storedNumber(name) != 0;
        if ((copy || partialNumber(name) != 0) && DeleteFileW((run_.folder + L"\\" + wideFromUtf8(name)).c_str()) &&
            copy)
            ++dropped;
    }
    run_.index.files.clear();
    run_.index.refused.clear();
    run_.unlisted.clear();
    forgotten_.clear();
    DeleteFileW(indexPath(run_).c_str());
    return dropped;
}

// ---- QuarantineKeeper ----------------------------------------------------------

bool QuarantineKeeper::open(std::wstring& error) {
    const std::wstring root = quarantineRoot();
    if (root.empty()) {
        error = L"the system does not say where the common application data folder is";
        return false;
    }
    // Made elevated, the folders above the runs are for Administrators and SYSTEM
    // alone; made by a user, they inherit, so that other users' runs fit in too.
    SecurityAttributes security(programFolderSddl());
    SECURITY_ATTRIBUTES* parentSecurity = isElevated() ? security.attributes() : nullptr;
    DWORD code = 0;
    if (!makeProgramFolders(root, parentSecurity, parentSecurity, code)) {
        error = code == ERROR_CANT_ACCESS_FILE ? L"cannot use the quarantine folder " + root +
                                                     L": a folder on the way to it is a link, which could lead anywhere"
                                               : L"cannot make the quarantine folder " + root + L": " + errorText(code);
        return false;
    }
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const UtcTime start = utcTimeNow();
        QuarantineRun run;
        run.name = runName(start, drawNumber());
        run.folder = root + L"\\" + wideFromUtf8(run.name);
        if (!CreateDirectoryW(run.folder.c_str(), security.attributes())) {
            if ((code = GetLastError()) == ERROR_ALREADY_EXISTS)
                continue;
            error = L"cannot make a folder in the quarantine " + root + L": " + errorText(code);
            return false;
        }
        // The start first: from here on, whatever else is lost, the run's age is known.
        if (!writeNewFile(startPath(run), startStamp(start), code)) {
            if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_EXISTS)
                continue;  // a restore removed the new, empty folder, or another run drew the same name
            error = L"cannot write the start of the run in " + run.folder + L": " + errorText(code);
            DeleteFileW(startPath(run).c_str());
            RemoveDirectoryW(run.folder.c_str());
            return false;
        }
        switch (holdNewRun(run, code)) {
            case HeldRun::Hold::held:
                return startIndex(run, error);
            case HeldRun::Hold::inUse:
                break;
            case HeldRun::Hold::failed:
                // A restore that found the new folder empty may have removed it
                // before this scan took it: the next name will do.
                if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND)
                    continue;
                break;
        }
        error = L"cannot take the new run " + run.folder + L" for this scan: " + errorText(code);
        return false;
    }
    error = L"the quarantine " + root + L" has no free name for this run";
    return false;
}

HeldRun::Hold QuarantineKeeper::holdNewRun(const QuarantineRun& run, DWORD& error) {
    const DWORD waitStart = GetTickCount();
    HeldRun::Hold hold;
    while ((hold = held_.hold(run, error)) == HeldRun::Hold::inUse && GetTickCount() - waitStart < kNewRunHoldWaitMs)
        Sleep(50);
    return hold;
}

bool QuarantineKeeper::startIndex(const QuarantineRun& run, std::wstring& error) {
    DWORD code = 0;
    // The index is there from the start, so that one that cannot be written
    // stops the scan before anything is removed.
    if (!held_.openIndex(code)) {
        error = L"cannot write the quarantine's index in " + run.folder + L": " + errorText(code);
        held_.release();
        return false;
    }
    return true;
}

bool QuarantineKeeper::copy(TakenFile& taken,
                            const std::string& path,
                            PendingCopy& pending,
                            std::wstring& error,
                            DWORD& code) {
    const QuarantineRun& run = held_.run();
    const std::uint64_t number = nextNumber_++;
    pending.entry = QuarantinedFile();
    pending.entry.id = run.name + "." + std::to_string(number);
    pending.entry.stored = storedName(number);
    // Recorded with each short (8.3) name in its long form, whoever named the
    // file (the walk, the registry, --folder): a short name may name another
    // folder once its own is renamed.
    pending.entry.path = utf8FromWide(longPathOf(wideFromUtf8(path)));
    pending.partial = run.folder + L"\\" + wideFromUtf8(partialName(number));
    pending.file.reset(
        CreateFileW(pending.partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pending.file.valid()) {
        code = GetLastError();
        error = L"cannot copy it into " + run.folder + L": " + errorText(code);
        return false;
    }
    Sha256 hash;
    std::uint64_t size = 0;
    if (!taken.read(hash, pending.file.get(), size, code)) {
        error = code == ERROR_INVALID_DATA ? L"it changed while it was copied"
                                           : L"cannot copy it into " + run.folder + L": " + errorText(code);
        abandon(pending);
        return false;
    }
    const BY_HANDLE_FILE_INFORMATION& information = taken.information();
    pending.entry.size = size;
    pending.entry.sha256 = hash.hex();
    pending.entry.attributes = information.dwFileAttributes;
    pending.entry.created = fileTimeValue(information.ftCreationTime);
    pending.entry.accessed = fileTimeValue(information.ftLastAccessTime);
    pending.entry.written = fileTimeValue(information.ftLastWriteTime);
    if (pending.entry.sha256.empty()) {
        code = hash.error();
        error = L"cannot compute SHA-256 for its copy: " + errorText(code);
        abandon(pending);
        return false;
    }
    return true;
}

void QuarantineKeeper::abandon(PendingCopy& pending) {
    pending.file.reset();
    if (!pending.partial.empty())
        DeleteFileW(pending.partial.c_str());
    pending.partial.clear();
}

std::string QuarantineKeeper::commit(PendingCopy& pending, std::wstring& error, DWORD& code) {
    const QuarantineRun& run = held_.run();
    const bool flushed = FlushFileBuffers(pending.file.get()) != FALSE;
    code = flushed ? 0 : GetLastError();
    pending.file.reset();
    if (!flushed) {
        error = L"cannot copy it into " + run.folder + L": " + errorText(code);
        abandon(pending);
        return std::string();
    }
    faultPoint("copied");
    pending.entry.removed = isoLocalNow();
    if (!held_.add(pending.entry, code)) {
        error = L"cannot write the quarantine's index in " + run.folder + L": " + errorText(code);
        abandon(pending);
        return std::string();
    }
    faultPoint("listed");
    if (!MoveFileExW(pending.partial.c_str(), storedPath(run, pending.entry).c_str(), MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
        error = L"cannot give its copy its name in " + run.folder + L": " + errorText(code);
        drop(pending.entry.id);
        abandon(pending);
        return std::string();
    }
    pending.partial.clear();
    faultPoint("named");
    return pending.entry.id;
}

void QuarantineKeeper::drop(const std::string& id) {
    DWORD code = 0;
    if (!held_.forget(id, code))
        writeFailed_ = true;
}

void QuarantineKeeper::close() {
    held_.release();
}

std::wstring QuarantineKeeper::folderIfUsed() const {
    return held_.holdsAnyListed() ? held_.run().folder : std::wstring();
}
