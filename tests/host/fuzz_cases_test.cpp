// Every input the fuzzer kept (tests/host/fuzz/lisp: the seeds, and each input
// it ever found wanting) read as the audit and repair read it, without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/host/fuzz/examine_input.h"

TEST(FootholdFuzzCases, EveryKeptCaseIsReadWithoutACrash) {
    std::size_t cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CADCLEAN_FUZZ_CASES)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        examineAsTheAuditDoes(bytes);
        ++cases;
    }
    EXPECT_GT(cases, 0u);
}
