// A folder below the scan's paths whose listing failed: gone since its parent
// was listed, refused by its access list, or still there and unread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FailedListing {
    gone,             // the folder above no longer lists it: nothing is left to scan
    refused,          // its access list refused the listing
    nameOutsideCode,  // its name held characters the walk's code page cannot write
    nameNotAllowed,   // its name holds a character Windows takes as a wildcard or a separator
    nameEndsInDot,    // its name ends in a dot or a space, which the walk's paths lose
    unread,           // still there, unread for another reason
};

// A directory as the walk gives it ("d:\cad\proj.\") split into the folder
// above ("d:\cad\") and its own name ("proj."); false for a root or a path
// with no folder above.
bool splitFailedDirectory(const std::string& directory, std::string& parent, std::string& name);

// What a failed listing means. `error` is the system's code, `asked` the
// folder's name as the walk wrote it (a '?' stands for a character its code
// page could not write; UTF-8), `above` the names the folder above lists now (in
// the system's letters, UTF-8), and `aboveListed` false when the folder above
// could not be listed either. "Gone" is said only when the folder above was
// listed and holds no entry of that name, and never of a name the walk could
// not write or one Windows cannot take as a name.
FailedListing judgeFailedListing(std::uint32_t error,
                                 const std::string& asked,
                                 const std::vector<std::string>& above,
                                 bool aboveListed);

// The report's reason for a folder left unread because of its name; empty for
// the other verdicts, whose reason is the system's text.
std::string unreadNameReason(FailedListing verdict);
