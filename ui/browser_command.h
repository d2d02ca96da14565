// The command line that starts the browser registered for .htm files on an
// address, for when the shell cannot open the address itself.
#pragma once

#include <string>

// `openCommand` is the registered "shell\open\command" line. It is cut at its
// first "%1" (at the quotation mark before it, when the placeholder is quoted),
// or kept whole when it has none; a blank and the address follow.
std::string browserCommandLine(const std::string& openCommand, const std::string& address);
