// The fleet's decisions: the settings file in every encoding an editor saves,
// certutil's output as a keep-list, the once-per-start rule, and where reports go.
#include <gtest/gtest.h>
#include <iconv.h>

#include "cli/command_line.h"
#include "cli/fleet/fleet_time.h"
#include "cli/fleet/once_per_start.h"
#include "cli/fleet/report_placement.h"
#include "cli/fleet/settings.h"
#include "cli/keep_lists/keep_list_format.h"

namespace {

// `text` from one encoding to another, as glibc's iconv does it; false when
// it cannot.
bool convert(const char* from, const char* to, const std::string& text, std::string& out) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string in = text;
    out.assign(text.size() * 4 + 4, '\0');
    char* source = in.data();
    char* target = out.data();
    std::size_t left = in.size();
    std::size_t room = out.size();
    const bool whole = iconv(converter, &source, &left, &target, &room) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    out.resize(out.size() - room);
    return whole && left == 0;
}

std::string encoded(const char* encoding, const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(convert("UTF-8", encoding, utf8, out)) << encoding;
    return out;
}

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
    return convert("GBK", "UTF-8", gbk, utf8);
}

SettingsReading settingsOf(const std::string& bytes) {
    return readSettings(bytes, gbkToUtf8);
}

const char kChineseSettings[] =
    u8"; 本办公室的 cadclean 设置\r\n"
    u8"mode = clean\r\n"
    u8"\r\n"
    u8"report-folder = \\\\文件服务器\\报告$\\cadclean\r\n"
    u8"# AutoCAD\r\n"
    u8"if-cad-running = wait\r\n"
    u8"wait-minutes = 45\r\n"
    u8"history-days = 60\r\n"
    u8"quarantine-days = 14\r\n"
    u8"remove = no\r\n";

}  // namespace

// Notepad, PowerShell and older editors save the same file in other bytes; a
// Chinese report path comes out the same from each.
TEST(FleetSettings, ReadsTheSameSettingsFromEveryEncodingAnEditorSaves) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    const std::string text = kChineseSettings;
    const Case cases[] = {
        {"UTF-8", text, TextEncoding::utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, TextEncoding::utf8},
        {"UTF-16 LE with its mark", "\xFF\xFE" + encoded("UTF-16LE", text), TextEncoding::utf16le},
        {"UTF-16 BE with its mark", "\xFE\xFF" + encoded("UTF-16BE", text), TextEncoding::utf16be},
        {"GBK", encoded("GBK", text), TextEncoding::gbk},
    };
    for (const Case& c : cases) {
        const SettingsReading reading = settingsOf(c.bytes);
        EXPECT_EQ(reading.error, "") << c.name;
        EXPECT_EQ(reading.encoding, c.encoding) << c.name;
        EXPECT_EQ(reading.settings.reportFolder, u8"\\\\文件服务器\\报告$\\cadclean") << c.name;
        EXPECT_EQ(reading.settings.mode, FleetMode::clean) << c.name;
        EXPECT_EQ(reading.settings.cadPolicy, CadPolicy::wait) << c.name;
        EXPECT_EQ(reading.settings.waitMinutes, 45) << c.name;
        EXPECT_EQ(reading.settings.historyDays, 60) << c.name;
        EXPECT_EQ(reading.settings.quarantineDays, 14) << c.name;
        EXPECT_EQ(reading.settings.remove, false) << c.name;
    }
}

TEST(FleetSettings, TakesLetterCaseQuotesCommentsAndLineEndsAsAPersonWritesThem) {
    const SettingsReading reading =
        settingsOf("  MODE =Report-Only \n\t# comment\n;another\nReport-Folder = \"d:\\reports = all\"\nREMOVE=YES");
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(reading.settings.mode, FleetMode::reportOnly);
    EXPECT_EQ(reading.settings.reportFolder, "d:\\reports = all");
    EXPECT_EQ(reading.settings.remove, true);
    EXPECT_FALSE(reading.settings.cadPolicy);
}

