#include "cli/scan_command.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "cli/console.h"
#include "cli/console_surface.h"
#include "cli/exit_code.h"
#include "cli/file_safety.h"
#include "cli/fleet/fleet_scan.h"
#include "cli/keep_list.h"
#include "cli/output_file.h"
#include "cli/quarantine.h"
#include "cli/safety_rules.h"
#include "cli/scan_paths.h"
#include "cli/scan_report.h"
#include "cli/windows_text.h"
#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "platform/win32/scoped_handles.h"
#include "project_version.h"

namespace {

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

// What a target file holds: its size and SHA-256, when it can be read.
void examine(const std::wstring& path, ReportedFile& file) {
    file.read = hashFile(path, file.size, file.sha256);
    if (!file.read) {
        file.size = 0;
        file.sha256.clear();
    }
}

// Why a file the system would not delete stayed, as far as can be told right
// after: its read-only attribute, another program holding it open without
// letting it be deleted, or the file's access list.
FailureReason diagnose(const std::wstring& path, std::uint32_t& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_ACCESS_DENIED;
        return FailureReason::readOnly;
    }
    ScopedHandle probe(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    error = probe.valid() ? ERROR_SUCCESS : GetLastError();
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FailureReason::inUse;
        case ERROR_ACCESS_DENIED:
            return FailureReason::accessDenied;
        default:
            return FailureReason::other;
    }
}

// Keeps in place what a keep-list names, keeps a copy of each other file before
// the engine deletes it, and writes down what became of every process and file
// for the report, with each file's size and SHA-256 as found and why a removal
// failed.
class ConsoleObserver final : public ScanObserver {
  public:
    ConsoleObserver(QuarantineKeeper* keeper, const KeepList& keepList, ScanReport& report)
        : keeper_(keeper), keepList_(keepList), report_(report) {}

    bool keepsInPlace(const std::string& path) override {
        current_ = ReportedFile{};
        current_.path = utf8FromPath(path);
        examine(wideFromPath(path), current_);
        return current_.read && keepList_.holds(current_.sha256);
    }

    bool vetoesDeletion(const std::string& path) override {
        if (!keeper_)
            return false;
        std::wstring why;
        DWORD code = 0;
        copyId_ = keeper_->keep(path, why, code);
        if (copyId_.empty()) {
            current_.reason = FailureReason::notCopied;
            current_.error = code;
            printDuringRun(L"could not remove " + wideFromPath(path) + L" (not-copied): no copy of it could be kept: " +
                           why);
        }
        return copyId_.empty();
    }

    void fileHandled(const std::string& path, FileOutcome outcome) override {
        current_.outcome = outcome;
        if (outcome == FileOutcome::removed)
            current_.quarantineId = copyId_;
        if (outcome == FileOutcome::failed && !copyId_.empty())
            keeper_->drop(copyId_);
        if (outcome == FileOutcome::failed && current_.reason == FailureReason::none) {
            current_.reason = diagnose(wideFromPath(path), current_.error);
            printDuringRun(L"could not remove " + wideFromPath(path) + L" (" +
                           toWide(reasonName(current_.reason), CP_ACP) + L"): " + errorText(current_.error));
        }
        report_.files.push_back(current_);
        copyId_.clear();
    }

    void processHandled(const std::string& processName, ProcessOutcome outcome) override {
        report_.processes.push_back({processName, outcome});
    }

  private:
    QuarantineKeeper* keeper_;
    const KeepList& keepList_;
    ScanReport& report_;
    ReportedFile current_;
    std::string copyId_;
};

// The folders named on the command line as the walk takes them: full paths in
// the ANSI code page, each ending in a backslash, each once and none inside
// another. False and why when one is not an existing folder or drive.
bool resolveScanPaths(const std::vector<std::string>& named, std::vector<std::string>& roots, std::wstring& why) {
    std::vector<std::string> folders;
    std::vector<std::string> comparable;
    for (const std::string& path : named) {
        std::string folder = driveRootOf(path);
        if (folder.empty()) {
            char full[MAX_PATH * 2];
            const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
            folder = length > 0 && length < std::size(full) ? std::string(full, length) : std::string();
            if (!folder.empty() && folder.back() != '\\')
                folder += '\\';
            if (!driveRootOf(folder.substr(0, 3)).empty())
                folder.replace(0, 3, driveRootOf(folder.substr(0, 3)));
        }
        const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            why = wideFromPath(path) + L" is not an existing folder or drive";
            return false;
        }
        folders.push_back(folder);
        std::string folded = utf8FromWide(comparablePath(wideFromPath(folder)));
        if (folded.empty() || folded.back() != '\\')
            folded += '\\';
        comparable.push_back(folded);
    }
    for (std::size_t index : foldersToWalk(comparable))
        roots.push_back(folders[index]);
    return true;
}

