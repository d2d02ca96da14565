// One listing of a directory ("D\*.*") as the system gave it, kept in memory.
//
// A walk asks for every directory twice (its subdirectories, then its files) and
// then looks twelve names up in it; under Wine each of those costs as much as
// the listing itself. A listing read once answers the second pass and rules out
// the names it cannot hold, as long as it still stands for the directory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/scoped_handles.h"

// Starts a system search of `pattern` at the given information level, with large
// fetches where the system offers them; an owner of none when none can start.
ScopedFind startSystemSearch(const std::string& pattern, WIN32_FIND_DATAA& entry, FINDEX_INFO_LEVELS level);

class DirectoryListing {
  public:
    // Starts the system's listing of `directory` (a path ending in a backslash).
    // Null and the system's error code when it cannot list it; an empty
    // directory (a drive's root lists no "." or "..") is an empty listing.
    static std::shared_ptr<DirectoryListing> start(const std::string& directory, DWORD& error);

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
    // The system's error code of a reading that failed part-way; 0 otherwise.
    DWORD error() const { return error_; }
    // Ends the reading where it stands; the listing is then complete only if it was.
    void stopReading();

    // Complete and unchanged as fresh() tells, and no deletion noted since it
    // began: the system would give the same listing.
    bool replayable() const;
    // Complete, and nothing has changed the directory's names since the listing
    // began (a large listing is watched for changes from before its first entry;
    // any other is taken to hold for a few milliseconds after its start).
    // Deletions aside: a deletion can only take names away, so the listing still
    // tells which names cannot be there.
    bool fresh() const;
    // The program deleted a file that this listing may hold.
    void noteDeletion() { deletedSinceStart_ = true; }

    // False when no listed entry can bear `name` (printable ASCII, no wildcard)
    // by the system's rules: letter case ignored, the short (8.3) name matched
    // too. A listed '?' stands for a character the code page cannot show, which
    // might be a letter's case variant to the system, so it matches anything.
    bool mayHold(const std::string& name) const;

    // The listed long names equal to `name` with letter case ignored, in order.
    std::vector<std::string> spellingsOf(const std::string& name) const;

  private:
    explicit DirectoryListing(std::string directory);
    bool readFromStart(DWORD& error);
    void add(const WIN32_FIND_DATAA& found);
    void readNext();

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
    ScopedFind search_;              // open until the listing is read to its end
    ScopedChangeWatch changeWatch_;  // signalled when a name in the directory changes
    bool complete_ = false;
    DWORD error_ = 0;
    bool deletedSinceStart_ = false;
    std::int64_t startedAt_ = 0;  // microseconds, fine_clock.h
};
