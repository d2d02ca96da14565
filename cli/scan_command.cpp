#include "cli/scan_command.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "cli/console/console.h"
#include "cli/console/console_surface.h"
#include "cli/console/exit_code.h"
#include "cli/console/fault_points.h"
#include "cli/fleet/fleet_scan.h"
#include "cli/footholds/audit.h"
#include "cli/keep_lists/keep_list.h"
#include "cli/own_files/sha256.h"
#include "cli/paths/folder_names.h"
#include "cli/paths/output_file.h"
#include "cli/paths/outputs.h"
#include "cli/paths/places.h"
#include "cli/paths/scan_paths.h"
#include "cli/paths/unread_folders.h"
#include "cli/quarantine/store.h"
#include "cli/quarantine/taking.h"
#include "cli/reports/scan_report.h"
#include "cli/text/windows_text.h"
#include "engine/directory_queue.h"
#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "project_version.h"

namespace {

// A folder the walk starts from: a named path, or a drive's root. A listing of
// it that fails means that part of what the scan was asked to walk went
// unread, when it was there as the scan started.
struct WalkedRoot {
    std::string path;  // as the engine walks it, ending in a backslash
    bool thereAtStart = false;
    bool notWalked = false;  // said already
};

// Why a failed removal failed, from what the system said.
FailureReason reasonOf(DWORD error, DWORD attributes) {
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY))
        return FailureReason::readOnly;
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

// Takes each target file once (cli/quarantine/taking.h): judges it against the
// keep-lists, copies it into the quarantine and deletes it through that one
// handle; writes down what became of every process and file for the report,
// and which folders the walk could not read.
class ConsoleObserver final : public ScanObserver {
  public:
    ConsoleObserver(ScanMode mode,
                    QuarantineKeeper* keeper,
                    const KeepList& keepList,
                    std::vector<FileIdentity> inputs,
                    std::vector<WalkedRoot> roots,
                    ScanReport& report)
        : mode_(mode),
          keeper_(keeper),
          keepList_(keepList),
          inputs_(std::move(inputs)),
          roots_(std::move(roots)),
          report_(report) {}

    // Each target is taken once, through one handle: hashed (and copied into
    // the quarantine by a clean-up), judged against the keep-list and this
    // scan's own inputs, and deleted through that handle.
    FileOutcome dealWithTarget(FileFinder& finder, const std::string& path, ScanMode mode) override {
        current_ = ReportedFile{};
        current_.path = utf8FromPath(path);
        copyId_.clear();
        copyFailure_.clear();
        opened_ = taken_.open(wideFromPath(path));
        if (opened_ == TakenFile::Open::taken) {
            readTakenFile();
            if (isInput(taken_.identity()))
                return keep(FailureReason::readByThisScan);
            if (current_.read && keepList_.holds(current_.sha256))
                return keep(FailureReason::onKeepList);
        }
        if (mode == ScanMode::reportOnly) {
            taken_.close();
            return FileOutcome::reported;
        }
        return removeTakenFile(finder, path) ? FileOutcome::removed : FileOutcome::failed;
    }

    void fileHandled(const std::string&, FileOutcome outcome) override {
        current_.outcome = outcome;
        if (outcome == FileOutcome::removed)
            current_.quarantineId = copyId_;
        report_.files.push_back(current_);
        taken_.close();
        copyId_.clear();
    }

    // Hands every counted file to the watch for the worm's files beside
    // drawings, when the scan audits.
    void watchBesideDrawings(BesideDrawingsWatch* watch) { besideDrawings_ = watch; }

    void fileCounted(const std::string& directory, const std::string& name, std::uint32_t attributes) override {
        if (besideDrawings_)
            besideDrawings_->fileCounted(directory, name, attributes);
    }

    void processHandled(const std::string& processName, ProcessOutcome outcome) override {
        report_.processes.push_back({processName, outcome});
    }

