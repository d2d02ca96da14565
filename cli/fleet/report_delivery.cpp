#include "cli/fleet/report_delivery.h"

#include <algorithm>
#include <vector>

#include "cli/console/console.h"
#include "cli/fleet/report_placement.h"
#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/whole_files.h"
#include "cli/paths/places.h"
#include "cli/quarantine/store.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Far more than any report a scan writes; a larger file in its place is not read.
constexpr DWORD kLargestReport = 8 * 1024 * 1024;

std::wstring waitingFolder() {
    const std::wstring data = dataFolder();
    return data.empty() ? data : data + L"\\reports";
}

std::wstring withoutTrailingSeparator(std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

std::wstring joined(const std::wstring& folder, const std::string& name) {
    return pathIn(withoutTrailingSeparator(folder), wideFromUtf8(name));
}

// The names of the computer's own reports in a folder, as history names give
// them, oldest first.
std::vector<std::string> ownReportsIn(const std::wstring& folder, const std::string& computer) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((withoutTrailingSeparator(folder) + L"\\*.json").c_str(), &entry));
    if (!search.valid())
        return names;
    do {
        const std::string name = utf8FromWide(entry.cFileName);
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ownHistoryReportStart(name, computer))
            names.push_back(name);
    } while (FindNextFileW(search.get(), &entry));
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return *ownHistoryReportStart(a, computer) < *ownHistoryReportStart(b, computer);
    });
    return names;
}

// When the report at `path` started: as it says, else as its file was last written.
UtcSeconds startOfReportFile(const std::wstring& path) {
    std::string text;
    DWORD error = 0;
    if (readSmallFile(path, text, kLargestReport, error)) {
        if (const std::optional<UtcSeconds> started = reportStart(text))
            return *started;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? utcSecondsOf(data.ftLastWriteTime)
                                                                            : utcNow();
}

void pruneHistory(const std::wstring& history, const std::string& computer, int historyDays) {
    const UtcSeconds now = utcNow();
    for (const std::string& name : ownReportsIn(history, computer)) {
        if (outlivedHistory(*ownHistoryReportStart(name, computer), now, historyDays))
            DeleteFileW(joined(history, name).c_str());
    }
}

// The report in the folder, as reportPlacement says; false and why when it could not be written there.
bool placeInFolder(const std::wstring& folder,
                   const std::string& computer,
                   const std::string& report,
                   UtcSeconds started,
                   int historyDays,
                   std::wstring& why) {
    const std::wstring newest = joined(folder, newestReportName(computer));
    const std::wstring history = joined(folder, "history");
    const bool newestExists = GetFileAttributesW(newest.c_str()) != INVALID_FILE_ATTRIBUTES;
    const UtcSeconds newestStart = newestExists ? startOfReportFile(newest) : 0;
    DWORD error = 0;
    const bool newer = becomesNewest(started, newestStart, newestExists);
    if (newestExists || !newer) {
        if (!CreateDirectoryW(history.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            error = GetLastError();
    }
    if (newer) {
        // The newest report matters most: one that cannot go to the history is
        // replaced all the same, and said so.
        if (newestExists &&
            !MoveFileExW(newest.c_str(), joined(history, historyReportName(computer, newestStart)).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            printError(L"could not move the report before, " + newest + L", into " + history + L": " +
                       errorText(GetLastError()));
        if (replaceWhole(newest, report, nullptr, error) != Replacement::done) {
            why = L"cannot write " + newest + L": " + errorText(error);
            return false;
        }
    } else {
        const std::wstring late = joined(history, historyReportName(computer, started));
        if (error != 0 || replaceWhole(late, report, nullptr, error) != Replacement::done) {
            why = L"cannot write " + late + L": " + errorText(error);
            return false;
        }
    }
    pruneHistory(history, computer, historyDays);
    return true;
}

bool makeWaitingFolder(DWORD& error) {
    // Made elevated, it is for Administrators and SYSTEM alone, as the quarantine is.
    SecurityAttributes security(programFolderSddl());
    SECURITY_ATTRIBUTES* attributes = isElevated() ? security.attributes() : nullptr;
    return makeProgramFolders(waitingFolder(), attributes, attributes, error);
}

}  // namespace

UtcSeconds utcSecondsOf(const FILETIME& time) {
    const auto ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<UtcSeconds>(ticks / 10000000ULL) - 11644473600LL;
}

UtcSeconds utcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return utcSecondsOf(now);
}

bool deliverReport(const std::wstring& folder,
                   const std::string& computer,
                   const std::string& report,
                   int historyDays) {
    const UtcSeconds started = reportStart(report).value_or(utcNow());
    std::wstring why = L"it cannot be reached";
    if (isFolderAt(folder) && placeInFolder(folder, computer, report, started, historyDays, why))
        return true;
    DWORD error = 0;
    const std::wstring waiting = joined(waitingFolder(), historyReportName(computer, started));
    if (waitingFolder().empty() || !makeWaitingFolder(error) ||
        replaceWhole(waiting, report, nullptr, error) != Replacement::done) {
        printError(L"the report folder " + folder + L": " + why + L"; nor can the report wait in " + waitingFolder() +
                   L": " + errorText(error));
        return false;
    }
    printError(L"the report folder " + folder + L": " + why + L"; the report waits in " + waiting +
               L" for the next scan that reaches it");
    return true;
}

void deliverWaitingReports(const std::wstring& folder, const std::string& computer, int historyDays) {
    const std::wstring waiting = waitingFolder();
    if (waiting.empty() || !isFolderAt(waiting) || !isFolderAt(folder))
        return;
    // What waits there goes out under this PC's name: only from a folder nobody else may fill.
    const std::wstring distrust = distrustOf(waiting, isElevated() ? Trusted::adminsOnly : Trusted::adminsOrUser);
    if (!distrust.empty()) {
        printError(L"left the waiting reports in " + waiting + L" aside: " + distrust);
        return;
    }
    const UtcSeconds now = utcNow();
    for (const std::string& name : ownReportsIn(waiting, computer)) {
        const std::wstring path = joined(waiting, name);
        std::string report;
        std::wstring why;
        DWORD error = 0;  // the message keeps the system's last error, as it always said
        if (outlivedHistory(*ownHistoryReportStart(name, computer), now, historyDays)) {
            DeleteFileW(path.c_str());
        } else if (!readSmallFile(path, report, kLargestReport, error)) {
            printError(L"cannot read the waiting report " + path + L": " + errorText(GetLastError()));
        } else if (!placeInFolder(folder, computer, report, *ownHistoryReportStart(name, computer), historyDays, why)) {
            printError(L"the waiting report " + path + L" stays: " + why);
            return;
        } else {
            DeleteFileW(path.c_str());
        }
    }
}
