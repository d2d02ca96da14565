#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include "platform/platform.h"
#include "platform/win32/scoped_handles.h"

namespace {

ProcessRecord toRecord(const PROCESSENTRY32& entry) {
    ProcessRecord record;
    record.processId = entry.th32ProcessID;
    record.exeName = entry.szExeFile;
    record.moduleId = entry.th32ModuleID;
    record.parentProcessId = entry.th32ParentProcessID;
    record.basePriority = entry.pcPriClassBase;
    record.threadCount = entry.cntThreads;
    return record;
}

// A process is chosen by its executable's name alone. Looking for a window
// titled with the name first would end whatever owns a window that merely bears
// it, such as an Explorer window open on a folder named "acad.exe".
bool findProcessNamed(const std::string& name, DWORD& processId) {
    for (const ProcessRecord& process : listProcesses()) {
        if (sameNameIgnoringCase(process.exeName, name)) {
            processId = process.processId;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<ProcessRecord> listProcesses() {
    std::vector<ProcessRecord> records;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        return records;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry))
        records.push_back(toRecord(entry));
    return records;
}

bool terminateProcessByName(const std::string& name) {
    DWORD processId = 0;
    if (name.empty() || !findProcessNamed(name, processId))
        return false;
    ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    return process.valid() && TerminateProcess(process.get(), 0) != 0;
}
