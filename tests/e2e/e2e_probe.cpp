// What the end-to-end suite needs to see from outside cadclean beyond its main
// window: the warning box, other processes, and file attributes as Windows
// reports them. Prints code page 936 bytes.
//
//   e2e_probe box [SECONDS]        until the warning box (a dialog titled "信息：")
//                                  shows, then describes it, one fact a line:
//                                    process main|other    (the main window's process?)
//                                    owner none|other
//                                    main-window enabled 0|1
//                                    text "TEXT"
//                                    icon LEFT TOP WIDTH HEIGHT   (or: icon none)
//                                    button ID "TEXT" LEFT TOP WIDTH HEIGHT  (each visible one)
//                                  exit 1 on timeout
//   e2e_probe nobox [SECONDS]      until no warning box is left (exit 1 on timeout)
//   e2e_probe process NAME [SECONDS]
//                                  until a process with that executable name runs
//   e2e_probe window TITLE [SECONDS]
//                                  until a top-level window with that title shows
//   e2e_probe attributes [+HEX] PATH...
//                                  with +HEX, SetFileAttributesA(PATH, HEX) first;
//                                  then "0xATTR PATH" for each (0xFFFFFFFF: none)
//   e2e_probe hold PATH SECONDS    opens the file for reading with read sharing only
//                                  (no delete sharing), as an editor or a virus
//                                  scanner might, and keeps it open that long
//   e2e_probe seal PATH SECONDS    opens the file sharing nothing but deletion, so
//                                  that another process may delete it but not read it
//   e2e_probe held PATH [SECONDS]  until another process holds the file so that it
//                                  cannot be deleted (an open for deletion is
//                                  refused with a sharing violation)
//   e2e_probe sealed PATH [SECONDS]
//                                  until another process holds the file so that it
//                                  cannot be read
//   e2e_probe rewrite PATH SECONDS keeps the file open for writing, letting others
//                                  read, write and delete it, and rewrites it whole
//                                  in place over and over, all "A" then all "B", as
//                                  a program saving over its file might
//   e2e_probe swap PATH OTHER SECONDS
//                                  swaps the two files' contents over and over by
//                                  renaming them through a third name, as a program
//                                  saving by rename might; counts the swaps the
//                                  system refused (a file held without delete
//                                  sharing cannot be renamed) on standard output
//   e2e_probe list PATTERN...      what a directory search returns: "0xATTR NAME"
//                                  for each entry, in listing order, or "error N"
//                                  when it cannot start; exit 1 after any error
#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/window_names.h"

namespace {

constexpr char kBoxClass[] = "#32770";
constexpr char kBoxCaption[] = "信息：";
constexpr DWORD kReplyTimeoutMs = 10000;

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// \r and \n shown as such, so the box's text stays on one line.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string textOf(HWND window) {
    char text[1024] = "";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kReplyTimeoutMs, &copied))
        return "<no reply>";
    return std::string(text, copied);
}

std::string className(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string placeOf(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    char text[64];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld", rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top);
    return text;
}

double secondsArgument(const char* text, double fallback) {
    return text ? std::atof(text) : fallback;
}

// Polls `ready` every 50 ms until it holds or `seconds` have passed.
template <typename Ready>
bool waitUntil(double seconds, Ready ready) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready())
            return true;
        if (GetTickCount() - start >= static_cast<DWORD>(seconds * 1000))
            return false;
        Sleep(50);
    }
}

HWND findBox() {
    const HWND box = FindWindowA(kBoxClass, kBoxCaption);
    return box && IsWindowVisible(box) ? box : nullptr;
}

// Fills the box's text, icon and button lines from one of its controls.
void describeChild(HWND child, std::string& text, std::string& icon, std::string& buttons) {
    if (!IsWindowVisible(child))
        return;
    const std::string kind = className(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(kind.c_str(), "Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON)
            icon = "icon " + placeOf(child);
        else
            text = "text \"" + escaped(textOf(child)) + "\"";
    } else if (lstrcmpiA(kind.c_str(), "Button") == 0) {
        buttons +=
            "button " + std::to_string(GetDlgCtrlID(child)) + " \"" + textOf(child) + "\" " + placeOf(child) + "\n";
    }
}

int box(double seconds) {
    HWND found = nullptr;
    if (!waitUntil(seconds, [&] { return (found = findBox()) != nullptr; })) {
        std::fprintf(stderr, "e2e_probe: no warning box\n");
        return 1;
    }
    const HWND mainWindow = FindWindowA(kMainWindowClass, nullptr);
    DWORD boxProcess = 0, mainProcess = 0;
    GetWindowThreadProcessId(found, &boxProcess);
    if (mainWindow)
        GetWindowThreadProcessId(mainWindow, &mainProcess);
    print(std::string("process ") + (mainWindow && boxProcess == mainProcess ? "main" : "other"));
    print(std::string("owner ") + (GetWindow(found, GW_OWNER) ? "other" : "none"));
    print(std::string("main-window enabled ") + (mainWindow && IsWindowEnabled(mainWindow) ? "1" : "0"));
    std::string text = "text <none>", icon = "icon none", buttons;
    for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        describeChild(child, text, icon, buttons);
    print(text);
    print(icon);
    std::fwrite(buttons.data(), 1, buttons.size(), stdout);
    return 0;
}

int noBox(double seconds) {
    if (waitUntil(seconds, [] { return findBox() == nullptr; }))
        return 0;
    std::fprintf(stderr, "e2e_probe: the warning box is still there\n");
    return 1;
}

bool processRunning(const char* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExeFile, name) == 0;
    CloseHandle(snapshot);
    return found;
}

