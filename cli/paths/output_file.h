// The files a command writes for the user (a scan's log and report, a summary's
// CSV and page, an audit's findings), each put in place only when whole.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/scoped_handles.h"

// An output file, written beside its place under a passing name and renamed
// into place only when whole, so that the file that was there stays until then.
// Each failure names the file on standard error.
class OutputFile {
  public:
    // An output whose place has been checked (cli/outputs.h): its full path,
    // empty when none is wanted.
    OutputFile(const std::wstring& fullPath, const wchar_t* what) : path_(fullPath), what_(what) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool wanted() const { return !path_.empty(); }
    HANDLE handle() const { return handle_.get(); }
    const std::wstring& path() const { return path_; }
    // "report d:\x.json": what the file is, and where.
    std::wstring describe() const { return std::wstring(what_) + L" " + path_; }

    // Makes the passing file.
    bool create();
    bool write(const std::string& text);
    // Puts the whole output in place of the old one.
    bool finish();
    // Drops what was written; the old file, if any, stays as it was.
    void discard();
    void complain(DWORD error) const;

  private:
    std::wstring path_;
    const wchar_t* what_;
    std::wstring passing_;
    ScopedHandle handle_;
};
