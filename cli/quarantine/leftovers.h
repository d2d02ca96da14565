// What the holder of a run does with the files in its folder, decided from the
// folder's names and the index's whole lines alone. No copy is deleted that
// nothing accounts for:
// - a copy ("<n>.quarantined") goes only when a whole "gone" line marks it and
//   no whole entry lists it;
// - a copy being written ("<n>.partial") is the only file ever cleared without
//   a line: a scan writes it, then lists it, then renames it, so a partial copy
//   without a whole entry was never promised to anyone; one that a whole entry
//   lists and whose final name is missing is a scan killed between listing and
//   renaming, and becomes the copy it was meant to be;
// - a copy without any whole line (its line damaged, the index lost) stays,
//   unlisted, for an administrator to put back by its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/quarantine/index.h"

enum class LeftoverFate {
    keep,
    clear,     // delete it
    complete,  // rename "<n>.partial" to "<n>.quarantined", once its bytes are the entry's
};

struct FolderFile {
    std::string name;
    LeftoverFate fate = LeftoverFate::keep;
};

// "<n>.partial" gives n; 0 for any other name.
std::uint64_t partialNumber(const std::string& name);
std::string partialName(std::uint64_t number);

// The fate of each file of a run's folder, in the order given.
std::vector<FolderFile> leftoverFates(const std::vector<std::string>& names, const IndexReading& index);

// The copies in the folder that no whole entry lists and no "gone" line marks,
// by number, in the order given.
std::vector<std::uint64_t> unlistedCopies(const std::vector<std::string>& names, const IndexReading& index);
