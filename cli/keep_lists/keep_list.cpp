#include "cli/keep_lists/keep_list.h"

#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/own_files/whole_files.h"
#include "cli/quarantine/store.h"
#include "cli/text/windows_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

// Far more than any list of contents to keep; a bigger file is no keep-list.
constexpr DWORD kLargestKeepList = 16 * 1024 * 1024;

// How long keep waits for another keep to finish with the list.
constexpr DWORD kKeepListWaitMs = 10000;

}  // namespace

std::wstring machineKeepListPath() {
    const std::wstring data = dataFolder();
    return data.empty() ? data : data + L"\\keep.txt";
}

bool readKeepListFile(const std::wstring& path, KeepList& list, std::wstring& why) {
    std::string text;
    DWORD error = 0;
    if (!readSmallFile(path, text, kLargestKeepList, error)) {
        why = L"cannot read the keep-list " + path + L": " + errorText(error);
        return false;
    }
    list = parseKeepList(text);
    if (list.badLine != 0) {
        why = L"the keep-list " + path + L" has a line that is not a SHA-256: line " + std::to_wstring(list.badLine);
        return false;
    }
    return true;
}

bool loadMachineKeepList(KeepList& list, std::wstring& warning, std::wstring& why) {
    list = KeepList();
    const std::wstring path = machineKeepListPath();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    const std::wstring distrust = distrustOf(path, isElevated() ? Trusted::adminsOnly : Trusted::adminsOrUser);
    if (!distrust.empty()) {
        warning = L"left the machine's keep-list " + path + L" aside: " + distrust;
        return true;
    }
    return readKeepListFile(path, list, why);
}

KeepListChange changeMachineKeepList(const std::function<void(std::vector<KeepListEntry>&)>& change,
                                     std::wstring& why) {
    const std::wstring path = machineKeepListPath();
    if (path.empty()) {
        why = L"the system does not say where the common application data folder is";
        return KeepListChange::failed;
    }
    DWORD error = 0;
    SecurityAttributes security(programFolderSddl());
    if (!makeProgramFolders(dataFolder(), isElevated() ? security.attributes() : nullptr, nullptr, error)) {
        why = L"cannot make the folder " + dataFolder() + L": " + errorText(error);
        return KeepListChange::failed;
    }
    ExclusiveLock lock;
    switch (lock.takeWithin(path + L".lock", kKeepListWaitMs, error)) {
        case ExclusiveLock::Take::taken:
            break;
        case ExclusiveLock::Take::inUse:
            why = L"another program is changing the keep-list " + path;
            return KeepListChange::inUse;
        case ExclusiveLock::Take::failed:
            why = L"cannot take the keep-list " + path + L": " + errorText(error);
            return KeepListChange::failed;
    }
    KeepList list;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !readKeepListFile(path, list, why))
        return KeepListChange::failed;
    change(list.entries);

    SecurityAttributes access(adminsOnlyFileSddl());
    switch (replaceWhole(path, keepListText(list.entries), access.attributes(), error)) {
        case Replacement::done:
            return KeepListChange::changed;
        case Replacement::notWritten:
            why = L"cannot write the keep-list " + path + L": " + errorText(error);
            break;
        case Replacement::notPlaced:
            why = L"cannot put the keep-list " + path + L" in place: " + errorText(error);
            break;
    }
    return KeepListChange::failed;
}
