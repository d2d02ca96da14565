// A stand-in for a process the cleaner must end: it waits until it is ended.
//
//   dwgrun.exe                  waits
//   dwgrun.exe --window TITLE   also owns a visible top-level window titled TITLE
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0) {
        HWND window = CreateWindowA("STATIC", argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!window)
            return 2;
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return 0;
    }
    Sleep(INFINITE);
    return 0;
}
