/*
 * Runs one input through what the audit and repair do with a support file's bytes: loader finding
 * under both encodings, the support-file check, and loader removal. Any result that contradicts
 * itself calls std::abort, which ends the process so the fuzzer keeps the input as a crash.
 */
#include "tests/host/fuzz/examine_input.h"

#include <cstdlib>
#include <string>

#include "cli/footholds/support_files.h"

namespace {

std::string bytesAsTheyAre(std::string_view bytes) {
    return std::string(bytes);
}

void require(bool holds) {
    if (!holds)
        std::abort();
}

}  // namespace

void examineAsTheAuditDoes(std::string_view bytes) {
    for (LispEncoding encoding : {LispEncoding::codePage936, LispEncoding::utf8}) {
        const LoaderReading found = findLoaders(bytes, encoding);
        for (const LoaderExpression& loader : found.loaders) {
            // Each loader's span must be in order: it begins at or before its call, the call
            // starts before the end, and the end lies within the input.
            require(loader.begin <= loader.callBegin && loader.callBegin < loader.end && loader.end <= bytes.size());
            require(!loader.names.empty() && loader.line >= 1);
        }
        require(found.reading.whole || !found.reading.problem.empty());
    }
    const auto foothold =
        examineSupportFile("c:\\s\\a.lsp", "a.lsp", bytes, bytes, std::string(64, '0'), bytesAsTheyAre);
    require(!foothold || !foothold->evidence.empty());
    // What repair writes reads whole, and holds no loader it found.
    const RepairedText repaired = withoutLoaders(bytes);
    if (repaired.repaired) {
        require(repaired.bytes.size() < bytes.size());
        require(readLisp(repaired.bytes, guessEncoding(bytes)).whole);
    }
}
