#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/directory_listing.h"
#include "platform/win32/path_text.h"
#include "platform/win32/scoped_handles.h"

namespace {

constexpr char kAllEntries[] = "*.*";

// What a finder keeps: the listing of the directory it listed last. The walk's
// second pass over a directory and its lookups there come right after its first
// pass, through the same finder; they are answered from here. The next
// directory's listing takes its place, so a listing serves one visit of its
// directory, and only the run that owns the finder.
using KeptListing = std::shared_ptr<DirectoryListing>;

KeptListing& keptListing(FileFinder& finder) {
    if (!finder.kept)
        finder.kept = new KeptListing;
    return *static_cast<KeptListing*>(finder.kept);
}

// One open search of a FileFinder, whatever answers it.
class Search {
  public:
    virtual ~Search() = default;
    // The next entry that passes `filter`; false at the end.
    virtual bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) = 0;
    // At the end: the system's error code when the listing was cut short, else 0.
    virtual DWORD error() const { return 0; }
};

// A search the system runs, entry by entry.
class SystemSearch : public Search {
  public:
    SystemSearch(ScopedFind handle, const WIN32_FIND_DATAA& first) : handle_(std::move(handle)), entry_(first) {}

    bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) override {
        for (;;) {
            if (!holdsEntry_ && !FindNextFileA(handle_.get(), &entry_))
                return false;
            holdsEntry_ = false;
            if (passesFilter(entry_.dwFileAttributes, filter)) {
                name = entry_.cFileName;
                attributes = entry_.dwFileAttributes;
                return true;
            }
        }
    }

  private:
    ScopedFind handle_;
    WIN32_FIND_DATAA entry_;
    bool holdsEntry_ = true;  // the first entry, from the search's start
};

// A directory listing, read from the system as the search goes or replayed. A
// search left before the end of a listing still being read ends its reading.
class ListingSearch : public Search {
  public:
    explicit ListingSearch(std::shared_ptr<DirectoryListing> listing) : listing_(std::move(listing)) {}
    ~ListingSearch() override { listing_->stopReading(); }

    DWORD error() const override { return listing_->error(); }

    bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) override {
        while (listing_->has(next_)) {
            const std::size_t index = next_++;
            if (passesFilter(listing_->attributes(index), filter)) {
                name = listing_->name(index);
                attributes = listing_->attributes(index);
                return true;
            }
        }
        return false;
    }

  private:
    std::shared_ptr<DirectoryListing> listing_;
    std::size_t next_ = 0;
};

struct Found {
    std::string name;
    std::uint32_t attributes;
};

// A lookup's answer, worked out whole when the lookup starts.
class AnswerSearch : public Search {
  public:
    explicit AnswerSearch(std::vector<Found> found) : found_(std::move(found)) {}

    bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) override {
        while (next_ < found_.size()) {
            const Found& entry = found_[next_++];
            if (passesFilter(entry.attributes, filter)) {
                name = entry.name;
                attributes = entry.attributes;
                return true;
            }
        }
        return false;
    }

  private:
    std::vector<Found> found_;
    std::size_t next_ = 0;
};

// "d:\a\*.*" -> "d:\a\" and "*.*".
struct PatternParts {
    std::string directory;
    std::string name;
};

PatternParts partsOf(const std::string& pattern) {
    const std::size_t nameStart = lastBackslashOf(pattern) + 1;
    return PatternParts{pattern.substr(0, nameStart), pattern.substr(nameStart)};
}

// A name a listing can rule out: printable ASCII with no wildcard or separator,
// and no trailing dot or blank (which the system treats in ways of its own).
bool isPlainName(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && std::string_view("*?<>\"\\/:|").find(c) == std::string_view::npos;
    });
}

std::unique_ptr<Search> startSystemSearchOf(const std::string& pattern) {
    WIN32_FIND_DATAA first;
    ScopedFind handle = startSystemSearch(pattern, first, FindExInfoBasic);
    if (!handle.valid())
        return nullptr;
    return std::make_unique<SystemSearch>(std::move(handle), first);
}

// Every entry the system gives for `pattern`.
std::vector<Found> everyEntryFor(const std::string& pattern) {
    std::vector<Found> found;
    WIN32_FIND_DATAA entry;
    const ScopedFind handle = startSystemSearch(pattern, entry, FindExInfoBasic);
    if (!handle.valid())
        return found;
    do {
        found.push_back(Found{entry.cFileName, entry.dwFileAttributes});
    } while (FindNextFileA(handle.get(), &entry));
    return found;
}

