#include "cli/scan_command.h"

#include <windows.h>

#include <memory>

#include "cli/console.h"
#include "cli/console_surface.h"
#include "cli/exit_code.h"
#include "cli/quarantine.h"
#include "cli/scan_report.h"
#include "cli/windows_text.h"
#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "project_version.h"

namespace {

// An output file of the scan, made (or emptied) before anything is scanned, so
// that one that cannot be written stops the scan before it starts.
class OutputFile {
  public:
    OutputFile(const std::string& path, const wchar_t* what) : path_(path), what_(what) {}
    ~OutputFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool wanted() const { return !path_.empty(); }
    HANDLE handle() const { return handle_; }

    bool create() {
        handle_ = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            complain(GetLastError());
        return handle_ != INVALID_HANDLE_VALUE;
    }

    bool write(const std::string& text) {
        DWORD written = 0;
        if (WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(handle_))
            return true;
        complain(GetLastError());
        return false;
    }

    void complain(DWORD error) const {
        printError(L"cannot write the " + std::wstring(what_) + L" " + wideFromPath(path_) + L": " + errorText(error));
    }

  private:
    std::string path_;
    const wchar_t* what_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Keeps a copy of each file before the engine deletes it, and writes down what
// became of every process and file for the report.
class ConsoleObserver final : public ScanObserver {
  public:
    ConsoleObserver(QuarantineKeeper* keeper, ScanReport& report) : keeper_(keeper), report_(report) {}

    bool vetoesDeletion(const std::string& path) override {
        if (!keeper_)
            return false;
        std::wstring why;
        keptId_ = keeper_->keep(path, why);
        if (keptId_.empty())
            printDuringRun(L"left " + wideFromPath(path) + L" in place, since no copy of it could be kept: " + why);
        return keptId_.empty();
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
        result.outputFailed = true;
    }
    if (keeper && keeper->writeFailed()) {
        printError(L"the quarantine's index could not be written at least once; see list");
        result.outputFailed = true;
    }
    report.exitCode = scanExitCode(result);
    if (json.wanted() && !json.write(reportJson(report)))
        return exitcode::kCannotWrite;
    return report.exitCode;
}
