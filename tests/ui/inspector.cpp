// Looks at cadclean's main window from outside its process and drives it, for
// the window tests and the end-to-end suite. Prints code page 936 bytes.
//
//   inspector wait [SECONDS]          until the main window is visible (exit 1 on timeout)
//   inspector gone [SECONDS]          until no main window is left (exit 1 on timeout)
//   inspector dump                    the frame, then every control in stacking order
//   inspector layout                  client size, and the sizes of 编辑框1 and 标签1
//   inspector focus                   the control with the keyboard focus ("window", "none")
//   inspector text NAME               a control's text (WM_GETTEXT), nothing added
//   inspector window-text NAME        the system's copy of its window text, as read from
//                                     outside: GetWindowTextA, then InternalGetWindowText,
//                                     one line each
//   inspector pointer                 the pointer the program shows (its handle), or "hidden"
//   inspector clipboard               the text on the clipboard, nothing added
//   inspector rect NAME|window|client screen rectangle: left top width height
//   inspector click NAME              posts BM_CLICK (handled at the program's next pump)
//   inspector resize WIDTH HEIGHT     outer size of the main window
//   inspector show minimize|maximize|restore
//   inspector close window|system|endsession
//                                     WM_CLOSE, WM_SYSCOMMAND SC_CLOSE, WM_QUERYENDSESSION
//   inspector version FILE            the version record of an executable
//   inspector icons FILE              the images of its icon group DEFAULT_ICON
//   inspector record FILE WORD...     appends the words, blank-separated, as one line to FILE:
//                                     a stand-in browser for registry entries to start
//
// NAME is a control name as the window description spells it (标签1, 按钮3, ...).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_names.h"

