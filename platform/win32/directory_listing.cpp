#include "platform/win32/directory_listing.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/fine_clock.h"

namespace {

// How long after its start a listing still stands for the directory. A walk
// comes back for the second pass and the lookups well within this; a visit that
// takes longer (the window held by a drag, a nested run) asks the system again,
// since others may have changed the directory meanwhile. Timed from the start,
// because a name added while the listing is read may be missing from it.
constexpr std::int64_t kFreshMicroseconds = 20000;

// A listing this large is watched for changes instead: counting its files takes
// longer than the time above, and under Wine each lookup by name in such a
// directory reads the whole directory again. Under Wine a watch costs some
// milliseconds, more than a small directory's whole listing.
constexpr std::size_t kWatchedEntries = 1000;

// Windows before 7 reject FIND_FIRST_EX_LARGE_FETCH (and FindExInfoBasic) with
// ERROR_INVALID_PARAMETER. Once a system has said so, every later search goes
// straight to the plain call, which lists the same entries in smaller fetches.
bool extendedSearchRejected = false;

unsigned char foldedAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// `listed` may be `wanted` (plain ASCII) to the system: the same length, and
// each byte the same letter in either case, or a '?', which the code page shows
// for a character it lacks. Every byte of a double-byte character is 0x40 or
// above and its lead byte is not ASCII, so such a character never matches here;
// no character of code page 936 is a case variant of an ASCII letter.
bool mayBe(const char* listed, std::size_t length, const std::string& wanted) {
    if (length != wanted.size())
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(listed[i]);
        if (c != '?' && foldedAscii(c) != foldedAscii(static_cast<unsigned char>(wanted[i])))
            return false;
    }
    return true;
}

}  // namespace

ScopedFind startSystemSearch(const std::string& pattern, WIN32_FIND_DATAA& entry, FINDEX_INFO_LEVELS level) {
    if (!extendedSearchRejected) {
        ScopedFind search(FindFirstFileExA(pattern.c_str(), level, &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
        if (search.valid() || GetLastError() != ERROR_INVALID_PARAMETER)
            return search;
        extendedSearchRejected = true;
    }
    return ScopedFind(FindFirstFileA(pattern.c_str(), &entry));
}

DirectoryListing::DirectoryListing(std::string directory) : directory_(std::move(directory)) {}

// A large directory is read twice: once to learn that it is large, then again
// from the start with the watch in place, since a name added before the watch
// began would be missing from the listing and never signalled. Where the
// system cannot watch the directory, the first reading goes on under the time
// limit instead.
std::shared_ptr<DirectoryListing> DirectoryListing::start(const std::string& directory, DWORD& error) {
    std::shared_ptr<DirectoryListing> listing(new DirectoryListing(directory));
    error = 0;
    if (!listing->readFromStart(error))
        return nullptr;
    const bool smallDirectory = !listing->search_.valid();  // read to its end, or failed part-way
    if (smallDirectory)
        return listing;
    listing->changeWatch_.reset(FindFirstChangeNotificationA(
        directory.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME));
    if (listing->changeWatch_.valid() && !listing->readFromStart(error))
        return nullptr;
    return listing;
}

// The standard information level brings each entry's short name, which a
// lookup by name matches as well as the long one. A reading begun before is
// ended first: under Wine each search holds every name of the directory.
bool DirectoryListing::readFromStart(DWORD& error) {
    search_.reset();
    entries_.clear();
    names_.clear();
    complete_ = false;
    error_ = 0;
    startedAt_ = microsecondsNow();
    WIN32_FIND_DATAA first;
    search_ = startSystemSearch(directory_ + "*.*", first, FindExInfoStandard);
    if (!search_.valid()) {
        error = GetLastError();
        // A drive's root lists no "." or "..": when it holds nothing, the search
        // finds nothing, and that is a whole, empty listing.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
            return false;
        error = 0;
        complete_ = true;
        return true;
    }
    add(first);
    while (search_.valid() && entries_.size() < kWatchedEntries)
        readNext();
    return true;
}

void DirectoryListing::add(const WIN32_FIND_DATAA& found) {
    const std::size_t nameLength = std::strlen(found.cFileName);
    const std::size_t shortNameLength = std::strlen(found.cAlternateFileName);
    entries_.push_back(Entry{static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(nameLength),
                             static_cast<std::uint8_t>(shortNameLength), found.dwFileAttributes});
    names_.append(found.cFileName, nameLength);
    names_.append(found.cAlternateFileName, shortNameLength);
}

// A listing that fails part-way ends there, as the system's own search would,
// but is not complete: it is never replayed.
void DirectoryListing::readNext() {
    WIN32_FIND_DATAA found;
    if (FindNextFileA(search_.get(), &found)) {
        add(found);
        return;
    }
    const DWORD error = GetLastError();
    complete_ = error == ERROR_NO_MORE_FILES;
    error_ = complete_ ? 0 : error != 0 ? error : ERROR_READ_FAULT;
    search_.reset();
}

void DirectoryListing::stopReading() {
    search_.reset();
}

bool DirectoryListing::has(std::size_t index) {
    while (index >= entries_.size() && search_.valid())
        readNext();
    return index < entries_.size();
}

std::string DirectoryListing::name(std::size_t index) const {
    const Entry& entry = entries_[index];
    return names_.substr(entry.nameStart, entry.nameLength);
}

std::uint32_t DirectoryListing::attributes(std::size_t index) const {
    return entries_[index].attributes;
}

bool DirectoryListing::fresh() const {
    if (!complete_)
        return false;
    if (changeWatch_.valid())
        return WaitForSingleObject(changeWatch_.get(), 0) == WAIT_TIMEOUT;
    return microsecondsNow() - startedAt_ <= kFreshMicroseconds;
}

bool DirectoryListing::replayable() const {
    return fresh() && !deletedSinceStart_;
}

bool DirectoryListing::mayHold(const std::string& name) const {
    const char* names = names_.data();
    for (const Entry& entry : entries_) {
        const char* longName = names + entry.nameStart;
        if (mayBe(longName, entry.nameLength, name) ||
            (entry.shortNameLength && mayBe(longName + entry.nameLength, entry.shortNameLength, name)))
            return true;
    }
    return false;
}

std::vector<std::string> DirectoryListing::spellingsOf(const std::string& name) const {
    std::vector<std::string> spellings;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].nameLength == name.size()) {
            std::string listed = this->name(i);
            if (sameNameIgnoringCase(listed, name))
                spellings.push_back(std::move(listed));
        }
    }
    return spellings;
}
