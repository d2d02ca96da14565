#include "cli/fleet/fleet_scan.h"

#include <windows.h>

#include <atomic>

#include "cli/console/console.h"
#include "cli/console/console_surface.h"
#include "cli/console/exit_code.h"
#include "cli/fleet/once_per_start.h"
#include "cli/fleet/report_delivery.h"
#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/whole_files.h"
#include "cli/paths/outputs.h"
#include "cli/quarantine/store.h"
#include "cli/text/windows_text.h"
#include "engine/scan_run.h"
#include "engine/texts.h"
#include "platform/platform.h"

namespace {

// The computer's name as the report folder's files bear it.
std::string thisComputer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? utf8FromWide(std::wstring(name, size)) : std::string();
}

// Far more than any settings file; a larger file is not one.
constexpr DWORD kLargestSettingsFile = 1024 * 1024;
constexpr DWORD kLargestRecord = 64 * 1024;
// How often a scan that waits for AutoCAD looks again.
constexpr DWORD kAutoCadLookMs = 1000;

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
    std::size_t where = 0;
    return utf8FromCodePage936(gbk, utf8, where);
}

std::wstring completedScanRecordPath() {
    const std::wstring data = dataFolder();
    return data.empty() ? data : data + L"\\completed-scan.json";
}

// Milliseconds since Windows started. GetTickCount64 is looked up by name, so
// that the program still starts on a Windows older than Vista, where
// GetTickCount, which wraps after 49.7 days, stands in.
ULONGLONG millisecondsSinceStart() {
    using TickCount64 = ULONGLONG(WINAPI*)();
    static const auto tickCount64 = reinterpret_cast<TickCount64>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    return tickCount64 ? tickCount64() : GetTickCount();
}

// When Windows last started, as its tick count says. Fast Startup's power-on
// resumes the session before, tick count and all: it is no start.
UtcSeconds lastStart() {
    return utcNow() - static_cast<UtcSeconds>(millisecondsSinceStart() / 1000);
}

// Seconds the local time is ahead of UTC now.
int utcOffsetNow() {
    FILETIME now;
    FILETIME local;
    GetSystemTimeAsFileTime(&now);
    FileTimeToLocalFileTime(&now, &local);
    return static_cast<int>(utcSecondsOf(local) - utcSecondsOf(now));
}

// Ctrl+C and its kin end a wait for AutoCAD as they end a run: the scan stops.
std::atomic<bool> waitStopped{false};

BOOL WINAPI onControlDuringWait(DWORD event) {
    waitStopped = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

// Until AutoCAD has ended, at most `minutes`; true when it has.
bool waitForAutoCadToEnd(int minutes) {
    SetConsoleCtrlHandler(onControlDuringWait, TRUE);
    const DWORD start = GetTickCount();
    const DWORD limit = static_cast<DWORD>(minutes) * 60000;
    bool ended = false;
    while (!waitStopped && !(ended = !isProcessRunning("acad.exe")) && GetTickCount() - start < limit)
        Sleep(kAutoCadLookMs);
    SetConsoleCtrlHandler(onControlDuringWait, FALSE);
    return ended && !waitStopped;
}

}  // namespace

bool FleetScan::endsBeforeTheRun(int& exitCode) {
    if (!arguments_.settingsPath.empty() && !readSettings(exitCode))
        return true;
    plan_ = planScan(arguments_, reportOnly_, arguments_.settingsPath.empty() ? nullptr : &settings_);
    if (!arguments_.reportFolder.empty()) {
        const std::wstring given = wideFromPath(arguments_.reportFolder);
        wchar_t full[MAX_PATH * 2];
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
        reportFolder_ = length > 0 && length < std::size(full) ? std::wstring(full, length) : given;
    } else {
        reportFolder_ = wideFromUtf8(settings_.reportFolder);
    }
    std::wstring refusal;
    if (!reportFolder_.empty() && !reportFolderAllowed(reportFolder_, refusal)) {
        printError(L"refused the report folder " + reportFolder_ + L": " + refusal);
        exitCode = exitcode::kBadCommandLine;
        return true;
    }
    if (!arguments_.printSetting.empty()) {
        printSetting();
        exitCode = 0;
        return true;
    }
    std::wstring why;
    if (!plan_.runs)
        why = L"the settings " + wideFromPath(arguments_.settingsPath) +
              (plan_.remove ? L" say remove = yes" : L" say mode = off");
    else if (arguments_.oncePerStart && !scanIsDue())
        why = L"a scan has completed since Windows started and since midnight (--once-per-start)";
    if (why.empty())
        return false;
    printError(why + L": nothing scanned");
    if (!reportFolder_.empty())
        deliverWaitingReports(reportFolder_, thisComputer(), plan_.historyDays);
    exitCode = exitcode::kNotDue;
    return true;
}