namespace {

struct NamedControl {
    const char* name;
    Control control;
};

constexpr NamedControl kNames[] = {
    {"标签1", Control::标签1}, {"标签2", Control::标签2},
    {"标签3", Control::标签3}, {"标签4", Control::标签4},
    {"标签5", Control::标签5}, {"编辑框1", Control::编辑框1},
    {"按钮1", Control::按钮1}, {"按钮2", Control::按钮2},
    {"按钮3", Control::按钮3}, {"超级链接框1", Control::超级链接框1},
};

constexpr DWORD kReplyTimeoutMs = 10000;

struct Flag {
    DWORD bits;
    const char* name;
};

// Shared by every window; WS_GROUP and WS_TABSTOP are WS_MINIMIZEBOX and
// WS_MAXIMIZEBOX on a top-level window.
constexpr Flag kWindowFlags[] = {
    {WS_POPUP, "WS_POPUP"},
    {WS_CHILD, "WS_CHILD"},
    {WS_MINIMIZE, "WS_MINIMIZE"},
    {WS_VISIBLE, "WS_VISIBLE"},
    {WS_DISABLED, "WS_DISABLED"},
    {WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"},
    {WS_CLIPCHILDREN, "WS_CLIPCHILDREN"},
    {WS_MAXIMIZE, "WS_MAXIMIZE"},
    {WS_CAPTION, "WS_CAPTION"},
    {WS_BORDER, "WS_BORDER"},
    {WS_DLGFRAME, "WS_DLGFRAME"},
    {WS_VSCROLL, "WS_VSCROLL"},
    {WS_HSCROLL, "WS_HSCROLL"},
    {WS_SYSMENU, "WS_SYSMENU"},
    {WS_THICKFRAME, "WS_THICKFRAME"},
};
constexpr Flag kTopLevelFlags[] = {{WS_MINIMIZEBOX, "WS_MINIMIZEBOX"}, {WS_MAXIMIZEBOX, "WS_MAXIMIZEBOX"}};
constexpr Flag kChildFlags[] = {{WS_GROUP, "WS_GROUP"}, {WS_TABSTOP, "WS_TABSTOP"}};

constexpr Flag kButtonFlags[] = {
    {BS_LEFT, "BS_LEFT"},           {BS_RIGHT, "BS_RIGHT"},   {BS_TOP, "BS_TOP"},
    {BS_BOTTOM, "BS_BOTTOM"},       {BS_ICON, "BS_ICON"},     {BS_BITMAP, "BS_BITMAP"},
    {BS_MULTILINE, "BS_MULTILINE"}, {BS_NOTIFY, "BS_NOTIFY"}, {BS_FLAT, "BS_FLAT"},
};

constexpr Flag kEditFlags[] = {
    {ES_CENTER, "ES_CENTER"},           {ES_RIGHT, "ES_RIGHT"},
    {ES_MULTILINE, "ES_MULTILINE"},     {ES_UPPERCASE, "ES_UPPERCASE"},
    {ES_LOWERCASE, "ES_LOWERCASE"},     {ES_PASSWORD, "ES_PASSWORD"},
    {ES_AUTOVSCROLL, "ES_AUTOVSCROLL"}, {ES_AUTOHSCROLL, "ES_AUTOHSCROLL"},
    {ES_NOHIDESEL, "ES_NOHIDESEL"},     {ES_OEMCONVERT, "ES_OEMCONVERT"},
    {ES_READONLY, "ES_READONLY"},       {ES_WANTRETURN, "ES_WANTRETURN"},
    {ES_NUMBER, "ES_NUMBER"},
};

constexpr Flag kExtendedFlags[] = {
    {WS_EX_DLGMODALFRAME, "WS_EX_DLGMODALFRAME"},
    {WS_EX_NOPARENTNOTIFY, "WS_EX_NOPARENTNOTIFY"},
    {WS_EX_TOPMOST, "WS_EX_TOPMOST"},
    {WS_EX_ACCEPTFILES, "WS_EX_ACCEPTFILES"},
    {WS_EX_TRANSPARENT, "WS_EX_TRANSPARENT"},
    {WS_EX_MDICHILD, "WS_EX_MDICHILD"},
    {WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW"},
    {WS_EX_WINDOWEDGE, "WS_EX_WINDOWEDGE"},
    {WS_EX_CLIENTEDGE, "WS_EX_CLIENTEDGE"},
    {WS_EX_CONTEXTHELP, "WS_EX_CONTEXTHELP"},
    {WS_EX_RIGHT, "WS_EX_RIGHT"},
    {WS_EX_RTLREADING, "WS_EX_RTLREADING"},
    {WS_EX_LEFTSCROLLBAR, "WS_EX_LEFTSCROLLBAR"},
    {WS_EX_CONTROLPARENT, "WS_EX_CONTROLPARENT"},
    {WS_EX_STATICEDGE, "WS_EX_STATICEDGE"},
    {WS_EX_APPWINDOW, "WS_EX_APPWINDOW"},
    {WS_EX_LAYERED, "WS_EX_LAYERED"},
    {WS_EX_NOACTIVATE, "WS_EX_NOACTIVATE"},
};

template <std::size_t N>
void appendFlags(std::string& out, DWORD& rest, const Flag (&flags)[N]) {
    for (const Flag& flag : flags) {
        if ((rest & flag.bits) == flag.bits) {
            out += out.empty() ? "" : "|";
            out += flag.name;
            rest &= ~flag.bits;
        }
    }
}

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

std::string withRest(std::string names, DWORD rest) {
    if (rest)
        names += (names.empty() ? "" : "|") + hex(rest);
    return names.empty() ? "0" : names;
}

std::string className(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The button type is a number in the low four bits, not a set of flags.
std::string buttonStyle(DWORD style, DWORD& rest) {
    static const char* const kTypes[] = {"BS_PUSHBUTTON",  "BS_DEFPUSHBUTTON",   "BS_CHECKBOX",   "BS_AUTOCHECKBOX",
                                         "BS_RADIOBUTTON", "BS_3STATE",          "BS_AUTO3STATE", "BS_GROUPBOX",
                                         "BS_USERBUTTON",  "BS_AUTORADIOBUTTON", "BS_PUSHBOX",    "BS_OWNERDRAW"};
    std::string names;
    const DWORD type = style & BS_TYPEMASK;
    names = type < std::size(kTypes) ? kTypes[type] : hex(type);
    rest &= ~BS_TYPEMASK;
    if ((rest & BS_CENTER) == BS_CENTER) {
        names += "|BS_CENTER";
        rest &= ~BS_CENTER;
    }
    if ((rest & BS_VCENTER) == BS_VCENTER) {
        names += "|BS_VCENTER";
        rest &= ~BS_VCENTER;
    }
    appendFlags(names, rest, kButtonFlags);
    return names;
}

std::string styleNames(HWND window, DWORD style) {
    DWORD rest = style;
    std::string names;
    const bool child = (style & WS_CHILD) != 0;
    const std::string windowClass = className(window);
    std::string classPart;
    if (child && lstrcmpiA(windowClass.c_str(), "Button") == 0)
        classPart = buttonStyle(style & 0xFFFF, rest);
    else if (child && lstrcmpiA(windowClass.c_str(), "Edit") == 0)
        appendFlags(classPart, rest, kEditFlags);
    appendFlags(names, rest, kWindowFlags);
    if (child)
        appendFlags(names, rest, kChildFlags);
    else
        appendFlags(names, rest, kTopLevelFlags);
    if (!classPart.empty())
        names += (names.empty() ? "" : "|") + classPart;
    return withRest(names, rest);
}

std::string extendedStyleNames(DWORD style) {
    DWORD rest = style;
    std::string names;
    appendFlags(names, rest, kExtendedFlags);
    return withRest(names, rest);
}

// \r, \n, \t, \\ and other control bytes escaped, so a text stays on one line.
std::string escaped(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::string format(const char* pattern, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

HWND findMainWindow() {
    return FindWindowA(kMainWindowClass, nullptr);
}

HWND mainWindowOrFail() {
    const HWND window = findMainWindow();
    if (!window) {
        std::fprintf(stderr, "inspector: no main window\n");
        std::exit(1);
    }
    return window;
}

bool controlByName(const char* name, Control& control) {
    for (const NamedControl& named : kNames) {
        if (std::strcmp(named.name, name) == 0) {
            control = named.control;
            return true;
        }
    }
    return false;
}

const char* nameOfId(int id) {
    for (const NamedControl& named : kNames) {
        if (controlId(named.control) == id)
            return named.name;
    }
    return "?";
}

HWND controlOrFail(const char* name) {
    Control control;
    if (!controlByName(name, control)) {
        std::fprintf(stderr, "inspector: no control named %s\n", name);
        std::exit(2);
    }
    const HWND window = GetDlgItem(mainWindowOrFail(), controlId(control));
    if (!window) {
        std::fprintf(stderr, "inspector: the window has no %s\n", name);
        std::exit(1);
    }
    return window;
}

// WM_GETTEXT is answered by the window's own thread, so it gives what an edit
// control holds now, not the text it was created with.
std::string textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kReplyTimeoutMs, &length))
        return "<no reply>";
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kReplyTimeoutMs, &copied))
        return "<no reply>";
    text.resize(copied);
    return text;
}

LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kReplyTimeoutMs, &result);
    return static_cast<LRESULT>(result);
}

