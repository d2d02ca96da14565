// libFuzzer's entry: scripts/fuzz.sh builds it with clang and runs it for a
// fixed time over the kept cases in lisp/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/host/fuzz/examine_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    examineAsTheAuditDoes(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