    // A named path or a drive there at the start that cannot be read (or has gone
    // since) makes the scan incomplete; a folder below them whose listing is
    // refused by its access list is counted, and the first few named; one gone
    // since its parent was listed holds nothing to scan; any other one is still
    // there unread, and makes the scan incomplete too.
    void listingFailed(const std::string& directory, std::uint32_t error) override {
        WalkedRoot* root = rootOf(directory);
        if (!root || !root->thereAtStart || root->notWalked)
            return;
        const bool rootGone = GetFileAttributesW(wideFromPath(root->path).c_str()) == INVALID_FILE_ATTRIBUTES;
        if (directory == root->path || rootGone) {
            root->notWalked = true;
            const std::wstring reason =
                directory == root->path
                    ? errorText(error)
                    : L"it was there when the scan started and went away during it: " + errorText(error);
            report_.notWalked.push_back({utf8FromPath(root->path), utf8FromWide(reason), error});
            printDuringRun(L"did not walk " + wideFromPath(root->path) + L": " + reason);
            return;
        }
        if (directory == lastUnlisted_)
            return;
        lastUnlisted_ = directory;
        const FailedListing verdict = failedListingVerdict(directory, error);
        if (verdict == FailedListing::gone)
            return;
        const std::string byName = unreadNameReason(verdict);
        const std::string reason = byName.empty() ? utf8FromWide(errorText(error)) : byName;
        countFolder(verdict == FailedListing::refused ? report_.unlistedFolders : report_.unreadFolders,
                    {utf8FromPath(directory), reason, error});
    }

  private:
    static void countFolder(UnlistedFolders& folders, UnreadFolder folder) {
        ++folders.count;
        if (folders.first.size() < kUnlistedFoldersNamed)
            folders.first.push_back(std::move(folder));
    }

    // A clean-up's removal of the taken file: its copy committed to the
    // quarantine first, then deleted through the handle held; true when gone.
    bool removeTakenFile(FileFinder& finder, const std::string& path) {
        if (opened_ != TakenFile::Open::taken)
            return fail(path,
                        opened_ == TakenFile::Open::link    ? FailureReason::link
                        : opened_ == TakenFile::Open::inUse ? FailureReason::inUse
                                                            : reasonOf(taken_.error(), 0),
                        taken_.error(), std::wstring());
        if (keeper_) {
            std::wstring why = copyFailure_;
            DWORD code = copyError_;
            if (why.empty())
                copyId_ = keeper_->commit(pending_, why, code);
            if (copyId_.empty())
                return fail(path, FailureReason::notCopied, code, L"no copy of it could be kept: " + why);
        }
        DWORD error = 0;
        if (!taken_.remove(error)) {
            if (!copyId_.empty())
                keeper_->drop(copyId_);
            copyId_.clear();
            taken_.close();
            return fail(path, reasonOf(error, taken_.information().dwFileAttributes), error, std::wstring());
        }
        faultPoint("removed");
        noteDeletion(finder);
        return true;
    }

    // Reads what the taken file holds once: into a new copy in the quarantine
    // when this scan removes what it finds, else into the hash alone.
    void readTakenFile() {
        const bool copying = keeper_ && mode_ == ScanMode::clean;
        if (copying && keeper_->copy(taken_, current_.path, pending_, copyFailure_, copyError_)) {
            current_.read = true;
            current_.size = pending_.entry.size;
            current_.sha256 = pending_.entry.sha256;
            return;
        }
        Sha256 hash;
        DWORD error = 0;
        current_.read = taken_.read(hash, nullptr, current_.size, error);
        current_.sha256 = current_.read ? hash.hex() : std::string();
        current_.read = current_.read && !current_.sha256.empty();
        if (!current_.read)
            current_.size = 0;
    }

    bool isInput(const FileIdentity& identity) const {
        return std::find(inputs_.begin(), inputs_.end(), identity) != inputs_.end();
    }

    FileOutcome keep(FailureReason why) {
        current_.reason = why;
        if (keeper_ && copyFailure_.empty())
            keeper_->abandon(pending_);
        taken_.close();
        return FileOutcome::kept;
    }

