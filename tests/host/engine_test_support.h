// Shared helpers of the engine tests: a fixture that owns the fake platform, and
// ways to read the fake's trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scan_run.h"
#include "engine/scan_state.h"
#include "tests/host/expected_texts.h"
#include "tests/host/fake_platform.h"

class EngineTest : public ::testing::Test {
  protected:
    FakePlatform fake;

    std::string log() const { return utf8(fake.log); }
    std::string caption(Control label) { return utf8(fake.captions[label]); }

    // The trace entries that start with `prefix`, with the prefix cut off, as UTF-8.
    std::vector<std::string> traced(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& entry : fake.trace) {
            if (entry.compare(0, prefix.size(), prefix) == 0)
                found.push_back(utf8(entry.substr(prefix.size())));
        }
        return found;
    }
};

// The transcript of a full run that finds nothing on a machine with no processes
// of interest, from the walk's opening lines to the summary.
inline std::string cleanRunTail(int seconds) {
    return std::string(expected::kNoProcesses) + expected::kWalkOpening +
           expected::summaryLines(expected::nothingFoundSummary(seconds));
}
