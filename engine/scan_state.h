// The engine's one process-wide record and the text forms of numbers and times.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct ScanState {
    std::int32_t startTick = 0;      // tick at the run's start; elapsed seconds after its summary or a Stop
    std::int32_t stopRequested = 0;  // 1: no run started since the window was made, or a stop asked for
    std::int32_t removedCount = 0;   // deleted by the current or last run
    std::int32_t failedCount = 0;    // deletions refused in the current or last run
    std::int32_t scannedCount = 0;   // files counted by the current or last run
    std::int32_t failedShown = 0;    // the count 标签4 shows: no run resets it, as no run resets the label
};

extern ScanState scanState;

// "%d": no leading zeros or blanks, "-" before a negative value.
std::string formatInteger(std::int32_t n);

// "%.13g": no trailing zeros, no decimal point for a whole value.
std::string formatReal(double x);

// "2024年7月5日" followed by the time part with its trailing zero fields left out:
// 14时28分52秒, 14时5分, 14时, or nothing at midnight.
std::string formatDateTime(const LocalDateTime& t);
