#include "engine/scan_run.h"

#include "engine/scan_state.h"
#include "engine/texts.h"

// The innermost run on the stack; null when no run is going. A Scan click handled
// inside a run's pump nests a new run on top of it.
static ScanRun* innermostRun = nullptr;

ScanRun::ScanRun(const ScanOptions& options) : options(options), outer(innermostRun) {
    innermostRun = this;
}

ScanRun::~ScanRun() {
    // The queue, its paths and the last entry name go with the object; only the
    // finder's open search and what it keeps need an explicit release.
    closeFinder(finder);
    innermostRun = outer;
    // A nested run that ended by its summary left its own seconds in startTick;
    // the run it interrupted goes on and must time itself from its own start.
    if (outer != nullptr && scanState.stopRequested == 0)
        scanState.startTick = outer->startTick;
}

namespace {

class QuietObserver final : public ScanObserver {
  public:
    void fileHandled(const std::string&, FileOutcome) override {}
    void processHandled(const std::string&, ProcessOutcome) override {}
};

}  // namespace

ScanObserver& ScanRun::observer() const {
    static QuietObserver quiet;
    return options.observer ? *options.observer : quiet;
}

bool isRunGoing() {
    return innermostRun != nullptr;
}

bool stopCheck() {
    pumpEvents();
    return scanState.stopRequested != 0;
}

static void writeHeader(ScanMode mode) {
    appendLog(texts::kLineBreak);
    appendLog(texts::kWelcome);
    appendLog(texts::kLineBreak);
    if (mode == ScanMode::reportOnly) {
        appendLog(texts::kReportOnlyNotice);
        appendLog(texts::kLineBreak);
    }
    appendLog(texts::kStartTimePrefix + formatDateTime(localNow()));
    appendLog(texts::kLineBreak);
    appendLog(texts::kLineBreak);
    appendLog(texts::kSeparator);
    appendLog(texts::kLineBreak);
}

static void resetScanState() {
    scanState.stopRequested = 0;
    scanState.removedCount = 0;
    scanState.failedCount = 0;
    scanState.scannedCount = 0;
}

void runScan() {
    runScan(ScanOptions());
}

void runScan(const ScanOptions& options) {
    ScanRun run(options);
    run.startTick = static_cast<std::int32_t>(tickCountMs());
    scanState.startTick = run.startTick;
    clearLog();
    resetScanState();
    if (stopCheck())
        return;
    writeHeader(options.mode);
    if (stopCheck())
        return;
    if (sweepProcesses(run) == PhaseResult::endRun)
        return;
    if (walkDirectories(run) == PhaseResult::endRun)
        return;
    if (options.mode == ScanMode::reportOnly)
        writeReportSummary(run);
    else
        writeRunSummary();
}
