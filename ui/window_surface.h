// The window program's status surface (the operations of platform/platform.h on
// its log pane and labels) and what the window tells it: which window handle
// stands behind each control name, how labels repaint, how often the pump looks
// at the queue; and what the window's own layout asks of its controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

// How a label's changes of caption reach the screen. Most are marked for repainting
// by setCaption at every change. A self-paced label marks itself when its text
// changes, at most once per display frame: a scan changes 标签1 and 标签2 for every
// file it counts, far faster than a screen can show, and each marking costs more
// than listing the file did.
enum class RepaintPacing { everyChange, selfPaced };

// The main window, for clientSize; the child windows, for the status surface.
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

// The label's caption: the last one set, else its initial one.
std::string readCaption(Control label);

struct ClientSize {
    int width = 0;
    int height = 0;
};

enum class Dimension { width, height };

// Width and height of the main window's client area in pixels.
ClientSize clientSize();

// Sets the control's width or height to `value` clamped to 0..32627, keeping its
// position and its other dimension.
void setControlSize(Control control, Dimension dimension, int value);
