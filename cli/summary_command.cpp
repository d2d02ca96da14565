#include "cli/summary_command.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/paths/output_file.h"
#include "cli/paths/outputs.h"
#include "cli/paths/path_forms.h"
#include "cli/paths/places.h"
#include "cli/reports/expect_list.h"
#include "cli/reports/report_groups.h"
#include "cli/reports/report_summary.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Where a report folder keeps each PC's earlier reports.
const wchar_t kHistoryFolder[] = L"history";

// An expect list larger than this is no list of computer names.
constexpr std::uint64_t kMaxExpectListBytes = 16 * 1024 * 1024;

// The reports the PATHs name, in the order given: each file itself, and each
// report file directly in a folder (and in its history folder, when asked). A
// folder that cannot be listed is a row of its own, so that the reports it
// holds are not silently left out.
// True for a name that Windows opens as a device (COM1, aux.json): opening a
// serial port may wait for ever, so such a name is never opened.
bool namesDevice(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return isDeviceName(utf8FromWide(separator == std::wstring::npos ? path : path.substr(separator + 1))) ||
           !plainFormOf(utf8FromWide(path)).refusal.empty();
}

struct ReportPlace {
    std::wstring path;
    bool history = false;
};

struct ReportPlaces {
    std::vector<ReportPlace> files;
    std::vector<ReportRow> unlisted;
    bool missing = false;
};

void listFolder(const std::wstring& folder, bool history, ReportPlaces& places) {
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW(pathIn(folder, L"*").c_str(), &entry));
    const DWORD error = search.valid() ? ERROR_SUCCESS : GetLastError();
    if (!search.valid() && error != ERROR_FILE_NOT_FOUND) {
        ReportRow unlisted =
            unreadableReport(utf8FromWide(folder), "a folder that cannot be listed: " + utf8FromWide(errorText(error)));
        unlisted.fromHistory = history;
        places.unlisted.push_back(unlisted);
        return;
    }
    bool any = false;
    if (search.valid()) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                isReportFileName(utf8FromWide(entry.cFileName)) && !namesDevice(entry.cFileName)) {
                places.files.push_back({pathIn(folder, entry.cFileName), history});
                any = true;
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    if (!any && !history)
        printError(L"no report (*.json) in " + folder);
}

