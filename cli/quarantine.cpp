#include "cli/quarantine.h"

#include <shlobj.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/file_safety.h"
#include "cli/windows_text.h"

namespace {

using nlohmann::json;

constexpr wchar_t kIndexName[] = L"index.jsonl";
constexpr char kStoredSuffix[] = ".quarantined";

std::uint64_t fileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTimeOf(std::uint64_t value) {
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

json entryJson(const QuarantinedFile& file) {
    return {{"id", file.id},
            {"stored", file.stored},
            {"path", file.path},
            {"size", file.size},
            {"sha256", file.sha256},
            {"removed", file.removed},
            {"attributes", file.attributes},
            {"created", fileTimeValue(file.created)},
            {"accessed", fileTimeValue(file.accessed)},
            {"written", fileTimeValue(file.written)}};
}

// "<digits>.quarantined" and nothing else, so an index can only ever point
// inside its own folder.
bool isStoredName(const std::string& name) {
    const std::size_t digits = name.size() - std::min(name.size(), sizeof kStoredSuffix - 1);
    return digits > 0 && name.compare(digits, std::string::npos, kStoredSuffix) == 0 &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

QuarantinedFile entryFrom(const json& entry) {
    QuarantinedFile file;
    file.id = entry.at("id").get<std::string>();
    file.stored = entry.at("stored").get<std::string>();
    file.path = entry.at("path").get<std::string>();
    file.size = entry.at("size").get<std::uint64_t>();
    file.sha256 = entry.at("sha256").get<std::string>();
    file.removed = entry.at("removed").get<std::string>();
    file.attributes = entry.at("attributes").get<DWORD>();
    file.created = fileTimeOf(entry.at("created").get<std::uint64_t>());
    file.accessed = fileTimeOf(entry.at("accessed").get<std::uint64_t>());
    file.written = fileTimeOf(entry.at("written").get<std::uint64_t>());
    if (!isStoredName(file.stored))
        throw std::runtime_error("bad stored name");
    return file;
}

std::wstring indexPath(const QuarantineRun& run) {
    return run.folder + L"\\" + kIndexName;
}

std::wstring storedPath(const QuarantineRun& run, const QuarantinedFile& file) {
    return run.folder + L"\\" + toWide(file.stored, CP_ACP);
}

std::string readWhole(HANDLE file) {
    std::string text;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// Applies one line of an index to the run's list of copies.
void applyIndexLine(QuarantineRun& run, const std::string& line) {
    const json record = json::parse(line);
    if (record.contains("gone")) {
        const std::string id = record.at("gone").get<std::string>();
        run.files.erase(std::remove_if(run.files.begin(), run.files.end(),
                                       [&](const QuarantinedFile& file) { return file.id == id; }),
                        run.files.end());
    } else {
        run.files.push_back(entryFrom(record));
    }
}

// False when the index is missing or damaged anywhere but in its last line.
bool readIndex(QuarantineRun& run) {
    HANDLE file = CreateFileW(indexPath(run).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::string text = readWhole(file);
    CloseHandle(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        try {
            applyIndexLine(run, text.substr(start, last ? std::string::npos : end - start));
        } catch (const std::exception&) {
            if (!last) {
                run.files.clear();
                return false;
            }
        }
        start = last ? text.size() : end + 1;
    }
    return true;
}

bool writeWhole(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring folderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

// Makes each missing folder of `path`, the last with `security` and those above
// it with `parentSecurity`.
bool makeFolders(const std::wstring& path, SECURITY_ATTRIBUTES* security, SECURITY_ATTRIBUTES* parentSecurity) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!makeFolders(folderOf(path), parentSecurity, parentSecurity))
        return false;
    return CreateDirectoryW(path.c_str(), security) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string runNameNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    wsprintfA(name, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return name;
}

}  // namespace

std::wstring quarantineRoot() {
    wchar_t common[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();
    return std::wstring(common) + L"\\cadclean\\quarantine";
}

// Appends one line and flushes it to disk before returning.
bool appendToIndex(const QuarantineRun& run, const json& record) {
    HANDLE file = CreateFileW(indexPath(run).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written =
        writeWhole(file, record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n") && FlushFileBuffers(file);
    CloseHandle(file);
    return written;
}

bool forgetCopy(QuarantineRun& run, const std::string& id) {
    const auto entry =
        std::find_if(run.files.begin(), run.files.end(), [&](const QuarantinedFile& file) { return file.id == id; });
    if (entry == run.files.end())
        return true;
    if (!appendToIndex(run, json{{"gone", id}}))
        return false;
    DeleteFileW(storedPath(run, *entry).c_str());
    run.files.erase(entry);
    if (run.files.empty()) {
        DeleteFileW(indexPath(run).c_str());
        RemoveDirectoryW(run.folder.c_str());
    }
    return true;
}

bool QuarantineKeeper::open(std::wstring& error) {
    const std::wstring root = quarantineRoot();
    if (root.empty()) {
        error = L"the system does not say where the common application data folder is";
        return false;
    }
    // Made elevated, the folders above the runs are for Administrators and SYSTEM
    // alone; made by a user, they inherit, so that other users' runs fit in too.
    FolderSecurity security;
    SECURITY_ATTRIBUTES* parentSecurity = isElevated() ? security.attributes() : nullptr;
    if (!makeFolders(root, parentSecurity, parentSecurity)) {
        error = L"cannot make the quarantine folder " + root + L": " + errorText(GetLastError());
        return false;
    }
    const std::string base = runNameNow();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const std::wstring folder = root + L"\\" + toWide(name, CP_ACP);
        if (CreateDirectoryW(folder.c_str(), security.attributes())) {
            run_.name = name;
            run_.folder = folder;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = L"cannot make a folder in the quarantine " + root + L": " + errorText(GetLastError());
            return false;
        }
    }
    error = L"the quarantine " + root + L" has no free name for this run";
    return false;
}

std::string QuarantineKeeper::keep(const std::string& path, std::wstring& error) {
    QuarantinedFile file;
    const int number = nextNumber_++;
    file.id = run_.name + "." + std::to_string(number);
    file.stored = std::to_string(number) + kStoredSuffix;
    file.path = utf8FromPath(path);
    const std::wstring stored = storedPath(run_, file);

    HANDLE source =
        CreateFileW(wideFromPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        error = L"cannot read it: " + errorText(GetLastError());
        return std::string();
    }
    BY_HANDLE_FILE_INFORMATION information;
    HANDLE copy = CreateFileW(stored.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    Sha256 hash;
    std::uint64_t copied = 0;
    bool whole = copy != INVALID_HANDLE_VALUE && GetFileInformationByHandle(source, &information) && hash.usable() &&
                 copyAndHash(source, copy, hash, copied) && FlushFileBuffers(copy);
    const DWORD copyError = GetLastError();
    CloseHandle(source);
    if (copy != INVALID_HANDLE_VALUE)
        CloseHandle(copy);
    if (whole) {
        file.size = copied;
        file.sha256 = hash.hex();
        file.removed = isoLocalNow();
        file.attributes = information.dwFileAttributes;
        file.created = information.ftCreationTime;
        file.accessed = information.ftLastAccessTime;
        file.written = information.ftLastWriteTime;
        whole = !file.sha256.empty() &&
                copied == ((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    }
    if (whole && appendToIndex(run_, entryJson(file))) {
        run_.files.push_back(file);
        return file.id;
    }
    error = whole ? L"cannot write the quarantine's index in " + run_.folder + L": " + errorText(GetLastError())
                  : L"cannot copy it into " + run_.folder + L": " + errorText(copyError);
    DeleteFileW(stored.c_str());
    return std::string();
}

void QuarantineKeeper::drop(const std::string& id) {
    if (!forgetCopy(run_, id))
        writeFailed_ = true;
}

// A run that kept nothing has no index and leaves no folder.
void QuarantineKeeper::close() {
    if (!run_.folder.empty() && run_.files.empty()) {
        DeleteFileW(indexPath(run_).c_str());
        RemoveDirectoryW(run_.folder.c_str());
    }
}

std::wstring QuarantineKeeper::folderIfUsed() const {
    return run_.files.empty() ? std::wstring() : run_.folder;
}

std::vector<FoundRun> findQuarantineRuns() {
    std::vector<FoundRun> runs;
    const std::wstring root = quarantineRoot();
    if (root.empty())
        return runs;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((root + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return runs;
    do {
        const std::wstring name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        FoundRun found;
        found.run.name = utf8FromWide(name);
        found.run.folder = root + L"\\" + name;
        found.distrust = distrustOf(found.run.folder);
        if (found.distrust.empty() && !readIndex(found.run) &&
            GetFileAttributesW(indexPath(found.run).c_str()) != INVALID_FILE_ATTRIBUTES)
            found.distrust = L"its index cannot be read";
        runs.push_back(std::move(found));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(runs.begin(), runs.end(), [](const FoundRun& a, const FoundRun& b) { return a.run.name < b.run.name; });
    return runs;
}
