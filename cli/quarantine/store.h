// The quarantine on disk: a copy of every file the console program removes,
// kept under %ProgramData%\cadclean\quarantine, one folder per run, each with
// the start of its run (started.txt, written first) and an index
// (cli/quarantine/index.h), so that a removed file can be put back.
//
// A copy is named "<n>.quarantined": never a name a scan removes, and nothing
// a double-click runs. A file is taken in this order, each step on disk before
// the next: its copy written to "<n>.partial", the copy's entry in the index,
// the copy renamed to "<n>.quarantined", the original deleted. A copy leaves
// in the opposite order: its "gone" line first, then the copy. Which leftovers
// of a killed program go, and which stay, is cli/quarantine/leftovers.h's.
//
// One program at a time holds a run: the scan that fills it, or a restore that
// empties it. Holding is a lock file in the run's folder (cli/quarantine/lock.h);
// nobody else appends to the index meanwhile, and nobody but the holder deletes
// anything in the folder. Reading needs no hold: list reads while a scan writes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/quarantine/index.h"
#include "cli/quarantine/lock.h"
#include "cli/quarantine/taking.h"
#include "platform/win32/scoped_handles.h"

// A copy in a run's folder that no whole line of the index accounts for.
struct UnlistedCopy {
    std::string id;  // "<run>.<n>", as restore --to takes it
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::string sha256;  // empty when it cannot be read
};

// A run's folder as found in the quarantine, read without holding the run.
struct QuarantineRun {
    std::string name;       // the folder's name, "20261212-143005Z-1a2b3c4d" (or a run made before: local time)
    std::wstring folder;    // its full path
    std::wstring distrust;  // why it may not be trusted; empty when it may
    bool hasIndex = false;
    IndexReading index;
    std::vector<UnlistedCopy> unlisted;
    std::int64_t recordedStart = -1;  // from its start file, seconds since the epoch (UTC); -1 when none
    std::int64_t folderMade = -1;     // when its folder was made, likewise

    // The unlisted copy with this id, or null.
    const UnlistedCopy* findUnlisted(const std::string& id) const;
};

// Every run folder of the quarantine, oldest name first, in `runs`. False, and
// no run, when a folder on the way from the data folder to the quarantine is a
// link (it is named on standard error): nothing is read or written through it.
bool findQuarantineRuns(std::vector<QuarantineRun>& runs);

// Where a copy of the run lies.
std::wstring storedPath(const QuarantineRun& run, const QuarantinedFile& file);
std::wstring storedPath(const QuarantineRun& run, std::uint64_t number);

// The name a restore writes a file under beside its place before renaming it
// in ("~<run tag>-<n>.tmp"), so that a file half written by a killed restore is
// known as ours.
std::wstring passingPath(const QuarantinedFile& file);

// Where a replacement keeps the file it replaced until that file is checked:
// the passing file's name with ".old" for ".tmp".
std::wstring replacedPathOf(const std::wstring& passing);

// Seconds since the epoch, UTC, now.
std::int64_t utcSecondsNow();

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

    // Takes the run for this program, reads its index and settles what a killed
    // scan or restore left (cli/quarantine/leftovers.h), and the half-written
    // files of a restore beside their places. `error` says why when it fails.
    Hold hold(const QuarantineRun& run, DWORD& error);

    const QuarantineRun& run() const { return run_; }

    // The files beside the run's places that bear a name restore or repair
    // writes there, but not bytes they wrote: someone else's, left as they are.
    const std::vector<std::wstring>& leftAlone() const { return leftAlone_; }

    // Opens the index for appending, made when missing.
    bool openIndex(DWORD& error);

    // A new copy joins the run: its entry is on disk when this returns true.
    bool add(const QuarantinedFile& file, DWORD& error);

    // The copy with this id leaves the run, listed or not: its "gone" line
    // first, then the copy itself. False when the line cannot be written; the
    // copy then stays.
    bool forget(const std::string& id, DWORD& error);

    // True while an entry, whole or refused, still names a copy of the run.
    bool holdsAnyListed() const;

    // Every copy of the run goes, listed, refused, unlisted or left over, and its
    // index: the run is dropped whole when it is released. The number of copies deleted.
    int dropAll();

    // Lets the run go. A run that holds nothing any more (no copy listed or
    // refused, no copy file left) goes with its folder. Holding a run again
    // after that takes an object of its own.
    void release();

  private:
    bool append(const std::string& line, DWORD& error);
    void settleLeftovers();
    void clearPassing(const std::wstring& path, const QuarantinedFile& file);
    void clearReplaced(const std::wstring& path, const QuarantinedFile& file);
    bool holdsNothing() const;

    QuarantineRun run_;
    std::vector<std::wstring> leftAlone_;
    std::unordered_set<std::string> forgotten_;  // ids whose copies left the run while it was held
    ExclusiveLock lock_;
    IndexAppender index_;
    bool indexOpen_ = false;
};

// A taken file's copy on its way into the quarantine: "<n>.partial", written.
struct PendingCopy {
    QuarantinedFile entry;  // its id, stored name, size and SHA-256 are known once it is written
    std::wstring partial;
    ScopedHandle file;
};

// The quarantine of one scan: one new run, held from open to close.
class QuarantineKeeper {
  public:
    // Makes the run's folder (and the folders above it), named by its start in
    // UTC and a drawn number, writes its start file, and holds it. False and
    // why when it cannot.
    bool open(std::wstring& error);

    // Writes what the taken file holds to a new "<n>.partial" in the run's
    // folder, hashing it on the way. False, why and the system's error code
    // when no whole copy could be written (nothing is left of it then).
    bool copy(TakenFile& taken, const std::string& path, PendingCopy& pending, std::wstring& error, DWORD& code);

    // The copy is not wanted after all (the file stays where it is): it goes.
    void abandon(PendingCopy& pending);

    // Puts the copy on disk, lists it and gives it its final name: from then on
    // the quarantine answers for it. Its id; empty, why and the system's error
    // code when that failed (what was written of it goes).
    std::string commit(PendingCopy& pending, std::wstring& error, DWORD& code);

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