// A report folder's history: none at all is as good as an empty one.
void listHistory(const std::wstring& folder, ReportPlaces& places) {
    const std::wstring history = pathIn(folder, kHistoryFolder);
    const DWORD attributes = GetFileAttributesW(history.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        listFolder(history, true, places);
}

ReportPlaces findReports(const SummaryArguments& arguments) {
    ReportPlaces places;
    for (const std::string& given : arguments.paths) {
        const std::wstring path = wideFromPath(given);
        const DWORD attributes = namesDevice(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
        if (namesDevice(path)) {
            printError(L"refused " + path + L": it names a device, or is in a form this program does not take");
            places.missing = true;
        } else if (attributes == INVALID_FILE_ATTRIBUTES) {
            printError(L"no such folder or file: " + path);
            places.missing = true;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            listFolder(path, false, places);
            if (arguments.history)
                listHistory(path, places);
        } else {
            places.files.push_back({path, false});
        }
    }
    return places;
}

// A report as read: its row, where it was read, and the id of the file read
// (none when it could not be opened).
struct ReadReport {
    ReportRow row;
    std::wstring path;
    std::optional<FileId> file;
};

bool sameFile(const std::wstring& a, const std::wstring& b) {
    FileIdentity one;
    FileIdentity other;
    return identityAt(a, one) && identityAt(b, other) && one == other;
}

// A report reached twice (a folder and a file in it, two names of one folder)
// counts once, where it was first reached. Files are told apart by their ids,
// and by their whole identities only where the ids agree: the volume's name,
// which an identity holds, is slow to ask for, and an office has thousands of
// reports.
void dropReportsReachedTwice(std::vector<ReadReport>& reports) {
    std::map<FileId, std::vector<std::size_t>> firstWithId;
    std::vector<bool> twice(reports.size(), false);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (!reports[i].file)
            continue;
        std::vector<std::size_t>& sameId = firstWithId[*reports[i].file];
        twice[i] = std::any_of(sameId.begin(), sameId.end(),
                               [&](std::size_t first) { return sameFile(reports[first].path, reports[i].path); });
        if (!twice[i])
            sameId.push_back(i);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (twice[i])
            continue;
        if (kept != i)
            reports[kept] = std::move(reports[i]);
        ++kept;
    }
    reports.resize(kept);
}

// The CSV and the page may overwrite neither a report being read, nor the
// list of expected PCs, nor each other, whatever names lead there. Only a
// report whose file id is an output's can be that output, so only those (and
// those that could not be opened to tell) are looked at whole.
bool outputsAllowedFor(const SummaryArguments& arguments,
                       const std::vector<ReadReport>& reports,
                       std::vector<NamedOutput>& outputs) {
    std::vector<FileId> outputIds;
    for (const std::string& given : {arguments.csvPath, arguments.htmlPath}) {
        Place place;
        std::wstring refused;
        if (!given.empty() && placeOf(wideFromPath(given), PathUse::writeFile, place, refused) && place.exists)
            outputIds.push_back(place.identity.file);
    }
    std::vector<NamedPlace> inputs;
    for (const ReadReport& report : reports) {
        if (!report.file || std::find(outputIds.begin(), outputIds.end(), *report.file) != outputIds.end())
            inputs.push_back({L"one of the reports read (" + report.path + L")", placeAt(report.path)});
    }
    if (!arguments.expectPath.empty())
        inputs.push_back({L"the list of expected PCs", placeAt(wideFromPath(arguments.expectPath))});
    if (!arguments.csvPath.empty())
        outputs.push_back({arguments.csvPath, L"CSV file", Place()});
    if (!arguments.htmlPath.empty())
        outputs.push_back({arguments.htmlPath, L"web page", Place()});
    return outputsAllowed(outputs, inputs);
}

// The bytes of a file on a disk: reading stops a little past `limit`, so that a
// huge file costs no more than the largest file of its kind and is still told
// apart. Nothing when it cannot be opened or read; `error` says why. `opened`,
// when given, gets the id of the file opened.
std::optional<std::string> readWhole(const std::wstring& path,
                                     std::uint64_t limit,
                                     DWORD& error,
                                     std::optional<FileId>* opened = nullptr) {
    if (namesDevice(path)) {
        error = ERROR_BAD_FILE_TYPE;
        return std::nullopt;
    }
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        return std::nullopt;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        error = ERROR_BAD_FILE_TYPE;
        return std::nullopt;
    }
    FileId id;
    if (opened && fileIdOf(file.get(), id))
        *opened = id;
    std::string text;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (text.size() <= limit) {
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            error = GetLastError();
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    return text;
}

ReadReport readReportFile(const ReportPlace& place) {
    ReadReport report;
    report.path = place.path;
    const std::string name = utf8FromWide(place.path);
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> text = readWhole(place.path, kMaxReportBytes, error, &report.file);
    report.row =
        text ? readReport(name, *text) : unreadableReport(name, "cannot be read: " + utf8FromWide(errorText(error)));
    report.row.fromHistory = place.history;
    return report;
}

// The names of the expect list, or nothing (said on standard error) when it
// cannot be read. A file without a byte-order mark that is not UTF-8 is read as
// code page 936, as Excel on a Chinese desktop saves it.
std::optional<std::vector<std::string>> readExpectFile(const std::string& given) {
    const std::wstring path = wideFromPath(given);
    if (namesDevice(path)) {
        printError(L"refused the list of expected PCs " + path +
                   L": it names a device, or is in a form this program does not take");
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> bytes = readWhole(path, kMaxExpectListBytes, error);
    if (!bytes) {
        printError(L"cannot read the list of expected PCs " + path + L": " + errorText(error));
        return std::nullopt;
    }
    if (bytes->size() > kMaxExpectListBytes) {
        printError(L"the list of expected PCs " + path + L" is too large to be a list of names");
        return std::nullopt;
    }
    std::optional<std::string> text = expectListText(*bytes);
    std::string fromCodePage936;
    std::size_t where = 0;
    if (!text && utf8FromCodePage936(*bytes, fromCodePage936, where))
        text = fromCodePage936;
    if (!text) {
        printError(L"the list of expected PCs " + path + L" is neither UTF-8, UTF-16 nor GBK text");
        return std::nullopt;
    }
    const ExpectList list = readExpectList(*text);
    if (!list.error.empty()) {
        printError(L"the list of expected PCs " + path + L": " + wideFromUtf8(list.error));
        return std::nullopt;
    }
    return list.names;
}

// Seconds since 1970-01-01 UTC.
std::int64_t secondsNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
    return static_cast<std::int64_t>((ticks - kTicksFrom1601To1970) / 10000000);
}

void printSummary(const std::string& text) {
    std::wstring lines;
    for (wchar_t c : wideFromUtf8(text)) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    standardOutput().writeText(lines);
}

// Writes the output whole and says so after the summary's text.
bool writeOutput(OutputFile& output, const std::string& text) {
    if (!output.wanted())
        return true;
    if (!output.write(text) || !output.finish())
        return false;
    standardOutput().writeText(L"wrote the " + output.describe() + L"\r\n");
    return true;
}

}  // namespace

