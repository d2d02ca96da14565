#include "ui/program.h"

#include <windows.h>

#include "engine/scan_state.h"
#include "platform/win32/system_services.h"
#include "ui/main_window.h"
#include "ui/window_surface.h"

namespace {

// A scan pumps at every step of its walk. Looking at the queue once a
// millisecond keeps clicks, repaints and timers as prompt as the eye can tell.
constexpr std::uint32_t kQueueLookIntervalMicroseconds = 1000;

int runMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        handleMessage(message);
    return 0;
}

}  // namespace

int programStart() {
    applyQuietErrorMode();
    paceQueueLooks(kQueueLookIntervalMicroseconds);
    const HWND window = buildMainWindow(GetModuleHandleA(nullptr));
    if (!window)
        return 1;
    enableMainWindowEvents();
    onCreated();
    layoutControls();
    ShowWindow(window, SW_SHOW);
    return runMessageLoop();
}

void onCreated() {
    scanState.stopRequested = 1;
}

void onExitClicked() {
    onCloseRequested();
}

// Nothing is saved or asked: the program keeps nothing between starts, and the
// close query is never answered because the process is gone.
void onCloseRequested() {
    scanState.stopRequested = 1;
    endProgram(0);
}
