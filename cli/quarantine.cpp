#include "cli/quarantine.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/file_safety.h"
#include "cli/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

constexpr wchar_t kIndexName[] = L"index.jsonl";
constexpr wchar_t kLockName[] = L"in-use.lock";

// A scan that finds its new run already held (a restore looking at it in the
// moment between the folder's making and the scan's hold) waits this long.
constexpr DWORD kNewRunHoldWaitMs = 5000;

std::wstring indexPath(const QuarantineRun& run) {
    return run.folder + L"\\" + kIndexName;
}

std::uint64_t fileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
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

std::string runNameNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return name;
}

// The names of the copies that lie in a run's folder, listed or not.
std::vector<std::wstring> copiesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((folder + L"\\*.quarantined").c_str(), &entry));
    if (search.valid()) {
        do {
            names.push_back(entry.cFileName);
        } while (FindNextFileW(search.get(), &entry));
    }
    return names;
}

}  // namespace

std::wstring dataFolder() {
    wchar_t common[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();
    return std::wstring(common) + L"\\cadclean";
}

std::wstring quarantineRoot() {
    const std::wstring data = dataFolder();
    return data.empty() ? data : data + L"\\quarantine";
}

// ---- ExclusiveLock ------------------------------------------------------------------

ExclusiveLock::Take ExclusiveLock::take(const std::wstring& path, DWORD& error) {
    release();
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        handle_.reset(lock);
        return Take::taken;
    }
    error = GetLastError();
    // A lock file its last holder let go of a moment ago may still be on its
    // way out (delete pending): that is in use too.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Take::inUse : Take::failed;
}

ExclusiveLock::Take ExclusiveLock::takeWithin(const std::wstring& path, DWORD waitMs, DWORD& error) {
    const DWORD start = GetTickCount();
    Take outcome;
    while ((outcome = take(path, error)) == Take::inUse && GetTickCount() - start < waitMs)
        Sleep(50);
    return outcome;
}

std::wstring storedPath(const QuarantineRun& run, const QuarantinedFile& file) {
    return run.folder + L"\\" + wideFromUtf8(file.stored);
}

std::wstring passingPath(const QuarantinedFile& file) {
    return wideFromUtf8(file.path + "." + file.id + ".restoring");
}

std::vector<QuarantineRun> findQuarantineRuns() {
    std::vector<QuarantineRun> runs;
    const std::wstring root = quarantineRoot();
    if (root.empty())
        return runs;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((root + L"\\*").c_str(), &entry));
    if (!search.valid())
        return runs;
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
        if (run.distrust.empty() && !readIndex(run) && run.hasIndex)
            run.distrust = L"its index cannot be read: " + errorText(GetLastError());
        runs.push_back(std::move(run));
    } while (FindNextFileW(search.get(), &entry));
    std::sort(runs.begin(), runs.end(), [](const QuarantineRun& a, const QuarantineRun& b) { return a.name < b.name; });
    return runs;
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
    DWORD written = 0;
    const bool whole = SetFilePointerEx(handle_.get(), end, nullptr, FILE_END) &&
                       WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size() && FlushFileBuffers(handle_.get());
    if (!whole) {
        error = GetLastError();
        if (error == ERROR_SUCCESS)
            error = ERROR_DISK_FULL;  // a short write
        // Whatever part of the line reached the disk, the next one starts afresh.
        atLineStart_ = false;
        return false;
    }
    atLineStart_ = true;
    return true;
}

// ---- HeldRun -------------------------------------------------------------------

HeldRun::~HeldRun() {
    index_.close();
}

HeldRun::Hold HeldRun::hold(const QuarantineRun& run, DWORD& error) {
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
    run_.index = IndexReading();
    if (readIndex(run_)) {
        clearLeftovers();
    } else if (run_.hasIndex) {
        error = GetLastError();
        lock_.release();
        return Hold::failed;
    }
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

bool HeldRun::forget(const QuarantinedFile& file, DWORD& error) {
    if (!append(goneLine(file.id), error))
        return false;
    DeleteFileW(storedPath(run_, file).c_str());
    const std::uint64_t number = storedNumber(file.stored);
    run_.index.goneNumbers.push_back(number);
    auto& files = run_.index.files;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const QuarantinedFile& f) { return f.id == file.id; }),
                files.end());
    return true;
}

