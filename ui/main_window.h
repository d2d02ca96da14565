// MainWindow: the program's one window, realised from window_description.h.
#pragma once

#include <windows.h>

// Registers the window classes and builds MainWindow hidden, centred on the
// screen, with its ten controls in stacking order, each bound to its name for the
// platform layer. No handler of the program runs while it is being built.
// Null when the system refuses the window.
HWND buildMainWindow(HINSTANCE instance);

// From here on a size change of MainWindow runs layoutControls.
void enableMainWindowEvents();

// Fits the log pane and the status line to the client area (kSizeRules).
void layoutControls();
