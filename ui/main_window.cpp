#include "ui/main_window.h"

#include "engine/scan_run.h"
#include "ui/gdi.h"
#include "ui/hyperlink.h"
#include "ui/label.h"
#include "ui/program.h"
#include "ui/window_description.h"
#include "ui/window_names.h"
#include "ui/window_surface.h"
#include "ui/window_text.h"

namespace {

// The icon group of the executable, shared with the window.
constexpr char kIconName[] = "DEFAULT_ICON";

struct ClickHandler {
    Control button;
    void (*handler)();
};

void onScanClicked();

constexpr ClickHandler kClickHandlers[] = {
    {Control::按钮1, onScanClicked},
    {Control::按钮2, requestStop},
    {Control::按钮3, onExitClicked},
};

struct MainWindowState {
    bool eventsOn = false;
    Brush frameBackground;
    Brush logPaneBackground;
};

MainWindowState& state() {
    static MainWindowState windowState;
    return windowState;
}

HICON loadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageA(instance, kIconName, IMAGE_ICON, GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

const char* windowClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::label:
            return kLabelClass;
        case ControlKind::hyperlink:
            return kHyperlinkClass;
        case ControlKind::pushButton:
            return "BUTTON";
        case ControlKind::logPane:
            return "EDIT";
    }
    return "";
}

// The log pane wraps long lines (no ES_AUTOHSCROLL), hides its selection while it
// lacks the focus (no ES_NOHIDESEL) and takes no typing, but the program still
// writes it.
DWORD kindStyle(ControlKind kind) {
    switch (kind) {
        case ControlKind::pushButton:
            return BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
        case ControlKind::logPane:
            return ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY | WS_VSCROLL;
        case ControlKind::label:
        case ControlKind::hyperlink:
            return 0;
    }
    return 0;
}

// Every control clips its siblings, since 标签5 overlaps the top rows of the link.
DWORD controlStyle(const ControlDescription& description) {
    return WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (description.tabStop ? WS_TABSTOP : 0) |
           kindStyle(description.kind);
}

DWORD controlExStyle(const ControlDescription& description) {
    return description.kind == ControlKind::logPane ? WS_EX_CLIENTEDGE : 0;
}

bool paintsItself(ControlKind kind) {
    return kind == ControlKind::label || kind == ControlKind::hyperlink;
}

// The system's own procedures of the log pane and of the buttons, which the
// program's procedures for them hand every message on to.
WNDPROC systemLogPaneProc = nullptr;
WNDPROC systemButtonProc = nullptr;

WNDPROC replaceProcedure(HWND control, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// None of the buttons is ever the default button, so Enter presses none of them.
// The dialog keyboard handling makes a push button that Tab reaches the default
// when the button says it may be one; these say they are plain buttons.
LRESULT CALLBACK pushButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcA(systemButtonProc, button, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        return result & ~static_cast<LRESULT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    return result;
}

void preparePushButton(HWND button) {
    systemButtonProc = replaceProcedure(button, pushButtonProc);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

// Once the dialog keyboard handling has asked a multi-line edit control which
// keys it wants, the control posts WM_CLOSE to its parent on Esc, and that would
// end the program. Esc closes nothing here, so the log pane never sees it.
bool isEscape(UINT message, WPARAM key) {
    return (message == WM_KEYDOWN || message == WM_CHAR) && key == VK_ESCAPE;
}

// The pane shows the ordinary arrow, as every control but the link does, not the
// text pointer of its class; selecting with the mouse works all the same.
bool setArrowPointer(LPARAM hitTestAndMessage) {
    if (LOWORD(hitTestAndMessage) != HTCLIENT)
        return false;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return true;
}

LRESULT CALLBACK logPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (isEscape(message, wParam))
        return 0;
    if (message == WM_SETCURSOR && setArrowPointer(lParam))
        return TRUE;
    return CallWindowProcA(systemLogPaneProc, pane, message, wParam, lParam);
}

// No text limit beyond the system's, and the start of the about text in view.
void prepareLogPane(HWND pane) {
    systemLogPaneProc = replaceProcedure(pane, logPaneProc);
    SendMessageA(pane, EM_LIMITTEXT, 0, 0);
    SendMessageA(pane, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageA(pane, EM_SETSEL, 0, 0);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

HWND createControl(HWND frame, HINSTANCE instance, const ControlDescription& description) {
    // The self-painting controls find their colours in their description.
    void* creationParameter = paintsItself(description.kind) ? const_cast<ControlDescription*>(&description) : nullptr;
    return CreateWindowExA(
        controlExStyle(description), windowClassOf(description.kind), description.initialText,
        controlStyle(description), description.left, description.top, description.width, description.height, frame,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(description.name))), instance, creationParameter);
}

void prepareControl(HWND control, ControlKind kind) {
    if (kind == ControlKind::pushButton)
        preparePushButton(control);
    if (kind == ControlKind::logPane)
        prepareLogPane(control);
}

// Each control goes directly behind the one created before it, so the table's
// order is the stacking order whatever place the system gives a new child.
bool createControls(HWND frame, HINSTANCE instance) {
    HWND previous = nullptr;
    for (const ControlDescription& description : kControls) {
        const HWND control = createControl(frame, instance, description);
        if (!control)
            return false;
        if (previous)
            SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        prepareControl(control, description.kind);
        bindControl(description.name, control, description.repaint);
        previous = control;
    }
    return true;
}

void onCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return;
    // The dialog keyboard handling sends IDOK and IDCANCEL with a zero code too;
    // only a button's own identifier and handle together make a click.
    const auto source = reinterpret_cast<HWND>(lParam);
    for (const ClickHandler& click : kClickHandlers) {
        if (LOWORD(wParam) == controlId(click.button) && source && source == controlWindow(click.button)) {
            click.handler();
            return;
        }
    }
}

