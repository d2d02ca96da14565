#include "cli/scan_command.h"

#include <windows.h>

#include <iterator>
#include <memory>

#include "cli/console.h"
#include "cli/console_surface.h"
#include "cli/exit_code.h"
#include "cli/quarantine.h"
#include "cli/safety_rules.h"
#include "cli/scan_report.h"
#include "cli/windows_text.h"
#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "project_version.h"

namespace {

// A path in the form two paths are compared in: full, long names for the part
// that exists, one letter case.
std::wstring comparablePath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    std::wstring result = length > 0 && length < std::size(full) ? std::wstring(full, length) : path;
    // The long form of the deepest part that exists, and the rest as given.
    std::wstring rest;
    for (;;) {
        wchar_t longer[MAX_PATH * 2];
        const DWORD size = GetLongPathNameW(result.c_str(), longer, static_cast<DWORD>(std::size(longer)));
        if (size > 0 && size < std::size(longer)) {
            result = std::wstring(longer, size) + rest;
            break;
        }
        const std::size_t separator = result.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator < 3) {
            result += rest;
            break;
        }
        rest = result.substr(separator) + rest;
        result.erase(separator);
    }
    if (!result.empty())
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

// An output file of the scan. It is written beside its place under a passing
// name, made before anything is scanned, so that one that cannot be written
// stops the scan before it starts; only a whole output is renamed into place,
// so the file that was there stays until then.
class OutputFile {
  public:
    OutputFile(const std::string& path, const wchar_t* what) : path_(wideFromPath(path)), what_(what) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool wanted() const { return !path_.empty(); }
    HANDLE handle() const { return handle_; }
    const std::wstring& path() const { return path_; }
    std::wstring describe() const { return std::wstring(what_) + L" " + path_; }

    bool create() {
        passing_ = path_ + L".cadclean-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        handle_ = CreateFileW(passing_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            complain(GetLastError());
        return handle_ != INVALID_HANDLE_VALUE;
    }

    bool write(const std::string& text) {
        DWORD written = 0;
        if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            complain(GetLastError());
            return false;
        }
        if (written != text.size()) {
            complain(ERROR_DISK_FULL);
            return false;
        }
        return true;
    }

    // Puts the whole output in place of the old one.
    bool finish() {
        const bool flushed = FlushFileBuffers(handle_);
        DWORD error = GetLastError();
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (flushed && MoveFileExW(passing_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (flushed)
            error = GetLastError();
        complain(error);
        discard();
        return false;
    }

    // Drops what was written; the old file, if any, stays as it was.
    void discard() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (!passing_.empty())
            DeleteFileW(passing_.c_str());
        passing_.clear();
    }

    void complain(DWORD error) const { printError(L"cannot write the " + describe() + L": " + errorText(error)); }

  private:
    std::wstring path_;
    const wchar_t* what_;
    std::wstring passing_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Why the outputs may not be written where they are asked for: a file the scan
// would remove, the quarantine's own files, or both outputs on one file.
bool outputsRefused(const OutputFile& log, const OutputFile& json) {
    const std::string quarantine = utf8FromWide(comparablePath(quarantineRoot()));
    const std::string logPath = log.wanted() ? utf8FromWide(comparablePath(log.path())) : std::string();
    const std::string jsonPath = json.wanted() ? utf8FromWide(comparablePath(json.path())) : std::string();
    for (const OutputFile* output : {&log, &json}) {
        if (!output->wanted())
            continue;
        const bool isLog = output == &log;
        const std::string fault = outputFault(isLog ? logPath : jsonPath, quarantine, isLog ? jsonPath : logPath);
        if (!fault.empty()) {
            printError(L"refused the " + output->describe() + L": " + wideFromUtf8(fault));
            return true;
        }
    }
    return false;
}

// Keeps a copy of each file before the engine deletes it, and writes down what
// became of every process and file for the report.
class ConsoleObserver final : public ScanObserver {
  public:
    ConsoleObserver(QuarantineKeeper* keeper, ScanReport& report) : keeper_(keeper), report_(report) {}

    bool mayDelete(const std::string& path) override {
        if (!keeper_)
            return true;
        std::wstring why;
        keptId_ = keeper_->keep(path, why);
        if (keptId_.empty())
            printDuringRun(L"left " + wideFromPath(path) + L" in place, since no copy of it could be kept: " + why);
        return !keptId_.empty();
    }

    void fileHandled(const std::string& path, FileOutcome outcome) override {
        if (outcome == FileOutcome::failed && !keptId_.empty())
            keeper_->drop(keptId_);
        report_.files.push_back({utf8FromPath(path), outcome, outcome == FileOutcome::removed ? keptId_ : ""});
        keptId_.clear();
    }

    void processHandled(const std::string& processName, ProcessOutcome outcome) override {
        report_.processes.push_back({processName, outcome});
    }

  private:
    QuarantineKeeper* keeper_;
    ScanReport& report_;
    std::string keptId_;
};

std::string computerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? utf8FromWide(std::wstring(name, size)) : std::string();
}

