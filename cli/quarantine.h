// The quarantine: a copy of every file the console program removes, kept under
// %ProgramData%\cadclean\quarantine, one folder per run, each with an index, so
// that a removed file can be put back.
//
// A quarantined copy is named "<n>.quarantined": never a name a scan removes,
// and nothing a double-click runs. The index, index.jsonl, is appended to and
// flushed line by line, one JSON object a line: an entry for each copy kept,
// and {"gone": ID} once a copy is dropped or put back. A run of ten thousand
// files costs ten thousand short appends, and a torn last line, which only a
// crash leaves, is no entry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct QuarantinedFile {
    std::string id;      // "<run>.<n>", what list shows and restore takes
    std::string stored;  // "<n>.quarantined", in the run's folder
    std::string path;    // where it was, UTF-8
    std::uint64_t size = 0;
    std::string sha256;
    std::string removed;  // when, ISO 8601
    DWORD attributes = 0;
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
};

// One run's folder and what its index lists.
struct QuarantineRun {
    std::string name;     // the folder's name: the run's start time, "20261212-143005"
    std::wstring folder;  // its full path
    std::vector<QuarantinedFile> files;
};

// %ProgramData%\cadclean\quarantine, as the system names the common application
// data folder; empty when it does not.
std::wstring quarantineRoot();

// The copy with this id leaves the run: the index says so first, then the copy
// is deleted, and a run left with nothing loses its folder. False when the index
// cannot be written; the copy then stays.
bool forgetCopy(QuarantineRun& run, const std::string& id);

// The quarantine of one scan.
class QuarantineKeeper {
  public:
    // Makes the run's folder (and the folders above it), named by the start time
    // and made unique with "-2", "-3"... False and why when it cannot.
    bool open(std::wstring& error);

    // Copies the file at `path` (bytes, attributes, times) into the run's folder
    // and lists it in the index, flushed to disk before this returns. Its id, or
    // empty and why when no whole copy could be kept.
    std::string keep(const std::string& path, std::wstring& error);

    // The file's deletion failed, so it stays where it was: its copy goes.
    void drop(const std::string& id);

    // Ends the run: an empty run leaves no folder behind.
    void close();

    bool writeFailed() const { return writeFailed_; }
    std::wstring folderIfUsed() const;

  private:
    QuarantineRun run_;
    int nextNumber_ = 1;
    bool writeFailed_ = false;
};

// Every run folder of the quarantine, oldest first, with why it may not be
// trusted (empty when it may) and its index (empty when it cannot be read).
struct FoundRun {
    QuarantineRun run;
    std::wstring distrust;
};
std::vector<FoundRun> findQuarantineRuns();
