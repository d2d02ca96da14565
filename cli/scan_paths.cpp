#include "cli/scan_paths.h"

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool liesIn(const std::string& folder, const std::string& outer) {
    return folder.size() > outer.size() && folder.compare(0, outer.size(), outer) == 0;
}

}  // namespace

std::string driveRootOf(const std::string& path) {
    const bool drive =
        (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && isLetter(path[0]) && path[1] == ':';
    if (!drive)
        return std::string();
    const char letter = path[0] >= 'A' && path[0] <= 'Z' ? static_cast<char>(path[0] - 'A' + 'a') : path[0];
    return std::string(1, letter) + ":\\";
}

std::vector<std::size_t> foldersToWalk(const std::vector<std::string>& comparable) {
    std::vector<std::size_t> walked;
    for (std::size_t i = 0; i < comparable.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < comparable.size() && !covered; ++j)
            covered = liesIn(comparable[i], comparable[j]) || (j < i && comparable[i] == comparable[j]);
        if (!covered)
            walked.push_back(i);
    }
    return walked;
}
