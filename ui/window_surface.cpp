#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/fine_clock.h"
#include "ui/window_surface.h"

namespace {

constexpr char kMessageBoxCaption[] = "信息：";
constexpr int kLargestControlSize = 32627;

HWND mainWindow = nullptr;
HWND controls[kControlCount] = {};
RepaintPacing pacings[kControlCount] = {};

// How often pumpEvents looks at the queue (0: at every call), and when it last did.
std::int64_t queueLookInterval = 0;
std::int64_t lastQueueLook = 0;
bool queueLooked = false;

HWND logPane() {
    return controlWindow(Control::编辑框1);
}

bool isQuit(const MSG& message) {
    return message.message == WM_QUIT;
}

bool queueLookedJustNow() {
    return queueLookInterval > 0 && queueLooked && microsecondsNow() - lastQueueLook < queueLookInterval;
}

// Dispatches every waiting message. Looks before it takes, so that a WM_QUIT is
// left for the message loop, which ends the program on it; a pump that removed
// it would lose the request.
void dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && !isQuit(message)) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            return;
        if (isQuit(message)) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        handleMessage(message);
    }
}

}  // namespace

void bindMainWindow(HWND window) {
    mainWindow = window;
}

void bindControl(Control control, HWND window, RepaintPacing pacing) {
    controls[static_cast<int>(control)] = window;
    pacings[static_cast<int>(control)] = pacing;
}

HWND controlWindow(Control control) {
    return controls[static_cast<int>(control)];
}

void handleMessage(MSG& message) {
    // IsDialogMessage gives the plain window a dialog's keyboard: Tab and the
    // arrows move between tab stops, Space presses the focused button.
    if (mainWindow && IsDialogMessageA(mainWindow, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void clearLog() {
    SetWindowTextA(logPane(), "");
}

// GetWindowTextLengthA counts bytes, never fewer than the characters the edit
// control counts, and a selection past the end stops at the end: the caret
// lands after the last character either way.
void appendLog(const std::string& text) {
    HWND pane = logPane();
    const int end = GetWindowTextLengthA(pane);
    SendMessageA(pane, EM_SETSEL, end, end);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void setCaption(Control label, const std::string& text) {
    HWND window = controlWindow(label);
    SetWindowTextA(window, text.c_str());
    if (pacings[static_cast<int>(label)] == RepaintPacing::everyChange)
        InvalidateRect(window, nullptr, FALSE);
}

std::string readCaption(Control label) {
    HWND window = controlWindow(label);
    std::vector<char> buffer(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1);
    const int length = GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

void refreshControl(Control control) {
    UpdateWindow(controlWindow(control));
}

void paceQueueLooks(std::uint32_t intervalMicroseconds) {
    queueLookInterval = intervalMicroseconds;
}

// The moment of the look is taken when its handlers are done: a nested run, a
// drag or a menu handled there may have taken any time.
void pumpEvents() {
    if (queueLookedJustNow())
        return;
    dispatchWaitingMessages();
    lastQueueLook = microsecondsNow();
    queueLooked = true;
}

void showMessageBox(const std::string& text, std::uint32_t style) {
    UINT boxStyle = style;
    if (!(boxStyle & MB_SYSTEMMODAL))
        boxStyle |= MB_TASKMODAL;
    MessageBoxA(nullptr, text.c_str(), kMessageBoxCaption, boxStyle);
}

ClientSize clientSize() {
    RECT client = {};
    GetClientRect(mainWindow, &client);
    return ClientSize{client.right - client.left, client.bottom - client.top};
}

void setControlSize(Control control, Dimension dimension, int value) {
    HWND window = controlWindow(control);
    RECT frame = {};
    GetWindowRect(window, &frame);
    const int size = std::clamp(value, 0, kLargestControlSize);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    if (dimension == Dimension::width)
        width = size;
    else
        height = size;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
