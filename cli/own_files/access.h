// Who may change the program's own files and folders: access lists on what it
// makes, and the checks that decide whether what it finds may be trusted.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/scoped_handles.h"

// True when the process runs with the Administrators group in force (elevated,
// or as SYSTEM).
bool isElevated();

// Security attributes made from a security descriptor written in SDDL; null
// when there is none or it could not be made (what is made then inherits).
class SecurityAttributes {
  public:
    explicit SecurityAttributes(const std::wstring& sddl);

    SECURITY_ATTRIBUTES* attributes() { return descriptor_.valid() ? &attributes_ : nullptr; }

  private:
    ScopedLocal<void> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// For a folder the program makes (the quarantine and its runs, the data folder
// that holds the keep-list, the record of scans and the reports waiting on the
// PC): full control for Administrators and SYSTEM only, and for the user too
// when not elevated, not inherited from the folder above. Empty when the user
// cannot be named.
std::wstring programFolderSddl();

// For a file only Administrators and SYSTEM may change, that belongs to
// Administrators: made elevated only; empty otherwise.
std::wstring adminsOnlyFileSddl();

// Who may own, and change, what this program trusts.
enum class Trusted {
    adminsOrUser,  // Administrators, SYSTEM, or the user running this
    adminsOnly,    // Administrators, SYSTEM, and whoever owns the files this program makes
};

// Why a folder of the quarantine, or a file in it, may not be trusted, or empty
// when it may: one that is a link, that belongs to someone else than `trusted`
// allows, or that lets anyone else change it.
std::wstring distrustOf(const std::wstring& path, Trusted trusted = Trusted::adminsOrUser);

// Gives a folder of the program's own to Administrators, with full control for
// them and SYSTEM alone and nothing inherited: what an elevated command does to
// its data folder and quarantine when someone else made them (a scan run by a
// standard user made them by inheritance, so that user may change them). False
// and the system's error code when the system refuses.
bool secureForAdministrators(const std::wstring& folder, DWORD& error);
