#include "cli/footholds/beside_drawings.h"

#include <algorithm>
#include <iterator>

#include "cli/footholds/file_format.h"
#include "cli/text/ascii.h"
#include "engine/target_names.h"

namespace {

constexpr const char* kBesideDrawingsNames[] = {"cad.fas", "acadapp.lsp", "acadapp.fas", "acadapp.vlx"};
constexpr const char* kBesideDrawingsStems[] = {"acadapg"};

// Hidden or system files that Windows and AutoCAD themselves leave beside
// drawings: never worth opening.
constexpr const char* kHarmlessNames[] = {"desktop.ini", "thumbs.db"};
constexpr const char* kHarmlessExtensions[] = {"dwl", "dwl2"};

bool isIn(const char* const* begin, const char* const* end, const std::string& text) {
    return std::any_of(begin, end, [&](const char* item) { return text == item; });
}

bool isDrawingName(const std::string& name) {
    const std::size_t size = name.size();
    if (size < 4 || name[size - 4] != '.')
        return false;
    const char d = name[size - 3], w = name[size - 2], g = name[size - 1];
    return (d == 'd' || d == 'D') && (w == 'w' || w == 'W') && (g == 'g' || g == 'G');
}

bool isHarmless(const std::string& name) {
    const std::string lower = asciiLowerCase(name);
    return isIn(std::begin(kHarmlessNames), std::end(kHarmlessNames), lower) ||
           isIn(std::begin(kHarmlessExtensions), std::end(kHarmlessExtensions), lowerExtension(lower));
}

// A file bearing a target name is the scan's own to remove or report.
bool isScanTarget(const std::string& name) {
    return isIn(std::begin(kTargetNames), std::end(kTargetNames), asciiLowerCase(name));
}

}  // namespace

bool isBesideDrawingsWormName(const std::string& name) {
    const std::string lower = asciiLowerCase(name);
    const std::size_t dot = lower.find_last_of('.');
    const std::string stem = dot == std::string::npos ? lower : lower.substr(0, dot);
    return isIn(std::begin(kBesideDrawingsNames), std::end(kBesideDrawingsNames), lower) ||
           isIn(std::begin(kBesideDrawingsStems), std::end(kBesideDrawingsStems), stem);
}

std::string besideDrawingsEvidence(const BesideDrawingsCandidate& candidate, const std::string& start) {
    const ContentFormat format = sniffContent(start);
    if (!candidate.wormName && !isCompiledLisp(format))
        return std::string();
    std::string evidence = (candidate.attributes & kAttributeHidden) ? "hidden" : "";
    if (candidate.attributes & kAttributeSystem)
        evidence += evidence.empty() ? "system" : " and system";
    evidence += " file beside drawings";
    if (candidate.wormName)
        evidence += ", named as the worm names its copies";
    if (isCompiledLisp(format))
        evidence += std::string(", holding ") + formatDescription(format);
    return evidence;
}

void BesideDrawingsWatch::fileCounted(const std::string& directory, const std::string& name, std::uint32_t attributes) {
    if (&directory != &directory_ && directory != directory_)
        changeDirectory(directory);
    if (attributes & kAttributeDirectory)
        return;
    if (!drawing_ && isDrawingName(name))
        drawing_ = true;
    if ((attributes & (kAttributeHidden | kAttributeSystem)) == 0 || isHarmless(name) || isScanTarget(name))
        return;
    candidates_.push_back(BesideDrawingsCandidate{name, attributes, isBesideDrawingsWormName(name)});
}

void BesideDrawingsWatch::finish() {
    changeDirectory(std::string());
}

void BesideDrawingsWatch::changeDirectory(const std::string& directory) {
    if (drawing_ && !candidates_.empty())
        examine_(directory_, candidates_);
    directory_ = directory;
    drawing_ = false;
    candidates_.clear();
}
