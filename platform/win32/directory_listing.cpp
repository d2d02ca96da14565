#include "platform/win32/directory_listing.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/fine_clock.h"

namespace {

// How long after its end a listing still stands for the directory. A walk comes
// back for the second pass and the lookups well within this; a visit that takes
// longer (the window held by a drag, a nested run) asks the system again, since
// others may have changed the directory meanwhile.
constexpr std::int64_t kFreshMicroseconds = 20000;

// A listing this large is watched for changes instead: counting its files takes
// longer than the time above, and under Wine each lookup by name in such a
// directory reads the whole directory again.
constexpr std::size_t kWatchedEntries = 1000;

// Windows before 7 reject FIND_FIRST_EX_LARGE_FETCH (and FindExInfoBasic) with
// ERROR_INVALID_PARAMETER. Once a system has said so, every later search goes
// straight to the plain call, which lists the same entries in smaller fetches.
bool extendedSearchRejected = false;

// Deletions this program made, for telling whether a listing may have changed
// since it began.
std::uint64_t deletionsSoFar = 0;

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

HANDLE startSystemSearch(const std::string& pattern, WIN32_FIND_DATAA& entry, FINDEX_INFO_LEVELS level) {
    if (!extendedSearchRejected) {
        HANDLE search =
            FindFirstFileExA(pattern.c_str(), level, &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_PARAMETER)
            return search;
        extendedSearchRejected = true;
    }
    return FindFirstFileA(pattern.c_str(), &entry);
}

void recordDeletion() {
    ++deletionsSoFar;
}

DirectoryListing::DirectoryListing(std::string directory) : directory_(std::move(directory)) {}

DirectoryListing::~DirectoryListing() {
    if (search_ != INVALID_HANDLE_VALUE)
        FindClose(search_);
    if (changeWatch_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(changeWatch_);
}

// The standard information level brings each entry's short name, which a
// lookup by name matches as well as the long one.
std::shared_ptr<DirectoryListing> DirectoryListing::start(const std::string& directory) {
    std::shared_ptr<DirectoryListing> listing(new DirectoryListing(directory));
    listing->deletionsAtStart_ = deletionsSoFar;
    WIN32_FIND_DATAA first;
    listing->search_ = startSystemSearch(directory + "*.*", first, FindExInfoStandard);
    if (listing->search_ == INVALID_HANDLE_VALUE)
        return nullptr;
    listing->add(first);
    return listing;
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
    if (FindNextFileA(search_, &found)) {
        add(found);
        return;
    }
    complete_ = GetLastError() == ERROR_NO_MORE_FILES;
    completedAt_ = microsecondsNow();
    FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
    if (complete_ && entries_.size() >= kWatchedEntries)
        watchForChanges();
}

// Any name added, removed or renamed in the directory from now on signals the
// watch. Where the system cannot watch the directory, the time limit applies.
void DirectoryListing::watchForChanges() {
    changeWatch_ = FindFirstChangeNotificationA(directory_.c_str(), FALSE,
                                                FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
}

bool DirectoryListing::has(std::size_t index) {
    while (index >= entries_.size() && search_ != INVALID_HANDLE_VALUE)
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
    if (changeWatch_ != INVALID_HANDLE_VALUE)
        return WaitForSingleObject(changeWatch_, 0) == WAIT_TIMEOUT;
    return microsecondsNow() - completedAt_ <= kFreshMicroseconds;
}

bool DirectoryListing::replayable() const {
    return fresh() && deletionsSoFar == deletionsAtStart_;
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
