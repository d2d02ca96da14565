// Drives the running program through full scans and times each one: clicks 扫描,
// then watches 标签1 until it shows the summary (every 5 ms: each look is a
// message the program answers at its next look at its queue).
//
//   scan_driver RUNS          prints "tool SECONDS" for each run
//   scan_driver RUNS exit     the same, then clicks 退出
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/window_names.h"

namespace {

constexpr char kSummaryPrefix[] = "全部文件扫描完毕！";
constexpr DWORD kReplyTimeoutMs = 60000;

std::string textOf(HWND window) {
    char buffer[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                        kReplyTimeoutMs, &copied);
    return std::string(buffer, copied);
}

bool showsSummary(HWND statusLine) {
    return textOf(statusLine).rfind(kSummaryPrefix, 0) == 0;
}

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
    HWND window = nullptr;
    for (int tries = 0; tries < 600 && !window; ++tries, Sleep(50))
        window = FindWindowA(kMainWindowClass, nullptr);
    if (!window) {
        std::fprintf(stderr, "scan_driver: no main window\n");
        return 1;
    }
    HWND scanButton = GetDlgItem(window, controlId(Control::按钮1));
    HWND statusLine = GetDlgItem(window, controlId(Control::标签1));
    for (int run = 0; run < runs; ++run) {
        SetWindowTextA(statusLine, "");  // so the last run's summary is not taken for this one's
        const double start = now();
        PostMessageA(scanButton, BM_CLICK, 0, 0);
        while (!showsSummary(statusLine))
            Sleep(5);
        std::printf("tool %.3f\n", now() - start);
        std::fflush(stdout);
    }
    if (argc > 2 && std::string(argv[2]) == "exit")
        PostMessageA(GetDlgItem(window, controlId(Control::按钮3)), BM_CLICK, 0, 0);
    return 0;
}
