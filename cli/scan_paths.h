// The folders a scan is asked to walk instead of every drive.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// "d:", "D:" and "d:\" are the drive's root "d:\"; any other path is the
// caller's to make full. Empty when `path` is not a bare drive.
std::string driveRootOf(const std::string& path);

// Which of the named folders a scan walks: each once, and none that lies inside
// another named one, whose walk meets it anyway. `comparable` holds each
// folder's full path ending in a backslash, in one letter case. The indices of
// those to walk, in the order given.
std::vector<std::size_t> foldersToWalk(const std::vector<std::string>& comparable);