int process(const char* name, double seconds) {
    if (waitUntil(seconds, [&] { return processRunning(name); }))
        return 0;
    std::fprintf(stderr, "e2e_probe: no process %s\n", name);
    return 1;
}

int window(const char* title, double seconds) {
    if (waitUntil(seconds, [&] {
            const HWND found = FindWindowA(nullptr, title);
            return found && IsWindowVisible(found);
        }))
        return 0;
    std::fprintf(stderr, "e2e_probe: no window %s\n", title);
    return 1;
}

int attributes(int count, char** arguments) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        if (arguments[i][0] == '+')
            continue;
        if (arguments[0][0] == '+' &&
            !SetFileAttributesA(arguments[i], static_cast<DWORD>(std::strtoul(arguments[0] + 1, nullptr, 16))))
            status = 1;
        char line[32];
        std::snprintf(line, sizeof line, "0x%lX ", static_cast<unsigned long>(GetFileAttributesA(arguments[i])));
        print(line + std::string(arguments[i]));
    }
    return status;
}

int hold(const char* path, double seconds, DWORD sharing) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "e2e_probe: cannot open %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    Sleep(static_cast<DWORD>(seconds * 1000));
    CloseHandle(file);
    return 0;
}

int rewrite(const char* path, double seconds) {
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "e2e_probe: cannot open %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    std::string block(64 * 1024, 'A');
    const DWORD start = GetTickCount();
    for (char fill = 'A'; GetTickCount() - start < seconds * 1000; fill = fill == 'A' ? 'B' : 'A') {
        block.assign(block.size(), fill);
        LARGE_INTEGER at{};
        SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        for (LONGLONG left = size.QuadPart; left > 0;) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(left < static_cast<LONGLONG>(block.size()) ? left : block.size());
            if (!WriteFile(file, block.data(), chunk, &written, nullptr) || written == 0)
                break;
            left -= written;
        }
    }
    CloseHandle(file);
    return 0;
}

int swap(const char* path, const char* other, double seconds) {
    const std::string passing = std::string(path) + ".swapping";
    int refused = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < seconds * 1000) {
        if (!MoveFileExA(path, passing.c_str(), 0)) {
            ++refused;
            Sleep(1);
            continue;
        }
        MoveFileExA(other, path, 0);
        MoveFileExA(passing.c_str(), other, 0);
    }
    print("refused " + std::to_string(refused));
    return 0;
}

// True when an open of the file for `access` is refused with a sharing violation.
bool heldByOther(const char* path, DWORD access) {
    const HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

int held(const char* path, double seconds, DWORD access) {
    if (waitUntil(seconds, [&] { return heldByOther(path, access); }))
        return 0;
    std::fprintf(stderr, "e2e_probe: nothing holds %s\n", path);
    return 1;
}

int list(int count, char** patterns) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        WIN32_FIND_DATAA entry;
        const HANDLE search = FindFirstFileA(patterns[i], &entry);
        if (search == INVALID_HANDLE_VALUE) {
            print("error " + std::to_string(GetLastError()));
            status = 1;
            continue;
        }
        do {
            char attributes[16];
            std::snprintf(attributes, sizeof attributes, "0x%lX ", static_cast<unsigned long>(entry.dwFileAttributes));
            print(attributes + std::string(entry.cFileName));
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    return status;
}

// The short (8.3) name the file system gives a path.
int shortName(const char* path) {
    char shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameA(path, shortPath, sizeof shortPath);
    if (length == 0 || length >= sizeof shortPath) {
        std::fprintf(stderr, "e2e_probe: no short name for %s\n", path);
        return 1;
    }
    print(shortPath);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: e2e_probe box|nobox [SECONDS] | process NAME [SECONDS] | window TITLE [SECONDS] |"
                 " attributes [+HEX] PATH... | hold|seal PATH SECONDS | held|sealed PATH [SECONDS] |"
                 " rewrite PATH SECONDS | swap PATH OTHER SECONDS | list PATTERN... | short PATH\n");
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
    if (command == "box")
        return box(secondsArgument(first, 20));
    if (command == "nobox")
        return noBox(secondsArgument(first, 20));
    if (command == "process" && first)
        return process(first, secondsArgument(second, 20));
    if (command == "window" && first)
        return window(first, secondsArgument(second, 20));
    if (command == "attributes" && first)
        return attributes(argc - 2, argv + 2);
    if (command == "hold" && first && second)
        return hold(first, secondsArgument(second, 0), FILE_SHARE_READ);
    if (command == "seal" && first && second)
        return hold(first, secondsArgument(second, 0), FILE_SHARE_DELETE);
    if (command == "held" && first)
        return held(first, secondsArgument(second, 20), DELETE);
    if (command == "sealed" && first)
        return held(first, secondsArgument(second, 20), GENERIC_READ);
    if (command == "rewrite" && first && second)
        return rewrite(first, secondsArgument(second, 0));
    if (command == "swap" && first && second && argc > 4)
        return swap(first, second, secondsArgument(argv[4], 0));
    if (command == "short" && first)
        return shortName(first);
    if (command == "list" && first)
        return list(argc - 2, argv + 2);
    return usage();
}
