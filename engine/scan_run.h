// One run of the Scan command, from the click to its clean-up, and the Stop command.
#pragma once

#include <cstdint>
#include <string>

#include "engine/directory_queue.h"
#include "engine/scan_options.h"
#include "platform/platform.h"

// How a phase of the run ends: the run goes on, or it goes straight to its clean-up.
enum class PhaseResult { goOn, endRun };

// What one run owns. Nothing of it outlives the run or is seen by another run,
// not even by a run nested inside it. The destructor is the run's one clean-up.
struct ScanRun {
    ScanOptions options;
    DirectoryQueue queue;
    FileFinder finder;
    std::string lastEntryName;
    std::int32_t startTick = 0;      // this run's own start, kept apart from a nested run's
    std::string caption;             // reused for the per-file captions
    ScanRun* outer = nullptr;        // the run this one is nested in, if any
    std::int32_t reportedCount = 0;  // target files reported by a run that only reports

    explicit ScanRun(const ScanOptions& options = ScanOptions());
    // The options' observer, or one that lets every deletion go ahead and listens to nothing.
    ScanObserver& observer() const;
    ~ScanRun();
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;
};

// What a click on 扫描 runs: one whole run, returning when it has ended.
void runScan();

// The same run, working as `options` ask.
void runScan(const ScanOptions& options);

// What a click on 停止 runs. Acts only while a run is going and no stop has been
// asked for: sets the flag, writes its lines; the run ends at its next stop check.
void requestStop();

// True while a run is on the stack.
bool isRunGoing();

// Pumps window events, then tells whether the run must end now.
bool stopCheck();

// The phases, in the order the run calls them.
PhaseResult sweepProcesses(ScanRun& run);
PhaseResult walkDirectories(ScanRun& run);
PhaseResult enqueueSubdirectories(ScanRun& run, const std::string& directory);
PhaseResult countFiles(ScanRun& run, const std::string& directory);
PhaseResult removeTargetFiles(ScanRun& run, const std::string& directory);
void writeRunSummary();
void writeReportSummary(const ScanRun& run);

// True when a fresh snapshot holds a process named `name`, letter case aside.
bool isProcessRunning(const std::string& name);

// Whole seconds since startTick, right across the tick counter's wrap.
std::int32_t elapsedSeconds();