// Nothing runs on a guess: each fault names its line and says what is wrong.
TEST(FleetSettings, RefusesTheWholeFileForOneLineItCannotTake) {
    struct Case {
        std::string bytes;
        std::size_t line;
        const char* error;
    };
    const Case cases[] = {
        {"mode = clean\r\ncolour = red\r\n", 2, "there is no setting \"colour\""},
        {"mode = cleaan\r\n", 1, "mode takes report-only, clean or off, not \"cleaan\""},
        {"mode = clean\r\n\r\nmode = off\r\n", 3, "mode is given twice (first on line 1)"},
        {"[cadclean]\r\nmode = clean\r\n", 1, "not \"key = value\""},
        {"mode = clean\r\nreport-folder = reports\r\n", 2, "a full folder path"},
        {"mode = clean\r\nreport-folder =\r\n", 2, "a full folder path"},
        {"mode = clean\r\nif-cad-running = close\r\n", 2, "takes end, wait or skip, not \"close\""},
        {"mode = clean\r\nwait-minutes = 0\r\n", 2, "from 1 to 1440, not \"0\""},
        {"mode = clean\r\nwait-minutes = 1441\r\n", 2, "from 1 to 1440"},
        {"mode = clean\r\nhistory-days = ten\r\n", 2, "from 1 to 3650, not \"ten\""},
        {"mode = clean\r\nquarantine-days = -1\r\n", 2, "from 1 to 3650"},
        {"mode = clean\r\nremove = maybe\r\n", 2, "remove takes yes or no"},
        {"# nothing but a comment\r\n", 0, "does not say the mode"},
        {"", 0, "does not say the mode"},
        {encoded("UTF-16LE", "mode = clean\r\n"), 0, "NUL bytes"},
        {"\xEF\xBB\xBFmode = clean\r\nreport-folder = d:\\\xB1\xA8\xB8\xE6\r\n", 0, "says UTF-8"},
        {"mode = clean\r\nreport-folder = d:\\\x81\x20\r\n", 0, "neither UTF-8 nor GBK"},
    };
    for (const Case& c : cases) {
        const SettingsReading reading = settingsOf(c.bytes);
        EXPECT_EQ(reading.badLine, c.line) << c.bytes;
        EXPECT_NE(reading.error.find(c.error), std::string::npos) << c.bytes << " -> " << reading.error;
    }
}

// The command line wins over the file, --report-only over any mode; off and
// remove stop the scan whatever the command line says.
TEST(FleetSettings, PlansTheScanFromTheCommandLineAndTheFile) {
    const auto plan = [](std::vector<std::string> arguments, const std::string& file) {
        arguments.insert(arguments.begin(), "scan");
        const CommandLine commandLine = parseCommandLine(arguments);
        EXPECT_EQ(commandLine.kind, CommandKind::scan) << commandLine.error;
        if (file.empty())
            return planScan(commandLine.scan.fleet, commandLine.scan.reportOnly, nullptr);
        const SettingsReading reading = settingsOf(file);
        EXPECT_EQ(reading.error, "");
        return planScan(commandLine.scan.fleet, commandLine.scan.reportOnly, &reading.settings);
    };
    const auto summary = [](const ScanPlan& p) {
        return std::string(p.runs ? "runs " : "stops ") + (p.reportOnly ? "report-only " : "clean ") +
               cadPolicyName(p.cadPolicy) + " " + std::to_string(p.waitMinutes);
    };
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        const char* plan;
    };
    const Case cases[] = {
        {{}, "", "runs clean end 30"},
        {{"--report-only", "--if-cad-running", "wait"}, "", "runs report-only wait 30"},
        {{}, "mode = clean", "runs clean skip 30"},
        {{}, "mode = report-only\nif-cad-running = end", "runs report-only end 30"},
        {{"--report-only"}, "mode = clean", "runs report-only skip 30"},
        {{"--if-cad-running", "END", "--wait-minutes", "5"},
         "mode = clean\nif-cad-running = wait\nwait-minutes = 60",
         "runs clean end 5"},
        {{}, "mode = clean\nif-cad-running = wait\nwait-minutes = 60", "runs clean wait 60"},
        {{}, "mode = off", "stops clean skip 30"},
        {{"--report-only"}, "mode = clean\nremove = yes", "stops report-only skip 30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(plan(c.arguments, c.file)), c.plan) << c.file;
}

TEST(FleetSettings, PrintsEachPlannedSettingAsTheFileSpellsIt) {
    const SettingsReading reading =
        settingsOf("mode = report-only\nif-cad-running = wait\nhistory-days = 7\nquarantine-days = 9\nremove = yes");
    const ScanPlan plan = planScan(FleetArguments{}, false, &reading.settings);
    EXPECT_EQ(plannedSetting(plan, "mode"), "report-only");
    EXPECT_EQ(plannedSetting(plan, "if-cad-running"), "wait");
    EXPECT_EQ(plannedSetting(plan, "wait-minutes"), "30");
    EXPECT_EQ(plannedSetting(plan, "history-days"), "7");
    EXPECT_EQ(plannedSetting(plan, "quarantine-days"), "9");
    EXPECT_EQ(plannedSetting(plan, "remove"), "yes");
    EXPECT_EQ(plannedSetting(plan, "report-folder"), "");
    EXPECT_EQ(settingKeys().size(), 7u);
}

// What `certutil -hashfile FILE SHA256 >> keep.txt` leaves, on Windows 10, on
// Windows 7 and on a Chinese Windows, is a keep-list; a failure is not.
TEST(KeepListFromCertutil, ReadsCertutilsOutputAsAListOfHashes) {
    const std::string a(64, 'a');
    const std::string spacedB =
        "bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb "
        "bb bb bb bb ";
    const std::string c(64, 'C');
    const std::string text = "SHA256 hash of d:\\office\\acaddoc.lsp:\r\n" + a +
                             "\r\nCertUtil: -hashfile command completed successfully.\r\n"
                             "SHA256 hash of file d:\\office\\acad.lsp:\r\n" +
                             spacedB + "\r\nCertUtil: -hashfile command completed successfully.\r\n" +
                             encoded("GBK", u8"SHA256 的 d:\\图纸\\acad.lsp 哈希:\r\n") + c + "\r\n" +
                             encoded("GBK", u8"CertUtil: -hashfile 命令成功完成。\r\n");
    const KeepList list = parseKeepList(text);
    EXPECT_EQ(list.badLine, 0u);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].sha256, a);
    EXPECT_EQ(list.entries[1].sha256, std::string(64, 'b'));
    EXPECT_EQ(list.entries[2].sha256, std::string(64, 'c'));

    // PowerShell's ">>" writes UTF-16 LE.
    const KeepList fromPowerShell = parseKeepList("\xFF\xFE" + encoded("UTF-16LE", a + "  acaddoc.lsp\r\n"));
    EXPECT_EQ(fromPowerShell.badLine, 0u);
    EXPECT_TRUE(fromPowerShell.holds(a));

    struct Bad {
        std::string text;
        std::size_t line;
    };
    const Bad bad[] = {
        {a + "\r\nCertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n", 2},
        {encoded("GBK", u8"CertUtil: -hashfile 失败: 0x80070002\r\n"), 1},
        {"MD5 hash of d:\\acad.lsp:\r\n" + std::string(32, 'd') + "\r\n", 1},  // certutil without SHA256
        {"SHA256 hash of d:\\acad.lsp:\r\nbb bb bb\r\n", 2},
        {"SHA1 hash of d:\\acad.lsp:\r\n", 1},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(parseKeepList(b.text).badLine, b.line) << b.text;
}

