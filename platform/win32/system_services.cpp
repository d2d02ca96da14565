#include <windows.h>

#include <ctime>

#include "platform/platform.h"
#include "platform/win32/system_services.h"

std::uint32_t tickCountMs() {
    return GetTickCount();
}

LocalDateTime localNow() {
    const std::time_t now = std::time(nullptr);
    LocalDateTime result;
    // The C runtime keeps localtime's result per thread; the program reads it at once.
    const std::tm* local = std::localtime(&now);
    if (!local)
        return result;
    result.year = local->tm_year + 1900;
    result.month = local->tm_mon + 1;
    result.day = local->tm_mday;
    result.hour = local->tm_hour;
    result.minute = local->tm_min;
    result.second = local->tm_sec;
    return result;
}

void endProgram(int code) {
    ExitProcess(static_cast<UINT>(code));
}

// Windows before Vista cannot read the error mode without setting it:
// SetErrorMode answers with the mode it replaces, so the quiet bits are set
// once to learn the mode in force, then once more together with it.
void applyQuietErrorMode() {
    constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    const UINT previous = SetErrorMode(kQuiet);
    SetErrorMode(previous | kQuiet);
}
