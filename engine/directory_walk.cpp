#include <initializer_list>
#include <iterator>
#include <string_view>

#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "engine/texts.h"

namespace {

constexpr char kAllEntries[] = "*.*";

bool isDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

// A link back to the directory itself or to an ancestor would make the walk
// repeat the same subtree under longer and longer paths (exponentially when a
// directory holds two such links), so it is not queued. Every other link is
// walked like a plain directory.
bool isLoopLink(const FileFinder& finder, const std::string& subdirectory) {
    return (finder.lastAttributes & kAttributeReparsePoint) != 0 && isLinkToAncestor(subdirectory);
}

// Builds a text in a buffer the run reuses, so a counted file costs no
// allocation once the buffer has grown to the longest path.
const std::string& compose(std::string& buffer, std::initializer_list<std::string_view> parts) {
    buffer.clear();
    for (std::string_view part : parts)
        buffer.append(part);
    return buffer;
}

void showCountedFile(ScanRun& run, const std::string& directory) {
    setCaption(Control::标签1, compose(run.caption, {texts::kScanningFilePrefix, directory, run.lastEntryName}));
    setCaption(Control::标签2, compose(run.caption, {texts::kScannedCountPrefix, formatInteger(scanState.scannedCount),
                                                     texts::kCountSuffix}));
}

// A listing cut short by the system is no failure of the run; whoever watches
// learns what went unread.
void noteListingFailure(const ScanRun& run, const std::string& directory) {
    if (run.finder.listingError != 0)
        run.observer().listingFailed(directory, run.finder.listingError);
}

void writeOpeningLines() {
    appendLog(texts::kLineBreak);
    appendLog(texts::kSeparator);
    appendLog(texts::kLineBreak);
    appendLog(texts::kWalkStarting);
    appendLog(texts::kLineBreak);
}

}  // namespace

PhaseResult enqueueSubdirectories(ScanRun& run, const std::string& directory) {
    run.lastEntryName = findFirst(run.finder, directory + kAllEntries, kDirectoriesOnly);
    while (!run.lastEntryName.empty()) {
        if (stopCheck())
            return PhaseResult::endRun;
        if (!isDotEntry(run.lastEntryName)) {
            std::string subdirectory = directory + run.lastEntryName + "\\";
            if (!isLoopLink(run.finder, subdirectory))
                run.queue.push_back(std::move(subdirectory));
        }
        run.lastEntryName = findNext(run.finder, kDirectoriesOnly);
    }
    noteListingFailure(run, directory);
    return PhaseResult::goOn;
}

PhaseResult countFiles(ScanRun& run, const std::string& directory) {
    run.lastEntryName = findFirst(run.finder, directory + kAllEntries, kFilesOnly);
    while (!run.lastEntryName.empty()) {
        if (stopCheck())
            return PhaseResult::endRun;
        scanState.scannedCount += 1;
        showCountedFile(run, directory);
        run.observer().fileCounted(directory, run.lastEntryName, run.finder.lastAttributes);
        run.lastEntryName = findNext(run.finder, kFilesOnly);
    }
    noteListingFailure(run, directory);
    return PhaseResult::goOn;
}

PhaseResult walkDirectories(ScanRun& run) {
    writeOpeningLines();
    if (run.options.roots.empty())
        run.queue.assign(std::begin(kDriveRoots), std::end(kDriveRoots));
    else
        run.queue.assign(run.options.roots.begin(), run.options.roots.end());
    while (!run.queue.empty()) {
        // The head stays queued until its directory is handled completely.
        const std::string& directory = run.queue.front();
        if (enqueueSubdirectories(run, directory) == PhaseResult::endRun)
            return PhaseResult::endRun;
        if (countFiles(run, directory) == PhaseResult::endRun)
            return PhaseResult::endRun;
        if (stopCheck())
            return PhaseResult::endRun;
        if (removeTargetFiles(run, directory) == PhaseResult::endRun)
            return PhaseResult::endRun;
        run.queue.pop_front();
    }
    return PhaseResult::goOn;
}
