#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "engine/target_names.h"
#include "engine/texts.h"

namespace {

// How one deletion outcome is reported: its log line, its counter and its label,
// and where the engine keeps the count the label shows, when it needs it.
struct DeletionOutcome {
    const char* logPrefix;
    std::int32_t ScanState::*counter;
    const char* captionPrefix;
    Control label;
    std::int32_t ScanState::*shownCount;
};

constexpr DeletionOutcome kRemoved{texts::kRemovedLogPrefix, &ScanState::removedCount, texts::kRemovedCountPrefix,
                                   Control::标签3, nullptr};
constexpr DeletionOutcome kFailed{texts::kFailedLogPrefix, &ScanState::failedCount, texts::kFailedCountPrefix,
                                  Control::标签4, &ScanState::failedShown};

// The line comes first, then the count it raises; the label shows the new count at once.
void report(const DeletionOutcome& outcome, const std::string& path) {
    appendLog(outcome.logPrefix + path);
    std::int32_t& count = scanState.*outcome.counter;
    count += 1;
    setCaption(outcome.label, outcome.captionPrefix + formatInteger(count) + texts::kCountSuffix);
    if (outcome.shownCount)
        scanState.*outcome.shownCount = count;
    refreshControl(outcome.label);
}

// The line of what became of a target file: a removal the observer refused
// fails like any other, with its line, its count and its label.
void logTargetOutcome(ScanRun& run, const std::string& path, FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::removed:
            report(kRemoved, path);
            break;
        case FileOutcome::failed:
            report(kFailed, path);
            break;
        case FileOutcome::kept:
            appendLog(texts::kKeptLogPrefix + path);
            break;
        case FileOutcome::reported:
            appendLog(texts::kReportedLogPrefix + path);
            run.reportedCount += 1;
            break;
    }
    run.observer().fileHandled(path, outcome);
}

// A file left in place keeps its name's other lookups from naming it again.
bool leftInPlace(FileOutcome outcome) {
    return outcome == FileOutcome::kept || outcome == FileOutcome::reported;
}

// A clean-up deletes a file the first time a lookup meets it, so a run that only
// reports names it once, though the file stays for the second "lcm.fas" lookup;
// a file kept in place is named once too.
bool isReportedAlready(const std::vector<std::string>& reported, const std::string& name) {
    return std::find(reported.begin(), reported.end(), name) != reported.end();
}

}  // namespace

PhaseResult removeTargetFiles(ScanRun& run, const std::string& directory) {
    constexpr std::size_t kLookups = std::size(kTargetNames);
    std::vector<std::string> reported;
    for (std::size_t k = 0; k < kLookups; ++k) {
        const std::string targetName = kTargetNames[k];
        run.lastEntryName = findFirst(run.finder, directory + targetName, kFilesOnly);
        while (!run.lastEntryName.empty()) {
            // A search by name may also match a file through its short (8.3) alias;
            // only a file that really bears the target name is ever touched.
            if (sameNameIgnoringCase(run.lastEntryName, targetName) &&
                !isReportedAlready(reported, run.lastEntryName)) {
                appendLog(texts::kLineBreak);
                if (stopCheck())
                    return PhaseResult::endRun;
                const std::string path = directory + run.lastEntryName;
                const FileOutcome outcome = run.observer().dealWithTarget(run.finder, path, run.options.mode);
                logTargetOutcome(run, path, outcome);
                if (leftInPlace(outcome))
                    reported.push_back(run.lastEntryName);
            }
            run.lastEntryName = findNext(run.finder, kFilesOnly);
        }
        const bool lastLookup = k + 1 == kLookups;
        if (!lastLookup && stopCheck())
            return PhaseResult::endRun;
    }
    return PhaseResult::goOn;
}
