// The worm's hidden files beside drawings, found during a scan's walk: fed every
// file the walk counts, one directory after another, it hands the directories
// that hold a drawing (*.dwg) and hidden or system files that may be the
// worm's to a callback, which looks at their first bytes. An ordinary file
// costs a test of its attributes and of its name's last four bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"  // the attribute bits a listing gives

struct BesideDrawingsCandidate {
    std::string name;  // as listed, code page 936
    std::uint32_t attributes = 0;
    bool wormName = false;  // cad.fas, acadapp.lsp, acadapg.*: a foothold whatever it holds
};

// The worm's names for its hidden copies beside drawings.
bool isBesideDrawingsWormName(const std::string& name);

// The foothold's evidence for a candidate whose first bytes are `start`; empty
// when it is none (not a worm's name, and no compiled LISP in it).
std::string besideDrawingsEvidence(const BesideDrawingsCandidate& candidate, const std::string& start);

class BesideDrawingsWatch {
  public:
    // Called with a directory (ending in a backslash) that holds a drawing and
    // its candidates, in listing order.
    using Examine = std::function<void(const std::string& directory, const std::vector<BesideDrawingsCandidate>&)>;

    explicit BesideDrawingsWatch(Examine examine) : examine_(std::move(examine)) {}

    // A file the walk counted: `directory` ends in a backslash.
    void fileCounted(const std::string& directory, const std::string& name, std::uint32_t attributes);

    // The walk's end: the last directory's candidates go to the callback.
    void finish();

  private:
    void changeDirectory(const std::string& directory);

    Examine examine_;
    std::string directory_;
    bool drawing_ = false;
    std::vector<BesideDrawingsCandidate> candidates_;
};
