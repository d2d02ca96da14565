// Which AutoCAD settings of a profile let the worm in, and the change an
// administrator would make, as a .reg file to review. Autodesk documents each
// as an integer system variable "saved in the registry"; AutoCAD keeps them in
// the profile's Variables key. A value that is absent is AutoCAD's default
// (SECURELOAD and LEGACYCODESEARCH exist only from AutoCAD 2014 on), never a
// finding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/footholds/findings.h"

// The settings the audit reads from a profile, in the order it reports them.
extern const char* const kRiskySettingNames[3];

// A registry value as read: text (REG_SZ, as AutoCAD writes its variables) or a number (REG_DWORD).
struct RegistryValue {
    RegistryValueType type = RegistryValueType::text;
    std::string text;
    std::uint32_t number = 0;
};

// The risky setting `name` = `value` of a profile makes, if it is risky:
// ACADLSPASDOC 1, SECURELOAD 0, LEGACYCODESEARCH 1. A value that is not a whole
// number is not judged.
std::optional<RiskySetting> judgeSetting(const std::string& name,
                                         const RegistryValue& value,
                                         const std::string& profile,
                                         const std::string& valueKey);

// The folders a TRUSTEDPATHS value names: entries parted by ";", quotes taken
// away, a trailing "\..." (its subfolders too) left off; "" and "." name none.
std::vector<std::string> trustedFolders(const std::string& trustedPaths);

// The risky settings of the trusted folders users may write to, one each, of a
// profile whose TRUSTEDPATHS is `trustedPaths`; each one's `change` is that
// value, in its own spelling, without the entries that name any of them.
std::vector<RiskySetting> writableTrustedPaths(const std::vector<std::string>& writableFolders,
                                               const RegistryValue& trustedPaths,
                                               const std::string& profile,
                                               const std::string& valueKey);

// One entry of a folder's access list, as the system keeps it.
struct AccessEntry {
    bool allows = true;        // an allow entry; false: a deny entry
    bool inheritOnly = false;  // applies to what the folder holds, not the folder
    std::uint32_t mask = 0;
    std::string sid;  // "S-1-5-32-545"
};

// True when Users, Authenticated Users, Everyone or INTERACTIVE may put or
// change files in the folder: an allow entry for one of them grants a right to
// add files or folders, delete what the folder holds, or change its access list
// or owner, that no deny entry before it for one of them takes away. A folder
// without an access list (a null one) lets everyone do everything.
bool usersMayWrite(const std::vector<AccessEntry>& accessList, bool noAccessList);

// A .reg file for an administrator to review and import: each setting's key
// with the value changed to its safe one, keys in the order first met. It says
// at its head that the program applied nothing. Text, "\r\n" line ends.
std::string settingsRegText(const std::vector<RiskySetting>& settings);
