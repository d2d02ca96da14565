// The command line that starts the registered browser when the shell cannot open
// the home page. Prints each failing case; the exit status is the failure count.
#include <cstdio>
#include <string>

#include "ui/browser_command.h"

namespace {

struct Case {
    const char* registered;
    const char* expected;
};

constexpr char kAddress[] = "https://quenda.example.com/";

constexpr Case kCases[] = {
    // A quoted placeholder: cut at the quotation mark that opens it.
    {"\"C:\\Program Files\\Browser\\browser.exe\" -- \"%1\"",
     "\"C:\\Program Files\\Browser\\browser.exe\" --  https://quenda.example.com/"},
    // A bare placeholder: cut at the placeholder itself.
    {"C:\\browser.exe %1", "C:\\browser.exe  https://quenda.example.com/"},
    // Only the first placeholder counts.
    {"browser.exe -url %1 -ref %1", "browser.exe -url  https://quenda.example.com/"},
    // No placeholder: the whole line is kept.
    {"C:\\browser.exe -nohome", "C:\\browser.exe -nohome https://quenda.example.com/"},
    // A placeholder at the very start, quoted or not.
    {"\"%1\"", " https://quenda.example.com/"},
    {"%1", " https://quenda.example.com/"},
    // Nothing registered: the address alone, after the blank.
    {"", " https://quenda.example.com/"},
    // "%" followed by another digit is no placeholder.
    {"browser.exe %2", "browser.exe %2 https://quenda.example.com/"},
    // A code page 936 path stays byte for byte.
    {"D:\\浏览器\\浏览器.exe \"%1\"", "D:\\浏览器\\浏览器.exe  https://quenda.example.com/"},
};

}  // namespace

int main() {
    int failures = 0;
    for (const Case& c : kCases) {
        const std::string actual = browserCommandLine(c.registered, kAddress);
        if (actual != c.expected) {
            std::printf("FAIL browserCommandLine(%s)\n  expected [%s]\n  actual   [%s]\n", c.registered, c.expected,
                        actual.c_str());
            ++failures;
        }
    }
    std::printf("browser command line: %d of %d cases failed\n", failures, static_cast<int>(std::size(kCases)));
    return failures;
}
