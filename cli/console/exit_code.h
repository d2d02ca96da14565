// The console program's exit codes: what a script or a fleet tool reads back.
#pragma once

namespace exitcode {
constexpr int kNothingFound = 0;
constexpr int kFoundAndDealtWith = 1;  // with --report-only: something found
constexpr int kSomethingLeft = 2;      // the Safe Mode case; for restore, a file not put back
constexpr int kStopped = 3;
constexpr int kIncomplete = 4;  // part of what the scan was asked to walk, or the audit to examine, went unread
constexpr int kSkipped = 5;     // AutoCAD was running and the scan was told not to end it: nothing scanned
constexpr int kNotDue = 6;      // the settings say off, or a scan has completed since the PC started
constexpr int kBadCommandLine = 64;
constexpr int kCannotWrite = 74;
constexpr int kInUse = 75;  // restore, keep, purge: a run another program holds was left; try again later
}  // namespace exitcode

// How a scan ended, as far as its exit code is concerned.
struct ScanResult {
    bool stopped = false;
    bool outputFailed = false;  // a log, report or quarantine file could not be written
    int filesRemoved = 0;
    int filesFailed = 0;
    int filesReported = 0;
    bool virusRunning = false;     // dwgrun.exe was found running
    bool processNotEnded = false;  // a process the sweep had to end kept running
    bool incomplete = false;       // a named path or a drive there at the start could not be read
    bool auditIncomplete = false;  // the audit could not examine something
    bool keepListUnread = false;   // a keep-list could not be read, so the scan only reported
    bool heldBack = false;         // a running AutoCAD held the scan back: nothing was scanned
};

// A file or a process that could not be dealt with outweighs a walk left
// incomplete, which outweighs everything dealt with (a PC is never reported
// clean when part of it went unread); a scan held back for AutoCAD scanned
// nothing, so nothing else can be said of it; being stopped outweighs those; a
// keep-list that could not be read (the scan then only reported) outweighs
// them, since nothing is cleaned until it is mended; and an output that could
// not be written outweighs everything, since the record of the run is then
// incomplete.
int scanExitCode(const ScanResult& result);

// audit: incomplete (something could not be examined) outweighs found, as in a
// scan's order.
int auditExitCode(bool found, bool incomplete);