// A keep-list that could not be read: which, its first bad line (0: the file
// as a whole), and why.
struct KeepListProblem {
    std::wstring file;
    std::size_t line = 0;
    std::wstring why;
};

// The contents to keep: the machine's keep-list, when it may be trusted, and
// the files given with --keep. False and the problem when one cannot be read.
bool loadKeepLists(const std::vector<std::string>& files, KeepList& keepList, KeepListProblem& problem) {
    std::wstring warning;
    if (!loadMachineKeepList(keepList, warning, problem.why)) {
        problem.file = machineKeepListPath();
        problem.line = keepList.badLine;
        return false;
    }
    if (!warning.empty())
        printError(warning);
    for (const std::string& file : files) {
        KeepList more;
        if (!readKeepListFile(wideFromPath(file), more, problem.why)) {
            problem.file = wideFromPath(file);
            problem.line = more.badLine;
            return false;
        }
        keepList.entries.insert(keepList.entries.end(), more.entries.begin(), more.entries.end());
    }
    return true;
}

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
        switch (file.outcome) {
            case FileOutcome::removed:
                ++report.removed;
                break;
            case FileOutcome::failed:
                ++report.failed;
                break;
            case FileOutcome::reported:
                ++report.reported;
                break;
            case FileOutcome::kept:
                ++report.kept;
                break;
        }
    }
}

}  // namespace

int runScanCommand(const ScanArguments& arguments) {
    FleetScan fleet(arguments);
    int fleetExitCode = 0;
    if (fleet.endsBeforeTheRun(fleetExitCode))
        return fleetExitCode;

    std::vector<std::string> roots;
    KeepList keepList;
    std::wstring why;
    if (!resolveScanPaths(arguments.paths, roots, why)) {
        printError(why);
        return exitcode::kBadCommandLine;
    }
    // A keep-list that cannot be read must not cost anyone a file it lists:
    // the scan only reports, and says why.
    KeepListProblem keepListProblem;
    const bool keepListsRead = loadKeepLists(arguments.keepFiles, keepList, keepListProblem);
    if (!keepListsRead)
        printError(keepListProblem.why + L"; this scan only reports");
    OutputFile log(arguments.logPath, L"log file");
    OutputFile json(arguments.jsonPath, L"report");
    if (outputsRefused(log, json))
        return exitcode::kBadCommandLine;
    if ((log.wanted() && !log.create()) || (json.wanted() && !json.create()))
        return exitcode::kCannotWrite;

    const bool reportOnly = arguments.reportOnly || fleet.reportOnly() || !keepListsRead;
    const ScanMode mode = reportOnly ? ScanMode::reportOnly : ScanMode::clean;
    ScanReport report;
    report.version = CADCLEAN_VERSION_TEXT;
    report.computer = computerName();
    report.mode = mode;
    for (const std::string& root : roots)
        report.paths.push_back(utf8FromPath(root));
    if (!keepListsRead) {
        report.keepListErrorFile = utf8FromWide(keepListProblem.file);
        report.keepListErrorLine = keepListProblem.line;
    }
    if (log.wanted())
        attachLogFile(log.handle());
    if (fleet.autoCadHoldsTheScan(report))
        return fleet.finishHeldScan(report, log, json);

    std::unique_ptr<QuarantineKeeper> keeper;
    if (mode == ScanMode::clean && !arguments.noQuarantine) {
        keeper = std::make_unique<QuarantineKeeper>();
        if (!keeper->open(why)) {
            printError(why);
            return exitcode::kCannotWrite;
        }
    }
    report.quarantine = keeper != nullptr;
    ConsoleObserver observer(keeper.get(), keepList, report);
    installStopHandler();

    report.started = isoLocalNow();
    beginProgress();
    ScanOptions options{mode, &observer, roots};
    options.endsAutoCad = fleet.endsAutoCad();
    runScan(options);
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
    result.keepListUnread = !keepListsRead;
    report.exitCode = scanExitCode(result);
    const std::string reportText = reportJson(report);
    const bool reported = !json.wanted() || (json.write(reportText) && json.finish());
    const bool completed = !report.stopped && !result.processNotEnded && !result.outputFailed && reported;
    if (!fleet.afterTheReport(report, reportText, completed) || !reported)
        return exitcode::kCannotWrite;
    return report.exitCode;
}
