#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/directory_listing.h"

namespace {

constexpr char kAllEntries[] = "*.*";

// The last listing read to its end. The walk's second pass over a directory and
// its lookups in it come right after its first pass; they are answered from here.
std::shared_ptr<DirectoryListing> lastListing;

// One open search of a FileFinder, whatever answers it.
class Search {
  public:
    virtual ~Search() = default;
    // The next entry that passes `filter`; false at the end.
    virtual bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) = 0;
};

// A search the system runs, entry by entry.
class SystemSearch : public Search {
  public:
    SystemSearch(HANDLE handle, const WIN32_FIND_DATAA& first) : handle_(handle), entry_(first) {}
    ~SystemSearch() override { FindClose(handle_); }

    bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) override {
        for (;;) {
            if (!holdsEntry_ && !FindNextFileA(handle_, &entry_))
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
    HANDLE handle_;
    WIN32_FIND_DATAA entry_;
    bool holdsEntry_ = true;  // the first entry, from the search's start
};

// A directory listing, read from the system as the search goes or replayed.
class ListingSearch : public Search {
  public:
    enum class Origin { read, replayed };
    ListingSearch(std::shared_ptr<DirectoryListing> listing, Origin origin)
        : listing_(std::move(listing)), origin_(origin) {}

    bool next(AttributeFilter filter, std::string& name, std::uint32_t& attributes) override {
        while (listing_->has(next_)) {
            const std::size_t index = next_++;
            if (passesFilter(listing_->attributes(index), filter)) {
                name = listing_->name(index);
                attributes = listing_->attributes(index);
                return true;
            }
        }
        // A replay may outlast its listing's turn (a nested run lists others
        // meanwhile); only a listing just read to its end becomes the last one.
        if (origin_ == Origin::read && listing_->complete())
            lastListing = listing_;
        return false;
    }

  private:
    std::shared_ptr<DirectoryListing> listing_;
    Origin origin_;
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

// "d:\a\*.*" -> "d:\a\" and "*.*". Names are code page 936, whose trail bytes
// may equal '\\': a pattern with a double-byte character is scanned from the
// front with CharNextA; in plain ASCII the last backslash ends the directory.
struct PatternParts {
    std::string directory;
    std::string name;
};

std::size_t nameStartOf(const std::string& pattern) {
    const bool plainAscii =
        std::all_of(pattern.begin(), pattern.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plainAscii)
        return pattern.rfind('\\') + 1;
    std::size_t nameStart = 0;
    for (const char* p = pattern.c_str(); *p; p = CharNextA(p)) {
        if (*p == '\\')
            nameStart = static_cast<std::size_t>(p - pattern.c_str()) + 1;
    }
    return nameStart;
}

PatternParts partsOf(const std::string& pattern) {
    const std::size_t nameStart = nameStartOf(pattern);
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
    HANDLE handle = startSystemSearch(pattern, first, FindExInfoBasic);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<SystemSearch>(handle, first);
}

// Every entry the system gives for `pattern`.
std::vector<Found> everyEntryFor(const std::string& pattern) {
    std::vector<Found> found;
    WIN32_FIND_DATAA entry;
    HANDLE handle = startSystemSearch(pattern, entry, FindExInfoBasic);
    if (handle == INVALID_HANDLE_VALUE)
        return found;
    do {
        found.push_back(Found{entry.cFileName, entry.dwFileAttributes});
    } while (FindNextFileA(handle, &entry));
    FindClose(handle);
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

// A lookup in the directory just listed: the listing rules the name out when
// it cannot be there, and otherwise the system settles it, so that every file
// found is one the system holds at this moment.
std::unique_ptr<Search> startLookup(const PatternParts& parts, const std::string& pattern) {
    const std::shared_ptr<DirectoryListing> listing =
        lastListing && lastListing->directory() == parts.directory ? lastListing : nullptr;
    if (!listing)
        return startLookupBySystem(pattern);
    const bool ruledOut = listing->fresh() ? !listing->mayHold(parts.name) : nothingBearsName(pattern);
    if (ruledOut)
        return nullptr;
    return std::make_unique<AnswerSearch>(entriesBearing(parts, pattern, *listing));
}

std::unique_ptr<Search> startListing(const std::string& directory) {
    if (lastListing && lastListing->directory() == directory && lastListing->replayable())
        return std::make_unique<ListingSearch>(lastListing, ListingSearch::Origin::replayed);
    std::shared_ptr<DirectoryListing> listing = DirectoryListing::start(directory);
    if (!listing)
        return nullptr;
    return std::make_unique<ListingSearch>(std::move(listing), ListingSearch::Origin::read);
}

std::unique_ptr<Search> startSearch(const std::string& pattern) {
    const PatternParts parts = partsOf(pattern);
    if (parts.name == kAllEntries)
        return startListing(parts.directory);
    if (isPlainName(parts.name))
        return startLookup(parts, pattern);
    return startLookupBySystem(pattern);
}

// The next passing entry of the finder's open search; the empty text and the
// search closed at its end.
std::string advance(FileFinder& finder, AttributeFilter filter) {
    std::string name;
    std::uint32_t attributes = 0;
    if (!static_cast<Search*>(finder.search)->next(filter, name, attributes)) {
        closeFinder(finder);
        return std::string();
    }
    finder.lastAttributes = attributes;
    return name;
}

}  // namespace

std::string findFirst(FileFinder& finder, const std::string& pattern, AttributeFilter filter) {
    closeFinder(finder);
    std::unique_ptr<Search> search = startSearch(pattern);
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
    delete static_cast<Search*>(finder.search);
    finder.search = nullptr;
    finder.lastAttributes = 0;
}

bool deleteFile(const std::string& path) {
    if (!DeleteFileA(path.c_str()))
        return false;
    recordDeletion();
    return true;
}
