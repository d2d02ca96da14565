#include "cli/paths/scan_paths.h"

#include "cli/text/ascii.h"

std::string driveRootOf(const std::string& path) {
    const bool drive =
        (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && isAsciiLetter(path[0]) && path[1] == ':';
    if (!drive)
        return std::string();
    const char letter = asciiLower(path[0]);
    return std::string(1, letter) + ":\\";
}

std::vector<std::size_t> foldersToWalk(std::size_t count,
                                       const std::function<FolderRelation(std::size_t, std::size_t)>& relation) {
    std::vector<std::size_t> walked;
    for (std::size_t i = 0; i < count; ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < count && !covered; ++j) {
            if (j == i)
                continue;
            const FolderRelation how = relation(i, j);
            covered = how == FolderRelation::inside || (j < i && how == FolderRelation::same);
        }
        if (!covered)
            walked.push_back(i);
    }
    return walked;
}
