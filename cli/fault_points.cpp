#include "cli/fault_points.h"

#include <windows.h>

#include <cstring>

void faultPoint(const char* name) {
    static char wanted[64] = {};
    static const bool asked = GetEnvironmentVariableA("CADCLEAN_CRASH_AT", wanted, sizeof wanted) > 0;
    if (asked && std::strcmp(wanted, name) == 0)
        TerminateProcess(GetCurrentProcess(), 99);
}
