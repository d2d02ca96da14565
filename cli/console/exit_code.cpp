#include "cli/console/exit_code.h"

int scanExitCode(const ScanResult& result) {
    if (result.outputFailed)
        return exitcode::kCannotWrite;
    if (result.keepListUnread)
        return exitcode::kBadCommandLine;
    if (result.stopped)
        return exitcode::kStopped;
    if (result.heldBack)
        return exitcode::kSkipped;
    if (result.filesFailed > 0 || result.processNotEnded)
        return exitcode::kSomethingLeft;
    if (result.incomplete || result.auditIncomplete)
        return exitcode::kIncomplete;
    const bool found = result.filesRemoved + result.filesFailed + result.filesReported > 0 || result.virusRunning;
    return found ? exitcode::kFoundAndDealtWith : exitcode::kNothingFound;
}

int auditExitCode(bool found, bool incomplete) {
    if (incomplete)
        return exitcode::kIncomplete;
    return found ? exitcode::kFoundAndDealtWith : exitcode::kNothingFound;
}