int runSummaryCommand(const SummaryArguments& arguments) {
    ReportPlaces places = findReports(arguments);
    if (places.missing)
        return exitcode::kBadCommandLine;
    SummaryOptions options;
    options.now = secondsNow();
    if (!arguments.expectPath.empty()) {
        options.expected = readExpectFile(arguments.expectPath);
        if (!options.expected)
            return exitcode::kBadCommandLine;
    }
    if (arguments.staleDays >= 0)
        options.staleDays = arguments.staleDays;
    std::vector<ReadReport> read;
    for (const ReportPlace& file : places.files)
        read.push_back(readReportFile(file));
    dropReportsReachedTwice(read);
    std::vector<NamedOutput> outputs;
    if (!outputsAllowedFor(arguments, read, outputs))
        return exitcode::kBadCommandLine;
    OutputFile csv(checkedPathOf(outputs, arguments.csvPath), L"CSV file");
    OutputFile html(checkedPathOf(outputs, arguments.htmlPath), L"web page");
    if ((csv.wanted() && !csv.create()) || (html.wanted() && !html.create()))
        return exitcode::kCannotWrite;

    std::vector<ReportRow> reports = std::move(places.unlisted);
    for (ReadReport& report : read)
        reports.push_back(std::move(report.row));
    read.clear();
    const Summary summary = summarize(std::move(reports), options);

    bool written = true;
    if (arguments.view == SummaryArguments::View::pcs) {
        printSummary(summaryText(summary));
        written = writeOutput(csv, summaryCsv(summary));
        written = writeOutput(html, summaryHtml(summary, isoLocalNow())) && written;
    } else {
        // The files of each PC's newest report, or of every report when the
        // history was asked for.
        std::vector<ReportRow> grouped = summary.rows;
        if (arguments.history)
            grouped.insert(grouped.end(), summary.earlier.begin(), summary.earlier.end());
        const Groups groups = groupReports(grouped);
        const bool byHash = arguments.view == SummaryArguments::View::byHash;
        printSummary(byHash ? hashGroupsText(groups) : findingGroupsText(groups));
        written = writeOutput(csv, byHash ? hashGroupsCsv(groups) : findingGroupsCsv(groups));
    }
    return written ? summaryExitCode(summary.rows) : exitcode::kCannotWrite;
}
