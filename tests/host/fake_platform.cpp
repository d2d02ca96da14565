#include "tests/host/fake_platform.h"

#include <iconv.h>

#include <cassert>
#include <utility>

#include "engine/scan_run.h"
#include "engine/scan_state.h"

namespace {

FakePlatform* currentFake = nullptr;

// As on Windows without long-path support, a longer pattern cannot be searched.
constexpr std::size_t kMaxPath = 260;

// What the system says of a directory whose access list refuses its listing.
constexpr std::uint32_t kAccessDenied = 5;

const char* controlName(Control control) {
    switch (control) {
        case Control::标签1:
            return "标签1";
        case Control::标签2:
            return "标签2";
        case Control::标签3:
            return "标签3";
        case Control::标签4:
            return "标签4";
        case Control::标签5:
            return "标签5";
        case Control::编辑框1:
            return "编辑框1";
        case Control::按钮1:
            return "按钮1";
        case Control::按钮2:
            return "按钮2";
        case Control::按钮3:
            return "按钮3";
        case Control::超级链接框1:
            return "超级链接框1";
    }
    return "?";
}

// Splits "c:\\dir\\name" or "c:\\dir\\sub\\" into its directory path and last name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const bool isDirectory = !path.empty() && path.back() == '\\';
    const std::string trimmed = isDirectory ? path.substr(0, path.size() - 1) : path;
    const std::size_t slash = trimmed.rfind('\\');
    if (slash == std::string::npos)
        return {"", trimmed};
    return {trimmed.substr(0, slash + 1), trimmed.substr(slash + 1)};
}

bool isWildcardPattern(const std::string& name) {
    return name == "*.*" || name == "*";
}

// One open search: the entries that matched its pattern, taken when it started.
struct FakeSearch {
    std::vector<FakePlatform::Entry> matches;
    std::size_t next = 0;
};

std::string nextPassing(FileFinder& finder, AttributeFilter filter) {
    auto* search = static_cast<FakeSearch*>(finder.search);
    while (search->next < search->matches.size()) {
        const FakePlatform::Entry& entry = search->matches[search->next++];
        if (passesFilter(entry.attributes, filter)) {
            finder.lastAttributes = entry.attributes;
            return entry.name;
        }
    }
    closeFinder(finder);
    return "";
}

}  // namespace

// ---- The fake itself ----------------------------------------------------------------

FakePlatform::FakePlatform() {
    assert(currentFake == nullptr);
    currentFake = this;
    scanState = ScanState{};
    scanState.stopRequested = 1;  // as the window's creation leaves it
    captions[Control::标签1] = "欢迎使用Quenda软件.";
    captions[Control::标签2] = "扫描文件数：0个";
    captions[Control::标签3] = "病毒清除成功：0个";
    captions[Control::标签4] = "病毒清除失败：0个";
    log = "about text";
}

FakePlatform::~FakePlatform() {
    currentFake = nullptr;
}

FakePlatform& FakePlatform::current() {
    assert(currentFake != nullptr);
    return *currentFake;
}

void FakePlatform::addDrive(const std::string& root) {
    directories_[root];
}

void FakePlatform::addDirectory(const std::string& path, std::uint32_t attributes) {
    const auto [parent, name] = splitPath(path);
    const std::string resolvedParent = resolve(parent);
    assert(directories_.count(resolvedParent) && "add the parent directory first");
    directories_[resolvedParent].push_back({name, attributes, ""});
    directories_[resolve(parent) + name + "\\"];
}

void FakePlatform::addFile(const std::string& path, std::uint32_t attributes, const std::string& shortName) {
    const auto [parent, name] = splitPath(path);
    const std::string resolvedParent = resolve(parent);
    assert(directories_.count(resolvedParent) && "add the parent directory first");
    directories_[resolvedParent].push_back({name, attributes, shortName});
}

void FakePlatform::addDotEntries(const std::string& directory) {
    auto& entries = directories_[resolve(directory)];
    entries.push_back({".", kAttributeDirectory, ""});
    entries.push_back({"..", kAttributeDirectory, ""});
}

void FakePlatform::addLink(const std::string& path, const std::string& target) {
    const auto [parent, name] = splitPath(path);
    directories_[resolve(parent)].push_back({name, kAttributeDirectory | kAttributeReparsePoint, ""});
    links_[resolve(parent) + name + "\\"] = target;
}