// A search for one exact name costs Wine as much as listing the whole directory,
// found or not, while asking for the attributes of a missing name is cheap. Both
// match the name the same way (letter case aside, 8.3 aliases included), so "no
// such file or folder" settles the search; any other answer is left to it.
bool nothingBearsName(const std::string& pattern) {
    const std::size_t nameStart = pattern.rfind('\\') + 1;
    if (pattern.find_first_of("*?<>\"", nameStart) != std::string::npos)
        return false;
    if (GetFileAttributesA(pattern.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::unique_ptr<Search> startLookupBySystem(const std::string& pattern) {
    if (nothingBearsName(pattern))
        return nullptr;
    return startSystemSearchOf(pattern);
}

// What the system gives for the name now, and with it every other listed
// spelling of the name that the system still holds under that exact spelling.
// A folder that tells letter case apart (as one under Wine may) can hold
// acad.lsp and ACAD.LSP side by side, and a lookup by name gives only one of
// them; both bear the name, and both are answered.
std::vector<Found> entriesBearing(const PatternParts& parts,
                                  const std::string& pattern,
                                  const DirectoryListing& listing) {
    std::vector<Found> found = everyEntryFor(pattern);
    for (const std::string& spelling : listing.spellingsOf(parts.name)) {
        const auto alreadyFound = [&](const Found& entry) { return entry.name == spelling; };
        if (std::any_of(found.begin(), found.end(), alreadyFound))
            continue;
        for (const Found& entry : everyEntryFor(parts.directory + spelling)) {
            if (alreadyFound(entry)) {
                found.push_back(entry);
                break;
            }
        }
    }
    return found;
}

// A lookup in the directory the finder listed last: the listing rules the name
// out when it cannot be there, and otherwise the system settles it, so that
// every file found is one the system holds at this moment.
std::unique_ptr<Search> startLookup(const KeptListing& kept, const PatternParts& parts, const std::string& pattern) {
    if (!kept || kept->directory() != parts.directory || !kept->complete())
        return startLookupBySystem(pattern);
    const bool ruledOut = kept->fresh() ? !kept->mayHold(parts.name) : nothingBearsName(pattern);
    if (ruledOut)
        return nullptr;
    return std::make_unique<AnswerSearch>(entriesBearing(parts, pattern, *kept));
}

std::unique_ptr<Search> startListing(FileFinder& finder, const std::string& directory) {
    KeptListing& kept = keptListing(finder);
    DWORD error = 0;
    if (!kept || kept->directory() != directory || !kept->replayable())
        kept = DirectoryListing::start(directory, error);
    finder.listingError = error;
    if (!kept)
        return nullptr;
    return std::make_unique<ListingSearch>(kept);
}

std::unique_ptr<Search> startSearch(FileFinder& finder, const std::string& pattern) {
    const PatternParts parts = partsOf(pattern);
    if (parts.name == kAllEntries)
        return startListing(finder, parts.directory);
    if (isPlainName(parts.name))
        return startLookup(keptListing(finder), parts, pattern);
    return startLookupBySystem(pattern);
}

// Ends the finder's open search, if any; what it keeps stays.
void endSearch(FileFinder& finder) {
    delete static_cast<Search*>(finder.search);
    finder.search = nullptr;
    finder.lastAttributes = 0;
}

// The next passing entry of the finder's open search; the empty text and the
// search closed at its end.
std::string advance(FileFinder& finder, AttributeFilter filter) {
    std::string name;
    std::uint32_t attributes = 0;
    auto* search = static_cast<Search*>(finder.search);
    if (!search->next(filter, name, attributes)) {
        if (const DWORD error = search->error())
            finder.listingError = error;
        endSearch(finder);
        return std::string();
    }
    finder.lastAttributes = attributes;
    return name;
}

}  // namespace

std::string findFirst(FileFinder& finder, const std::string& pattern, AttributeFilter filter) {
    endSearch(finder);
    std::unique_ptr<Search> search = startSearch(finder, pattern);
    if (!search)
        return std::string();
    finder.search = search.release();
    return advance(finder, filter);
}

std::string findNext(FileFinder& finder, AttributeFilter filter) {
    if (!finder.search)
        return std::string();
    return advance(finder, filter);
}

void closeFinder(FileFinder& finder) {
    endSearch(finder);
    delete static_cast<KeptListing*>(finder.kept);
    finder.kept = nullptr;
}

// Whatever the path: through a link, it may lead into the kept directory.
bool deleteFile(FileFinder& finder, const std::string& path) {
    if (!DeleteFileA(path.c_str()))
        return false;
    noteDeletion(finder);
    return true;
}

void noteDeletion(FileFinder& finder) {
    if (const KeptListing& kept = keptListing(finder))
        kept->noteDeletion();
}
