// What a folder whose listing failed is, from the names the folder above lists
// now, read in UTF-16 through a "\\?\" path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/paths/unread_folders.h"

// The names `folder` (a full path in the file API's code page, as the walk
// writes it, ending in a backslash) lists, UTF-8, without "." and "..";
// false when it cannot be listed.
bool namesInFolder(const std::string& folder, std::vector<std::string>& names);

// Whether `directory` (as the walk writes it, ending in a backslash), whose
// listing failed with `error`, is gone, refused or unread (unread_folders.h).
FailedListing failedListingVerdict(const std::string& directory, std::uint32_t error);
