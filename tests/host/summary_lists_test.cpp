// What the summary reads and groups beside the reports: the list of PCs that
// should report, as directory exports write it, and the files and findings of
// many reports grouped across PCs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/reports/expect_list.h"
#include "cli/reports/report_groups.h"

namespace {

// Little-endian UTF-16 of ASCII text, after its byte-order mark, as Windows
// PowerShell 5's `>` writes it.
std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::vector<std::string> namesOf(const std::string& bytes) {
    const std::optional<std::string> text = expectListText(bytes);
    if (!text)
        return {"(not text)"};
    const ExpectList list = readExpectList(*text);
    if (!list.error.empty())
        return {"(" + list.error + ")"};
    return list.names;
}

}  // namespace

TEST(ExpectList, ReadsTheListsDirectoryToolsWrite) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string bytes;
        Names names;
    };
    const Case cases[] = {
        {"Get-ADComputer ... > pcs.txt: UTF-16 LE, a BOM, CRLF", utf16le("DESIGN-01\r\nDESIGN-02\r\n"),
         Names{"DESIGN-01", "DESIGN-02"}},
        {"UTF-16 BE",
         std::string("\xFE\xFF\0D\0-\0"
                     "1\0\n\0E",
                     12),
         Names{"D-1", "E"}},
        {"UTF-8 with a BOM, Chinese names", u8"\uFEFF设计部-01\n前台\n", Names{u8"设计部-01", u8"前台"}},
        {"UTF-8 without one, no last line end", "pc-01\npc-02", Names{"pc-01", "pc-02"}},
        {"dsquery computer -o rdn", "\"DESIGN-01\"\r\n\"DESIGN-02\"\r\n", Names{"DESIGN-01", "DESIGN-02"}},
        {"Export-Csv with its type line",
         "#TYPE Selected.Microsoft.ActiveDirectory.Management.ADComputer\r\n"
         "\"Name\",\"DNSHostName\"\r\n"
         "\"DESIGN-01\",\"design-01.corp.example.com\"\r\n"
         "\"DESIGN-02\",\"\"\r\n",
         Names{"DESIGN-01", "DESIGN-02"}},
        {"CSV whose Name is not the first field", "DNSHostName,name\r\nx.corp,DESIGN-03\r\n", Names{"DESIGN-03"}},
        {"Select Name, as a table", utf16le("\r\nName     \r\n----     \r\nDESIGN-01\r\nDESIGN-02\r\n\r\n\r\n"),
         Names{"DESIGN-01", "DESIGN-02"}},
        {"comments, blanks and indents", "# office 3\n\n  DESIGN-01\t\n# gone: DESIGN-09\n \nDESIGN-02\n",
         Names{"DESIGN-01", "DESIGN-02"}},
        {"one PC under its spellings, first kept",
         "design-01\nDESIGN-01$\nDESIGN-01.corp.example.com\n\\\\Design-01\nDESIGN-02\n",
         Names{"design-01", "DESIGN-02"}},
        {"a name with a blank", "DESIGN 01\n", Names{"(line 1 holds no computer name: DESIGN 01)"}},
        {"a path", "ok\n\nc:\\reports\\DESIGN-01.json\n",
         Names{"(line 3 holds no computer name: c:\\reports\\DESIGN-01.json)"}},
        {"a CSV record without its Name", "Name,OS\r\nDESIGN-01,Windows\r\n,Windows\r\n",
         Names{"(line 3 holds no computer name: ,Windows)"}},
        {"only a DNS suffix", ".corp.example.com\n", Names{"(line 1 holds no computer name: .corp.example.com)"}},
        {"a report given by mistake", "{\n  \"program\": \"cadclean-cli\"\n}\n",
         Names{"(line 2 holds no computer name: \"program\": \"cadclean-cli\")"}},
        {"nothing but comments", "# none yet\r\n", Names{"(it names no computer)"}},
        {"no bytes", "", Names{"(it names no computer)"}},
        {"GBK, as Excel saves it", "\xC9\xE8\xBC\xC6\xB2\xBF\r\n", Names{"(not text)"}},
        {"UTF-16 cut in a character",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         Names{"(not text)"}},
        {"UTF-16 with a lone surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "A\0",
                     6),
         Names{"(not text)"}},
        {"an overlong UTF-8 slash",
         "PC\xC0\xAF"
         "01\n",
         Names{"(not text)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(c.bytes), c.names) << c.what;
}

TEST(ExpectList, MatchesNamesWithoutLetterCaseDollarOrDnsSuffix) {
    for (const char* name : {"DESIGN-03", "design-03", "DESIGN-03$", "Design-03.corp.example.com", "\\\\design-03",
                             " DESIGN-03 ", "design-03$.corp"})
        EXPECT_EQ(computerKey(name), "DESIGN-03") << name;
    EXPECT_EQ(computerKey(u8"设计部-03"), u8"设计部-03");
    EXPECT_NE(computerKey("DESIGN-3"), computerKey("DESIGN-03"));
    EXPECT_NE(computerKey("DESIGN-03A"), computerKey("DESIGN-03"));
}

namespace {

using nlohmann::ordered_json;

ReportRow reportOf(const std::string& computer, const ordered_json& files, const ordered_json& audit = nullptr) {
    ordered_json report = {
        {"program", "cadclean-cli"},
        {"computer", computer},
        {"started", "2026-12-12T14:30:05+08:00"},
        {"mode", "clean"},
        {"files", files},
        {"counts", {{"found", 0}, {"removed", 0}, {"failed", 0}}},
        {"safe_mode_advised", false},
        {"stopped", false},
        {"exit_code", 1},
    };
    if (!audit.is_null())
        report.update(audit);
    return readReport("q:\\r\\" + computer + ".json", report.dump());
}

ordered_json file(const std::string& path, const std::string& outcome, const std::string& sha256) {
    return {{"path", path}, {"outcome", outcome}, {"sha256", sha256.empty() ? ordered_json() : ordered_json(sha256)}};
}

const std::string kOffice = std::string(64, 'c');   // the office's own acaddoc.lsp
const std::string kMalware = std::string(64, 'e');  // the malware's acad.lsp

// Four PCs: the office's acaddoc.lsp on three (kept on one, on another under a
// name of another case), the malware on two, one file unread.
std::vector<ReportRow> officeReports() {
    return {
        reportOf("DESIGN-01", {file("d:\\cad\\acaddoc.lsp", "removed", kOffice),
                               file("d:\\drawings\\acad.lsp", "removed", kMalware)}),
        reportOf("DESIGN-02",
                 {file("c:\\cad\\ACADDOC.LSP", "kept", kOffice), file("c:\\acad.lsp", "failed", std::string(64, 'E')),
                  file("c:\\acad.lsp", "failed", kMalware)}),
        reportOf(u8"设计部-03", {file("d:\\cad\\acaddoc.lsp", "removed", kOffice),
                                 file(u8"d:\\图纸\\acad.fas", "removed", std::string(64, 'f')),
                                 file("d:\\x\\acad.vlx", "failed", "")}),
        reportOf("FRONT-04", ordered_json::array()),
        unreadableReport("q:\\r\\DESIGN-05.json", "empty"),
    };
}

}  // namespace

TEST(GroupByHash, CountsPcsFilesAndOutcomesOfEachContent) {
    const Groups groups = groupReports(officeReports());
    ASSERT_EQ(groups.hashes.size(), 3u);
    const HashGroup& office = groups.hashes[0];
    EXPECT_EQ(office.sha256, kOffice);
    EXPECT_EQ(office.computers, (std::vector<std::string>{"DESIGN-01", "DESIGN-02", u8"设计部-03"}));
    EXPECT_EQ(office.files, 3u);
    EXPECT_EQ(office.outcomes, (std::array<std::size_t, kTargetOutcomes>{2, 0, 0, 1, 0}));
    EXPECT_EQ(office.names, (std::vector<std::string>{"ACADDOC.LSP", "acaddoc.lsp"}));
    EXPECT_EQ(office.samplePath, "d:\\cad\\acaddoc.lsp");
    EXPECT_EQ(office.sampleComputer, "DESIGN-01");
    // The same SHA-256 in either letter case is one content; a file listed
    // twice (its removal failed twice) counts twice, its PC once.
    const HashGroup& malware = groups.hashes[1];
    EXPECT_EQ(malware.sha256, kMalware);
    EXPECT_EQ(malware.computers, (std::vector<std::string>{"DESIGN-01", "DESIGN-02"}));
    EXPECT_EQ(malware.files, 3u);
    EXPECT_EQ(malware.outcomes, (std::array<std::size_t, kTargetOutcomes>{1, 2, 0, 0, 0}));
    EXPECT_EQ(groups.hashes[2].computers, (std::vector<std::string>{u8"设计部-03"}));
    EXPECT_EQ(groups.unhashed.files, 1u);
    EXPECT_EQ(groups.unhashed.computers, (std::vector<std::string>{u8"设计部-03"}));
    EXPECT_EQ(groups.reports, 4u);
    EXPECT_EQ(groups.pcs, 4u);
    ASSERT_EQ(groups.unreadable.size(), 1u);
    EXPECT_EQ(groups.unreadable[0].name, "DESIGN-05.json");
}

TEST(GroupByHash, CountsAPcOnceUnderAnySpellingOfItsName) {
    // With the history asked for, a PC has several reports.
    const ordered_json files = ordered_json::array({file("d:\\acad.lsp", "removed", kMalware)});
    const Groups groups = groupReports({reportOf("DESIGN-01", files), reportOf("design-01", files)});
    ASSERT_EQ(groups.hashes.size(), 1u);
    EXPECT_EQ(groups.hashes[0].computers, (std::vector<std::string>{"DESIGN-01"}));
    EXPECT_EQ(groups.hashes[0].files, 2u);
    EXPECT_EQ(groups.pcs, 1u);
    EXPECT_EQ(groups.reports, 2u);
}

TEST(GroupByHash, ShowsTheMostSharedContentFirstAsTextAndCsv) {
    const Groups groups = groupReports(officeReports());
    EXPECT_EQ(hashGroupsText(groups),
              "PCs  files  sha256                                                            names\n"
              "  3      3  " +
                  kOffice +
                  "  ACADDOC.LSP, acaddoc.lsp\n"
                  "    removed 2, kept 1; on DESIGN-01, DESIGN-02, "
                  u8"设计部-03"
                  "; e.g. d:\\cad\\acaddoc.lsp\n"
                  "  2      3  " +
                  kMalware +
                  "  acad.lsp\n"
                  "    removed 1, failed 2; on DESIGN-01, DESIGN-02; e.g. d:\\drawings\\acad.lsp\n"
                  "  1      1  " +
                  std::string(64, 'f') +
                  "  acad.fas\n"
                  "    removed 1; on "
                  u8"设计部-03"
                  "; e.g. "
                  u8"d:\\图纸\\acad.fas"
                  "\n"
                  "\n"
                  "4 reports of 4 PCs: 7 files of 3 contents\n"
                  "1 file without a SHA-256 (their content could not be read), on "
                  u8"设计部-03"
                  "\n"
                  "1 report could not be read:\n"
                  "  DESIGN-05.json: empty\n");
    EXPECT_EQ(hashGroupsCsv(groups),
              "\xEF\xBB\xBFsha256,pcs,files,removed,failed,reported,kept,other,names,sample_path,sample_computer,"
              "computers\r\n" +
                  kOffice +
                  ",3,3,2,0,0,1,0,ACADDOC.LSP|acaddoc.lsp,d:\\cad\\acaddoc.lsp,DESIGN-01,"
                  "DESIGN-01|DESIGN-02|"
                  u8"设计部-03"
                  "\r\n" +
                  kMalware + ",2,3,1,2,0,0,0,acad.lsp,d:\\drawings\\acad.lsp,DESIGN-01,DESIGN-01|DESIGN-02\r\n" +
                  std::string(64, 'f') +
                  ",1,1,1,0,0,0,0,acad.fas,"
                  u8"d:\\图纸\\acad.fas,设计部-03,设计部-03"
                  "\r\n"
                  ",1,1,0,1,0,0,0,acad.vlx,d:\\x\\acad.vlx,"
                  u8"设计部-03,设计部-03"
                  "\r\n");
}

TEST(GroupByFinding, ShowsWhichPcsShareAFinding) {
    const auto audit = [](std::vector<std::string> ids) {
        ordered_json footholds = ordered_json::array();
        for (const std::string& id : ids)
            footholds.push_back({{"id", id},
                                 {"kind", id == "run-dwgrun" ? "run-key" : "startup-folder"},
                                 {"place", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\" + id},
                                 {"evidence", "x"},
                                 {"sha256", nullptr},
                                 {"advice", {{"zh", u8"删除"}, {"en", "Delete the value."}}}});
        return ordered_json{{"footholds", footholds}, {"risky_settings", ordered_json::array()}};
    };
    const std::vector<ReportRow> reports = {
        reportOf("DESIGN-01", ordered_json::array(), audit({"run-dwgrun", "startup-acad"})),
        reportOf("DESIGN-02", ordered_json::array(), audit({"run-dwgrun"})),
        reportOf("DESIGN-03", ordered_json::array(),
                 {{"footholds", ordered_json::array()},
                  {"risky_settings",
                   {{{"id", "secureload-0"}, {"setting", "SECURELOAD"}, {"value", 0}, {"profile", "CAD"}}}}}),
        reportOf("FRONT-04", ordered_json::array()),
    };
    const Groups groups = groupReports(reports);
    EXPECT_EQ(findingGroupsText(groups),
              "PCs  kind            id\n"
              "  2  run-key         run-dwgrun\n"
              "    on DESIGN-01, DESIGN-02; e.g. HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\run-dwgrun\n"
              "    advice: Delete the value.\n"
              "  1  risky setting   secureload-0\n"
              "    on DESIGN-03; e.g. SECURELOAD = 0 (CAD)\n"
              "  1  startup-folder  startup-acad\n"
              "    on DESIGN-01; e.g. HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\startup-acad\n"
              "    advice: Delete the value.\n"
              "\n"
              "4 reports of 4 PCs: 3 findings\n"
              "1 PC's report leaves the audit out: FRONT-04\n");
    EXPECT_EQ(findingGroupsCsv(groups),
              "\xEF\xBB\xBFid,kind,pcs,findings,sample_place,advice,computers\r\n"
              "run-dwgrun,run-key,2,2,HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\run-dwgrun,"
              "Delete the value.,DESIGN-01|DESIGN-02\r\n"
              "secureload-0,risky setting,1,1,SECURELOAD = 0 (CAD),,DESIGN-03\r\n"
              "startup-acad,startup-folder,1,1,HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\startup-acad,"
              "Delete the value.,DESIGN-01\r\n");
}
