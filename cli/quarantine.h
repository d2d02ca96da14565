// The quarantine: a copy of every file the console program removes, kept under
// %ProgramData%\cadclean\quarantine, one folder per run, each with an index
// (cli/quarantine_index.h), so that a removed file can be put back.
//
// A quarantined copy is named "<n>.quarantined": never a name a scan removes,
// and nothing a double-click runs. Every line of the index is flushed to disk
// before the step it records goes ahead: a copy is listed before its original
// is deleted, and a copy's "gone" line is written before the copy is deleted.
//
// One program at a time holds a run: the scan that fills it, or a restore that
// empties it. Holding is a lock file in the run's folder, open without sharing
// for as long as the run is held and deleted when it is closed, by the system
// too when the holder dies; nobody else appends to the index meanwhile, and
// nobody but the holder deletes anything in the folder. Reading the index needs
// no hold: list reads it while a scan writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cli/quarantine_index.h"
#include "platform/win32/scoped_handles.h"

// %ProgramData%\cadclean, as the system names the common application data
// folder, and the quarantine in it; empty when the system does not name it.
std::wstring dataFolder();
std::wstring quarantineRoot();

// A file held open without sharing for as long as something is in use: a second
// holder is refused until it is let go, and the system deletes the file then,
// even when the holder is killed.
class ExclusiveLock {
  public:
    enum class Take { taken, inUse, failed };

    Take take(const std::wstring& path, DWORD& error);
    // Tries again for up to `waitMs` while another holder has it.
    Take takeWithin(const std::wstring& path, DWORD waitMs, DWORD& error);
    bool held() const { return handle_.valid(); }
    void release() { handle_.reset(); }

  private:
    ScopedHandle handle_;
};

// A run's folder as found in the quarantine, and its index as read without
// holding the run.
struct QuarantineRun {
    std::string name;       // the folder's name: the run's start time, "20261212-143005"
    std::wstring folder;    // its full path
    std::wstring distrust;  // why it may not be trusted; empty when it may
    bool hasIndex = false;
    IndexReading index;
};

// Every run folder of the quarantine, oldest first.
std::vector<QuarantineRun> findQuarantineRuns();

// Where a copy of the run lies.
std::wstring storedPath(const QuarantineRun& run, const QuarantinedFile& file);

// The name a restore writes a file under beside its place before renaming it
// in, so that a file half written by a killed restore is known as ours.
std::wstring passingPath(const QuarantinedFile& file);

// The index of a held run, open for appending: each line starts a line of its
// own, whatever a crash or a full disk left before it, and is on disk before
// append returns.
class IndexAppender {
  public:
    // Opens the index, made when missing. False and the system's error code when it cannot.
    bool open(const std::wstring& path, DWORD& error);
    bool append(const std::string& line, DWORD& error);
    void close() { handle_.reset(); }

  private:
    ScopedHandle handle_;
    bool atLineStart_ = true;
};

// A run held by this program: its lock taken, its index read again under it.
class HeldRun {
  public:
    enum class Hold { held, inUse, failed };

    HeldRun() = default;
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Takes the run for this program, reads its index and clears what a killed
    // scan or restore left: copies the index no longer lists, half-written
    // copies, and half-written files of a restore beside their places. `error`
    // says why when it fails.
    Hold hold(const QuarantineRun& run, DWORD& error);

    const QuarantineRun& run() const { return run_; }

    // Opens the index for appending, made when missing.
    bool openIndex(DWORD& error);

    // A new copy joins the run: its entry is on disk when this returns true.
    bool add(const QuarantinedFile& file, DWORD& error);

    // The copy leaves the run: its "gone" line first, then the copy itself.
    // False when the line cannot be written; the copy then stays listed.
    bool forget(const QuarantinedFile& file, DWORD& error);

    // Every copy of the run goes, listed, refused or left over, and its index:
    // the run is dropped whole when it is released. The number of copies deleted.
    int dropAll();

    // Lets the run go. A run that holds nothing any more (no copy listed or
    // refused, no copy file left) goes with its folder. Holding a run again
    // after that takes an object of its own.
    void release();

  private:
    bool append(const std::string& line, DWORD& error);
    void clearLeftovers();
    bool holdsNothing() const;

    QuarantineRun run_;
    ExclusiveLock lock_;
    IndexAppender index_;
    bool indexOpen_ = false;
};

// The quarantine of one scan: one new run, held from open to close.
class QuarantineKeeper {
  public:
    // Makes the run's folder (and the folders above it), named by the start time
    // and made unique with "-2", "-3"..., and holds it. False and why when it cannot.
    bool open(std::wstring& error);

    // Copies the file at `path` (bytes, attributes, times) into the run's folder
    // and lists it in the index, flushed to disk before this returns. Its id, or
    // empty, why and the system's error code when no whole copy could be kept.
    std::string keep(const std::string& path, std::wstring& error, DWORD& code);

    // The file's deletion failed, so it stays where it was: its copy goes. The
    // run's folder stays until close, whatever it holds.
    void drop(const std::string& id);

    // Ends the run: a run that kept nothing leaves no folder behind.
    void close();

    bool writeFailed() const { return writeFailed_; }
    std::wstring folderIfUsed() const;

  private:
    HeldRun::Hold holdNewRun(const QuarantineRun& run, DWORD& error);
    bool startIndex(const QuarantineRun& run, std::wstring& error);

    HeldRun held_;
    std::uint64_t nextNumber_ = 1;
    bool writeFailed_ = false;
};
