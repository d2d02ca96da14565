// The main window as data: its frame, its ten controls and its resizing rule.
// main_window.cpp realises it with plain Win32 calls.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "platform/platform.h"
#include "ui/window_surface.h"

enum class ControlKind { label, hyperlink, pushButton, logPane };

struct Colours {
    COLORREF text;
    COLORREF background;
};

struct ControlDescription {
    Control name;
    ControlKind kind;
    int left;
    int top;
    int width;
    int height;
    const char* initialText;
    std::optional<Colours> colours;  // none: the system's own colours
    bool tabStop;
    RepaintPacing repaint;
};

struct FrameDescription {
    const char* title;
    int outerWidth;
    int outerHeight;
    DWORD style;
    COLORREF background;
};

// How the hyperlink label draws itself beyond its entry in the control table.
struct HyperlinkLook {
    COLORREF hoverText;
    COLORREF visitedText;
    const char* fontFace;
    int fontHeight;  // LOGFONT lfHeight: negative is the character height in pixels
    int fontWeight;
};

// One dimension of a control follows the same dimension of the client area,
// less a fixed margin.
struct SizeRule {
    Control control;
    Dimension dimension;
    int margin;
};

extern const FrameDescription kMainFrame;

// In stacking order, topmost first; the controls are created in this order.
extern const std::array<ControlDescription, kControlCount> kControls;

extern const HyperlinkLook kHyperlinkLook;

extern const std::array<SizeRule, 3> kSizeRules;

const ControlDescription& describe(Control control);
