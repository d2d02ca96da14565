// The status labels: child windows that paint their caption (their window text)
// in their own colours, on one line, cut at the right edge.
#pragma once

#include <windows.h>

// Create a label with the ControlDescription (window_description.h) as the
// creation parameter; it takes its colours from there.
bool registerLabelClass(HINSTANCE instance);
