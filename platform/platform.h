// Every operation the engine needs of the operating system and of its window.
//
// The kernel side is implemented once on the Windows API (platform/win32/), the
// status surface by each program beside itself (ui/, cli/); both once more as an
// in-memory fake for host tests. Text is a byte string in code page 936; a
// returned text is the caller's own, and the empty text means "no result".
// Nothing here throws or shows a dialog of its own: every failure is an empty
// text, false or an empty list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// ---- Names and types ------------------------------------------------------------

// The window's controls, by the names they bear in the window description.
enum class Control {
    标签1,        // status line: the file being counted, later the run's closing text
    标签2,        // number of files counted
    标签3,        // number of files removed
    标签4,        // number of failed removals
    标签5,        // credit line
    编辑框1,      // the log pane
    按钮1,        // 扫描
    按钮2,        // 停止
    按钮3,        // 退出
    超级链接框1,  // home-page link
};
constexpr int kControlCount = 10;

// File attribute bits, as the Windows API defines them.
constexpr std::uint32_t kAttributeReadOnly = 0x1;
constexpr std::uint32_t kAttributeHidden = 0x2;
constexpr std::uint32_t kAttributeSystem = 0x4;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kAttributeNormal = 0x80;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// Which listed entries a search returns: omitted (std::nullopt) passes every entry
// that is not a directory; a mask passes entries sharing a bit with mask & 0x37,
// and a mask that is 0 after that passes only entries whose attribute word is 0.
using AttributeFilter = std::optional<std::uint32_t>;
constexpr AttributeFilter kFilesOnly = std::nullopt;
constexpr AttributeFilter kDirectoriesOnly = kAttributeDirectory;

inline bool passesFilter(std::uint32_t attributes, AttributeFilter filter) {
    if (!filter)
        return (attributes & kAttributeDirectory) == 0;
    const std::uint32_t mask = *filter & 0x37;
    if (mask == 0)
        return attributes == 0;
    return (attributes & mask) != 0;
}

// At most one open directory search, and what the implementation keeps of the
// directory listed last. Starts with neither; both belong to the implementation
// and closeFinder releases them. `lastAttributes` is the attribute word of the
// entry the last findFirst/findNext returned (0 after an empty result).
struct FileFinder {
    void* search = nullptr;
    void* kept = nullptr;
    std::uint32_t lastAttributes = 0;
    // The system's error code when the last listing of a whole directory ("*.*")
    // could not be read to its end: it could not start, or it failed part-way.
    // 0 while it goes on, and once it was read whole, an empty one included.
    std::uint32_t listingError = 0;
};

// One process of a snapshot. The engine reads only exeName.
struct ProcessRecord {
    std::uint32_t processId = 0;
    std::string exeName;  // executable file name without directory
    std::uint32_t moduleId = 0;
    std::uint32_t parentProcessId = 0;
    std::int32_t basePriority = 0;
    std::uint32_t threadCount = 0;
};

// Local date and wall-clock time to the second.
struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;  // 0-23
    int minute = 0;
    int second = 0;
};

// Two names are the same name when ASCII letters match in either case and every
// other byte is equal, a double-byte character of code page 936 compared as one
// unit (so its trail byte is never case-folded).
inline bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const bool leadByte = ca >= 0x81 && ca <= 0xFE && i + 1 < a.size();
        if (leadByte) {
            if (ca != cb || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (lower(ca) != lower(cb))
            return false;
    }
    return true;
}

// ---- Kernel side ------------------------------------------------------------------

// Closes the finder's open search, if any, then searches `pattern` (a directory
// path plus "*.*", or plus one file name matched with letter case ignored) and
// returns the stored name of the first entry that passes `filter`. The empty text
// when none passes; the search is then closed. A listing ("*.*") sets the
// finder's listingError as it goes; a lookup by name leaves it as it was. Where a folder tells letter case
// apart and holds a name in several spellings, a search by that name yields each.
// A directory listed again, or a name looked up in it, may be answered from the
// finder's listing of it: for a few milliseconds after that listing began, or,
// where the system watches the directory, until it reports a change. So a file
// others add within those milliseconds may be missed until the next listing.
std::string findFirst(FileFinder& finder, const std::string& pattern, AttributeFilter filter);

// The next passing name of the open search; at the end of the listing the empty
// text and the search closed; with no open search the empty text.
std::string findNext(FileFinder& finder, AttributeFilter filter);

// Releases the open search, if any, and what the finder keeps.
void closeFinder(FileFinder& finder);

// True when the system deleted the file; the finder's later searches never list
// it again. False otherwise, the file unchanged: no attribute is changed first,
// so a read-only file gives false.
bool deleteFile(FileFinder& finder, const std::string& path);

// A file the finder's kept listing may hold was deleted other than by
// deleteFile; the listing no longer tells what the directory holds.
void noteDeletion(FileFinder& finder);

// True when `directoryPath` (ending in a backslash) is a directory link whose
// target is that directory's own parent chain: the directory itself or one of
// its ancestors. Descending into such a link only repeats what is already walked.
bool isLinkToAncestor(const std::string& directoryPath);

// Every process of a fresh snapshot, in snapshot order; empty when no snapshot
// can be taken.
std::vector<ProcessRecord> listProcesses();

// Ends the first process of a fresh snapshot whose executable name is `name`
// (sameNameIgnoringCase), with exit code 0. False for an empty name, when no
// process bears it, or when it cannot be opened or ended.
bool terminateProcessByName(const std::string& name);

// Milliseconds since system start, 32 bits, wrapping after about 49.7 days.
std::uint32_t tickCountMs();

LocalDateTime localNow();

// Ends the process with `code`, its window with it. Does not return.
[[noreturn]] void endProgram(int code);

// ---- Status surface ---------------------------------------------------------------
//
// The window's log pane and labels; each program implements these beside itself,
// on its window or in its stead.

// 编辑框1's whole text becomes the empty text.
void clearLog();

// Adds `text` at the end of 编辑框1 wherever the caret was, not undoable, with no
// line break of its own; the end is then in view.
void appendLog(const std::string& text);

// The label keeps `text` as its caption and is marked for repainting, whole,
// without erasing; it is painted at the next pumpEvents, or by refreshControl.
// A label may pace its repaints to one per display frame, its latest caption on
// screen within a frame (标签1 and 标签2 do; 标签3 and 标签4 never).
void setCaption(Control label, const std::string& text);

// Paints the control now if any part of it is marked for repainting.
void refreshControl(Control control);

// Dispatches every waiting window message, then returns; never waits. A WM_QUIT
// stays queued for the message loop. Handlers (button clicks among them) run
// inside this call. A surface may return at once when it looked at its queue
// less than about a millisecond ago (the window program's does); what waits is
// then dispatched by a later call.
void pumpEvents();

// A task-modal box with the caption "信息："; returns when the user closes it.
void showMessageBox(const std::string& text, std::uint32_t style);
