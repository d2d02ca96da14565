#include "cli/console/console_surface.h"

#include <atomic>
#include <string>

#include "cli/console/console.h"
#include "cli/text/windows_text.h"
#include "engine/scan_run.h"
#include "engine/texts.h"
#include "platform/platform.h"

namespace {

constexpr DWORD kProgressIntervalMs = 250;

std::atomic<bool> stopAsked{false};

// Columns a character takes on a console: two for East Asian wide characters.
int columnsOf(wchar_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

int columnsOf(const std::wstring& text) {
    int columns = 0;
    for (wchar_t c : text)
        columns += columnsOf(c);
    return columns;
}

// `head` and as much of the end of `tail` as fits in `columns`, "..." marking the cut.
std::wstring fitted(const std::wstring& head, const std::wstring& tail, int columns) {
    if (columnsOf(head) + columnsOf(tail) <= columns)
        return head + tail;
    const std::wstring cut = L"...";
    int room = columns - columnsOf(head) - columnsOf(cut);
    if (room <= 0) {
        std::wstring shown;
        for (wchar_t c : head) {
            if (columnsOf(shown) + columnsOf(c) > columns)
                break;
            shown += c;
        }
        return shown;
    }
    std::size_t start = tail.size();
    while (start > 0 && columnsOf(tail[start - 1]) <= room)
        room -= columnsOf(tail[--start]);
    return head + cut + tail.substr(start);
}

// The log pane's and the labels' stand-ins: the captions as the engine set them.
struct ConsoleSurface {
    std::string captions[kControlCount];
    HANDLE logFile = nullptr;
    DWORD logError = 0;
    bool safeModeAdvised = false;

    bool progressOn = false;
    bool progressDue = false;      // a caption changed since the line was drawn
    int progressShownColumns = 0;  // 0: no progress line on the console
    DWORD progressDrawnAt = 0;
    bool outputAtLineStart = true;      // where standard output's console cursor stands
    bool outputLineEndedEarly = false;  // a line break was shown ahead of the transcript's own

    bool progressSharesOutput() const { return progressOn && standardOutput().isConsole(); }

    void writeLog(const std::string& text) {
        if (!logFile || logError != 0)
            return;
        DWORD written = 0;
        if (!WriteFile(logFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            logError = GetLastError();
        else if (written != text.size())
            logError = ERROR_DISK_FULL;
    }

    void writeOutput(const std::string& text) {
        std::string shown = text;
        if (outputLineEndedEarly && shown.compare(0, 2, texts::kLineBreak) == 0)
            shown.erase(0, 2);
        outputLineEndedEarly = false;
        if (shown.empty())
            return;
        standardOutput().writeTranscript(shown);
        outputAtLineStart = shown.back() == '\n';
    }

    void clearProgress() {
        if (progressShownColumns == 0)
            return;
        standardError().writeText(L"\r" + std::wstring(static_cast<std::size_t>(progressShownColumns), L' ') + L"\r");
        progressShownColumns = 0;
    }

    // A line written on standard error's console while the transcript's last line
    // is open there would run into it, so that line is ended first; the
    // transcript's own line break, which comes next, is then not shown again.
    void endOpenOutputLine() {
        if (!standardOutput().isConsole() || !standardError().isConsole() || outputAtLineStart)
            return;
        standardOutput().writeTranscript(texts::kLineBreak);
        outputAtLineStart = true;
        outputLineEndedEarly = true;
    }

    void drawProgress() {
        const int columns = standardError().consoleColumns() - 1;
        if (columns <= 0)
            return;
        endOpenOutputLine();
        // No count before the first file is counted (a Stop can come first).
        const std::string& count = captions[static_cast<int>(Control::标签2)];
        const std::wstring head = count.empty() ? std::wstring() : toWide(count, kTranscriptCodePage) + L"  ";
        const std::wstring line =
            fitted(head, toWide(captions[static_cast<int>(Control::标签1)], kTranscriptCodePage), columns);
        const int lineColumns = columnsOf(line);
        const int padding = progressShownColumns > lineColumns ? progressShownColumns - lineColumns : 0;
        standardError().writeText(L"\r" + line + std::wstring(static_cast<std::size_t>(padding), L' '));
        progressShownColumns = lineColumns + padding;
        progressDrawnAt = GetTickCount();
        progressDue = false;
    }

    void drawProgressIfDue() {
        if (progressOn && progressDue && GetTickCount() - progressDrawnAt >= kProgressIntervalMs)
            drawProgress();
    }
};

ConsoleSurface& surface() {
    static ConsoleSurface instance;
    return instance;
}

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopAsked = true;
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process when this returns, or a few seconds
            // after the event anyway; the run's thread ends it sooner, with its
            // own exit code, once its log and report are written.
            stopAsked = true;
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void attachLogFile(HANDLE file) {
    surface().logFile = file;
}

DWORD logFileError() {
    return surface().logError;
}

void installStopHandler() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void beginProgress() {
    surface().progressOn = standardError().isConsole();
}

void endProgress() {
    ConsoleSurface& s = surface();
    s.clearProgress();
    s.progressOn = false;
    if (standardOutput().isConsole() && !s.outputAtLineStart)
        s.writeOutput(texts::kLineBreak);
}

void printDuringRun(const std::wstring& message) {
    ConsoleSurface& s = surface();
    s.clearProgress();
    s.endOpenOutputLine();
    printError(message);
}

bool safeModeAdvised() {
    return surface().safeModeAdvised;
}

// ---- The status surface, on the console -------------------------------------------

// The console program makes one run, so the transcript starts empty; the log file
// was made empty when it was opened.
void clearLog() {}

void appendLog(const std::string& text) {
    ConsoleSurface& s = surface();
    s.writeLog(text);
    if (s.progressSharesOutput())
        s.clearProgress();
    s.writeOutput(text);
}

void setCaption(Control label, const std::string& text) {
    ConsoleSurface& s = surface();
    s.captions[static_cast<int>(label)] = text;
    if (label == Control::标签1 || label == Control::标签2)
        s.progressDue = true;
}

void refreshControl(Control) {}

// Where the window would take a click on 停止, the console takes the Stop that
// Ctrl+C and its kin asked for.
void pumpEvents() {
    if (stopAsked.exchange(false))
        requestStop();
    surface().drawProgressIfDue();
}

void showMessageBox(const std::string&, std::uint32_t) {
    surface().safeModeAdvised = true;
}
