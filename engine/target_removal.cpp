#include <iterator>

#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "engine/target_names.h"
#include "engine/texts.h"

namespace {

// How one deletion outcome is reported: its log line, its counter and its label.
struct DeletionOutcome {
    const char* logPrefix;
    std::int32_t ScanState::*counter;
    const char* captionPrefix;
    Control label;
};

constexpr DeletionOutcome kRemoved{texts::kRemovedLogPrefix, &ScanState::removedCount, texts::kRemovedCountPrefix,
                                   Control::标签3};
constexpr DeletionOutcome kFailed{texts::kFailedLogPrefix, &ScanState::failedCount, texts::kFailedCountPrefix,
                                  Control::标签4};

// The line comes first, then the count it raises; the label shows the new count at once.
void report(const DeletionOutcome& outcome, const std::string& path) {
    appendLog(outcome.logPrefix + path);
    std::int32_t& count = scanState.*outcome.counter;
    count += 1;
    setCaption(outcome.label, outcome.captionPrefix + formatInteger(count) + texts::kCountSuffix);
    refreshControl(outcome.label);
}

}  // namespace

PhaseResult removeTargetFiles(ScanRun& run, const std::string& directory) {
    constexpr std::size_t kLookups = std::size(kTargetNames);
    for (std::size_t k = 0; k < kLookups; ++k) {
        const std::string targetName = kTargetNames[k];
        run.lastEntryName = findFirst(run.finder, directory + targetName, kFilesOnly);
        while (!run.lastEntryName.empty()) {
            // A search by name may also match a file through its short (8.3) alias;
            // only a file that really bears the target name is ever touched.
            if (sameNameIgnoringCase(run.lastEntryName, targetName)) {
                appendLog(texts::kLineBreak);
                if (stopCheck())
                    return PhaseResult::endRun;
                const std::string path = directory + run.lastEntryName;
                report(deleteFile(path) ? kRemoved : kFailed, path);
            }
            run.lastEntryName = findNext(run.finder, kFilesOnly);
        }
        const bool lastLookup = k + 1 == kLookups;
        if (!lastLookup && stopCheck())
            return PhaseResult::endRun;
    }
    return PhaseResult::goOn;
}