void FakePlatform::makeUnreadable(const std::string& directory) {
    unreadable_.insert(resolve(directory));
}

void FakePlatform::failDeletionOf(const std::string& path) {
    failingDeletions_.insert(path);
}

void FakePlatform::vanishBeforeDeletion(const std::string& path) {
    vanishing_.insert(path);
}

bool FakePlatform::exists(const std::string& path) const {
    return findEntry(path) != nullptr;
}

void FakePlatform::addProcess(const std::string& exeName, bool canBeEnded) {
    ProcessRecord record;
    record.processId = static_cast<std::uint32_t>(100 + processes.size());
    record.exeName = exeName;
    processes.push_back(record);
    if (!canBeEnded)
        unendable_.insert(record.processId);
}

void FakePlatform::atPump(int n, std::function<void()> action) {
    pumpActions_[n].push_back(std::move(action));
}

void FakePlatform::onEveryPump(std::function<void()> action) {
    everyPumpActions_.push_back(std::move(action));
}

void FakePlatform::clickStopAtPump(int n) {
    atPump(n, [] { requestStop(); });
}

void FakePlatform::clickScanAtPump(int n) {
    atPump(n, [] { runScan(); });
}

void FakePlatform::clickExitAtPump(int n) {
    // What the Exit button does: the flag, then the end of the process.
    atPump(n, [] {
        scanState.stopRequested = 1;
        endProgram(0);
    });
}

// A directory path with every link on its way replaced by the link's target.
std::string FakePlatform::resolve(const std::string& directory) const {
    std::string resolved;
    std::size_t start = 0;
    while (start < directory.size()) {
        const std::size_t slash = directory.find('\\', start);
        const std::size_t end = slash == std::string::npos ? directory.size() : slash + 1;
        resolved += directory.substr(start, end - start);
        const auto link = links_.find(resolved);
        if (link != links_.end())
            resolved = resolve(link->second);
        start = end;
    }
    return resolved;
}

std::uint32_t FakePlatform::listingErrorOf(const std::string& directory) const {
    return unreadable_.count(resolve(directory)) ? kAccessDenied : 0;
}

std::vector<FakePlatform::Entry> FakePlatform::listing(const std::string& directory) const {
    const std::string resolved = resolve(directory);
    if (unreadable_.count(resolved))
        return {};
    const auto found = directories_.find(resolved);
    if (found == directories_.end())
        return {};
    return found->second;
}

FakePlatform::Entry* FakePlatform::findEntry(const std::string& path) {
    const auto [parent, name] = splitPath(path);
    const auto directory = directories_.find(resolve(parent));
    if (directory == directories_.end())
        return nullptr;
    for (Entry& entry : directory->second) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

const FakePlatform::Entry* FakePlatform::findEntry(const std::string& path) const {
    return const_cast<FakePlatform*>(this)->findEntry(path);
}

void FakePlatform::eraseEntry(const std::string& path) {
    const auto [parent, name] = splitPath(path);
    auto& entries = directories_[resolve(parent)];
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->name == name) {
            entries.erase(it);
            break;
        }
    }
}

bool FakePlatform::removeFile(const std::string& path) {
    deletionAttempts.push_back(path);
    if (recording)
        trace.push_back("delete " + path);
    if (vanishing_.count(path)) {
        eraseEntry(path);
        return false;
    }
    const Entry* entry = findEntry(path);
    if (entry == nullptr || (entry->attributes & kAttributeDirectory) || (entry->attributes & kAttributeReadOnly) ||
        failingDeletions_.count(path))
        return false;
    eraseEntry(path);
    deleted.push_back(path);
    return true;
}

bool FakePlatform::endProcess(const std::string& name) {
    if (name.empty())
        return false;
    for (auto it = processes.begin(); it != processes.end(); ++it) {
        if (!sameNameIgnoringCase(it->exeName, name))
            continue;
        if (unendable_.count(it->processId))
            return false;
        if (recording)
            trace.push_back("terminate " + it->exeName);
        terminated.push_back(it->exeName);
        processes.erase(it);
        return true;
    }
    return false;
}

bool FakePlatform::linkLeadsToAncestor(const std::string& path) const {
    const auto [parent, name] = splitPath(path);
    const std::string linkPath = resolve(parent) + name + "\\";
    const auto link = links_.find(linkPath);
    if (link == links_.end())
        return false;
    const std::string target = resolve(link->second);
    return linkPath.compare(0, target.size(), target) == 0;
}

