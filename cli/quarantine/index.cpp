#include "cli/quarantine/index.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/quarantine/rules.h"

namespace {

using nlohmann::json;

constexpr char kStoredSuffix[] = ".quarantined";
constexpr char kSharedId[] = "two entries of the index share its id";

bool isLowerHex(const std::string& text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

constexpr const char* kKindNames[] = {"removed", "foothold", "repaired"};

// The entry a line holds; throws when a field is missing or of the wrong kind.
// A kind this program does not know leaves `unknownKind` set, for the entry to
// be refused rather than read as a removal.
QuarantinedFile entryFrom(const json& entry, std::string& unknownKind) {
    QuarantinedFile file;
    file.id = entry.at("id").get<std::string>();
    file.stored = entry.at("stored").get<std::string>();
    file.path = entry.at("path").get<std::string>();
    file.size = entry.at("size").get<std::uint64_t>();
    file.sha256 = entry.at("sha256").get<std::string>();
    file.removed = entry.at("removed").get<std::string>();
    file.attributes = entry.at("attributes").get<std::uint32_t>();
    file.created = entry.at("created").get<std::uint64_t>();
    file.accessed = entry.at("accessed").get<std::uint64_t>();
    file.written = entry.at("written").get<std::uint64_t>();
    unknownKind.clear();
    if (entry.contains("kind")) {
        const std::string kind = entry.at("kind").get<std::string>();
        const auto known =
            std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](const char* name) { return kind == name; });
        if (known == std::end(kKindNames))
            unknownKind = kind;
        else
            file.kind = static_cast<EntryKind>(known - std::begin(kKindNames));
    }
    if (file.kind == EntryKind::repaired) {
        file.repairedSize = entry.at("repaired_size").get<std::uint64_t>();
        file.repairedSha256 = entry.at("repaired_sha256").get<std::string>();
    }
    return file;
}

}  // namespace

const char* entryKindName(EntryKind kind) {
    return kKindNames[static_cast<int>(kind)];
}

