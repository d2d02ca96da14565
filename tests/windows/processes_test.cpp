// The process snapshot and termination, against dwgrun.exe helpers that this
// test starts from its own folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace {

std::string ownFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\') + 1);
}

// A running dwgrun.exe, ended when the test lets go of it.
class Helper {
  public:
    explicit Helper(const std::string& arguments = "") {
        std::string commandLine = "dwgrun.exe " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        const std::string program = ownFolder() + "dwgrun.exe";
        started_ = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process_) != 0;
    }
    ~Helper() {
        if (!started_)
            return;
        if (running())
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }
    bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    // Waits for the end of a process that has been ended; false if it still runs.
    bool endsWithCode(DWORD expected) const {
        DWORD code = STILL_ACTIVE;
        return WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process_.hProcess, &code) && code == expected;
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION process_ = {};
};

const ProcessRecord* findById(const std::vector<ProcessRecord>& records, DWORD id) {
    auto it = std::find_if(records.begin(), records.end(), [id](const ProcessRecord& r) { return r.processId == id; });
    return it == records.end() ? nullptr : &*it;
}

TEST(ProcessesTest, ListsEveryProcessWithItsRecord) {
    Helper helper;
    ASSERT_TRUE(helper.started());
    const std::vector<ProcessRecord> records = listProcesses();

    const ProcessRecord* self = findById(records, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->exeName, "platform_tests.exe");

    const ProcessRecord* child = findById(records, helper.id());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->exeName, "dwgrun.exe");
    EXPECT_EQ(child->parentProcessId, GetCurrentProcessId());
    EXPECT_GE(child->threadCount, 1u);
}

TEST(ProcessesTest, EndsTheProcessBearingTheNameInAnyLetterCase) {
    Helper helper;
    ASSERT_TRUE(helper.started());
    EXPECT_TRUE(terminateProcessByName("DwgRun.EXE"));
    EXPECT_TRUE(helper.endsWithCode(0));
    EXPECT_FALSE(terminateProcessByName("dwgrun.exe"));
}

TEST(ProcessesTest, OfTwoNamesakesEndsOnlyTheFirstInSnapshotOrder) {
    Helper one;
    Helper two;
    ASSERT_TRUE(one.started() && two.started());
    const std::vector<ProcessRecord> records = listProcesses();
    auto first = std::find_if(records.begin(), records.end(),
                              [](const ProcessRecord& r) { return sameNameIgnoringCase(r.exeName, "dwgrun.exe"); });
    ASSERT_NE(first, records.end());
    const Helper& ended = first->processId == one.id() ? one : two;
    const Helper& spared = first->processId == one.id() ? two : one;

    EXPECT_TRUE(terminateProcessByName("dwgrun.exe"));
    EXPECT_TRUE(ended.endsWithCode(0));
    EXPECT_TRUE(spared.running());
}

TEST(ProcessesTest, NoProcessBearingTheNameGivesFalse) {
    Helper helper;
    ASSERT_TRUE(helper.started());
    EXPECT_FALSE(terminateProcessByName(""));
    EXPECT_FALSE(terminateProcessByName("acad.exe"));
    EXPECT_FALSE(terminateProcessByName("dwgrun"));
    EXPECT_TRUE(helper.running());
}

// A window titled like the program, say an Explorer window on a folder of that
// name, does not make its owner the process to end.
TEST(ProcessesTest, WindowTitledWithTheNameDoesNotChooseItsOwner) {
    Helper helper("--window ACAD.EXE");
    ASSERT_TRUE(helper.started());
    HWND window = nullptr;
    for (int attempt = 0; attempt < 500 && !window && helper.running(); ++attempt) {
        Sleep(20);
        window = FindWindowA(nullptr, "ACAD.EXE");
    }
    ASSERT_NE(window, nullptr) << "the helper's window did not appear";

    EXPECT_FALSE(terminateProcessByName("acad.exe"));
    EXPECT_TRUE(helper.running());
}

}  // namespace
