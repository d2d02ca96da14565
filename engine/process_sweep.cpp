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

// Writes the step's outcome text, with no line break after it.
PhaseResult runSweepStep(const SweepStep& step) {
    if (!isProcessRunning(step.processName)) {
        appendLog(step.notFoundText);
        return PhaseResult::goOn;
    }
    appendLog(step.foundText);
    appendLog(texts::kLineBreak);
    if (!terminateProcessByName(step.processName)) {
        appendLog(step.failureText);
        return PhaseResult::endRun;
    }
    appendLog(step.terminatedText);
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

PhaseResult sweepProcesses(ScanRun& /*run*/) {
    if (runSweepStep(kAcadStep) == PhaseResult::endRun)
        return PhaseResult::endRun;
    appendLog(texts::kLineBreak);
    if (stopCheck())
        return PhaseResult::endRun;
    // The walk's first line break ends this step's text.
    return runSweepStep(kVirusStep);
}