    bool fail(const std::string& path, FailureReason reason, DWORD error, const std::wstring& why) {
        if (keeper_ && copyFailure_.empty() && copyId_.empty() && opened_ == TakenFile::Open::taken)
            keeper_->abandon(pending_);
        taken_.close();
        current_.reason = reason;
        current_.error = error;
        const std::wstring told =
            reason == FailureReason::link
                ? L"it is a symbolic link or junction; neither it nor what it leads to was touched"
            : !why.empty() ? why
                           : errorText(error);
        printDuringRun(L"could not remove " + wideFromPath(path) + L" (" + toWide(reasonName(reason), CP_ACP) + L"): " +
                       told);
        return false;
    }

    // The root whose walk a directory belongs to: the longest that starts it.
    WalkedRoot* rootOf(const std::string& directory) {
        WalkedRoot* found = nullptr;
        for (WalkedRoot& root : roots_) {
            if (directory.compare(0, root.path.size(), root.path) == 0 &&
                (!found || root.path.size() > found->path.size()))
                found = &root;
        }
        return found;
    }

    ScanMode mode_;
    QuarantineKeeper* keeper_;
    const KeepList& keepList_;
    std::vector<FileIdentity> inputs_;
    std::vector<WalkedRoot> roots_;
    ScanReport& report_;
    TakenFile taken_;
    TakenFile::Open opened_ = TakenFile::Open::failed;
    PendingCopy pending_;
    std::wstring copyFailure_;  // why no copy could be written, when none could
    DWORD copyError_ = 0;
    ReportedFile current_;
    std::string copyId_;
    std::string lastUnlisted_;
    BesideDrawingsWatch* besideDrawings_ = nullptr;
};

// A named folder as the walk takes it: full, in the file API's code page,
// ending in a backslash.
bool walkPathOf(const Place& place, std::string& path, std::wstring& why) {
    std::wstring folder = longPathOf(place.path);
    if (folder.back() != L'\\')
        folder += L'\\';
    // Drive letters as the window's walk writes them: "d:\".
    if (folder.size() >= 2 && folder[1] == L':' && folder[0] >= L'A' && folder[0] <= L'Z')
        folder[0] = static_cast<wchar_t>(folder[0] - L'A' + L'a');
    path = fromWide(folder, pathCodePage());
    if (wideFromPath(path) != folder) {
        why = L"its name holds characters that code page " + std::to_wstring(pathCodePage()) +
              L" cannot write, in which the scan walks";
        return false;
    }
    return true;
}

// The folders named on the command line as the walk takes them, each once and
// none inside another, by identity. False and why when one is not an
// existing folder or drive in a plain form.
bool resolveScanPaths(const std::vector<std::string>& named, std::vector<WalkedRoot>& roots, std::wstring& why) {
    std::vector<Place> places;
    std::vector<std::string> paths;
    for (const std::string& given : named) {
        const std::string drive = driveRootOf(given);
        Place place;
        std::string path;
        if (!placeOf(wideFromPath(drive.empty() ? given : drive), PathUse::walkFolder, place, why) ||
            !walkPathOf(place, path, why)) {
            why = wideFromPath(given) + L": " + why;
            return false;
        }
        places.push_back(place);
        paths.push_back(drive.empty() ? path : drive);
    }
    const auto relation = [&](std::size_t i, std::size_t j) {
        if (samePlace(places[i], places[j]))
            return FolderRelation::same;
        return liesInside(places[i], places[j].identity) ? FolderRelation::inside : FolderRelation::apart;
    };
    for (std::size_t index : foldersToWalk(places.size(), relation))
        roots.push_back({paths[index], true, false});
    return true;
}

// The drives c:\ to z:\ without q:\, and which of them are there now.
std::vector<WalkedRoot> driveRoots() {
    std::vector<WalkedRoot> roots;
    for (const char* root : kDriveRoots)
        roots.push_back({root, GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES, false});
    return roots;
}

// A keep-list that could not be read: which, its first bad line (0: the file
// as a whole), and why.
struct KeepListProblem {
    std::wstring file;
    std::size_t line = 0;
    std::wstring why;
};

// The --keep files as the command line names them: each a plain path that is
// no device (else the command line is bad). A file that is not there is left
// to the reading, which then cannot read it.
bool keepListPlaces(const std::vector<std::string>& files, std::vector<Place>& places, std::wstring& why) {
    for (const std::string& file : files) {
        Place place;
        if (!placeOf(wideFromPath(file), PathUse::writeFile, place, why)) {
            why = L"cannot take the keep-list " + wideFromPath(file) + L": " + why;
            return false;
        }
        places.push_back(place);
    }
    return true;
}

