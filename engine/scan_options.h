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

    // Asked once of every target file found, in the directory `finder` listed
    // last, before its line: deals with it and says what became of it. kept:
    // left where it is, with a line of its own, neither removed nor reported nor
    // counted as a find (its content is one the program was told to keep);
    // reported: left where it is and reported (a run in `reportOnly` mode);
    // removed: gone; failed: still there, its removal reported as failed. By
    // default a clean-up deletes the file by its path and a report-only run
    // reports it.
    virtual FileOutcome dealWithTarget(FileFinder& finder, const std::string& path, ScanMode mode) {
        if (mode == ScanMode::reportOnly)
            return FileOutcome::reported;
        return deleteFile(finder, path) ? FileOutcome::removed : FileOutcome::failed;
    }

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
