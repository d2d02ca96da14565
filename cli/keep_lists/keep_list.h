// The keep-lists a scan reads, and the machine's own, %ProgramData%\cadclean\keep.txt,
// which keep changes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/keep_lists/keep_list_format.h"

std::wstring machineKeepListPath();

// Reads a keep-list file. False and why when it cannot be read or a line is
// none of a keep-list's (the why names the file and the line).
bool readKeepListFile(const std::wstring& path, KeepList& list, std::wstring& why);

// The machine's keep-list as a scan may trust it: none when there is none;
// none, and a warning, when it is not trusted (run elevated, only one that
// belongs to Administrators or SYSTEM and that nobody else may change). False
// and why when it is trusted but cannot be read.
bool loadMachineKeepList(KeepList& list, std::wstring& warning, std::wstring& why);

// How a change of the machine's keep-list went.
enum class KeepListChange { changed, inUse, failed };

// Reads the machine's keep-list, lets `change` edit its entries, and writes it
// back beside its place and renames it in, all under the keep-list's lock.
KeepListChange changeMachineKeepList(const std::function<void(std::vector<KeepListEntry>&)>& change, std::wstring& why);