ScanResult resultOf(const ScanReport& report) {
    ScanResult result;
    result.stopped = report.stopped;
    result.filesRemoved = report.removed;
    result.filesFailed = report.failed;
    result.filesReported = report.reported;
    for (const ReportedProcess& process : report.processes) {
        if (process.name == "dwgrun.exe" && process.outcome != ProcessOutcome::notRunning)
            result.virusRunning = true;
        if (process.outcome == ProcessOutcome::notEnded)
            result.processNotEnded = true;
    }
    return result;
}

void countOutcomes(ScanReport& report) {
    for (const ReportedFile& file : report.files) {
        if (file.outcome == FileOutcome::removed)
            ++report.removed;
        else if (file.outcome == FileOutcome::failed)
            ++report.failed;
        else
            ++report.reported;
    }
}

}  // namespace

int runScanCommand(const ScanArguments& arguments) {
    OutputFile log(arguments.logPath, L"log file");
    OutputFile json(arguments.jsonPath, L"report");
    if (outputsRefused(log, json))
        return exitcode::kBadCommandLine;
    if ((log.wanted() && !log.create()) || (json.wanted() && !json.create()))
        return exitcode::kCannotWrite;

    const ScanMode mode = arguments.reportOnly ? ScanMode::reportOnly : ScanMode::clean;
    std::unique_ptr<QuarantineKeeper> keeper;
    if (mode == ScanMode::clean && !arguments.noQuarantine) {
        keeper = std::make_unique<QuarantineKeeper>();
        std::wstring why;
        if (!keeper->open(why)) {
            printError(why);
            return exitcode::kCannotWrite;
        }
    }

    ScanReport report;
    report.version = CADCLEAN_VERSION_TEXT;
    report.computer = computerName();
    report.mode = mode;
    report.quarantine = keeper != nullptr;
    ConsoleObserver observer(keeper.get(), report);
    if (log.wanted())
        attachLogFile(log.handle());
    installStopHandler();

    report.started = isoLocalNow();
    beginProgress();
    runScan(ScanOptions{mode, &observer});
    endProgress();
    report.ended = isoLocalNow();

    // Nothing but a Stop sets the flag during a run that the console started.
    report.stopped = scanState.stopRequested != 0;
    report.filesCounted = scanState.scannedCount;
    report.safeModeAdvised = safeModeAdvised();
    countOutcomes(report);
    if (keeper) {
        keeper->close();
        report.quarantineFolder = utf8FromWide(keeper->folderIfUsed());
    }
    ScanResult result = resultOf(report);
    if (logFileError() != 0) {
        log.complain(logFileError());
        log.discard();
        result.outputFailed = true;
    } else if (log.wanted() && !log.finish()) {
        result.outputFailed = true;
    }
    if (keeper && keeper->writeFailed()) {
        printError(L"the quarantine's index could not be written at least once; see list");
        result.outputFailed = true;
    }
    report.exitCode = scanExitCode(result);
    if (json.wanted() && !(json.write(reportJson(report)) && json.finish()))
        return exitcode::kCannotWrite;
    return report.exitCode;
}