// A scan is due unless one completed since the later of the last start and the
// last local midnight; the local day, not UTC's, and a clock set back.
TEST(OncePerStart, AScanIsDueOncePerStartAndOncePerLocalDay) {
    const int beijing = 8 * 3600;
    const UtcSeconds now = *parseIsoTime("2026-12-12T07:00:00+08:00");  // 2026-12-11 23:00 UTC
    const auto at = [](const char* iso) { return *parseIsoTime(iso); };
    struct Case {
        const char* name;
        const char* lastStart;
        std::optional<UtcSeconds> completed;
        bool due;
    };
    const Case cases[] = {
        {"never scanned", "2026-12-12T06:50:00+08:00", std::nullopt, true},
        {"scanned since this start", "2026-12-12T06:50:00+08:00", at("2026-12-12T06:55:00+08:00"), false},
        {"scanned at the very start", "2026-12-12T06:50:00+08:00", at("2026-12-12T06:50:00+08:00"), false},
        {"scanned before this start", "2026-12-12T06:50:00+08:00", at("2026-12-12T06:40:00+08:00"), true},
        {"Fast Startup: started days ago, scanned this local day", "2026-12-01T08:00:00+08:00",
         at("2026-12-12T00:30:00+08:00"), false},
        {"Fast Startup: started days ago, scanned the local day before (the same UTC day)", "2026-12-01T08:00:00+08:00",
         at("2026-12-11T23:30:00+08:00"), true},
        {"a record from the future", "2026-12-12T06:50:00+08:00", at("2026-12-12T09:00:00+08:00"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanDue(at(c.lastStart), c.completed, now, beijing), c.due) << c.name;
    EXPECT_EQ(startOfLocalDay(now, beijing), at("2026-12-12T00:00:00+08:00"));
    EXPECT_EQ(startOfLocalDay(at("2026-12-12T01:00:00-05:00"), -5 * 3600), at("2026-12-12T00:00:00-05:00"));
}

TEST(OncePerStart, TheRecordReadsBackAndAnythingElseIsNoRecord) {
    const UtcSeconds completed = *parseIsoTime("2026-12-12T06:30:05Z");
    const std::string record = completedScanRecord(completed, completed - 600);
    EXPECT_EQ(record, "{\"completed\":\"2026-12-12T06:30:05Z\",\"last_start\":\"2026-12-12T06:20:05Z\"}\r\n");
    EXPECT_EQ(completedScanTime(record), completed);
    for (const char* other : {"", "{", "[]", "{\"completed\":5}", "{\"completed\":\"yesterday\"}"})
        EXPECT_FALSE(completedScanTime(other)) << other;
}

TEST(FleetTime, ReadsAndWritesTheFilesMoments) {
    EXPECT_EQ(parseIsoTime("2026-12-12T14:30:05+08:00"), parseIsoTime("2026-12-12T06:30:05Z"));
    EXPECT_EQ(parseIsoTime("2026-12-11T22:30:05-08:00"), parseIsoTime("2026-12-12T06:30:05Z"));
    EXPECT_EQ(isoUtc(*parseIsoTime("2026-12-12T14:30:05+08:00")), "2026-12-12T06:30:05Z");
    EXPECT_EQ(compactUtc(*parseIsoTime("2024-02-29T23:59:59Z")), "20240229-235959Z");
    EXPECT_EQ(parseCompactUtc("20240229-235959"), parseIsoTime("2024-02-29T23:59:59Z"));
    EXPECT_EQ(isoUtc(0), "1970-01-01T00:00:00Z");
    for (const char* bad : {"2026-02-29T00:00:00Z", "2026-12-12T24:00:00Z", "2026-12-12 06:30:05Z",
                            "2026-12-12T06:30:05", "2026-12-12T06:30:05+8:00", "2026-13-01T00:00:00Z"})
        EXPECT_FALSE(parseIsoTime(bad)) << bad;
    for (UtcSeconds moment = -86400LL * 800; moment < 86400LL * 365 * 80; moment += 86400LL * 37 + 3671)
        EXPECT_EQ(parseIsoTime(isoUtc(moment)), moment) << moment;
}

TEST(ReportPlacement, NamesTheNewestAndTheHistoryAndKnowsItsOwnFiles) {
    const UtcSeconds started = *parseIsoTime("2026-12-12T14:30:05+08:00");
    EXPECT_EQ(newestReportName("PC-01"), "PC-01.json");
    EXPECT_EQ(historyReportName("PC-01", started), "PC-01-20261212-063005Z.json");
    struct Case {
        const char* file;
        const char* computer;
        bool own;
    };
    const Case cases[] = {
        {"PC-01-20261212-063005Z.json", "PC-01", true},
        {"pc-01-20261212-063005z.JSON", "PC-01", true},
        {"PC-01-20261212-063005Z.json", "PC", false},  // PC-01's, not PC's
        {"PC-01.json", "PC-01", false},
        {"PC-01-20261312-063005Z.json", "PC-01", false},
        {"PC-01-20261212-063005Z.json.cadclean-4.tmp", "PC-01", false},
        {"PC-02-20261212-063005Z.json", "PC-01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ownHistoryReportStart(c.file, c.computer).has_value(), c.own) << c.file << " of " << c.computer;
    EXPECT_EQ(ownHistoryReportStart("PC-01-20261212-063005Z.json", "PC-01"), started);
}

TEST(ReportPlacement, ANewerReportTakesTheNewestsPlaceAndALateOneGoesToTheHistory) {
    EXPECT_TRUE(becomesNewest(100, std::nullopt, false));
    EXPECT_TRUE(becomesNewest(100, std::nullopt, true));  // the one there says no time
    EXPECT_TRUE(becomesNewest(100, 50, true));
    EXPECT_TRUE(becomesNewest(100, 100, true));  // the same report, delivered again
    EXPECT_FALSE(becomesNewest(100, 150, true));
    EXPECT_EQ(reportStart("{\"started\": \"2026-12-12T14:30:05+08:00\"}"), parseIsoTime("2026-12-12T06:30:05Z"));
    EXPECT_FALSE(reportStart("{\"started\": \"2026-12-12T14:30:05+08:0"));
    EXPECT_FALSE(outlivedHistory(0, 90 * 86400, 90));
    EXPECT_TRUE(outlivedHistory(0, 90 * 86400 + 1, 90));
}
