// The forms a path may take on the command line, read as text before the file
// system is asked anything. Windows opens one file under many names: "\\?\d:\x",
// "\\?\UNC\server\share\x", "\\.\d:\x", "\\?\Volume{...}\x", "\\?\GLOBALROOT\...";
// this program works with the plain ones only ("d:\x", "\\server\share\x"),
// which are also the only ones a scan records and a restore writes to.
#pragma once

#include <string>

struct PathForm {
    std::string plain;      // the plain form; empty when the path is refused
    std::string refusal;    // why it is refused, one clause
    bool prefixed = false;  // given as "\\?\...": the plain form must be shown to lead to the same place
};

// "\\?\X:\..." and "\\?\UNC\server\share\..." lose their prefix; the device
// namespace ("\\.\"), volume names, GLOBALROOT, NT paths ("\??\") and every
// other "\\?\" form are refused; any other path is its own plain form.
// Forward slashes count as backslashes, as they do for Windows.
PathForm plainFormOf(const std::string& given);

// The root a full plain path lies under: "d:\" for "d:\x\y", "\\server\share\"
// for "\\server\share\x"; empty when it has neither form.
std::string rootOf(const std::string& path);

// True for a name Windows opens as a device in any folder, with or without an
// extension: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and their superscript-digit
// forms), CONIN$, CONOUT$, CLOCK$. Names are UTF-8.
bool isDeviceName(const std::string& name);
