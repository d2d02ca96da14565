// Where a path leads, as the file system tells: whether two paths are one file,
// and whether one lies inside a folder, are decided by identity (the volume
// and the file's index on it, of the file or of its nearest folder that
// exists), never by comparing text. One file answers to many names: another
// letter case, a short name, "\\?\" and "\\.\" forms, a second drive letter or
// a share for the same folder, a link on the way.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/file_identity.h"

// The identity of what `path` names, links on the way and at the end followed;
// false when nothing is there or the system cannot say.
bool identityAt(const std::wstring& path, FileIdentity& identity);

struct Place {
    std::wstring path;  // full, in its plain form: what the command uses from here on
    bool exists = false;
    bool folder = false;
    FileIdentity identity;  // of the file or folder, when it exists
    FileIdentity nearest;   // of the nearest folder on its way that exists (its own folder when it exists)
    std::wstring rest;      // the names below `nearest` that do not exist (yet), upper-cased
};

// What a command will do with a path it is given.
enum class PathUse {
    readFile,    // a keep-list, a report: a file on a disk, there now
    writeFile,   // an output: a file on a disk, or nothing yet, never a folder or a device
    walkFolder,  // a folder to scan, there now
};

// Takes a path given on the command line for `use`. False and why when it is
// in a form other than the plain ones (cli/path_forms.h), when its "\\?\" form
// and its plain form lead to different places, when it names a device or
// anything but a file on a disk (or a folder, to walk), or when it is not there
// and the use needs it.
bool placeOf(const std::wstring& given, PathUse use, Place& place, std::wstring& why);

// The folder that holds `path` (a full path): its root for a name at the root;
// empty for the root itself.
std::wstring folderOf(const std::wstring& path);

// `name` in `folder`: one separator between them, none added after a root, a
// drive or a separator the folder ends in.
std::wstring pathIn(const std::wstring& folder, const std::wstring& name);

// True when `path` names a folder there now (or a link to one).
bool isFolderAt(const std::wstring& path);

// The full path GetFullPathNameW gives; empty when it gives none.
std::wstring fullPathOf(const std::wstring& path);

// The place of a path this program made itself (full and plain already).
Place placeAt(const std::wstring& fullPath);

// The same file or folder, or (neither there yet) the same names under the same folder.
bool samePlace(const Place& a, const Place& b);

// True when `place` is `folder`, or lies in it, whatever names lead there.
bool liesInside(const Place& place, const FileIdentity& folder);

// True when the file or folder at `fullPath`, there or not, lies in the
// program's own data folder (which holds the quarantine), whatever names lead there.
bool liesInDataFolder(const std::wstring& fullPath);

// The path with each short (8.3) name in it in its long form, which names the
// same folder for good: a short name may name another once its own is renamed.
// The path as given when the system cannot say (it is not there).
std::wstring longPathOf(const std::wstring& path);
