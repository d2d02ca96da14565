// Texts between the code pages the console program meets: the transcript's code
// page 936, the file API's code page (the one paths come in), UTF-16 for the
// console and the wide API, and UTF-8 for its JSON files.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Every text the engine writes is code page 936, whatever the system's.
constexpr UINT kTranscriptCodePage = 936;

std::wstring toWide(const std::string& text, UINT codePage);
std::string fromWide(const std::wstring& text, UINT codePage);

// The code page of the ANSI file API, in which the engine's paths are.
UINT pathCodePage();

std::string utf8FromPath(const std::string& path);

// Code page 936 bytes (GBK) as UTF-8. False, with in `where` the offset of the
// first character the code page does not have, when the bytes hold one; then
// `utf8` is as it was.
bool utf8FromCodePage936(std::string_view bytes, std::string& utf8, std::size_t& where);
std::wstring wideFromPath(const std::string& path);
std::wstring wideFromUtf8(const std::string& text);

// The same, under the short name the console's messages are built with.
inline std::wstring wide(const std::string& utf8) {
    return wideFromUtf8(utf8);
}
std::string utf8FromWide(const std::wstring& text);

// "2026-12-12T14:30:05+08:00": local time with its offset from UTC.
std::string isoLocalTime(const FILETIME& utc);
std::string isoLocalNow();

// What the system says about an error code, on one line.
std::wstring errorText(DWORD error);
