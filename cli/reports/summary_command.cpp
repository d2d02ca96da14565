#include "cli/reports/summary_command.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/output_file.h"
#include "cli/reports/report_summary.h"
#include "cli/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    const wchar_t last = folder.empty() ? L'\\' : folder.back();
    return last == L'\\' || last == L'/' || last == L':' ? folder + name : folder + L"\\" + name;
}

// The reports the PATHs name, in the order given: each file itself, and each
// report file directly in a folder. A folder that cannot be listed is a row of
// its own, so that the reports it holds are not silently left out.
struct ReportPlaces {
    std::vector<std::wstring> files;
    std::vector<ReportRow> unlisted;
    bool missing = false;
};

void listFolder(const std::wstring& folder, ReportPlaces& places) {
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW(joined(folder, L"*").c_str(), &entry));
    const DWORD error = search.valid() ? ERROR_SUCCESS : GetLastError();
    if (!search.valid() && error != ERROR_FILE_NOT_FOUND) {
        places.unlisted.push_back(unreadableReport(
            utf8FromWide(folder), "a folder that cannot be listed: " + utf8FromWide(errorText(error))));
        return;
    }
    bool any = false;
    if (search.valid()) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                isReportFileName(utf8FromWide(entry.cFileName))) {
                places.files.push_back(joined(folder, entry.cFileName));
                any = true;
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    if (!any)
        printError(L"no report (*.json) in " + folder);
}

ReportPlaces findReports(const std::vector<std::string>& paths) {
    ReportPlaces places;
    for (const std::string& given : paths) {
        const std::wstring path = wideFromPath(given);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            printError(L"no such folder or file: " + path);
            places.missing = true;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            listFolder(path, places);
        } else {
            places.files.push_back(path);
        }
    }
    // A report named twice (a folder and a file in it) is read once.
    std::vector<std::wstring> seen;
    places.files.erase(std::remove_if(places.files.begin(), places.files.end(),
                                      [&](const std::wstring& file) {
                                          const std::wstring comparable = comparablePath(file);
                                          if (std::find(seen.begin(), seen.end(), comparable) != seen.end())
                                              return true;
                                          seen.push_back(comparable);
                                          return false;
                                      }),
                       places.files.end());
    return places;
}

// Refuses an output that would overwrite a report being read, or the other output.
bool outputsRefused(const OutputFile& csv, const OutputFile& html, const std::vector<std::wstring>& reports) {
    std::vector<std::wstring> reportPaths;
    for (const std::wstring& report : reports)
        reportPaths.push_back(comparablePath(report));
    for (const OutputFile* output : {&csv, &html}) {
        if (!output->wanted())
            continue;
        const std::wstring path = comparablePath(output->path());
        if (std::find(reportPaths.begin(), reportPaths.end(), path) != reportPaths.end()) {
            printError(L"refused the " + output->describe() + L": it is one of the reports read");
            return true;
        }
        const OutputFile& other = output == &csv ? html : csv;
        if (output == &csv && other.wanted() && comparablePath(other.path()) == path) {
            printError(L"refused the " + output->describe() + L": it is the other output's file");
            return true;
        }
    }
    return false;
}

// Reading stops a little past the largest report, so that a huge file costs no
// more than a report does and is still told apart.
ReportRow readReportFile(const std::wstring& path) {
    const std::string name = utf8FromWide(path);
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return unreadableReport(name, "cannot be opened: " + utf8FromWide(errorText(GetLastError())));
    std::string text;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (text.size() <= kMaxReportBytes) {
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return unreadableReport(name, "cannot be read: " + utf8FromWide(errorText(GetLastError())));
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    return readReport(name, text);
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

bool writeOutput(OutputFile& output, const std::string& text) {
    if (!output.wanted())
        return true;
    return output.write(text) && output.finish();
}

}  // namespace

int runSummaryCommand(const SummaryArguments& arguments) {
    ReportPlaces places = findReports(arguments.paths);
    if (places.missing)
        return exitcode::kBadCommandLine;
    OutputFile csv(arguments.csvPath, L"CSV file");
    OutputFile html(arguments.htmlPath, L"web page");
    if (outputsRefused(csv, html, places.files))
        return exitcode::kBadCommandLine;
    if ((csv.wanted() && !csv.create()) || (html.wanted() && !html.create()))
        return exitcode::kCannotWrite;

    std::vector<ReportRow> rows = std::move(places.unlisted);
    for (const std::wstring& file : places.files)
        rows.push_back(readReportFile(file));
    sortWorstFirst(rows);
    printSummary(summaryText(rows));
    const bool csvWritten = writeOutput(csv, summaryCsv(rows));
    const bool htmlWritten = writeOutput(html, summaryHtml(rows, isoLocalNow()));
    return csvWritten && htmlWritten ? summaryExitCode(rows) : exitcode::kCannotWrite;
}