// The contents to keep, and the keep-lists themselves, which no scan removes:
// the machine's keep-list, when it may be trusted, and the files given with
// --keep. False and the problem when one cannot be read.
bool loadKeepLists(const std::vector<Place>& files,
                   KeepList& keepList,
                   std::vector<NamedPlace>& inputs,
                   KeepListProblem& problem) {
    std::wstring warning;
    const Place machine = placeAt(machineKeepListPath());
    if (machine.exists)
        inputs.push_back({L"the machine's keep-list", machine});
    for (const Place& place : files)
        inputs.push_back({L"the keep-list " + place.path, place});
    if (!loadMachineKeepList(keepList, warning, problem.why)) {
        problem.file = machineKeepListPath();
        problem.line = keepList.badLine;
        return false;
    }
    if (!warning.empty())
        printError(warning);
    for (const Place& place : files) {
        KeepList more;
        if (!readKeepListFile(place.path, more, problem.why)) {
            problem.file = place.path;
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
    result.incomplete = !report.notWalked.empty() || report.unreadFolders.count > 0;
    result.auditIncomplete = report.audited && auditIncomplete(report.audit);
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

// The audit a scan's report carries: the footholds beside drawings that the walk
// passed, then, after the walk and its removals, what is left of the worm in
// AutoCAD's installs and profiles. A stopped scan ends at once, without the
// second part, and says so. Whatever the audit meets, the report is written,
// with what it could not examine and why.
void auditAfterTheWalk(ScanReport& report, std::vector<Foothold> besideDrawings, std::vector<std::string> unread) {
    report.audited = true;
    if (!report.stopped) {
        try {
            report.audit = runAudit(AuditRequest{});
        } catch (const std::exception& error) {
            report.audit.notExamined.push_back(std::string("the audit could not run: ") + error.what());
        }
    } else {
        report.audit.notExamined.push_back("the scan was stopped: AutoCAD's installs and profiles were not examined");
    }
    report.audit.footholds.insert(report.audit.footholds.end(), besideDrawings.begin(), besideDrawings.end());
    report.audit.notExamined.insert(report.audit.notExamined.end(), unread.begin(), unread.end());
}

// Every scan ends here, whether it ran or AutoCAD held it back: the log
// finished, the exit code, the report written and delivered. A scan completed
// (for --once-per-start) only when it ran to its end with everything dealt with
// and recorded.
int endScan(ScanReport& report,
            ScanResult result,
            const QuarantineKeeper* keeper,
            OutputFile& log,
            OutputFile& json,
            FleetScan& fleet) {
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
    const std::string reportText = reportJson(report);
    const bool reported = !json.wanted() || (json.write(reportText) && json.finish());
    const bool completed = !result.heldBack && !report.stopped && !result.processNotEnded && !result.incomplete &&
                           !result.outputFailed && reported;
    if (!fleet.afterTheReport(report, reportText, completed) || !reported)
        return exitcode::kCannotWrite;
    return report.exitCode;
}

}  // namespace

int runScanCommand(const ScanArguments& arguments) {
    FleetScan fleet(arguments.fleet, arguments.reportOnly);
    int fleetExitCode = 0;
    if (fleet.endsBeforeTheRun(fleetExitCode))
        return fleetExitCode;

    std::vector<WalkedRoot> roots;
    std::vector<Place> keepFiles;
    std::wstring why;
    if (!resolveScanPaths(arguments.paths, roots, why) || !keepListPlaces(arguments.keepFiles, keepFiles, why)) {
        printError(why);
        return exitcode::kBadCommandLine;
    }
    // A keep-list that cannot be read must not cost anyone a file it lists:
    // the scan only reports, and says why.
    KeepList keepList;
    std::vector<NamedPlace> inputs;
    KeepListProblem keepListProblem;
    const bool keepListsRead = loadKeepLists(keepFiles, keepList, inputs, keepListProblem);
    if (!keepListsRead)
        printError(keepListProblem.why + L"; this scan only reports");
    std::vector<NamedOutput> outputs;
    if (!arguments.logPath.empty())
        outputs.push_back({arguments.logPath, L"log file", Place()});
    if (!arguments.jsonPath.empty())
        outputs.push_back({arguments.jsonPath, L"report", Place()});
    if (!outputsAllowed(outputs, inputs))
        return exitcode::kBadCommandLine;
    OutputFile log(checkedPathOf(outputs, arguments.logPath), L"log file");
    OutputFile json(checkedPathOf(outputs, arguments.jsonPath), L"report");
    if ((log.wanted() && !log.create()) || (json.wanted() && !json.create()))
        return exitcode::kCannotWrite;

    const bool reportOnly = arguments.reportOnly || fleet.reportOnly() || !keepListsRead;
    ScanMode mode = reportOnly ? ScanMode::reportOnly : ScanMode::clean;
    ScanReport report;
    report.version = CADCLEAN_VERSION_TEXT;
    report.computer = computerName();
    report.mode = mode;
    std::vector<std::string> walked;
    for (const WalkedRoot& root : roots)
        walked.push_back(root.path);
    for (const std::string& root : walked)
        report.paths.push_back(utf8FromPath(root));
    if (!keepListsRead) {
        report.keepListErrorFile = utf8FromWide(keepListProblem.file);
        report.keepListErrorLine = keepListProblem.line;
    }
    if (log.wanted())
        attachLogFile(log.handle());
    if (fleet.waitOrHoldBackForAutoCad(report)) {
        report.ended = isoLocalNow();
        ScanResult result = resultOf(report);
        result.heldBack = true;
        return endScan(report, result, nullptr, log, json, fleet);
    }

    std::unique_ptr<QuarantineKeeper> keeper;
    if (mode == ScanMode::clean && !arguments.noQuarantine) {
        keeper = std::make_unique<QuarantineKeeper>();
        if (!keeper->open(why)) {
            // Without a quarantine it can trust, the scan removes nothing: it
            // reports what it finds, says why, and ends with the code of a
            // quarantine that could not be written.
            printError(why + L"; this scan only reports");
            keeper.reset();
            mode = report.mode = ScanMode::reportOnly;
            report.quarantineError = utf8FromWide(why);
        }
    }
    report.quarantine = keeper != nullptr;
    std::vector<FileIdentity> inputIdentities;
    for (const NamedPlace& input : inputs) {
        if (input.place.exists)
            inputIdentities.push_back(input.place.identity);
    }
    ConsoleObserver observer(mode, keeper.get(), keepList, inputIdentities, roots.empty() ? driveRoots() : roots,
                             report);
    std::vector<Foothold> besideDrawings;
    std::vector<std::string> besideDrawingsUnread;
    BesideDrawingsWatch watch([&](const std::string& directory, const std::vector<BesideDrawingsCandidate>& found) {
        for (Foothold& foothold : examineBesideDrawings(directory, found, besideDrawingsUnread))
            besideDrawings.push_back(std::move(foothold));
    });
    if (!arguments.noAudit)
        observer.watchBesideDrawings(&watch);
    installStopHandler();

    report.started = isoLocalNow();
    beginProgress();
    ScanOptions options{mode, &observer, walked};
    options.endsAutoCad = fleet.endsAutoCad();
    runScan(options);
    watch.finish();
    endProgress();

    // Nothing but a Stop sets the flag during a run that the console started.
    report.stopped = scanState.stopRequested != 0;
    if (!arguments.noAudit)
        auditAfterTheWalk(report, std::move(besideDrawings), std::move(besideDrawingsUnread));
    report.ended = isoLocalNow();
    report.filesCounted = scanState.scannedCount;
    report.safeModeAdvised = safeModeAdvised();
    countOutcomes(report);
    if (keeper) {
        keeper->close();
        report.quarantineFolder = utf8FromWide(keeper->folderIfUsed());
    }
    ScanResult result = resultOf(report);
    result.keepListUnread = !keepListsRead;
    result.outputFailed = !report.quarantineError.empty();
    return endScan(report, result, keeper.get(), log, json, fleet);
}
