/*
 * Writes the program's text to standard output and standard error, choosing per stream. A console
 * handle gets wide characters through WriteConsoleW, and any other handle gets bytes through
 * WriteFile. Each kind of text is converted only when the destination needs it: transcript and
 * UTF-8 bytes are widened for a console, and wide text is narrowed to the transcript code page for
 * a file or pipe. The two streams are function-local statics, made on first use.
 */
#include "cli/console/console.h"

#include "cli/text/windows_text.h"

OutputStream::OutputStream(DWORD standardHandle) : handle_(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected file or pipe is written as
    // bytes.
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
}

void OutputStream::writeTranscript(const std::string& text) {
    if (console_)
        writeConsole(toWide(text, kTranscriptCodePage));
    else
        writeBytes(text);
}

void OutputStream::writeText(const std::wstring& text) {
    if (console_)
        writeConsole(text);
    else
        writeBytes(fromWide(text, kTranscriptCodePage));
}

void OutputStream::writeUtf8(const std::string& text) {
    if (console_)
        writeConsole(toWide(text, CP_UTF8));
    else
        writeBytes(text);
}

int OutputStream::consoleColumns() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!console_ || !GetConsoleScreenBufferInfo(handle_, &info))
        return 0;
    // srWindow's edges are inclusive, so a window from column 0 to column 119 has 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// A stream with nowhere to go (a closed handle, a broken pipe) loses the text;
// the log file and the report, written apart, still hold it.
void OutputStream::writeBytes(const std::string& bytes) {
    std::size_t written = 0;
    // A partial write carries on from where it stopped; a failed or zero-length write ends the
    // loop and drops the rest.
    while (written < bytes.size()) {
        DWORD chunk = 0;
        if (!WriteFile(handle_, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &chunk, nullptr) ||
            chunk == 0)
            return;
        written += chunk;
    }
}

void OutputStream::writeConsole(const std::wstring& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        DWORD chunk = 0;
        if (!WriteConsoleW(handle_, text.data() + written, static_cast<DWORD>(text.size() - written), &chunk,
                           nullptr) ||
            chunk == 0)
            return;
        written += chunk;
    }
}

OutputStream& standardOutput() {
    static OutputStream stream(STD_OUTPUT_HANDLE);
    return stream;
}

OutputStream& standardError() {
    static OutputStream stream(STD_ERROR_HANDLE);
    return stream;
}

void printError(const std::wstring& message) {
    standardError().writeText(L"cadclean-cli: " + message + L"\r\n");
}

void printText(OutputStream& stream, const std::string& text) {
    std::wstring wide;
    for (char c : text) {
        if (c == '\n')
            wide += L'\r';
        // Each byte becomes its own code point, so bytes above 0x7F show as U+0080 to U+00FF, not
        // as multibyte characters.
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    stream.writeText(wide);
}

void printUtf8Text(OutputStream& stream, const std::string& text) {
    std::wstring lines;
    // Line ends are expanded after decoding, so no UTF-8 sequence is split by an inserted '\r'.
    for (wchar_t c : toWide(text, CP_UTF8)) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    stream.writeText(lines);
}
