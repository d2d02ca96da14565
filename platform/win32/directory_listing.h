// One listing of a directory ("D\*.*") as the system gave it, kept in memory.
//
// A walk asks for every directory twice (its subdirectories, then its files) and
// then looks twelve names up in it; under Wine each of those costs as much as
// the listing itself. A listing read once answers the second pass and rules out
// the names it cannot hold, as long as it is recent and nothing this program
// deleted since could have changed it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Starts a system search of `pattern` at the given information level, with large
// fetches where the system offers them; INVALID_HANDLE_VALUE when none can start.
HANDLE startSystemSearch(const std::string& pattern, WIN32_FIND_DATAA& entry, FINDEX_INFO_LEVELS level);

// Tells the listings that this program deleted a file.
void recordDeletion();

class DirectoryListing {
  public:
    // Starts the system's listing of `directory` (a path ending in a backslash).
    // Null when the system cannot list it.
    static std::shared_ptr<DirectoryListing> start(const std::string& directory);

    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    const std::string& directory() const { return directory_; }

    // True when the listing has an entry at `index`, reading on from the system
    // as far as that needs; entries come in the system's order.
    bool has(std::size_t index);
    std::string name(std::size_t index) const;
    std::uint32_t attributes(std::size_t index) const;

    // Read to its end without a failure on the way.
    bool complete() const { return complete_; }
    // Complete, and the system would still give the same listing: no deletion
    // by this program since it began, and no change by others since its end (a
    // large listing is watched for changes; any other holds for a few
    // milliseconds after its end).
    bool replayable() const;
    // Complete and unchanged as above, deletions aside: a deletion can only take
    // names away, so the listing still tells which names cannot be there.
    bool fresh() const;

    // False when no listed entry can bear `name` (printable ASCII, no wildcard)
    // by the system's rules: letter case ignored, the short (8.3) name matched
    // too. A listed '?' stands for a character the code page cannot show, which
    // might be a letter's case variant to the system, so it matches anything.
    bool mayHold(const std::string& name) const;

    // The listed long names equal to `name` with letter case ignored, in order.
    std::vector<std::string> spellingsOf(const std::string& name) const;

  private:
    explicit DirectoryListing(std::string directory);
    void add(const WIN32_FIND_DATAA& found);
    void readNext();
    void watchForChanges();

    // One entry: its long name and then its short name (when it has one) lie
    // side by side in names_, so a directory of 100,000 files costs a few MiB.
    struct Entry {
        std::uint32_t nameStart;
        std::uint16_t nameLength;
        std::uint8_t shortNameLength;
        std::uint32_t attributes;
    };

    std::string directory_;
    std::vector<Entry> entries_;
    std::string names_;
    HANDLE search_ = INVALID_HANDLE_VALUE;       // open until the listing is read to its end
    HANDLE changeWatch_ = INVALID_HANDLE_VALUE;  // signalled when a name in the directory changes
    bool complete_ = false;
    std::uint64_t deletionsAtStart_ = 0;
    std::int64_t completedAt_ = 0;  // microseconds, fine_clock.h
};
