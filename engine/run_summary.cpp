#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "engine/texts.h"

std::int32_t elapsedSeconds() {
    // Unsigned subtraction is taken modulo 2^32, so a run during which the tick
    // counter passes 2^31 or wraps past 2^32 still gets its true duration.
    const std::uint32_t elapsedMs = tickCountMs() - static_cast<std::uint32_t>(scanState.startTick);
    return static_cast<std::int32_t>(elapsedMs / 1000);
}

static std::string summaryText() {
    const std::string seconds = formatInteger(scanState.startTick);
    const double total = static_cast<double>(scanState.removedCount) + static_cast<double>(scanState.failedCount);
    const bool found = total > 1e-7 || total < -1e-7;
    if (!found)
        return texts::kSummaryNothingFound + seconds + texts::kSecondsSuffix;
    return texts::kSummaryFoundPrefix + formatReal(total) + texts::kSummaryRemovedPart +
           formatInteger(scanState.removedCount) + texts::kSummaryFailedPart + formatInteger(scanState.failedCount) +
           texts::kSummaryFoundTimePart + seconds + texts::kSecondsSuffix;
}

// The warning follows what 标签4 shows, not this run's count: once any run has
// failed a deletion, every later summary sends the user to Safe Mode.
static void warnIfAnyRemovalFailed() {
    if (scanState.failedShown == 0)
        return;
    showMessageBox(texts::kSafeModeWarning, texts::kSafeModeWarningStyle);
    appendLog(texts::kLineBreak);
    appendLog(texts::kSafeModeWarning);
}

void writeRunSummary() {
    appendLog(texts::kLineBreak);
    scanState.startTick = elapsedSeconds();
    const std::string text = summaryText();
    appendLog(text);
    setCaption(Control::标签1, text);
    appendLog(texts::kLineBreak);
    warnIfAnyRemovalFailed();
}

static std::string reportSummaryText(std::int32_t reported) {
    const std::string seconds = formatInteger(scanState.startTick);
    if (reported == 0)
        return texts::kReportSummaryNothingFound + seconds + texts::kSecondsSuffix;
    return texts::kReportSummaryFoundPrefix + formatInteger(reported) + texts::kReportSummaryFoundTimePart + seconds +
           texts::kSecondsSuffix;
}

// Nothing was deleted, so nothing failed: no warning follows.
void writeReportSummary(const ScanRun& run) {
    appendLog(texts::kLineBreak);
    scanState.startTick = elapsedSeconds();
    const std::string text = reportSummaryText(run.reportedCount);
    appendLog(text);
    setCaption(Control::标签1, text);
    appendLog(texts::kLineBreak);
}

void requestStop() {
    if (!isRunGoing() || scanState.stopRequested != 0)
        return;
    scanState.stopRequested = 1;
    scanState.startTick = elapsedSeconds();
    appendLog(texts::kLineBreak);
    appendLog(texts::kManualStopLog);
    setCaption(Control::标签1,
               texts::kManualStopCaptionPrefix + formatInteger(scanState.startTick) + texts::kSecondsSuffix);
}