// Place relative to the parent's client area.
RECT placeInParent(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void dumpFrame(HWND frame) {
    RECT outer, client;
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &client);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE));
    print("window class=" + className(frame) + " title=\"" + escaped(textOf(frame)) + "\"");
    print(format("  screen %dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    print(format("  place %ld,%ld size %ldx%ld client %ldx%ld", outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, client.right, client.bottom));
    print("  style " + hex(style) + " " + styleNames(frame, style));
    print("  exstyle " + extendedStyleNames(static_cast<DWORD>(GetWindowLongA(frame, GWL_EXSTYLE))));
    print(format("  owner %s parent %s iconic %d zoomed %d enabled %d", GetWindow(frame, GW_OWNER) ? "yes" : "none",
                 GetAncestor(frame, GA_PARENT) == GetDesktopWindow() ? "desktop" : "other", IsIconic(frame) ? 1 : 0,
                 IsZoomed(frame) ? 1 : 0, IsWindowEnabled(frame) ? 1 : 0));
}

void dumpControl(int index, HWND control) {
    const RECT place = placeInParent(control);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    const int id = GetDlgCtrlID(control);
    print(format("%d %s id=%d class=", index, nameOfId(id), id) + className(control));
    print(format("  place %ld,%ld size %ldx%ld enabled %d", place.left, place.top, place.right - place.left,
                 place.bottom - place.top, IsWindowEnabled(control) ? 1 : 0));
    print("  style " + hex(style) + " " + styleNames(control, style));
    print("  exstyle " + extendedStyleNames(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE))));
    const std::string windowClass = className(control);
    if (lstrcmpiA(windowClass.c_str(), "Edit") == 0) {
        const auto selection = static_cast<DWORD>(ask(control, EM_GETSEL));
        print(format("  limit %lu first line %ld", static_cast<unsigned long>(ask(control, EM_GETLIMITTEXT)),
                     static_cast<long>(ask(control, EM_GETFIRSTVISIBLELINE))));
        print(format("  selection %u,%u", LOWORD(selection), HIWORD(selection)));
    }
    const std::string text = textOf(control);
    print(format("  text %u bytes \"", static_cast<unsigned>(text.size())) + escaped(text) + "\"");
}

int dump() {
    const HWND frame = mainWindowOrFail();
    dumpFrame(frame);
    int index = 0;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        dumpControl(index++, child);
    return 0;
}

