#pragma once

#include <windows.h>

#include <string>

// The window's text as code page 936 bytes.
inline std::string windowText(HWND window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Starts moving `frame` as a press on its title bar would, the pointer at
// `screenPoint`. Posted, so the handler of the press returns before the move
// loop takes over.
inline void dragByCaption(HWND frame, POINT screenPoint) {
    PostMessageA(frame, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screenPoint.x, screenPoint.y));
}

// The pointer position of a mouse message, in screen coordinates.
inline POINT screenPointOf(HWND window, LPARAM mouseParam) {
    POINT point{static_cast<short>(LOWORD(mouseParam)), static_cast<short>(HIWORD(mouseParam))};
    ClientToScreen(window, &point);
    return point;
}
