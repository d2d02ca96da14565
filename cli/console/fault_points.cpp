#include "cli/console/fault_points.h"

#include <windows.h>

#include <cstring>

void faultPoint(const char* name) {
    static char wanted[64] = {};
    static const bool asked = GetEnvironmentVariableA("CADCLEAN_CRASH_AT", wanted, sizeof wanted) > 0;
    if (asked && std::strcmp(wanted, name) == 0)
        TerminateProcess(GetCurrentProcess(), 99);
}

void pausePoint(const char* name) {
    char wanted[64] = {};
    char flag[MAX_PATH] = {};
    if (GetEnvironmentVariableA("CADCLEAN_PAUSE_AT", wanted, sizeof wanted) == 0 || std::strcmp(wanted, name) != 0 ||
        GetEnvironmentVariableA("CADCLEAN_PAUSE_FLAG", flag, sizeof flag) == 0)
        return;
    HANDLE made = CreateFileA(flag, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(made);
    for (int waited = 0; waited < 600 && GetFileAttributesA(flag) != INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep(100);
}
