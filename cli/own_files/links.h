// Links where the program's own files lie: told apart from the files they
// lead to, and never followed when a file of ours is deleted.
#pragma once

#include <windows.h>

#include <string>

// True when the open handle holds a link (or another reparse point) rather than
// the file `path` names in its own folder: Windows marks a link it opened
// itself; Wine 8 opens what a link to a file leads to, which lies elsewhere.
bool holdsLink(HANDLE file, const std::wstring& path);

// Deletes a file this program made beside a place that others may write to (a
// restore's passing file, an output's): never what a link put there since
// leads to. False when it is a link or cannot be deleted; it stays then.
bool deleteOwnFile(const std::wstring& path);
