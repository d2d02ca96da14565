// What the window side of the program tells the Windows platform layer: which
// window handle stands behind each control name, and the start-up settings of
// the process. Only ui/ and the Windows-side tests include this.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the error mode in
// force, so a search on a drive without a medium fails quietly.
void applyQuietErrorMode();

// How a label's changes of caption reach the screen. Most are marked for repainting
// by setCaption at every change. A self-paced label marks itself when its text
// changes, at most once per display frame: a scan changes 标签1 and 标签2 for every
// file it counts, far faster than a screen can show, and each marking costs more
// than listing the file did.
enum class RepaintPacing { everyChange, selfPaced };

// The main window, for clientSize; the child windows, for the StatusSurface.
void bindMainWindow(HWND window);
void bindControl(Control control, HWND window, RepaintPacing pacing = RepaintPacing::everyChange);
HWND controlWindow(Control control);

// Lets pumpEvents return at once, without looking at the queue, when it looked
// less than `intervalMicroseconds` ago; 0, as at start, looks at every call. A
// scan pumps at every step of its walk, thousands of times a second, and each
// look at the queue costs more than the step; a click, a repaint or a timer
// waits at most the interval more, and is then handled as before.
void paceQueueLooks(std::uint32_t intervalMicroseconds);

// Handles one message taken from the queue the way the main loop does (dialog
// keyboard navigation between tab stops, key translation, dispatch). pumpEvents
// and the program's message loop both go through here.
void handleMessage(MSG& message);
