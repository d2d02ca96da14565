// How a run may be asked to work, and what a program may learn of it as it goes.
// A click on 扫描 runs with the defaults: it cleans, and nothing watches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class ScanMode {
    clean,       // ends the two processes and deletes every target file found
    reportOnly,  // changes nothing; says what a clean-up would end and delete
};

// What became of one step of the process sweep. leftRunning: AutoCAD was found
// running by a clean-up told not to end it.
enum class ProcessOutcome { notRunning, ended, notEnded, reported, leftRunning };

// What became of one target file.
enum class FileOutcome { removed, failed, reported, kept };

// Watches a run, and may take over the deletion of what it finds. Every call
// comes from inside the run, on its thread, right after the log line it goes
// with (the listing and counting calls have no line of their own).
class ScanObserver {
  public:
    virtual ~ScanObserver() = default;

    // Asked first of every target file found: true leaves it where it is, with a
    // line of its own, neither removed nor reported nor counted as a find (its
    // content is one the program was told to keep).
    virtual bool keepsInPlace(const std::string& path) {
        static_cast<void>(path);
        return false;
    }

    // Removes a found target file from the directory `finder` listed last: true
    // when it is gone; false leaves it where it is, and its removal is reported
    // as failed. By default the file is deleted by its path.
    virtual bool removeFile(FileFinder& finder, const std::string& path) { return deleteFile(finder, path); }

    virtual void fileHandled(const std::string& path, FileOutcome outcome) = 0;
    virtual void processHandled(const std::string& processName, ProcessOutcome outcome) = 0;

    // A directory (ending in a backslash) whose listing could not be read whole,
    // with the system's error code: the walk goes on without what it missed.
    virtual void listingFailed(const std::string& directory, std::uint32_t error) {
        static_cast<void>(directory);
        static_cast<void>(error);
    }

    // Every file the walk counts, as its directory's listing gives it.
    virtual void fileCounted(const std::string& directory, const std::string& name, std::uint32_t attributes) {
        static_cast<void>(directory);
        static_cast<void>(name);
        static_cast<void>(attributes);
    }
};

struct ScanOptions {
    ScanMode mode = ScanMode::clean;
    ScanObserver* observer = nullptr;  // none: nothing watches, every file found is deleted by its path
    // Directory paths (each ending in a backslash) that take the drive roots'
    // place at the head of the walk; none: c:\ to z:\ without q:\.
    std::vector<std::string> roots;
    // False: a running acad.exe is named and left running, so that nobody's
    // unsaved drawing is lost; the window's run always ends it.
    bool endsAutoCad = true;
};
