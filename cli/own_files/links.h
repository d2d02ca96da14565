// Links where the program's own files lie: told apart from the files they
// lead to, and never followed when a file of ours is deleted.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// True when the open handle holds a link (or another reparse point) rather than
// the file `path` names in its own folder: Windows marks a link it opened
// itself; Wine 8 opens what a link to a file leads to, which lies elsewhere.
bool holdsLink(HANDLE file, const std::wstring& path);

// Deletes a file this program made beside a place that others may write to (a
// restore's passing file, an output's): never what a link put there since
// leads to. False when it is a link or cannot be deleted; it stays then.
bool deleteOwnFile(const std::wstring& path);

// True when the file at `path` (not what a link there leads to) has a name
// elsewhere besides this one.
bool hasOtherNames(const std::wstring& path);

// What became of a file deleteOwnFileHolding was asked to delete.
enum class OwnFileDeletion {
    deleted,
    absent,   // nothing bears the name
    foreign,  // a link, or a file without those bytes: not one this program wrote; it stays
    failed,   // it could not be read or deleted; it stays
};

// Deletes a file this program wrote beside a place under a name of its own and
// left behind (a killed restore's or repair's), only when it is a plain file of
// one name and `wrote` says, reading the open handle, that it holds what this
// program wrote there: whatever else bears such a name is someone else's. The
// file is checked and deleted through one handle, which lets nobody write it
// meanwhile.
OwnFileDeletion deleteOwnFileIf(const std::wstring& path, const std::function<bool(HANDLE)>& wrote);

// The same for a file that must hold exactly `size` bytes whose SHA-256 is `sha256`.
OwnFileDeletion deleteOwnFileHolding(const std::wstring& path, std::uint64_t size, const std::string& sha256);

// True when the open file, read from its start, holds exactly `size` bytes
// whose SHA-256 is `sha256`.
bool holdsExactly(HANDLE file, std::uint64_t size, const std::string& sha256);
