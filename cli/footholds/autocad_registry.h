// AutoCAD as the registry knows it: its installs (both registry views) and each
// user's profiles with the settings the audit judges. Read only.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "cli/footholds/risky_settings.h"

// A registry text with its %VARIABLES% expanded (this process's environment).
std::wstring expandedEnvironment(const std::wstring& text);

struct AutocadInstall {
    std::wstring product;   // "R24.0\ACAD-4101:804"
    std::wstring location;  // its Location value: the install folder
    const wchar_t* view;    // "64-bit" or "32-bit" registry view
};

// Every HKLM\SOFTWARE\Autodesk\AutoCAD\R*\*\Location, in the 64-bit view and
// then the 32-bit one; an install both views show is listed once.
std::vector<AutocadInstall> findInstalls();

struct AutocadProfile {
    std::string key;           // UTF-8: HKEY_USERS\<SID>\Software\Autodesk\AutoCAD\R...\...\Profiles\<name>
    std::string variablesKey;  // UTF-8: the key that holds its settings (key + \Variables)
    std::map<std::string, RegistryValue> settings;  // the risky settings and TRUSTEDPATHS it holds, by name
    std::vector<std::wstring> supportFolders;       // its support file search path (General\ACAD), expanded
    bool fromCopy = false;                          // read from a copy of a user's NTUSER.DAT (--all-users)
};

// The profiles of every user whose hive is loaded under HKEY_USERS.
std::vector<AutocadProfile> findLoadedProfiles(std::vector<std::string>& notes);

// The profiles of users whose hive is not loaded (not logged on), each read
// from a copy of the user's NTUSER.DAT loaded as an application hive, never the
// file itself; the copy is deleted after. Needs an administrator.
std::vector<AutocadProfile> findOtherUsersProfiles(std::vector<std::string>& notes);
