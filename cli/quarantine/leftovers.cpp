#include "cli/quarantine/leftovers.h"

#include <unordered_set>

namespace {

constexpr char kPartialSuffix[] = ".partial";

using Numbers = std::unordered_set<std::uint64_t>;

bool contains(const Numbers& numbers, std::uint64_t number) {
    return numbers.count(number) != 0;
}

// The copies that whole entries name, refused ones included: those are listed,
// whether or not a restore may take them.
Numbers entryNumbers(const IndexReading& index) {
    Numbers numbers;
    for (const QuarantinedFile& file : index.files)
        numbers.insert(storedNumber(file.stored));
    for (const IndexLineProblem& problem : index.refused)
        numbers.insert(storedNumber(problem.file.stored));
    return numbers;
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
    const Numbers listed = entryNumbers(index);
    const Numbers gone(index.goneNumbers.begin(), index.goneNumbers.end());
    const std::unordered_set<std::string> present(names.begin(), names.end());
    std::vector<FolderFile> fates;
    for (const std::string& name : names) {
        FolderFile file{name, LeftoverFate::keep};
        if (const std::uint64_t number = partialNumber(name)) {
            const bool promised = contains(listed, number) && !contains(gone, number);
            file.fate = promised && !present.count(storedName(number)) ? LeftoverFate::complete : LeftoverFate::clear;
        } else if (const std::uint64_t copy = storedNumber(name)) {
            if (contains(gone, copy) && !contains(listed, copy))
                file.fate = LeftoverFate::clear;
        }
        fates.push_back(file);
    }
    return fates;
}

std::vector<std::uint64_t> unlistedCopies(const std::vector<std::string>& names, const IndexReading& index) {
    const Numbers listed = entryNumbers(index);
    const Numbers gone(index.goneNumbers.begin(), index.goneNumbers.end());
    std::vector<std::uint64_t> unlisted;
    for (const std::string& name : names) {
        const std::uint64_t number = storedNumber(name);
        if (number != 0 && !contains(listed, number) && !contains(gone, number))
            unlisted.push_back(number);
    }
    return unlisted;
}
