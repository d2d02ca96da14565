// Putting quarantined files back: where the scan found them (restore, keep), or
// a copy no whole line names any more at a place the administrator gives
// (restore ID --to PATH). Each refusal is named on standard error.
#pragma once

#include <string>
#include <vector>

#include "cli/paths/places.h"
#include "cli/quarantine/rules.h"
#include "cli/quarantine/store.h"
#include "platform/win32/file_identity.h"

// What list and restore say of a run they cannot trust, and of every line of
// its index they skip or refuse and every copy no whole line names.
void warnUntrusted(const QuarantineRun& run);
void warnAboutLines(const QuarantineRun& run);
// Names each file beside a place that bears a name restore or repair writes
// there but not bytes they wrote; it stays as it is.
void warnAboutLeftAlone(const HeldRun& held);

class Restorer;

// The run an id names: "<run>.<n>" gives "<run>".
std::string runNameOf(const std::string& id);

// Puts back the copies `ids` name (every listed copy of every run when `all`),
// run by run, each run held while it is worked on.
void restoreWanted(const std::vector<std::string>& ids, bool all, Restorer& restorer);

class Restorer {
  public:
    // `keeping`: for keep, which takes only a scan's removals.
    explicit Restorer(bool force, bool keeping = false) : force_(force), keeping_(keeping) {}

    // Puts back the wanted copies of one run, every listed copy when `all`.
    void restoreFromRun(const QuarantineRun& found, const std::vector<std::string>& ids, bool all);

    // Puts one copy of the run, listed or not, at `target` (an output place
    // the command has checked), and takes it out of the quarantine.
    void restoreTo(const QuarantineRun& found, const std::string& id, const Place& target);

    void refuse(const std::wstring& message);
    void leaveUntrusted(const QuarantineRun& run);
    // The quarantine was not read: a folder on the way to it is a link.
    void leaveQuarantineNotOwn() { tally_.quarantineNotOwn = true; }
    const RestoreTally& tally() const { return tally_; }
    // What this restore has put back (or found back in place already).
    const std::vector<QuarantinedFile>& restored() const { return restoredFiles_; }

  private:
    // Holds the run, or says why not; false when it is not held.
    bool hold(HeldRun& held, const QuarantineRun& found);
    void forget(HeldRun& held, const std::string& id);
    RestorePlace examinePlace(const std::wstring& target, const QuarantinedFile& file) const;
    bool putBack(const QuarantineRun& run, const QuarantinedFile& file, std::wstring& why);
    bool putBackRepaired(const QuarantineRun& run,
                         const QuarantinedFile& file,
                         const RestorePlace& place,
                         std::wstring& why);
    void noteRestored(const std::wstring& path, const QuarantinedFile& file);

    bool force_;
    bool keeping_;
    std::vector<FileIdentity> restored_;
    std::vector<QuarantinedFile> restoredFiles_;
    RestoreTally tally_;
};