bool FleetScan::readSettings(int& exitCode) {
    const std::wstring path = wideFromPath(arguments_.settingsPath);
    std::string bytes;
    DWORD error = 0;  // the message keeps the system's last error, as it always said
    if (!readSmallFile(path, bytes, kLargestSettingsFile, error)) {
        printError(L"cannot read the settings file " + path + L": " + errorText(GetLastError()));
        exitCode = exitcode::kBadCommandLine;
        return false;
    }
    const SettingsReading reading = ::readSettings(bytes, gbkToUtf8);
    if (!reading.error.empty()) {
        const std::wstring where = reading.badLine ? L", line " + std::to_wstring(reading.badLine) : L"";
        printError(L"the settings file " + path + where + L": " + wideFromUtf8(reading.error) + L"; nothing scanned");
        exitCode = exitcode::kBadCommandLine;
        return false;
    }
    settings_ = reading.settings;
    return true;
}

void FleetScan::printSetting() const {
    const std::string& key = arguments_.printSetting;
    const std::wstring value = key == "report-folder" ? reportFolder_ : wideFromUtf8(plannedSetting(plan_, key));
    standardOutput().writeText(value + L"\r\n");
}

bool FleetScan::scanIsDue() {
    const std::wstring path = completedScanRecordPath();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    // A record someone else could write would let them stop every scan.
    const std::wstring distrust = distrustOf(path, isElevated() ? Trusted::adminsOnly : Trusted::adminsOrUser);
    if (!distrust.empty()) {
        printError(L"left the record of the last scan " + path + L" aside: " + distrust);
        return true;
    }
    std::string record;
    DWORD error = 0;
    const std::optional<UtcSeconds> completed =
        readSmallFile(path, record, kLargestRecord, error) ? completedScanTime(record) : std::nullopt;
    return scanDue(lastStart(), completed, utcNow(), utcOffsetNow());
}

void FleetScan::recordCompletedScan() {
    const std::wstring path = completedScanRecordPath();
    SecurityAttributes folderSecurity(programFolderSddl());
    SECURITY_ATTRIBUTES* folderAttributes = isElevated() ? folderSecurity.attributes() : nullptr;
    SecurityAttributes fileSecurity(adminsOnlyFileSddl());
    DWORD error = 0;
    if (path.empty() || !makeProgramFolders(dataFolder(), folderAttributes, folderAttributes, error) ||
        replaceWhole(path, completedScanRecord(utcNow(), lastStart()), fileSecurity.attributes(), error) !=
            Replacement::done)
        printError(L"could not record the completed scan in " + path + L": " + errorText(error) +
                   L"; the next try scans again");
}

bool FleetScan::waitOrHoldBackForAutoCad(ScanReport& report) {
    report.cadPolicy = cadPolicyName(plan_.cadPolicy);
    // A scan that only reports ends nothing, so a running AutoCAD holds it back
    // no more than it would a look at the disks: the week of reports an office
    // starts with must hear from the PCs that are in use.
    if (plan_.cadPolicy == CadPolicy::end || report.mode == ScanMode::reportOnly || !isProcessRunning("acad.exe"))
        return false;
    report.started = isoLocalNow();
    if (plan_.cadPolicy == CadPolicy::wait) {
        appendLog(texts::kAcadRunningWaiting);
        appendLog(texts::kLineBreak);
        printError(L"acad.exe is running: waiting up to " + std::to_wstring(plan_.waitMinutes) +
                   L" minutes for it to end");
        const DWORD start = GetTickCount();
        const bool ended = waitForAutoCadToEnd(plan_.waitMinutes);
        report.cadWaitedSeconds = static_cast<std::int64_t>((GetTickCount() - start) / 1000);
        if (ended)
            return false;
        report.stopped = waitStopped;
    }
    report.processes.push_back({"acad.exe", ProcessOutcome::leftRunning});
    if (report.stopped) {
        appendLog(texts::kManualStopLog);
        appendLog(texts::kLineBreak);
        return true;
    }
    appendLog(texts::kAcadRunningScanSkipped);
    appendLog(texts::kLineBreak);
    printError(L"acad.exe is running and --if-cad-running is " + toWide(report.cadPolicy, CP_UTF8) +
               L": nothing scanned, nothing changed");
    return true;
}

bool FleetScan::afterTheReport(const ScanReport& report, const std::string& reportText, bool completed) {
    bool delivered = true;
    if (!reportFolder_.empty()) {
        deliverWaitingReports(reportFolder_, report.computer, plan_.historyDays);
        delivered = deliverReport(reportFolder_, report.computer, reportText, plan_.historyDays);
    }
    if (arguments_.oncePerStart && completed && delivered)
        recordCompletedScan();
    return delivered;
}
