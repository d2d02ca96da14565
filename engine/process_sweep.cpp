#include "engine/scan_run.h"
#include "engine/texts.h"

namespace {

// One step of the sweep: a process name and what the log says about it.
struct SweepStep {
    const char* processName;
    const char* foundText;
    const char* terminatedText;
    const char* failureText;  // ends the run
    const char* notFoundText;
};

constexpr SweepStep kAcadStep{"acad.exe", texts::kAcadFound, texts::kAcadTerminated, texts::kAcadTerminationFailed,
                              texts::kAcadNotRunning};
constexpr SweepStep kVirusStep{"dwgrun.exe", texts::kVirusFound, texts::kVirusTerminated,
                               texts::kVirusTerminationFailed, texts::kVirusNotRunning};

// A run that only reports names a running process and leaves it running.
struct ReportStep {
    const char* processName;
    const char* foundText;
    const char* leftRunningText;
    const char* notFoundText;
};

constexpr ReportStep kAcadReport{"acad.exe", texts::kAcadFoundReportOnly, texts::kAcadLeftRunning,
                                 texts::kAcadNotRunning};
constexpr ReportStep kAcadLeftBySetting{"acad.exe", texts::kAcadFoundReportOnly, texts::kAcadLeftRunningBySetting,
                                        texts::kAcadNotRunning};
constexpr ReportStep kVirusReport{"dwgrun.exe", texts::kVirusFound, texts::kVirusLeftRunning, texts::kVirusNotRunning};

// Writes the step's outcome text, with no line break after it.
PhaseResult runSweepStep(const ScanRun& run, const SweepStep& step) {
    if (!isProcessRunning(step.processName)) {
        appendLog(step.notFoundText);
        run.observer().processHandled(step.processName, ProcessOutcome::notRunning);
        return PhaseResult::goOn;
    }
    appendLog(step.foundText);
    appendLog(texts::kLineBreak);
    if (!terminateProcessByName(step.processName)) {
        appendLog(step.failureText);
        run.observer().processHandled(step.processName, ProcessOutcome::notEnded);
        return PhaseResult::endRun;
    }
    appendLog(step.terminatedText);
    run.observer().processHandled(step.processName, ProcessOutcome::ended);
    return PhaseResult::goOn;
}

void reportSweepStep(const ScanRun& run, const ReportStep& step, ProcessOutcome leftRunning) {
    if (!isProcessRunning(step.processName)) {
        appendLog(step.notFoundText);
        run.observer().processHandled(step.processName, ProcessOutcome::notRunning);
        return;
    }
    appendLog(step.foundText);
    appendLog(texts::kLineBreak);
    appendLog(step.leftRunningText);
    run.observer().processHandled(step.processName, leftRunning);
}

PhaseResult cleanSweep(const ScanRun& run) {
    if (!run.options.endsAutoCad)
        reportSweepStep(run, kAcadLeftBySetting, ProcessOutcome::leftRunning);
    else if (runSweepStep(run, kAcadStep) == PhaseResult::endRun)
        return PhaseResult::endRun;
    appendLog(texts::kLineBreak);
    if (stopCheck())
        return PhaseResult::endRun;
    // The walk's first line break ends this step's text.
    return runSweepStep(run, kVirusStep);
}

PhaseResult reportSweep(const ScanRun& run) {
    reportSweepStep(run, kAcadReport, ProcessOutcome::reported);
    appendLog(texts::kLineBreak);
    if (stopCheck())
        return PhaseResult::endRun;
    reportSweepStep(run, kVirusReport, ProcessOutcome::reported);
    return PhaseResult::goOn;
}

}  // namespace

bool isProcessRunning(const std::string& name) {
    for (const ProcessRecord& process : listProcesses()) {
        if (sameNameIgnoringCase(process.exeName, name))
            return true;
    }
    return false;
}

PhaseResult sweepProcesses(ScanRun& run) {
    return run.options.mode == ScanMode::reportOnly ? reportSweep(run) : cleanSweep(run);
}
