// The folders a scan is asked to walk instead of every drive.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// "d:", "D:" and "d:\" are the drive's root "d:\"; any other path is the
// caller's to make full. Empty when `path` is not a bare drive.
std::string driveRootOf(const std::string& path);

// How one named folder stands to another, as the file system tells.
enum class FolderRelation { apart, same, inside };

// Which of `count` named folders a scan walks: each once, and none that lies
// inside another named one, whose walk meets it anyway. `relation(i, j)` says
// how folder i stands to folder j. The indices of those to walk, in the order given.
std::vector<std::size_t> foldersToWalk(std::size_t count,
                                       const std::function<FolderRelation(std::size_t, std::size_t)>& relation);
