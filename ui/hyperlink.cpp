#include "ui/hyperlink.h"

#include <shellapi.h>

#include <memory>
#include <string>

#include "ui/browser_command.h"
#include "ui/gdi.h"
#include "ui/window_description.h"
#include "ui/window_names.h"
#include "ui/window_text.h"

namespace {

struct Hyperlink {
    COLORREF normalText;
    Brush background;
    Font font;
    bool hover = false;
    bool visited = false;
};

class RegistryKey {
  public:
    RegistryKey(HKEY parent, const std::string& path) {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The key's default value; the empty text when the key or its value is missing.
    std::string defaultValue() const {
        DWORD size = 0;
        if (!key_ || RegQueryValueExA(key_, nullptr, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::string value(size + 1, '\0');
        if (RegQueryValueExA(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size) !=
            ERROR_SUCCESS)
            return {};
        value.resize(value.find('\0'));
        return value;
    }

  private:
    HKEY key_ = nullptr;
};

Font createLinkFont() {
    return Font(CreateFontA(kHyperlinkLook.fontHeight, 0, 0, 0, kHyperlinkLook.fontWeight, FALSE, TRUE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                            kHyperlinkLook.fontFace));
}

// When the shell cannot open the address, start the browser registered for .htm
// files with it directly. True when the system started that command.
bool openWithHtmlHandler(const std::string& address) {
    const std::string htmlType = RegistryKey(HKEY_CLASSES_ROOT, ".htm").defaultValue();
    const std::string openCommand = RegistryKey(HKEY_CLASSES_ROOT, htmlType + "\\shell\\open\\command").defaultValue();
    return WinExec(browserCommandLine(openCommand, address).c_str(), SW_SHOW) > 32;
}

bool openAddress(const std::string& address) {
    const auto shellResult =
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW));
    if (shellResult > 32)
        return true;
    return openWithHtmlHandler(address);
}

Hyperlink* hyperlinkOf(HWND window) {
    return reinterpret_cast<Hyperlink*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

COLORREF currentTextColour(const Hyperlink& link) {
    if (link.hover)
        return kHyperlinkLook.hoverText;
    return link.visited ? kHyperlinkLook.visitedText : link.normalText;
}

void onNcCreate(HWND window, const CREATESTRUCTA& create) {
    const auto& description = *static_cast<const ControlDescription*>(create.lpCreateParams);
    const Colours colours = *description.colours;
    auto link = std::make_unique<Hyperlink>(
        Hyperlink{colours.text, Brush(CreateSolidBrush(colours.background)), createLinkFont()});
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(link.release()));
}

void onNcDestroy(HWND window) {
    std::unique_ptr<Hyperlink> owned(hyperlinkOf(window));
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

void onPaint(HWND window) {
    PaintScope paint(window);
    const Hyperlink* link = hyperlinkOf(window);
    if (!link)
        return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(paint.dc(), &client, link->background.get());
    const std::string address = windowText(window);
    SelectedObject font(paint.dc(), link->font.get());
    SetTextColor(paint.dc(), currentTextColour(*link));
    SetBkMode(paint.dc(), TRANSPARENT);
    DrawTextA(paint.dc(), address.data(), static_cast<int>(address.size()), &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

// The link holds the mouse while the pointer is over it, so it learns when the
// pointer leaves; letting go of the capture ends the hover (onCaptureChanged).
void onMouseMove(HWND window, LPARAM position) {
    Hyperlink* link = hyperlinkOf(window);
    if (!link)
        return;
    RECT client;
    GetClientRect(window, &client);
    const POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    if (!PtInRect(&client, point)) {
        if (link->hover)
            ReleaseCapture();
        return;
    }
    if (!link->hover) {
        link->hover = true;
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
    }
}

void onCaptureChanged(HWND window) {
    Hyperlink* link = hyperlinkOf(window);
    if (!link || !link->hover)
        return;
    link->hover = false;
    InvalidateRect(window, nullptr, FALSE);
}

void onLeftButtonDown(HWND window) {
    Hyperlink* link = hyperlinkOf(window);
    if (!link)
        return;
    link->visited = openAddress(windowText(window));
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK hyperlinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            onNcCreate(window, *reinterpret_cast<const CREATESTRUCTA*>(lParam));
            break;
        case WM_NCDESTROY:
            onNcDestroy(window);
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint fills the whole link
        case WM_PAINT:
            onPaint(window);
            return 0;
        case WM_MOUSEMOVE:
            onMouseMove(window, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            onCaptureChanged(window);
            return 0;
        case WM_LBUTTONDOWN:
            onLeftButtonDown(window);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool registerHyperlinkClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = hyperlinkProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_HAND);  // the pointing hand, hot spot at the fingertip
    windowClass.lpszClassName = kHyperlinkClass;
    return RegisterClassExA(&windowClass) != 0;
}