SIZE sizeOf(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

int layout() {
    const HWND frame = mainWindowOrFail();
    RECT client;
    GetClientRect(frame, &client);
    const SIZE outer = sizeOf(frame);
    const SIZE pane = sizeOf(controlOrFail("编辑框1"));
    const SIZE status = sizeOf(controlOrFail("标签1"));
    print(format("outer %ldx%ld client %ldx%ld 编辑框1 %ldx%ld 标签1 %ldx%ld", outer.cx, outer.cy, client.right,
                 client.bottom, pane.cx, pane.cy, status.cx, status.cy));
    return 0;
}

int waitFor(bool present, const char* seconds) {
    const DWORD limit = GetTickCount() + static_cast<DWORD>((seconds ? std::atof(seconds) : 20.0) * 1000);
    for (;;) {
        const HWND window = findMainWindow();
        const bool there = window && IsWindowVisible(window);
        if (there == present)
            return 0;
        if (static_cast<LONG>(GetTickCount() - limit) >= 0) {
            std::fprintf(stderr, "inspector: timed out waiting for the window to %s\n", present ? "show" : "go");
            return 1;
        }
        Sleep(50);
    }
}

// The window of the program's thread that has the keyboard focus.
int focus() {
    const HWND frame = mainWindowOrFail();
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &thread))
        return 1;
    if (!thread.hwndFocus)
        print("none");
    else if (thread.hwndFocus == frame)
        print("window");
    else
        print(nameOfId(GetDlgCtrlID(thread.hwndFocus)));
    return 0;
}

int text(const char* name) {
    const std::string contents = textOf(controlOrFail(name));
    std::fwrite(contents.data(), 1, contents.size(), stdout);
    return 0;
}

// From another process GetWindowTextA sends no message: it reads the copy the
// system holds, as InternalGetWindowText does anywhere.
int windowText(const char* name) {
    const HWND control = controlOrFail(name);
    char ansi[4096] = "";
    GetWindowTextA(control, ansi, static_cast<int>(std::size(ansi)));
    wchar_t wide[4096] = L"";
    const int length = InternalGetWindowText(control, wide, static_cast<int>(std::size(wide)));
    char converted[8192] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, length, converted, sizeof converted - 1, nullptr, nullptr);
    print(std::string("GetWindowText ") + escaped(ansi));
    print(std::string("InternalGetWindowText ") + escaped(converted));
    return 0;
}

// The pointer of the window in front, which must be the program's. Handles are
// the program's own, so two controls show the same pointer exactly when they
// print the same handle.
int pointer() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info))
        return 1;
    if (!(info.flags & CURSOR_SHOWING) || !info.hCursor)
        print("hidden");
    else
        print(hex(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(info.hCursor))));
    return 0;
}

