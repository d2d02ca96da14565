#include "ui/browser_command.h"

std::string browserCommandLine(const std::string& openCommand, const std::string& address) {
    // '%', '1' and '"' never occur as the trail byte of a code page 936 character,
    // so a plain byte search finds only the real placeholder.
    std::string command = openCommand;
    std::size_t cut = command.find("%1");
    if (cut != std::string::npos) {
        if (cut > 0 && command[cut - 1] == '"')
            --cut;
        command.erase(cut);
    }
    return command + " " + address;
}
