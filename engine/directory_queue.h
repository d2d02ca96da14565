// The walk's first-in first-out list of directory paths, and the roots that seed it.
#pragma once

#include <deque>
#include <string>

// Each entry is its own copy of a directory path ending in a backslash.
using DirectoryQueue = std::deque<std::string>;

// c:\ to z:\ in order, q:\ left out.
constexpr const char* kDriveRoots[] = {
    "c:\\", "d:\\", "e:\\", "f:\\", "g:\\", "h:\\", "i:\\", "j:\\", "k:\\", "l:\\", "m:\\", "n:\\",
    "o:\\", "p:\\", "r:\\", "s:\\", "t:\\", "u:\\", "v:\\", "w:\\", "x:\\", "y:\\", "z:\\",
};
