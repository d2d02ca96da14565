// A clock fine enough to pace things by the millisecond. GetTickCount moves in
// steps of 10 to 16 ms on Windows, too coarse for that; the performance counter
// is read without a call into the kernel on current systems.
#pragma once

#include <windows.h>

#include <cstdint>

// Microseconds since some fixed moment (the system's start); never goes back.
inline std::int64_t microsecondsNow() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER perSecond;
        QueryPerformanceFrequency(&perSecond);
        return static_cast<std::int64_t>(perSecond.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // In two steps, so that a counter of many days' ticks cannot overflow.
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}
