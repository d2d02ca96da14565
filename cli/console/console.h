// The console program's standard output and standard error. A console is written
// through its own wide-character output, so it shows the right characters whatever
// its code page; a file or a pipe gets bytes.
#pragma once

#include <windows.h>

#include <string>

class OutputStream {
  public:
    explicit OutputStream(DWORD standardHandle);

    bool isConsole() const { return console_; }

    // Code page 936 bytes, such as the transcript: a file or a pipe gets them as
    // they are.
    void writeTranscript(const std::string& text);

    // The program's own text: a file or a pipe gets it in code page 936.
    void writeText(const std::wstring& text);

    // UTF-8 text, such as JSON: a file or a pipe gets the bytes as they are.
    void writeUtf8(const std::string& text);

    // Columns of the console's window, 0 when this is not a console.
    int consoleColumns() const;

  private:
    void writeBytes(const std::string& bytes);
    void writeConsole(const std::wstring& text);

    HANDLE handle_;
    bool console_;
};

OutputStream& standardOutput();
OutputStream& standardError();

// "cadclean-cli: " and the message, as one line on standard error.
void printError(const std::wstring& message);

// Text with "\n" line ends, written with "\r\n".
void printText(OutputStream& stream, const std::string& text);

// UTF-8 text with "\n" line ends, written as the program's own text with "\r\n".
void printUtf8Text(OutputStream& stream, const std::string& text);
