#include "cli/quarantine_index.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/safety_rules.h"

namespace {

using nlohmann::json;

constexpr char kStoredSuffix[] = ".quarantined";
constexpr char kSharedId[] = "two entries of the index share its id";

bool isLowerHex(const std::string& text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The entry a line holds; throws when a field is missing or of the wrong kind.
QuarantinedFile entryFrom(const json& entry) {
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
    return file;
}

}  // namespace

std::string entryLine(const QuarantinedFile& file) {
    const json entry = {{"id", file.id},
                        {"stored", file.stored},
                        {"path", file.path},
                        {"size", file.size},
                        {"sha256", file.sha256},
                        {"removed", file.removed},
                        {"attributes", file.attributes},
                        {"created", file.created},
                        {"accessed", file.accessed},
                        {"written", file.written}};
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
        else
            takeEntry(number, entryFrom(record));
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
    const std::string pathFault = recordedPathFault(file.path);
    if (!pathFault.empty())
        return "restore does not write to its path: " + pathFault;
    return std::string();
}

void IndexReader::takeEntry(std::size_t line, const QuarantinedFile& file) {
    reading_.highestNumber = std::max(reading_.highestNumber, storedNumber(file.stored));
    const auto seen = std::find_if(idsSeen_.begin(), idsSeen_.end(),
                                   [&](const std::pair<std::string, std::size_t>& s) { return s.first == file.id; });
    if (seen != idsSeen_.end()) {
        // Two entries for one id: which bytes are whose cannot be told, so neither is put back.
        const auto first = std::find_if(reading_.files.begin(), reading_.files.end(),
                                        [&](const QuarantinedFile& f) { return f.id == file.id; });
        if (first != reading_.files.end()) {
            reading_.refused.push_back({seen->second, file.id, kSharedId, *first});
            reading_.files.erase(first);
        }
        reading_.refused.push_back({line, file.id, kSharedId, file});
        return;
    }
    idsSeen_.emplace_back(file.id, line);
    const std::string fault = entryFault(file);
    if (!fault.empty())
        reading_.refused.push_back({line, file.id, fault, file});
    else
        reading_.files.push_back(file);
}

void IndexReader::takeGone(const std::string& id) {
    const auto entry = std::find_if(reading_.files.begin(), reading_.files.end(),
                                    [&](const QuarantinedFile& f) { return f.id == id; });
    if (entry == reading_.files.end())
        return;
    reading_.goneNumbers.push_back(storedNumber(entry->stored));
    reading_.files.erase(entry);
}

std::string quarantineListJson(const std::vector<QuarantineListing>& listing) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QuarantineListing& entry : listing) {
        list.push_back({{"id", entry.file.id},
                        {"run", entry.run},
                        {"path", entry.file.path},
                        {"size", entry.file.size},
                        {"sha256", entry.file.sha256},
                        {"removed", entry.file.removed}});
    }
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
static std::int64_t daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t runStartSeconds(const std::string& name) {
    const auto digits = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (i >= name.size() || name[i] < '0' || name[i] > '9')
                return -1;
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    const bool shaped = name.size() >= 15 && name[8] == '-' &&
                        (name.size() == 15 || (name[15] == '-' && digits(16, name.size() - 16) > 0));
    const int year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    const int hour = digits(9, 2), minute = digits(11, 2), second = digits(13, 2);
    if (!shaped || year < 1601 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    return localSeconds(year, month, day, hour, minute, second);
}
