#include "ui/label.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ui/gdi.h"
#include "ui/window_description.h"
#include "ui/window_names.h"
#include "ui/window_text.h"

namespace {

// A label keeps its caption itself. The system's copy of the window text lives in
// the window server, so handing it every change would cost a round trip there; a
// scan changes 标签1 and 标签2 for every file it counts. The system's copy follows
// with each repaint instead (publishCaption).
struct Label {
    COLORREF text;
    Brush background;
    std::string caption;
    RepaintPacing repaint;
    DWORD lastPaintTick = 0;
    bool repaintPending = false;
    bool systemCopyBehind = false;
};

// A display frame; a self-paced label paints at most once in each.
constexpr DWORD kFrameMs = 16;
constexpr UINT_PTR kRepaintTimer = 1;

Label* labelOf(HWND window) {
    return reinterpret_cast<Label*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void onNcCreate(HWND window, const CREATESTRUCTA& create) {
    const auto& description = *static_cast<const ControlDescription*>(create.lpCreateParams);
    const Colours colours = *description.colours;
    auto label = std::make_unique<Label>(Label{colours.text, Brush(CreateSolidBrush(colours.background)),
                                               create.lpszName ? create.lpszName : "", description.repaint});
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(label.release()));
}

void onNcDestroy(HWND window) {
    std::unique_ptr<Label> owned(labelOf(window));
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

// The default handling stores the text in the system without sending anything back.
void publish(HWND window, Label& label) {
    if (!label.systemCopyBehind)
        return;
    DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(label.caption.c_str()));
    label.systemCopyBehind = false;
}

// Fills the whole label, so a shorter caption leaves nothing of a longer one;
// the caption is never wrapped or shortened, only cut at the edge.
void onPaint(HWND window) {
    PaintScope paint(window);
    Label* label = labelOf(window);
    if (!label)
        return;
    if (label->repaintPending) {
        KillTimer(window, kRepaintTimer);
        label->repaintPending = false;
    }
    label->lastPaintTick = GetTickCount();
    publish(window, *label);
    RECT client;
    GetClientRect(window, &client);
    FillRect(paint.dc(), &client, label->background.get());
    const std::string& caption = label->caption;
    if (caption.empty())
        return;
    SelectedObject font(paint.dc(), GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(paint.dc(), label->text);
    SetBkMode(paint.dc(), TRANSPARENT);
    DrawTextA(paint.dc(), caption.data(), static_cast<int>(caption.size()), &client,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
}

// Marks a self-paced label for repainting: at once when its last paint is a
// frame old, else when that frame is over. Until the paint, further changes only
// replace the caption it will show.
void scheduleRepaint(HWND window, Label& label) {
    if (label.repaintPending)
        return;
    label.repaintPending = true;
    const DWORD sinceLastPaint = GetTickCount() - label.lastPaintTick;
    if (sinceLastPaint >= kFrameMs)
        InvalidateRect(window, nullptr, FALSE);
    else
        SetTimer(window, kRepaintTimer, kFrameMs - sinceLastPaint, nullptr);
}

void onRepaintTimer(HWND window) {
    KillTimer(window, kRepaintTimer);
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT onSetText(HWND window, const char* text) {
    Label* label = labelOf(window);
    if (!label)
        return FALSE;
    label->caption.assign(text ? text : "");
    label->systemCopyBehind = true;
    if (label->repaint == RepaintPacing::selfPaced)
        scheduleRepaint(window, *label);
    return TRUE;
}

// WM_GETTEXT: as much of the caption as fits, always terminated; the bytes copied.
LRESULT onGetText(HWND window, WPARAM capacity, char* buffer) {
    const Label* label = labelOf(window);
    if (!label || capacity == 0 || !buffer)
        return 0;
    const std::size_t copied = std::min(label->caption.size(), static_cast<std::size_t>(capacity) - 1);
    label->caption.copy(buffer, copied);
    buffer[copied] = '\0';
    return static_cast<LRESULT>(copied);
}

LRESULT onGetTextLength(HWND window) {
    const Label* label = labelOf(window);
    return label ? static_cast<LRESULT>(label->caption.size()) : 0;
}

// A press on a label moves the main window instead of clicking the label.
void onLeftButtonDown(HWND window, LPARAM position) {
    dragByCaption(GetParent(window), screenPointOf(window, position));
}

LRESULT CALLBACK labelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            onNcCreate(window, *reinterpret_cast<const CREATESTRUCTA*>(lParam));
            break;
        case WM_NCDESTROY:
            onNcDestroy(window);
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint fills the whole label
        case WM_PAINT:
            onPaint(window);
            return 0;
        case WM_SETTEXT:
            return onSetText(window, reinterpret_cast<const char*>(lParam));
        case WM_GETTEXT:
            return onGetText(window, wParam, reinterpret_cast<char*>(lParam));
        case WM_GETTEXTLENGTH:
            return onGetTextLength(window);
        case WM_TIMER:
            if (wParam == kRepaintTimer)
                onRepaintTimer(window);
            return 0;
        case WM_LBUTTONDOWN:
            onLeftButtonDown(window, lParam);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void publishCaption(HWND window) {
    if (Label* label = labelOf(window))
        publish(window, *label);
}

bool registerLabelClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = labelProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kLabelClass;
    return RegisterClassExA(&windowClass) != 0;
}
