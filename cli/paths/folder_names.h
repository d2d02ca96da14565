// The names a folder lists now, read in UTF-16 through a "\\?\" path.
#pragma once

#include <string>
#include <vector>

// The names `folder` (a full path in the file API's code page, as the walk
// writes it, ending in a backslash) lists, UTF-8, without "." and "..";
// false when it cannot be listed.
bool namesInFolder(const std::string& folder, std::vector<std::string>& names);
