// A stand-in for a process the cleaner must end: it waits until it is ended.
//
//   dwgrun.exe                  waits
//   dwgrun.exe --window TITLE   also owns a visible top-level window titled TITLE
//   dwgrun.exe --unendable      first denies every other process the right to end
//                               it, as malware guarding itself does
//   dwgrun.exe --for SECONDS    ends by itself after SECONDS, with exit code 7 (a
//                               process someone else ends has another), as a
//                               user closes AutoCAD
#include <windows.h>
// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <cstring>

namespace {

// Everyone is denied PROCESS_TERMINATE (0x1) and allowed the rest.
bool denyTermination() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;0x1;;;WD)(A;;0x1fffff;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    const bool denied = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
                        SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return denied;
}

}  // namespace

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
    if (argc == 2 && std::strcmp(argv[1], "--unendable") == 0 && !denyTermination())
        return 2;
    if (argc == 3 && std::strcmp(argv[1], "--for") == 0) {
        Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
        return 7;
    }
    Sleep(INFINITE);
    return 0;
}
