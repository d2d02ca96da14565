// An in-memory platform for host tests of the engine: drives and directories whose
// listings come back in the order a test adds them, a process table, the window's
// texts and repaints, a clock, and a pump that a test scripts ("at the 7th call of
// pumpEvents, click Stop"). Every effect is recorded in order in `trace`.
//
// Paths are code page 936 byte strings, as the engine builds them: a directory path
// ends in a backslash ("c:\\data\\"), a file path does not.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown by endProgram: the process would end here, so nothing after it may run.
struct ProgramExit {
    int code;
};

class FakePlatform {
  public:
    struct Entry {
        std::string name;
        std::uint32_t attributes = 0;
        std::string shortName;  // 8.3 alias, empty when it has none
    };

    // Makes this the platform the engine talks to, with the state of a program
    // that has just started: ScanState zero, then the window created (flag 1).
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // ---- File system ----
    // A drive root ("d:\\") that lists nothing yet. Roots that were never added do
    // not exist: their listings and lookups yield nothing.
    void addDrive(const std::string& root);
    // Adds a directory entry to its parent's listing (the parent and its drive must
    // exist) and makes its own, empty listing. `path` ends in a backslash.
    void addDirectory(const std::string& path, std::uint32_t attributes = kAttributeDirectory);
    void addFile(const std::string& path,
                 std::uint32_t attributes = kAttributeArchive,
                 const std::string& shortName = "");
    // Appends "." and ".." to the directory's listing at its current end.
    void addDotEntries(const std::string& directory);
    // A directory link at `path` whose listing is that of `target` (both end in a
    // backslash); listed with the reparse-point bit.
    void addLink(const std::string& path, const std::string& target);
    // Its listings and lookups yield nothing, as for a directory that may not be
    // read; a listing says so with the access-denied error.
    void makeUnreadable(const std::string& directory);
    // deleteFile of this exact path fails and leaves the file.
    void failDeletionOf(const std::string& path);
    // The file is gone by the time the engine asks to delete it.
    void vanishBeforeDeletion(const std::string& path);
    bool exists(const std::string& path) const;

    // ---- Processes ----
    void addProcess(const std::string& exeName, bool canBeEnded = true);

    // ---- Pump script ----
    // Runs `action` inside the nth call of pumpEvents (n counts from 1 over the
    // whole test, nested runs included).
    void atPump(int n, std::function<void()> action);
    // Runs `action` inside every call of pumpEvents, after the numbered actions.
    void onEveryPump(std::function<void()> action);
    void clickStopAtPump(int n);
    void clickScanAtPump(int n);
    void clickExitAtPump(int n);

    // ---- What the engine did ----
    std::string log;                          // 编辑框1's whole text
    std::map<Control, std::string> captions;  // label captions, initial ones included
    std::vector<std::string> trace;           // every effect, in order
    bool recording = true;                    // off: no trace and no log per pump (benchmarks)
    std::vector<std::string> deleted;         // paths deleted, in order
    std::vector<std::string> deletionAttempts;
    std::vector<std::string> terminated;    // executable names ended, in order
    std::vector<std::string> messageBoxes;  // texts of the boxes shown
    std::vector<std::uint32_t> messageBoxStyles;
    std::set<Control> markedForRepaint;
    int pumpCount = 0;
    int pumpLimit = 1000000;                   // a run past this many stop checks is taken as endless
    std::vector<std::string> logAtPump;        // the log as each pump began, first pump first
    std::vector<std::size_t> deletionsAtPump;  // deleted.size() as each pump began
    int openSearches = 0;

    // ---- Clock ----
    std::uint32_t tick = 1000;
    LocalDateTime now{2024, 7, 5, 14, 28, 52};

    // ---- Used by the platform functions ----
    static FakePlatform& current();
    std::vector<Entry> listing(const std::string& directory) const;
    std::uint32_t listingErrorOf(const std::string& directory) const;
    bool removeFile(const std::string& path);
    bool endProcess(const std::string& name);
    bool linkLeadsToAncestor(const std::string& path) const;
    void pump();
    std::vector<ProcessRecord> processes;

  private:
    std::string resolve(const std::string& directory) const;
    Entry* findEntry(const std::string& path);
    void eraseEntry(const std::string& path);
    const Entry* findEntry(const std::string& path) const;

    std::map<std::string, std::vector<Entry>> directories_;  // by resolved directory path
    std::map<std::string, std::string> links_;               // link path -> target
    std::set<std::string> unreadable_;
    std::set<std::string> failingDeletions_;
    std::set<std::string> vanishing_;
    std::set<std::uint32_t> unendable_;  // process ids whose termination fails
    std::map<int, std::vector<std::function<void()>>> pumpActions_;
    std::vector<std::function<void()>> everyPumpActions_;
};

// The test's view of a GBK byte string as UTF-8, for readable comparisons and
// failure messages: EXPECT_EQ(utf8(fake.log), u8"...").
std::string utf8(const std::string& gbk);
