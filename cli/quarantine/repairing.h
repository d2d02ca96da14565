// How repair undoes a foothold through the quarantine. The file is taken with
// one handle (cli/quarantine/taking.h), its bytes hashed and copied into the
// run from that handle and checked against the SHA-256 the audit found, so
// that what is undone is exactly what was found, and its copy is restorable
// before anything at its place changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/quarantine/store.h"

struct RepairTaking {
    enum class Result {
        done,
        refused,      // nothing changed at the place; why says what stopped it
        writeFailed,  // the quarantine's index could not be written
    };
    Result result = Result::refused;
    std::string id;  // the quarantine's id of the original
    std::wstring why;
};

// Quarantines the file at `path` (UTF-8, full) and deletes it, when it still
// holds the bytes whose SHA-256 is `sha256`.
RepairTaking quarantineWhole(QuarantineKeeper& keeper, const std::string& path, const std::string& sha256);

// Gives the file's bytes without what repair takes out, or why not (one sentence).
using Rewrite = std::function<bool(const std::string& original, std::string& rewritten, std::string& refusal)>;

// Quarantines the file at `path` whole, when it still holds the bytes whose
// SHA-256 is `sha256`, then puts `rewrite`'s bytes in its place, with its
// access list, attributes and creation time, without letting the file go.
RepairTaking replaceRewritten(QuarantineKeeper& keeper,
                              const std::string& path,
                              const std::string& sha256,
                              const Rewrite& rewrite);

// True when a plain file stands at `path` (no link, which could lead to any
// file) and holds exactly these bytes: their size and SHA-256.
bool holdsBytes(const std::wstring& path, std::uint64_t size, const std::string& sha256);

// True when what stands at `path` is a symbolic link, junction or other
// reparse point (looked at without following it).
bool isLinkAt(const std::wstring& path);

// The bytes a file must hold: its size and SHA-256.
struct FileBytes {
    std::uint64_t size = 0;
    std::string sha256;
};

// Puts the file at `passing` in place of the file at `target`, which is held
// from before it is checked until it is gone: a link there is refused, and
// unless `mustHold` is null, so is a file that does not hold those bytes. The
// new file takes on the old one's access list, attributes and creation time,
// as ReplaceFileW would give them; ReplaceFileW itself opens the file anew by
// its name and would follow a link put there in the moment. The passing file
// goes when the replacement fails. False and why when it fails.
bool replaceHeldFile(const std::wstring& target,
                     const std::wstring& passing,
                     const FileBytes* mustHold,
                     std::wstring& why);
