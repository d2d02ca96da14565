// The program's own folders: %ProgramData%\cadclean and the quarantine in it,
// folders made with their access lists, and the links on the way to a place.
#pragma once

#include <windows.h>

#include <string>

// %ProgramData%\cadclean, as the system names the common application data
// folder, and the quarantine in it; empty when the system does not name it.
std::wstring dataFolder();
std::wstring quarantineRoot();

// Run elevated: gives the data folder and the quarantine to Administrators
// when someone else could change them (they were made by a standard user's
// scan), saying so on standard error. Runs made in them keep their own lists.
void secureProgramFolders();

// True when no folder from the data folder down to `path` (one below it) is a
// link or another reparse point; one that is, is named on standard error, and
// nothing may be read or written through it.
bool programFoldersAreOwn(const std::wstring& path);

// Makes the program's own folder `path` (the data folder or one below it) with
// each missing folder on the way, as makeFolders does, and only as its own:
// when a folder on the way from the data folder down is a link (or another
// reparse point), nothing is made or written through it, and it is named on
// standard error; run elevated, the data folder and the quarantine are given
// to Administrators when someone else could change them. False and the
// system's error code when a folder is a link or cannot be made.
bool makeProgramFolders(const std::wstring& path,
                        SECURITY_ATTRIBUTES* security,
                        SECURITY_ATTRIBUTES* parentSecurity,
                        DWORD& error);

// Makes each missing folder of the full path `path`, the last with `security`
// and those above it with `parentSecurity`. False and the system's error code
// when one cannot be made or a file stands in the way.
bool makeFolders(const std::wstring& path,
                 SECURITY_ATTRIBUTES* security,
                 SECURITY_ATTRIBUTES* parentSecurity,
                 DWORD& error);

// The first folder on the way to `path` that is a link, or empty when none is.
std::wstring linkOnTheWayTo(const std::wstring& path);
