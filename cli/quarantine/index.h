// A quarantine run's index, index.jsonl, as text: the lines a scan and a restore
// append, and what a reader makes of them. One JSON object a line: an entry for
// each copy kept, and {"gone": ID} once a copy is dropped or put back.
//
// A reader never trusts a line further than it checks it. A line that is not a
// whole entry (torn by a crash or a full disk, edited, longer than any line a
// scan writes) is damaged and skipped, and costs no other line; an entry that
// reads but could not have come from a scan of this run is refused, with why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Why a copy is in the quarantine, and so what a restore does with it. An
// entry without a kind is a scan's removal (every line written before repair
// existed reads so).
enum class EntryKind {
    removed,   // a scan removed the file; restore puts it back where it was
    foothold,  // repair took a foothold away whole (compiled LISP under another name)
    repaired,  // repair rewrote the file without its loaders; the copy is the original
};

// "removed", "foothold", "repaired": as the index and list spell it.
const char* entryKindName(EntryKind kind);

struct QuarantinedFile {
    std::string id;      // "<run>.<n>", what list shows and restore takes
    std::string stored;  // "<n>.quarantined", in the run's folder
    std::string path;    // where it was, UTF-8
    std::uint64_t size = 0;
    std::string sha256;   // lower-case hexadecimal
    std::string removed;  // when, ISO 8601
    std::uint32_t attributes = 0;
    std::uint64_t created = 0;  // FILETIME values
    std::uint64_t accessed = 0;
    std::uint64_t written = 0;
    EntryKind kind = EntryKind::removed;
    std::uint64_t repairedSize = 0;  // repaired: what repair left at the path
    std::string repairedSha256;
};

// The lines a writer appends, each with its line break.
std::string entryLine(const QuarantinedFile& file);
std::string goneLine(const std::string& id);

// The copy's number: "<n>.quarantined" gives n; 0 for any other name.
std::uint64_t storedNumber(const std::string& storedName);
std::string storedName(std::uint64_t number);

// No line a scan writes comes near this; a longer one is damaged and never held
// in memory whole.
constexpr std::size_t kLongestIndexLine = 64 * 1024;

struct IndexLineProblem {
    std::size_t line = 0;  // counted from 1
    std::string id;        // the entry's id, when it has one
    std::string why;
    QuarantinedFile file;  // a refused entry as the line gives it
};

// What an index says: the copies it holds, and the lines it could not take.
struct IndexReading {
    std::vector<QuarantinedFile> files;      // in the order they were kept
    std::vector<IndexLineProblem> damaged;   // skipped lines
    std::vector<IndexLineProblem> refused;   // entries not to be put back, and why
    std::uint64_t highestNumber = 0;         // of every copy a whole line names
    std::vector<std::uint64_t> goneNumbers;  // copies dropped or put back
    bool endsMidLine = false;                // the last line has no line break

    const QuarantinedFile* find(const std::string& id) const;
    // Why the entry with this id is not to be put back; null when it is not refused.
    const IndexLineProblem* refusal(const std::string& id) const;
};

// Reads an index as it comes, in pieces of any size.
class IndexReader {
  public:
    explicit IndexReader(std::string runName);
    void feed(const char* bytes, std::size_t size);
    IndexReading finish();

  private:
    void takeLine();
    std::string entryFault(const QuarantinedFile& file) const;
    void takeEntry(std::size_t line, const QuarantinedFile& file);
    void refuseUnknownKind(std::size_t line, const QuarantinedFile& file, const std::string& kind);
    void takeGone(const std::string& id);

    std::string runName_;
    IndexReading reading_;
    std::string line_;
    bool lineTooLong_ = false;
    std::size_t lineNumber_ = 1;
    // Every entry's id, with its line and where its copy stands in reading_.files
    // (kNowhere once refused or gone): a run of many thousand copies is read in
    // one pass, without a search per line.
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    struct Seen {
        std::size_t line;
        std::size_t position;
    };
    std::unordered_map<std::string, Seen> idsSeen_;
    std::vector<bool> goneAt_;  // reading_.files[i] has gone since
};

// One file of `list --json`, with the run that holds it. An unlisted copy (no
// whole line of the index names it) has only its id, size and SHA-256.
struct QuarantineListing {
    std::string run;
    QuarantinedFile file;
    bool listed = true;
};

// A UTF-8 JSON array, one object per file: id, run, path, size, sha256,
// removed, listed, kind; path and removed are null for an unlisted copy, kind
// for an unlisted copy too.
std::string quarantineListJson(const std::vector<QuarantineListing>& listing);
