#include "cli/quarantine_commands.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/file_safety.h"
#include "cli/quarantine.h"
#include "cli/windows_text.h"

namespace {

void warnUntrusted(const FoundRun& found) {
    printError(L"left alone the quarantine folder " + found.run.folder + L": " + found.distrust);
}

// "d:\folder\name": a drive, then names that are neither "." nor "..", with no
// stream or device syntax, so that a restore writes nowhere but at a plain path.
bool isPlainDrivePath(const std::wstring& path) {
    if (path.size() < 4 || !iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\')
        return false;
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = path.find(L'\\', start);
        const std::wstring name = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (name.empty() || name == L"." || name == L".." || name.find_first_of(L":*?\"<>|") != std::wstring::npos)
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

bool makeMissingFolders(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t separator = folder.find_last_of(L'\\');
    if (separator == std::wstring::npos || separator < 3)
        return false;
    if (!makeMissingFolders(folder.substr(0, separator)))
        return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

enum class Restored { yes, no, indexNotWritten };

// The copy, hashed as it is written, so the bytes put back are the bytes checked.
bool copyChecked(HANDLE source, HANDLE target, const QuarantinedFile& file, std::wstring& why) {
    Sha256 hash;
    std::uint64_t copied = 0;
    if (!copyAndHash(source, target, hash, copied)) {
        why = L"cannot copy it back: " + errorText(GetLastError());
        return false;
    }
    if (copied != file.size || hash.hex() != file.sha256) {
        why = L"its copy in the quarantine has changed since it was made (SHA-256 differs)";
        return false;
    }
    return true;
}

void setTimesAndAttributes(const std::wstring& path, const QuarantinedFile& file) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        SetFileTime(handle, &file.created, &file.accessed, &file.written);
        CloseHandle(handle);
    }
    SetFileAttributesW(path.c_str(), file.attributes ? file.attributes : FILE_ATTRIBUTE_NORMAL);
}

// Puts one file back: written beside its place under a passing name, checked,
// then renamed into place, so a failed restore leaves no half file at the path.
bool putBack(const QuarantineRun& run, const QuarantinedFile& file, bool force, std::wstring& why) {
    const std::wstring target = wideFromUtf8(file.path);
    if (!isPlainDrivePath(target)) {
        why = L"its original path is not a plain drive path";
        return false;
    }
    if (isElevated()) {
        const std::wstring link = linkOnTheWayTo(target);
        if (!link.empty()) {
            why = L"the folder " + link + L" on its way is a link, which could lead anywhere";
            return false;
        }
    }
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && !force) {
        why = L"a file is there already (--force replaces it)";
        return false;
    }
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
        why = L"a folder is there";
        return false;
    }
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
    if (!makeMissingFolders(folder.size() == 2 ? folder + L"\\" : folder)) {
        why = L"cannot make its folder: " + errorText(GetLastError());
        return false;
    }
    const std::wstring stored = run.folder + L"\\" + toWide(file.stored, CP_ACP);
    HANDLE source = CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        why = L"its copy cannot be read: " + errorText(GetLastError());
        return false;
    }
    const std::wstring passing = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".restoring";
    HANDLE written =
        CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written == INVALID_HANDLE_VALUE) {
        why = L"cannot write it: " + errorText(GetLastError());
        CloseHandle(source);
        return false;
    }
    bool ok = copyChecked(source, written, file, why) && FlushFileBuffers(written);
    CloseHandle(source);
    CloseHandle(written);
    if (ok && existing != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (ok && !MoveFileExW(passing.c_str(), target.c_str(),
                           (force ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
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

struct Wanted {
    FoundRun* run;
    std::string id;
};

}  // namespace

int runListCommand() {
    std::vector<FoundRun> runs = findQuarantineRuns();
    printText(standardOutput(), "id\trun\tpath\tsize\n");
    for (const FoundRun& found : runs) {
        if (!found.distrust.empty()) {
            warnUntrusted(found);
            continue;
        }
        for (const QuarantinedFile& file : found.run.files) {
            standardOutput().writeText(toWide(file.id, CP_ACP) + L"\t" + toWide(found.run.name, CP_ACP) + L"\t" +
                                       wideFromUtf8(file.path) + L"\t" + std::to_wstring(file.size) + L"\r\n");
        }
    }
    return 0;
}

int runRestoreCommand(const RestoreArguments& arguments) {
    std::vector<FoundRun> runs = findQuarantineRuns();
    std::vector<Wanted> wanted;
    bool somethingLeft = false;
    if (arguments.all) {
        for (FoundRun& found : runs) {
            if (!found.distrust.empty()) {
                warnUntrusted(found);
                somethingLeft = true;
                continue;
            }
            for (const QuarantinedFile& file : found.run.files)
                wanted.push_back({&found, file.id});
        }
    }
    for (const std::string& id : arguments.ids) {
        FoundRun* holder = nullptr;
        for (FoundRun& found : runs) {
            const bool holds = std::any_of(found.run.files.begin(), found.run.files.end(),
                                           [&](const QuarantinedFile& file) { return file.id == id; });
            const bool named = id.compare(0, found.run.name.size() + 1, found.run.name + ".") == 0;
            if (holds || (named && !found.distrust.empty()))
                holder = &found;
        }
        if (!holder) {
            printError(L"no quarantined file has the id " + toWide(id, CP_ACP));
            somethingLeft = true;
        } else if (!holder->distrust.empty()) {
            printError(L"did not restore " + toWide(id, CP_ACP) + L": " + holder->run.folder + L" is not safe: " +
                       holder->distrust);
            somethingLeft = true;
        } else if (std::none_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.id == id; })) {
            wanted.push_back({holder, id});
        }
    }

    bool indexFailed = false;
    for (const Wanted& want : wanted) {
        QuarantineRun& run = want.run->run;
        const auto file =
            std::find_if(run.files.begin(), run.files.end(), [&](const QuarantinedFile& f) { return f.id == want.id; });
        const QuarantinedFile entry = *file;
        std::wstring why;
        if (!putBack(run, entry, arguments.force, why)) {
            printError(L"did not restore " + wideFromUtf8(entry.path) + L" (" + toWide(entry.id, CP_ACP) + L"): " +
                       why);
            somethingLeft = true;
            continue;
        }
        standardOutput().writeText(L"restored " + toWide(entry.id, CP_ACP) + L"\t" + wideFromUtf8(entry.path) +
                                   L"\r\n");
        if (!forgetCopy(run, entry.id)) {
            printError(L"cannot write the quarantine's index in " + run.folder + L": " + errorText(GetLastError()));
            indexFailed = true;
        }
    }
    if (indexFailed)
        return exitcode::kCannotWrite;
    return somethingLeft ? exitcode::kSomethingLeft : exitcode::kNothingFound;
}