// A copy no whole line lists any more: dropped or put back ("gone") but not yet
// deleted, or written by a scan killed before its entry reached the disk (a
// number beyond every entry's). A copy a damaged line in the middle may have
// named stays, unlisted, for an administrator to look at.
void HeldRun::clearLeftovers() {
    std::vector<std::uint64_t> listed;
    for (const QuarantinedFile& file : run_.index.files)
        listed.push_back(storedNumber(file.stored));
    for (const IndexLineProblem& problem : run_.index.refused)
        listed.push_back(storedNumber(problem.file.stored));
    const auto isListed = [&](std::uint64_t n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
    const auto isGone = [&](std::uint64_t n) {
        const auto& gone = run_.index.goneNumbers;
        return std::find(gone.begin(), gone.end(), n) != gone.end();
    };

    for (const std::wstring& copy : copiesIn(run_.folder)) {
        const std::uint64_t number = storedNumber(utf8FromWide(copy));
        if (number != 0 && !isListed(number) && (isGone(number) || number > run_.index.highestNumber))
            DeleteFileW((run_.folder + L"\\" + copy).c_str());
    }
    for (const QuarantinedFile& file : run_.index.files) {
        const std::wstring passing = passingPath(file);
        if (exists(passing))
            DeleteFileW(passing.c_str());
    }
}

bool HeldRun::holdsNothing() const {
    return run_.index.files.empty() && run_.index.refused.empty() && copiesIn(run_.folder).empty();
}

// A run that holds nothing goes, index and folder. A folder without an index
// may be a new scan's that it has not taken yet; that scan then makes another.
void HeldRun::release() {
    if (!lock_.held())
        return;
    index_.close();
    indexOpen_ = false;
    const bool remove = holdsNothing();
    if (remove)
        DeleteFileW(indexPath(run_).c_str());
    lock_.release();
    if (remove)
        RemoveDirectoryW(run_.folder.c_str());
}

int HeldRun::dropAll() {
    index_.close();
    indexOpen_ = false;
    int dropped = 0;
    for (const std::wstring& copy : copiesIn(run_.folder)) {
        if (DeleteFileW((run_.folder + L"\\" + copy).c_str()))
            ++dropped;
    }
    run_.index.files.clear();
    run_.index.refused.clear();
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
    SecurityAttributes security(quarantineFolderSddl());
    SECURITY_ATTRIBUTES* parentSecurity = isElevated() ? security.attributes() : nullptr;
    DWORD code = 0;
    if (!makeFolders(root, parentSecurity, parentSecurity, code)) {
        error = L"cannot make the quarantine folder " + root + L": " + errorText(code);
        return false;
    }
    const std::string base = runNameNow();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        QuarantineRun run;
        run.name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        run.folder = root + L"\\" + wideFromUtf8(run.name);
        if (!CreateDirectoryW(run.folder.c_str(), security.attributes())) {
            if ((code = GetLastError()) == ERROR_ALREADY_EXISTS)
                continue;
            error = L"cannot make a folder in the quarantine " + root + L": " + errorText(code);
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
        RemoveDirectoryW(run.folder.c_str());
        return false;
    }
    return true;
}

std::string QuarantineKeeper::keep(const std::string& path, std::wstring& error, DWORD& code) {
    const QuarantineRun& run = held_.run();
    QuarantinedFile file;
    const std::uint64_t number = nextNumber_++;
    file.id = run.name + "." + std::to_string(number);
    file.stored = storedName(number);
    file.path = utf8FromPath(path);
    const std::wstring stored = storedPath(run, file);

    const QuarantineCopy copy = copyIntoQuarantine(wideFromPath(path), stored);
    if (!copy.error.empty()) {
        error = copy.error;
        code = copy.code;
        DeleteFileW(stored.c_str());
        return std::string();
    }
    file.size = copy.size;
    file.sha256 = copy.sha256;
    file.removed = isoLocalNow();
    file.attributes = copy.attributes;
    file.created = fileTimeValue(copy.created);
    file.accessed = fileTimeValue(copy.accessed);
    file.written = fileTimeValue(copy.written);
    if (!held_.add(file, code)) {
        error = L"cannot write the quarantine's index in " + run.folder + L": " + errorText(code);
        DeleteFileW(stored.c_str());
        return std::string();
    }
    return file.id;
}

void QuarantineKeeper::drop(const std::string& id) {
    const QuarantinedFile* file = held_.run().index.find(id);
    DWORD code = 0;
    if (file && !held_.forget(QuarantinedFile(*file), code))
        writeFailed_ = true;
}

void QuarantineKeeper::close() {
    held_.release();
}

std::wstring QuarantineKeeper::folderIfUsed() const {
    return held_.run().index.files.empty() ? std::wstring() : held_.run().folder;
}
