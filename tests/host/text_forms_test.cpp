#include <gtest/gtest.h>

#include "engine/scan_state.h"
#include "tests/host/fake_platform.h"

TEST(CodePage, LiteralsAreStoredAsCodePage936Bytes) {
    // "扫描" in GBK; a build that lost -fexec-charset=GBK stores UTF-8 instead.
    EXPECT_EQ(std::string("扫描"), std::string("\xC9\xA8\xC3\xE8"));
}

TEST(TextForms, FormatDateTimeLeavesOutTrailingZeroFields) {
    struct Case {
        LocalDateTime time;
        const char* expected;
    };
    const Case cases[] = {
        {{2024, 7, 5, 14, 28, 52}, u8"2024年7月5日14时28分52秒"},
        {{2024, 7, 5, 14, 5, 0}, u8"2024年7月5日14时5分"},
        {{2024, 7, 5, 14, 0, 0}, u8"2024年7月5日14时"},
        {{2024, 7, 5, 0, 0, 0}, u8"2024年7月5日"},
        {{2024, 7, 5, 0, 0, 7}, u8"2024年7月5日0时0分7秒"},
        {{2026, 12, 31, 23, 59, 0}, u8"2026年12月31日23时59分"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(formatDateTime(c.time)), c.expected);
}

TEST(TextForms, IntegersAndRealsHaveNoPaddingOrPoint) {
    EXPECT_EQ(formatInteger(-5), "-5");
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(2147483647), "2147483647");
    EXPECT_EQ(formatInteger(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(formatReal(3.0), "3");
    EXPECT_EQ(formatReal(0.0), "0");
    EXPECT_EQ(formatReal(-7.0), "-7");
    EXPECT_EQ(formatReal(4294967294.0), "4294967294");
    EXPECT_EQ(formatReal(2.5), "2.5");
}

TEST(Names, AsciiCaseIsIgnoredButDoubleByteCharactersCompareWhole) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"ACAD.EXE", "acad.exe", true},
        {"DwgRun.Exe", "dwgrun.exe", true},
        {"acad.exe", "acad.ex", false},
        {"acad.exe", "acad.exe ", false},
        {"中A.exe", "中a.exe", true},
        // 0x81 0x41 is one character whose trail byte is 'A': never case-folded.
        {"\x81\x41.exe", "\x81\x61.exe", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}