int clipboard() {
    if (!OpenClipboard(nullptr))
        return 1;
    const HANDLE data = GetClipboardData(CF_TEXT);
    const auto* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (text) {
        std::fwrite(text, 1, std::strlen(text), stdout);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text ? 0 : 1;
}

int screenRect(const char* name) {
    RECT rect;
    if (std::strcmp(name, "client") == 0) {
        const HWND frame = mainWindowOrFail();
        GetClientRect(frame, &rect);
        MapWindowPoints(frame, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    } else {
        GetWindowRect(std::strcmp(name, "window") == 0 ? mainWindowOrFail() : controlOrFail(name), &rect);
    }
    print(format("%ld %ld %ld %ld", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    return 0;
}

int click(const char* name) {
    return PostMessageA(controlOrFail(name), BM_CLICK, 0, 0) ? 0 : 1;
}

int resize(const char* width, const char* height) {
    return SetWindowPos(mainWindowOrFail(), nullptr, 0, 0, std::atoi(width), std::atoi(height),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}

int show(const char* how) {
    const std::pair<const char*, int> kCommands[] = {
        {"minimize", SW_MINIMIZE}, {"maximize", SW_MAXIMIZE}, {"restore", SW_RESTORE}};
    for (const auto& [word, command] : kCommands) {
        if (std::strcmp(how, word) == 0) {
            ShowWindow(mainWindowOrFail(), command);
            return 0;
        }
    }
    std::fprintf(stderr, "inspector: show minimize|maximize|restore\n");
    return 2;
}

// The program ends its process inside the handler and never answers, so these
// are posted.
int requestClose(const char* how) {
    const HWND frame = mainWindowOrFail();
    if (std::strcmp(how, "window") == 0)
        return PostMessageA(frame, WM_CLOSE, 0, 0) ? 0 : 1;
    if (std::strcmp(how, "system") == 0)
        return PostMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    if (std::strcmp(how, "endsession") == 0)
        return PostMessageA(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) ? 0 : 1;
    std::fprintf(stderr, "inspector: close window|system|endsession\n");
    return 2;
}

std::string versionString(const std::vector<char>& record, const char* path) {
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), path, reinterpret_cast<void**>(&value), &length) || !value)
        return "<missing>";
    return std::string(value, length ? length - 1 : 0);
}

int version(const char* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    std::vector<char> record(size);
    if (!size || !GetFileVersionInfoA(file, 0, size, record.data())) {
        std::fprintf(stderr, "inspector: %s has no version record\n", file);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return 1;
    print(format("file version %u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)));
    print(format("product version %u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                 HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)));
    print("os " + hex(fixed->dwFileOS) + (fixed->dwFileOS == VOS__WINDOWS32 ? " VOS__WINDOWS32" : "") + " type " +
          hex(fixed->dwFileType) + (fixed->dwFileType == VFT_APP ? " VFT_APP" : "") + " flags " +
          hex(fixed->dwFileFlags & fixed->dwFileFlagsMask));
    WORD* translation = nullptr;
    if (!VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4)
        return 1;
    print(format("translation 0x%04X 0x%04X", translation[0], translation[1]));
    const std::string block = format("\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    for (const char* field : {"FileDescription", "FileVersion", "ProductVersion", "ProductName", "CompanyName",
                              "LegalCopyright", "Comments", "InternalName", "OriginalFilename"})
        print(std::string(field) + " \"" + escaped(versionString(record, (block + field).c_str())) + "\"");
    return 0;
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Reads the group and every image's own header, so a group entry that lies about
// its image shows.
int icons(const char* file) {
    const HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC group = module ? FindResourceA(module, "DEFAULT_ICON", RT_GROUP_ICON) : nullptr;
    if (!group) {
        std::fprintf(stderr, "inspector: %s has no icon group DEFAULT_ICON\n", file);
        return 1;
    }
    const auto* header = static_cast<const GroupIconHeader*>(LockResource(LoadResource(module, group)));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    print(format("DEFAULT_ICON %u images", header->count));
    for (WORD i = 0; i < header->count; ++i) {
        const GroupIconEntry& entry = entries[i];
        const HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(entry.id), RT_ICON);
        const auto* bitmap =
            image ? static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, image))) : nullptr;
        print(format("  %ux%u %u-bit, image %ldx%ld %u-bit", entry.width ? entry.width : 256,
                     entry.height ? entry.height : 256, entry.bitCount, bitmap ? bitmap->biWidth : 0,
                     bitmap ? bitmap->biHeight / 2 : 0, bitmap ? bitmap->biBitCount : 0));
    }
    return 0;
}

int recordWords(int count, char** words) {
    FILE* file = std::fopen(words[0], "ab");
    if (!file)
        return 1;
    for (int i = 1; i < count; ++i)
        std::fprintf(file, i > 1 ? " %s" : "%s", words[i]);
    std::fputc('\n', file);
    return std::fclose(file) == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: inspector wait|gone [SECONDS] | dump | layout | focus | pointer | clipboard | text NAME |"
                 " window-text NAME | rect NAME|window|client | click NAME | resize W H |"
                 " show minimize|maximize|restore | close window|system|endsession | version FILE |"
                 " icons FILE | record FILE WORD...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no \r added
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const char* first = argc > 2 ? argv[2] : nullptr;
    const char* second = argc > 3 ? argv[3] : nullptr;
    if (command == "wait")
        return waitFor(true, first);
    if (command == "gone")
        return waitFor(false, first);
    if (command == "dump")
        return dump();
    if (command == "layout")
        return layout();
    if (command == "focus")
        return focus();
    if (command == "pointer")
        return pointer();
    if (command == "clipboard")
        return clipboard();
    if (!first)
        return usage();
    if (command == "text")
        return text(first);
    if (command == "window-text")
        return windowText(first);
    if (command == "rect")
        return screenRect(first);
    if (command == "click")
        return click(first);
    if (command == "show")
        return show(first);
    if (command == "close")
        return requestClose(first);
    if (command == "version")
        return version(first);
    if (command == "icons")
        return icons(first);
    if (command == "record")
        return recordWords(argc - 2, argv + 2);
    if (command == "resize" && second)
        return resize(first, second);
    return usage();
}