std::string entryLine(const QuarantinedFile& file) {
    json entry = {{"id", file.id},
                  {"stored", file.stored},
                  {"path", file.path},
                  {"size", file.size},
                  {"sha256", file.sha256},
                  {"removed", file.removed},
                  {"attributes", file.attributes},
                  {"created", file.created},
                  {"accessed", file.accessed},
                  {"written", file.written}};
    // A removal's line stays as it always was, for readers made before repair.
    if (file.kind != EntryKind::removed)
        entry["kind"] = entryKindName(file.kind);
    if (file.kind == EntryKind::repaired) {
        entry["repaired_size"] = file.repairedSize;
        entry["repaired_sha256"] = file.repairedSha256;
    }
    return entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string goneLine(const std::string& id) {
    return json{{"gone", id}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::uint64_t storedNumber(const std::string& name) {
    const std::size_t suffix = sizeof kStoredSuffix - 1;
    if (name.size() <= suffix || name.size() > suffix + 18 || name.compare(name.size() - suffix, suffix, kStoredSuffix))
        return 0;
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < name.size() - suffix; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return name[0] == '0' ? 0 : number;
}

std::string storedName(std::uint64_t number) {
    return std::to_string(number) + kStoredSuffix;
}

const QuarantinedFile* IndexReading::find(const std::string& id) const {
    const auto file = std::find_if(files.begin(), files.end(), [&](const QuarantinedFile& f) { return f.id == id; });
    return file == files.end() ? nullptr : &*file;
}

const IndexLineProblem* IndexReading::refusal(const std::string& id) const {
    const auto problem =
        std::find_if(refused.begin(), refused.end(), [&](const IndexLineProblem& p) { return p.id == id; });
    return problem == refused.end() ? nullptr : &*problem;
}

IndexReader::IndexReader(std::string runName) : runName_(std::move(runName)) {}

void IndexReader::feed(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') {
            takeLine();
            continue;
        }
        if (line_.size() < kLongestIndexLine)
            line_ += bytes[i];
        else
            lineTooLong_ = true;
    }
}

IndexReading IndexReader::finish() {
    if (!line_.empty() || lineTooLong_) {
        reading_.endsMidLine = true;
        takeLine();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < reading_.files.size(); ++i) {
        if (goneAt_[i])
            continue;
        if (kept != i)
            reading_.files[kept] = std::move(reading_.files[i]);
        ++kept;
    }
    reading_.files.resize(kept);
    return std::move(reading_);
}

void IndexReader::takeLine() {
    const std::size_t number = lineNumber_++;
    const bool tooLong = lineTooLong_;
    std::string line;
    line.swap(line_);
    lineTooLong_ = false;
    if (tooLong) {
        reading_.damaged.push_back({number, "", "it is longer than 64 KiB", {}});
        return;
    }
    if (line.empty())
        return;
    try {
        const json record = json::parse(line);
        if (record.is_object() && record.size() == 1 && record.contains("gone"))
            takeGone(record.at("gone").get<std::string>());
        else {
            std::string unknownKind;
            const QuarantinedFile file = entryFrom(record, unknownKind);
            if (unknownKind.empty())
                takeEntry(number, file);
            else
                refuseUnknownKind(number, file, unknownKind);
        }
    } catch (const std::exception&) {
        reading_.damaged.push_back({number, "", "it is not a whole index line", {}});
    }
}

// Why an entry that reads whole may still not be put back, or empty.
std::string IndexReader::entryFault(const QuarantinedFile& file) const {
    if (!idBelongsToRun(file.id, runName_, file.stored))
        return "its id is not one this run gave to a copy in its own folder";
    if (!isLowerHex(file.sha256, 64))
        return "its SHA-256 is not 64 hexadecimal digits";
    if (file.kind == EntryKind::repaired && !isLowerHex(file.repairedSha256, 64))
        return "its repaired file's SHA-256 is not 64 hexadecimal digits";
    const std::string pathFault = recordedPathFault(file.path, file.kind);
    if (!pathFault.empty())
        return "restore does not write to its path: " + pathFault;
    return std::string();
}

void IndexReader::takeEntry(std::size_t line, const QuarantinedFile& file) {
    reading_.highestNumber = std::max(reading_.highestNumber, storedNumber(file.stored));
    const auto seen = idsSeen_.find(file.id);
    if (seen != idsSeen_.end()) {
        // Two entries for one id: which bytes are whose cannot be told, so neither is put back.
        const std::size_t first = seen->second.position;
        if (first != kNowhere && !goneAt_[first]) {
            reading_.refused.push_back({seen->second.line, file.id, kSharedId, reading_.files[first]});
            goneAt_[first] = true;
        }
        seen->second.position = kNowhere;
        reading_.refused.push_back({line, file.id, kSharedId, file});
        return;
    }
    const std::string fault = entryFault(file);
    if (!fault.empty()) {
        idsSeen_.emplace(file.id, Seen{line, kNowhere});
        reading_.refused.push_back({line, file.id, fault, file});
        return;
    }
    idsSeen_.emplace(file.id, Seen{line, reading_.files.size()});
    reading_.files.push_back(file);
    goneAt_.push_back(false);
}

// An entry of a kind a later program wrote: what restoring it means is not
// known here, so it is kept in the quarantine, untouched.
void IndexReader::refuseUnknownKind(std::size_t line, const QuarantinedFile& file, const std::string& kind) {
    reading_.highestNumber = std::max(reading_.highestNumber, storedNumber(file.stored));
    if (idsSeen_.count(file.id) == 0)
        idsSeen_.emplace(file.id, Seen{line, kNowhere});
    reading_.refused.push_back({line, file.id, "its kind \"" + kind + "\" is not one this program knows", file});
}

// A copy dropped or put back. The line counts even when no whole entry names
// the id (its own line was damaged, or the copy was never listed): the copy is
// gone all the same, and the number tells which file it was.
void IndexReader::takeGone(const std::string& id) {
    const auto seen = idsSeen_.find(id);
    if (seen != idsSeen_.end() && seen->second.position != kNowhere)
        goneAt_[seen->second.position] = true;
    auto& refused = reading_.refused;
    if (!refused.empty())
        refused.erase(
            std::remove_if(refused.begin(), refused.end(), [&](const IndexLineProblem& p) { return p.id == id; }),
            refused.end());
    const std::uint64_t number = numberInRun(id, runName_);
    if (number != 0)
        reading_.goneNumbers.push_back(number);
}

std::string quarantineListJson(const std::vector<QuarantineListing>& listing) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QuarantineListing& entry : listing) {
        const auto textOrNull = [](const std::string& text) {
            return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
        };
        list.push_back({{"id", entry.file.id},
                        {"run", entry.run},
                        {"path", entry.listed ? nlohmann::ordered_json(entry.file.path) : nlohmann::ordered_json()},
                        {"size", entry.file.size},
                        {"sha256", textOrNull(entry.file.sha256)},
                        {"removed", textOrNull(entry.file.removed)},
                        {"listed", entry.listed},
                        {"kind", entry.listed ? nlohmann::ordered_json(entryKindName(entry.file.kind))
                                              : nlohmann::ordered_json()}});
    }
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