// Minimising counts too: the sizes then come from the minimised client area.
void onSize() {
    if (state().eventsOn)
        layoutControls();
}

// The labels and the link take no keyboard input: only the tab stops do.
bool takesFocus(HWND control) {
    return (GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

// The dialog keyboard handling names the control an arrow key lands on: the next
// of the focus's group (here all ten controls) in stacking order for Down and
// Right, the previous one for Up and Left. As a dialog passes its static text by,
// the focus passes the labels and the link by, on in the same direction, which
// shows in whether the named control follows the focus or precedes it.
HWND arrowTarget(HWND frame, HWND focus, HWND named) {
    const bool backwards = GetNextDlgGroupItem(frame, focus, FALSE) != named;
    HWND control = named;
    for (int step = 0; control && step < kControlCount; ++step) {
        if (takesFocus(control))
            return control;
        control = GetNextDlgGroupItem(frame, control, backwards);
    }
    return nullptr;
}

// As a dialog does: an edit control that gets the focus this way has its whole
// text selected.
void focusControl(HWND control) {
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

// The dialog keyboard handling asks the window to move the focus, in one of two
// forms: with lParam set, wParam is the control to focus (the arrow keys); else
// wParam says back (nonzero) or forward to the next tab stop (Tab in the log
// pane, which as a multi-line edit control keeps Tab to itself).
void onNextControl(HWND frame, WPARAM wParam, LPARAM lParam) {
    const HWND focus = GetFocus();
    const HWND next = LOWORD(lParam) ? arrowTarget(frame, focus, reinterpret_cast<HWND>(wParam))
                                     : GetNextDlgTabItem(frame, focus, wParam != 0);
    if (next)
        focusControl(next);
}

// A press on the bare client area moves the window as the title bar would.
void onLeftButtonDown(HWND frame, LPARAM position) {
    dragByCaption(frame, screenPointOf(frame, position));
}

// A read-only edit control asks with WM_CTLCOLORSTATIC, a writable one with
// WM_CTLCOLOREDIT; only the log pane has colours of its own.
LRESULT onControlColour(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto child = reinterpret_cast<HWND>(lParam);
    if (child != controlWindow(Control::编辑框1))
        return DefWindowProcA(frame, message, wParam, lParam);
    const Colours colours = *describe(Control::编辑框1).colours;
    const auto dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, colours.text);
    SetBkColor(dc, colours.background);
    return reinterpret_cast<LRESULT>(state().logPaneBackground.get());
}

LRESULT CALLBACK mainWindowProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(wParam, lParam);
            return 0;
        case WM_SIZE:
            onSize();
            return 0;
        case WM_LBUTTONDOWN:
            onLeftButtonDown(frame, lParam);
            return 0;
        case WM_NEXTDLGCTL:
            onNextControl(frame, wParam, lParam);
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return onControlColour(frame, message, wParam, lParam);
        case WM_CLOSE:            // close box, Alt+F4, Close on the system menu
        case WM_QUERYENDSESSION:  // log-off or shut-down
            onCloseRequested();   // does not return
    }
    return DefWindowProcA(frame, message, wParam, lParam);
}

bool registerMainWindowClass(HINSTANCE instance) {
    state().frameBackground = Brush(CreateSolidBrush(kMainFrame.background));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = loadProgramIcon(instance, SM_CXICON, SM_CYICON);
    windowClass.hIconSm = loadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = state().frameBackground.get();
    windowClass.lpszClassName = kMainWindowClass;
    return RegisterClassExA(&windowClass) != 0;
}

// Centred on the primary screen, integer division truncating toward zero; never
// at a remembered place.
POINT centredOrigin() {
    return {(GetSystemMetrics(SM_CXSCREEN) - kMainFrame.outerWidth) / 2,
            (GetSystemMetrics(SM_CYSCREEN) - kMainFrame.outerHeight) / 2};
}

// A scan changes 标签1 and 标签2 for every file, and the labels hand their captions
// to the system with their repaints, at most once a frame. Once the run is over,
// every label's window text is its caption again, repainted since or not (the
// window may be minimised).
void publishLabelCaptions() {
    for (const ControlDescription& description : kControls) {
        if (description.kind == ControlKind::label)
            publishCaption(controlWindow(description.name));
    }
}

void onScanClicked() {
    runScan();
    publishLabelCaptions();
}

}  // namespace

HWND buildMainWindow(HINSTANCE instance) {
    if (!registerMainWindowClass(instance) || !registerLabelClass(instance) || !registerHyperlinkClass(instance))
        return nullptr;
    state().logPaneBackground = Brush(CreateSolidBrush(describe(Control::编辑框1).colours->background));
    const POINT origin = centredOrigin();
    const HWND frame =
        CreateWindowExA(0, kMainWindowClass, kMainFrame.title, kMainFrame.style, origin.x, origin.y,
                        kMainFrame.outerWidth, kMainFrame.outerHeight, nullptr, nullptr, instance, nullptr);
    if (!frame)
        return nullptr;
    bindMainWindow(frame);
    if (!createControls(frame, instance))
        return nullptr;
    return frame;
}

void enableMainWindowEvents() {
    state().eventsOn = true;
}

void layoutControls() {
    const ClientSize client = clientSize();
    for (const SizeRule& rule : kSizeRules) {
        const int extent = rule.dimension == Dimension::width ? client.width : client.height;
        setControlSize(rule.control, rule.dimension, extent - rule.margin);
    }
}
