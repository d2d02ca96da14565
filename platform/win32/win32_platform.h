// What the window side of the program tells the Windows platform layer: which
// window handle stands behind each control name, and the start-up settings of
// the process. Only ui/ and the Windows-side tests include this.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the error mode in
// force, so a search on a drive without a medium fails quietly.
void applyQuietErrorMode();

// The main window, for clientSize; the child windows, for the StatusSurface.
void bindMainWindow(HWND window);
void bindControl(Control control, HWND window);
HWND controlWindow(Control control);

// Handles one message taken from the queue the way the main loop does (dialog
// keyboard navigation between tab stops, key translation, dispatch). pumpEvents
// and the program's message loop both go through here.
void handleMessage(MSG& message);
