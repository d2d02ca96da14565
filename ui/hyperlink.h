// The home-page link: a child window that shows its window text (the address)
// underlined, turns red under the pointer and blue once it has opened the address
// in the browser. It handles its own clicks; the program attaches nothing to it.
#pragma once

#include <windows.h>

// Create a hyperlink with the ControlDescription (window_description.h) as the
// creation parameter and the address as its window text.
bool registerHyperlinkClass(HINSTANCE instance);
