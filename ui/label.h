// The status labels: child windows that paint their caption (their window text)
// in their own colours, on one line, cut at the right edge.
#pragma once

#include <windows.h>

// Create a label with the ControlDescription (window_description.h) as the
// creation parameter; it takes its colours from there.
bool registerLabelClass(HINSTANCE instance);

// Hands the label's caption to the system as its window text, if it changed since
// the last time: the text that other processes, screen readers and automation
// tools read (GetWindowText from outside, InternalGetWindowText). A label does
// this with each of its repaints, so during a scan at most once a frame.
void publishCaption(HWND label);
