// Where a command may write its outputs (a scan's log and report, a summary's
// CSV and page, a restore's --to file), decided from what the file system said
// of each: whether it lies in the quarantine and which other file of the
// command it is are found by identity (cli/places.h), never by comparing text.
#pragma once

#include <string>

struct OutputFacts {
    std::string name;               // the output's last name, UTF-8
    bool insideQuarantine = false;  // it, or a folder on its way, is the quarantine or lies in it
    bool insideDataFolder = false;  // ... the program's own data folder (the keep-list, the records)
    std::string sameFileAs;         // the other file of the command it is ("the report"), empty when none
};

// Why the output may not be written there, or empty when it may: it bears a
// name a scan removes, it lies in the quarantine or elsewhere in the program's
// data folder (whose files, there or not yet, are the program's own), or it is
// a file the command also reads or writes.
std::string outputFault(const OutputFacts& facts);
