#include "ui/label.h"

#include <memory>
#include <string>

#include "ui/gdi.h"
#include "ui/window_description.h"
#include "ui/window_names.h"
#include "ui/window_text.h"

namespace {

struct Label {
    COLORREF text;
    Brush background;
};

Label* labelOf(HWND window) {
    return reinterpret_cast<Label*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void onNcCreate(HWND window, const CREATESTRUCTA& create) {
    const auto& description = *static_cast<const ControlDescription*>(create.lpCreateParams);
    const Colours colours = *description.colours;
    auto label = std::make_unique<Label>(Label{colours.text, Brush(CreateSolidBrush(colours.background))});
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(label.release()));
}

void onNcDestroy(HWND window) {
    std::unique_ptr<Label> owned(labelOf(window));
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

// Fills the whole label, so a shorter caption leaves nothing of a longer one;
// the caption is never wrapped or shortened, only cut at the edge.
void onPaint(HWND window) {
    PaintScope paint(window);
    const Label* label = labelOf(window);
    if (!label)
        return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(paint.dc(), &client, label->background.get());
    const std::string caption = windowText(window);
    if (caption.empty())
        return;
    SelectedObject font(paint.dc(), GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(paint.dc(), label->text);
    SetBkMode(paint.dc(), TRANSPARENT);
    DrawTextA(paint.dc(), caption.data(), static_cast<int>(caption.size()), &client,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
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
        case WM_LBUTTONDOWN:
            onLeftButtonDown(window, lParam);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool registerLabelClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = labelProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kLabelClass;
    return RegisterClassExA(&windowClass) != 0;
}
