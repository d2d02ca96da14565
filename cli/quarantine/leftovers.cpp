#include "cli/quarantine/leftovers.h"

#include <algorithm>

namespace {

constexpr char kPartialSuffix[] = ".partial";

bool contains(const std::vector<std::uint64_t>& numbers, std::uint64_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// The copies that whole entries name, refused ones included: those are listed,
// whether or not a restore may take them.
std::vector<std::uint64_t> entryNumbers(const IndexReading& index) {
    std::vector<std::uint64_t> numbers;
    for (const QuarantinedFile& file : index.files)
        numbers.push_back(storedNumber(file.stored));
    for (const IndexLineProblem& problem : index.refused)
        numbers.push_back(storedNumber(problem.file.stored));
    return numbers;
}

bool hasName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::uint64_t partialNumber(const std::string& name) {
    const std::size_t suffix = sizeof kPartialSuffix - 1;
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kPartialSuffix) != 0)
        return 0;
    return storedNumber(name.substr(0, name.size() - suffix) + ".quarantined");
}

std::string partialName(std::uint64_t number) {
    return std::to_string(number) + kPartialSuffix;
}

std::vector<FolderFile> leftoverFates(const std::vector<std::string>& names, const IndexReading& index) {
    const std::vector<std::uint64_t> listed = entryNumbers(index);
    std::vector<FolderFile> fates;
    for (const std::string& name : names) {
        FolderFile file{name, LeftoverFate::keep};
        if (const std::uint64_t number = partialNumber(name)) {
            const bool promised = contains(listed, number) && !contains(index.goneNumbers, number);
            file.fate = promised && !hasName(names, storedName(number)) ? LeftoverFate::complete : LeftoverFate::clear;
        } else if (const std::uint64_t copy = storedNumber(name)) {
            if (contains(index.goneNumbers, copy) && !contains(listed, copy))
                file.fate = LeftoverFate::clear;
        }
        fates.push_back(file);
    }
    return fates;
}

std::vector<std::uint64_t> unlistedCopies(const std::vector<std::string>& names, const IndexReading& index) {
    const std::vector<std::uint64_t> listed = entryNumbers(index);
    std::vector<std::uint64_t> unlisted;
    for (const std::string& name : names) {
        const std::uint64_t number = storedNumber(name);
        if (number != 0 && !contains(listed, number) && !contains(index.goneNumbers, number))
            unlisted.push_back(number);
    }
    return unlisted;
}
