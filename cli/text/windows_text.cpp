#include "cli/text/windows_text.h"

#include <cstdio>

#include "platform/win32/scoped_handles.h"

std::wstring toWide(const std::string& text, UINT codePage) {
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

namespace {

int wideLengthOf936(const char* bytes, std::size_t size) {
    return MultiByteToWideChar(kTranscriptCodePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), nullptr, 0);
}

// The offset of the first character of `bytes` that code page 936 does not
// have; the size when there is none.
std::size_t firstCharacterNotIn936(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const bool pair = IsDBCSLeadByteEx(kTranscriptCodePage, static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size();
        const std::size_t length = pair ? 2 : 1;
        if (wideLengthOf936(bytes.data() + at, length) <= 0)
            return at;
        at += length;
    }
    return at;
}

}  // namespace

bool utf8FromCodePage936(std::string_view bytes, std::string& utf8, std::size_t& where) {
    if (bytes.empty()) {
        utf8.clear();
        return true;
    }
    const int length = wideLengthOf936(bytes.data(), bytes.size());
    if (length <= 0) {
        where = firstCharacterNotIn936(bytes);
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(kTranscriptCodePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), length);
    utf8 = utf8FromWide(wide);
    return true;
}

std::string fromWide(const std::wstring& text, UINT codePage) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

UINT pathCodePage() {
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

std::string utf8FromPath(const std::string& path) {
    return fromWide(wideFromPath(path), CP_UTF8);
}

std::wstring wideFromPath(const std::string& path) {
    return toWide(path, pathCodePage());
}

std::wstring wideFromUtf8(const std::string& text) {
    return toWide(text, CP_UTF8);
}

std::string utf8FromWide(const std::wstring& text) {
    return fromWide(text, CP_UTF8);
}

std::string isoLocalTime(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME time;
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &time);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // The offset in force at that moment, in whole minutes (FILETIME counts 100 ns).
    const long long offsetMinutes = (ticks(local) - ticks(utc)) / 600000000LL;
    const long long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02lld:%02lld", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string isoLocalNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return isoLocalTime(now);
}

std::wstring errorText(DWORD error) {
    ScopedLocal<wchar_t> message;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(message.receive()), 0, nullptr);
    std::wstring text = length ? std::wstring(message.get(), length) : L"error " + std::to_wstring(error);
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}
