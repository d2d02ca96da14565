// How the window and its controls are known from outside the process: the window
// classes and the child-window identifiers. Test tools include this to find them.
#pragma once

#include "platform/platform.h"

constexpr char kMainWindowClass[] = "QuendaCadCleanWindow";
constexpr char kLabelClass[] = "QuendaLabel";
constexpr char kHyperlinkClass[] = "QuendaHyperlink";

// Child identifiers start above IDOK and IDCANCEL: the dialog keyboard handling
// turns Enter and Esc into commands with those two, and neither may reach a button.
constexpr int kFirstControlId = 1001;

constexpr int controlId(Control control) {
    return kFirstControlId + static_cast<int>(control);
}