void FakePlatform::pump() {
    ++pumpCount;
    if (pumpCount > pumpLimit)
        throw std::runtime_error("the run did not end: more than pumpLimit stop checks");
    if (recording) {
        logAtPump.push_back(log);
        deletionsAtPump.push_back(deleted.size());
    }
    if (recording)
        trace.push_back("pump " + std::to_string(pumpCount));
    const auto actions = pumpActions_.find(pumpCount);
    if (actions != pumpActions_.end()) {
        for (const auto& action : actions->second)
            action();
    }
    for (const auto& action : everyPumpActions_)
        action();
}

std::string utf8(const std::string& gbk) {
    iconv_t converter = iconv_open("UTF-8", "GBK");
    std::string out(gbk.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        return "<not GBK: " + gbk + ">";
    out.resize(out.size() - outLeft);
    return out;
}

// ---- The platform operations, on the fake --------------------------------------------

std::string findFirst(FileFinder& finder, const std::string& pattern, AttributeFilter filter) {
    closeFinder(finder);
    FakePlatform& fake = FakePlatform::current();
    if (fake.recording)
        fake.trace.push_back("find " + pattern);
    if (pattern.size() >= kMaxPath)
        return "";
    const auto [directory, name] = splitPath(pattern);
    if (isWildcardPattern(name))
        finder.listingError = fake.listingErrorOf(directory);
    auto* search = new FakeSearch;
    for (const FakePlatform::Entry& entry : fake.listing(directory)) {
        if (isWildcardPattern(name) || sameNameIgnoringCase(entry.name, name) ||
            (!entry.shortName.empty() && sameNameIgnoringCase(entry.shortName, name)))
            search->matches.push_back(entry);
    }
    finder.search = search;
    ++fake.openSearches;
    return nextPassing(finder, filter);
}

std::string findNext(FileFinder& finder, AttributeFilter filter) {
    if (finder.search == nullptr) {
        finder.lastAttributes = 0;
        return "";
    }
    return nextPassing(finder, filter);
}

void closeFinder(FileFinder& finder) {
    finder.lastAttributes = 0;
    if (finder.search == nullptr)
        return;
    delete static_cast<FakeSearch*>(finder.search);
    finder.search = nullptr;
    --FakePlatform::current().openSearches;
}

bool deleteFile(FileFinder&, const std::string& path) {
    return FakePlatform::current().removeFile(path);
}

void noteDeletion(FileFinder&) {}

bool isLinkToAncestor(const std::string& directoryPath) {
    return FakePlatform::current().linkLeadsToAncestor(directoryPath);
}

std::vector<ProcessRecord> listProcesses() {
    return FakePlatform::current().processes;
}

bool terminateProcessByName(const std::string& name) {
    return FakePlatform::current().endProcess(name);
}

std::uint32_t tickCountMs() {
    return FakePlatform::current().tick;
}

LocalDateTime localNow() {
    return FakePlatform::current().now;
}

void endProgram(int code) {
    if (FakePlatform::current().recording)
        FakePlatform::current().trace.push_back("exit " + std::to_string(code));
    throw ProgramExit{code};
}

void clearLog() {
    FakePlatform& fake = FakePlatform::current();
    fake.log.clear();
    if (fake.recording)
        fake.trace.push_back("clearLog");
}

void appendLog(const std::string& text) {
    FakePlatform& fake = FakePlatform::current();
    fake.log += text;
    if (fake.recording)
        fake.trace.push_back("appendLog " + text);
}

void setCaption(Control label, const std::string& text) {
    FakePlatform& fake = FakePlatform::current();
    fake.captions[label] = text;
    fake.markedForRepaint.insert(label);
    if (fake.recording)
        fake.trace.push_back(std::string("setCaption ") + controlName(label) + " " + text);
}

void refreshControl(Control control) {
    FakePlatform& fake = FakePlatform::current();
    fake.markedForRepaint.erase(control);
    if (fake.recording)
        fake.trace.push_back(std::string("refresh ") + controlName(control));
}

void pumpEvents() {
    FakePlatform& fake = FakePlatform::current();
    fake.markedForRepaint.clear();
    fake.pump();
}

void showMessageBox(const std::string& text, std::uint32_t style) {
    FakePlatform& fake = FakePlatform::current();
    fake.messageBoxes.push_back(text);
    fake.messageBoxStyles.push_back(style);
    if (fake.recording)
        fake.trace.push_back("messageBox " + text);
}
