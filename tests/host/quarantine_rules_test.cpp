// The quarantine's index as a reader takes it, and what a restore and a scan's
// outputs refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/console/exit_code.h"
#include "cli/keep_lists/keep_list_format.h"
#include "cli/paths/output_rules.h"
#include "cli/paths/path_forms.h"
#include "cli/paths/scan_paths.h"
#include "cli/quarantine/index.h"
#include "cli/quarantine/leftovers.h"
#include "cli/quarantine/rules.h"
#include "cli/quarantine/run_names.h"

namespace {

// The run every helper belongs to. Ids are this run, a dot and a number, and read() gives it to
// the reader, so an id from any other run is refused.
const std::string kRun = "20261212-143005";

// Builds an entry that reads as good, numbered `number`. Its id and stored name carry the same
// number, which the reader checks, and its hash is 64 lowercase hex digits. The other fields are
// fixed, so each test changes only what it tests.
QuarantinedFile entry(int number, const std::string& path = "d:\\proj\\acad.lsp") {
    QuarantinedFile file;
    file.id = kRun + "." + std::to_string(number);
    file.stored = std::to_string(number) + ".quarantined";
    file.path = path;
    file.size = 12;
    file.sha256 = std::string(64, 'a');
    file.removed = "2026-12-12T14:30:05+08:00";
    file.attributes = 32;
    file.created = 1;
    file.accessed = 2;
    file.written = 3;
    return file;
}

// Feeds `text` to a reader for kRun in pieces of `pieceSize` bytes, the last one shorter, then
// returns what finish() makes of it. Zero means one piece. For example, 10 bytes in pieces of 7 go
// as 7 then 3, so a line split across feeds must read as if it came whole. An empty text feeds
// nothing, so a zero piece size never loops.
IndexReading read(const std::string& text, std::size_t pieceSize = 0) {
    IndexReader reader(kRun);
    if (pieceSize == 0)
        pieceSize = text.size();
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        reader.feed(text.data() + at, std::min(pieceSize, text.size() - at));
    return reader.finish();
}

// The ids of the accepted files in reading order, so a test checks both which files were kept and
// their order.
std::vector<std::string> idsOf(const IndexReading& reading) {
    std::vector<std::string> ids;
    for (const QuarantinedFile& file : reading.files)
        ids.push_back(file.id);
    return ids;
}

// The index line numbers of the problems, counted from 1.
std::vector<std::size_t> linesOf(const std::vector<IndexLineProblem>& problems) {
    std::vector<std::size_t> lines;
    for (const IndexLineProblem& problem : problems)
        lines.push_back(problem.line);
    return lines;
}

}  // namespace

TEST(QuarantineIndex, AnEntryReadsBackAsItWasWrittenAndGoneTakesItOut) {
    const QuarantinedFile written = entry(1, u8"d:\\名 字\\ACAD.LSP");
    // Entry 1, then entry 2, then a gone line for 1. Only 2 stays, 1 is recorded among the gone
    // numbers, and the highest number is 2.
    const IndexReading reading = read(entryLine(written) + entryLine(entry(2)) + goneLine(kRun + ".1"));
    ASSERT_EQ(idsOf(reading), std::vector<std::string>{kRun + ".2"});
    EXPECT_EQ(reading.goneNumbers, std::vector<std::uint64_t>{1});
    EXPECT_EQ(reading.highestNumber, 2u);

    // Read alone, a path with non-ASCII characters, a blank and upper case comes back byte for
    // byte, along with its hash and times.
    const QuarantinedFile back = read(entryLine(written)).files.at(0);
    EXPECT_EQ(back.path, written.path);
    EXPECT_EQ(back.sha256, written.sha256);
    EXPECT_EQ(back.written, written.written);
    EXPECT_TRUE(read(entryLine(written)).damaged.empty());
}

// A repair's entries carry their kind, and a repaired file's entry what repair
// left at the path; a removal's line is written as it always was, so a reader
// made before repair reads it, and a line without a kind is a removal.
TEST(QuarantineIndex, ARepairsEntriesReadBackWithTheirKind) {
    QuarantinedFile repaired = entry(1, "c:\\acad\\Support\\acad2021doc.lsp");
    repaired.kind = EntryKind::repaired;
    repaired.repairedSize = 9;
    repaired.repairedSha256 = std::string(64, 'b');
    QuarantinedFile foothold = entry(2, "c:\\acad\\Help\\logo.gif");
    foothold.kind = EntryKind::foothold;
    const IndexReading reading = read(entryLine(repaired) + entryLine(foothold) + entryLine(entry(3)));
    // When fewer than three entries come back, the first refusal's reason is printed with the
    // failure.
    ASSERT_EQ(reading.files.size(), 3u) << (reading.refused.empty() ? "" : reading.refused.front().why);
    EXPECT_EQ(reading.files[0].kind, EntryKind::repaired);
    EXPECT_EQ(reading.files[0].repairedSize, 9u);
    EXPECT_EQ(reading.files[0].repairedSha256, std::string(64, 'b'));
    EXPECT_EQ(reading.files[1].kind, EntryKind::foothold);
    EXPECT_EQ(reading.files[2].kind, EntryKind::removed);
    EXPECT_EQ(entryLine(entry(3)).find("kind"), std::string::npos);
    EXPECT_NE(entryLine(repaired).find("\"kind\":\"repaired\""), std::string::npos);
}

// An entry whose kind is unknown, or a repaired file's without what repair left,
// is never put back as if it were a removal.
TEST(QuarantineIndex, AnEntryOfAnUnknownKindOrMissingItsRepairIsNotPutBack) {
    QuarantinedFile repaired = entry(1, "c:\\acad\\Support\\acad.lsp");
    repaired.kind = EntryKind::repaired;
    repaired.repairedSha256 = std::string(64, 'b');
    std::string unknown = entryLine(entry(2));
    // Puts a kind the reader does not know right after the opening brace of entry 2's line.
    unknown.insert(1, "\"kind\":\"rewritten\",");
    std::string withoutRepair = entryLine(repaired);
    // Cuts the repaired_size field out, from its leading comma up to the next comma, so the line
    // no longer has what repair left.
    const std::size_t field = withoutRepair.find(",\"repaired_size\"");
    withoutRepair.erase(field, withoutRepair.find(',', field + 1) - field);
    // A copy of the repaired entry, moved to number 3 so that its id and stored name still agree
    // with each other.
    QuarantinedFile badHash = repaired;
    badHash.id = kRun + ".3";
    badHash.stored = "3.quarantined";
    // Sixty-four characters, but the first is upper case. The test expects this entry to be
    // refused for its repaired file's hash.
    badHash.repairedSha256 = "B" + std::string(63, 'b');
    // The first index line, with the unknown kind, and the third, with the bad repaired hash, are
    // refused with reasons. The second, which lacks its repaired size, counts as damaged. No line
    // is accepted, yet the highest number still reaches 3.
    const IndexReading reading = read(unknown + withoutRepair + entryLine(badHash));
    EXPECT_TRUE(reading.files.empty());
    ASSERT_EQ(reading.refused.size(), 2u);
    EXPECT_NE(reading.refused[0].why.find("\"rewritten\" is not one this program knows"), std::string::npos);
    EXPECT_NE(reading.refused[1].why.find("repaired file's SHA-256"), std::string::npos);
    EXPECT_EQ(linesOf(reading.damaged), std::vector<std::size_t>{2});
    EXPECT_EQ(reading.highestNumber, 3u);
}

// A crash or a full disk cuts a line short; a writer that comes later starts a
// line of its own, so the cut line ends up in the middle. It is skipped, named
// by its number, and every other line still counts, in whatever pieces the
// bytes arrive.
TEST(QuarantineIndex, ADamagedLineAnywhereCostsNoOtherLine) {
    // The first 40 characters of entry 3's line. The text then adds a newline, making the third
    // index line the cut one.
    const std::string torn = entryLine(entry(3)).substr(0, 40);
    // Index lines in order: entries 1 and 2, the cut line, a gone line for 1, a line that is not
    // JSON, entry 4, and a gone line left unfinished with no newline. Entry 1 drops out through
    // its gone line, so only 2 and 4 stay.
    const std::string text = entryLine(entry(1)) + entryLine(entry(2)) + torn + "\n" + goneLine(kRun + ".1") +
                             "not json at all\n" + entryLine(entry(4)) + "{\"gone\": \"20";
    // Pieces of the whole text, of 1 byte and of 7 bytes cut the lines at different places. The
    // reading must come out the same each time.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        const IndexReading reading = read(text, piece);
        EXPECT_EQ(idsOf(reading), (std::vector<std::string>{kRun + ".2", kRun + ".4"})) << piece;
        EXPECT_EQ(linesOf(reading.damaged), (std::vector<std::size_t>{3, 5, 7})) << piece;
        // The unfinished last line counts as damaged and also sets endsMidLine.
        EXPECT_TRUE(reading.endsMidLine);
    }
}

TEST(QuarantineIndex, ALineLongerThanAnyScanWritesIsDamagedNotRead) {
    // One line three times kLongestIndexLine, fed in 4096-byte pieces so that it spans many feeds.
    // It must be damaged as the first line, with a reason that names 64 KiB, and the entry after
    // it must still be read.
    std::string huge = "{\"id\": \"" + std::string(kLongestIndexLine * 3, 'x') + "\"}\n";
    const IndexReading reading = read(huge + entryLine(entry(1)), 4096);
    EXPECT_EQ(idsOf(reading), std::vector<std::string>{kRun + ".1"});
    ASSERT_EQ(reading.damaged.size(), 1u);
    EXPECT_EQ(reading.damaged[0].line, 1u);
    EXPECT_NE(reading.damaged[0].why.find("64 KiB"), std::string::npos);
}

TEST(QuarantineIndex, EntriesThatNoScanOfThisRunWroteAreRefusedWithWhy) {
    QuarantinedFile otherRun = entry(1);
    otherRun.id = "20250101-000000.1";
    QuarantinedFile otherCopy = entry(2);
    otherCopy.stored = "3.quarantined";
    QuarantinedFile badHash = entry(4);
    badHash.sha256 = "abc";
    // Index lines in order: another run's id; a stored name whose number differs from its id's; a
    // short hash; a path with a forward slash; entry 6; entry 7; and entry 6 again at another
    // path.
    const std::string text = entryLine(otherRun) + entryLine(otherCopy) + entryLine(badHash) +
                             entryLine(entry(5, "d:\\a/..\\x.bat")) + entryLine(entry(6)) + entryLine(entry(7)) +
                             entryLine(entry(6, "d:\\other\\acad.lsp"));
    const IndexReading reading = read(text);
    EXPECT_EQ(idsOf(reading), std::vector<std::string>{kRun + ".7"});
    // Both lines that share the id ending in .6 are refused, the first of them as well, so neither
    // path is trusted.
    EXPECT_EQ(linesOf(reading.refused), (std::vector<std::size_t>{1, 2, 3, 4, 5, 7}));
    // refusal() finds a refused entry by its id and gives null for an entry that was accepted.
    EXPECT_NE(reading.refusal("20250101-000000.1")->why.find("not one this run gave"), std::string::npos);
    EXPECT_NE(reading.refusal(kRun + ".4")->why.find("SHA-256"), std::string::npos);
    EXPECT_NE(reading.refusal(kRun + ".5")->why.find("forward slash"), std::string::npos);
    EXPECT_NE(reading.refusal(kRun + ".6")->why.find("share its id"), std::string::npos);
    EXPECT_EQ(reading.refusal(kRun + ".7"), nullptr);
    EXPECT_EQ(reading.highestNumber, 7u);
}

TEST(QuarantineIndex, StoredNamesAreDigitsAndTheSuffixOnly) {
    // Only a positive number with no leading zero, followed by exactly ".quarantined", gives a
    // number. Everything else gives zero, including twenty nines, which is past what 64 bits hold,
    // so zero never names a copy.
    EXPECT_EQ(storedNumber("12.quarantined"), 12u);
    for (const char* name : {"0.quarantined", "012.quarantined", ".quarantined", "1a.quarantined", "1.quarantine",
                             "..\\1.quarantined", "99999999999999999999.quarantined"})
        EXPECT_EQ(storedNumber(name), 0u) << name;
    EXPECT_EQ(storedName(12), "12.quarantined");
}

// One recorded path, and a fragment of the fault that recordedPathFault is expected to report for
// it.
struct PathCase {
    const char* path;
    const char* fault;  // a part of why it is refused; "" when it is not
};

// gtest calls PrintTo to name a parameter in failure messages, and printing only the path keeps
// those messages short.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.path;
}

class RecordedPathTest : public ::testing::TestWithParam<PathCase> {};

// Accepted paths stand beside paths refused under each rule: forward slashes, "." and ".." names,
// empty names, names ending in a dot or a blank, device names with or without an extension,
// characters outside path syntax, a missing or bad drive, and file names that no scan removes. A
// share path counts like a drive once both the server and the share are named.
const PathCase kPathCases[] = {
    {"d:\\acad.lsp", ""},
    {u8"c:\\Users\\王工\\图纸\\ACAD.LSP", ""},
    {"d:\\a b\\x.y\\acaddoc.lsp", ""},
    {"d:\\a/..\\acad.lsp", "forward slash"},
    {"d:/acad.lsp", "forward slash"},
    {"d:\\..\\acad.lsp", "\"..\""},
    {"d:\\.\\acad.lsp", "\".\""},
    {"d:\\\\acad.lsp", "empty name"},
    {"d:\\x\\", "empty name"},
    {"d:\\x.\\acad.lsp", "ends in a dot or a blank"},
    {"d:\\x \\acad.lsp", "ends in a dot or a blank"},
    {"d:\\acad.lsp.", "ends in a dot or a blank"},
    {"d:\\NUL\\acad.lsp", "device"},
    {"d:\\con.txt\\acad.lsp", "device"},
    {"d:\\Com1\\acad.lsp", "device"},
    {"d:\\lpt\xC2\xB9\\acad.lsp", "device"},
    {"d:\\CONOUT$\\acad.lsp", "device"},
    {"d:\\acad.lsp:evil", "syntax"},
    {"d:\\a?\\acad.lsp", "syntax"},
    {"d:\\a\tb\\acad.lsp", "syntax"},
    {"d:acad.lsp", "drive"},
    {"\\\\server\\share\\acad.lsp", ""},
    {"\\\\fileserver\\图纸\\项目\\ACAD.LSP", ""},
    {"\\\\server\\share", "names no file"},
    {"\\\\server\\share\\", "empty name"},
    {"\\\\server\\\\acad.lsp", "drive"},
    {"\\\\?\\d:\\acad.lsp", "syntax"},
    {"\\\\.\\d:\\acad.lsp", "\".\""},
    {"\\\\server\\NUL\\acad.lsp", "device"},
    {"\\\\server\\share\\..\\acad.lsp", "\"..\""},
    {"1:\\acad.lsp", "drive"},
    {"d:\\x.bat", "not one a scan removes"},
    {"d:\\NUL", "device"},
    {"d:\\acad.lsp.bak", "not one a scan removes"},
};

// An empty expected fragment demands no fault at all. Otherwise the fault only has to contain the
// fragment, so the words around it may change.
TEST_P(RecordedPathTest, RestoreWritesOnlyThePlainFormAScanRecords) {
    const std::string fault = recordedPathFault(GetParam().path);
    if (*GetParam().fault == '\0')
        EXPECT_EQ(fault, "");
    else
        EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << "why: " << fault;
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordedPathTest, ::testing::ValuesIn(kPathCases));

// A repair's entries name files no scan removes; each kind has its own names,
// and a removal keeps the scan's.
TEST(RecordedPath, EachKindOfEntryHasItsOwnNames) {
    struct Case {
        const char* path;
        EntryKind kind;
        const char* fault;
    } const cases[] = {
        {u8"c:\\Program Files\\Autodesk\\AutoCAD 2021\\Support\\acad2021doc.lsp", EntryKind::repaired, ""},
        {u8"e:\\共享\\工具.LSP", EntryKind::repaired, ""},
        {"c:\\x\\acad.mnl", EntryKind::repaired, ""},
        {"c:\\x\\acad.lsp", EntryKind::repaired, ""},
        {"c:\\x\\logo.gif", EntryKind::repaired, "support file"},
        {"c:\\x\\acad.fas", EntryKind::repaired, "support file"},
        {"c:\\x\\Help\\logo.gif", EntryKind::foothold, ""},
        {"c:\\x\\Help\\readme", EntryKind::foothold, ""},
        {"c:\\x\\acad.vlx", EntryKind::foothold, "a scan removes"},
        {"c:\\Windows\\System32\\evil.DLL", EntryKind::foothold, "runs as a program"},
        {"c:\\x\\logo.gif.exe", EntryKind::foothold, "runs as a program"},
        {"c:\\x\\run.bat", EntryKind::foothold, "runs as a program"},
        {"c:\\x\\..\\logo.gif", EntryKind::foothold, "\"..\""},
        {"c:\\x\\logo.gif", EntryKind::removed, "not one a scan removes"},
        {"c:\\x\\acad2021doc.lsp", EntryKind::removed, "not one a scan removes"},
    };
    // Each kind of entry has its own names. Repaired entries take support files such as .lsp and
    // .mnl. A foothold is refused when it runs as a program or has a name a scan removes. A
    // removal takes only the names a scan removes. The path rules hold for all three kinds.
    for (const Case& c : cases) {
        const std::string fault = recordedPathFault(c.path, c.kind);
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "") << c.path;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.path << ": " << fault;
    }
}

TEST(RecordedPath, ANulCharacterInsideIsRefused) {
    // The length, 16, is given so that the NUL byte and the ".bat" after it stay in the string,
    // and the fault must name NUL.
    EXPECT_NE(recordedPathFault(std::string("d:\\acad.lsp\0.bat", 16)).find("NUL"), std::string::npos);
}

TEST(RestoreRules, AnIdBelongsToItsOwnRunAndItsOwnCopy) {
    // An id belongs to a run only when it is that run's name, a dot and a number matching the
    // stored name. A run whose name extends another's with "-2" is a different run. An empty
    // number, a non-digit, or a stored name with a folder in front is refused.
    EXPECT_TRUE(idBelongsToRun(kRun + ".7", kRun, "7.quarantined"));
    EXPECT_TRUE(idBelongsToRun(kRun + "-2.7", kRun + "-2", "7.quarantined"));
    EXPECT_FALSE(idBelongsToRun(kRun + "-2.7", kRun, "7.quarantined"));
    EXPECT_FALSE(idBelongsToRun(kRun + ".7", kRun, "8.quarantined"));
    EXPECT_FALSE(idBelongsToRun(kRun + ".", kRun, ".quarantined"));
    EXPECT_FALSE(idBelongsToRun(kRun + ".x", kRun, "x.quarantined"));
    EXPECT_FALSE(idBelongsToRun(kRun + ".7", kRun, "..\\7.quarantined"));
}

// The state of the restore place, whether --force was given, and the refusal the row expects.
struct PlaceCase {
    RestorePlace place;
    bool force;
    const char* refusal;  // a part of it; "" when the file may be put back
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << (c.force ? "--force, " : "") << "refusal " << c.refusal;
}

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Builds a RestorePlace by letting a captureless lambda set its flags, so each table row stays one
// expression. A captureless lambda converts to the plain function pointer taken here.
RestorePlace place(void (*set)(RestorePlace&)) {
    RestorePlace p;
    set(p);
    return p;
}

// Rows pair what stands at the place, or on the way to it, with the refusal expected under the
// root d:\\. Force replaces an ordinary file or a link at the place. It never overrides a folder
// there, a file or link standing where a folder on the way should be, a missing drive, a place
// inside the program's data folder, or a file this restore has just put there.
const PlaceCase kPlaceCases[] = {
    {RestorePlace{}, false, ""},
    {place([](RestorePlace& p) { p.fileAtPath = true; }), false, "a file is there already (--force replaces it)"},
    {place([](RestorePlace& p) { p.fileAtPath = true; }), true, ""},
    {place([](RestorePlace& p) { p.fileAtPath = p.restoredHereJustNow = true; }), true, "just put another file"},
    {place([](RestorePlace& p) { p.fileAtPath = p.sameBytesAtPath = true; }), false, ""},
    {place([](RestorePlace& p) { p.fileAtPath = p.restoredHereJustNow = p.restoredAtThisPath = true; }), true,
     "another copy of this file, from another run"},
    {place([](RestorePlace& p) {
         // Another run's copy of this same path, with the same bytes, is already in place and is
         // accepted without force. The row before it, whose bytes differ, is refused even with
         // force.
         p.fileAtPath = p.restoredHereJustNow = p.restoredAtThisPath = p.sameBytesAtPath = true;
     }),
     false, ""},
    {place([](RestorePlace& p) { p.fileAtPath = p.sameBytesAtPath = p.restoredHereJustNow = true; }), false,
     "just put another file"},
    {place([](RestorePlace& p) { p.folderAtPath = true; }), true, "a folder is there"},
    // A link at the place is never the file, even to a file of the same bytes.
    {place([](RestorePlace& p) { p.fileAtPath = p.linkAtPath = true; }), false, "a link is there"},
    {place([](RestorePlace& p) { p.fileAtPath = p.linkAtPath = p.sameBytesAtPath = true; }), false, "a link is there"},
    {place([](RestorePlace& p) { p.fileAtPath = p.linkAtPath = true; }), true, ""},
    {place([](RestorePlace& p) { p.fileOnTheWay = "d:\\proj"; }), true, "the file d:\\proj stands where its folder"},
    {place([](RestorePlace& p) { p.rootMissing = true; }), true, "the drive d: is not there"},
    {place([](RestorePlace& p) { p.inDataFolder = true; }), true, "lies in the program's own data folder"},
    {place([](RestorePlace& p) { p.inDataFolder = p.fileAtPath = p.sameBytesAtPath = true; }), false,
     "lies in the program's own data folder"},
    {place([](RestorePlace& p) {
         // A link on the way to the place is refused even with --force, whereas a link at the
         // place itself gives way to force.
         p.link = "d:\\proj";
         p.fileAtPath = true;
     }),
     true, "d:\\proj on its way is a link"},
};

TEST_P(PlaceTest, WhatStandsAtOrOnTheWayToThePlaceDecides) {
    // The root passed in is what a missing-root refusal names, here "the drive d:".
    const std::string refusal = placeRefusal(GetParam().place, "d:\\", GetParam().force);
    if (*GetParam().refusal == '\0')
        EXPECT_EQ(refusal, "");
    else
        EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << "refusal: " << refusal;
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceTest, ::testing::ValuesIn(kPlaceCases));

TEST(RestoreRules, AShareThatIsNotThereIsNamedAsAShare) {
    RestorePlace gone;
    gone.rootMissing = true;
    EXPECT_EQ(placeRefusal(gone, "\\\\fileserver\\drawings\\", false),
              "the share \\\\fileserver\\drawings is not there");
}

// Only the same bytes, in a plain file reached without a link, count as already in place. A file
// this restore just put there counts only when it is another run's copy of this same path.
TEST(RestoreRules, OnlyTheSameBytesAtThePlaceAreAlreadyInPlace) {
    RestorePlace same;
    same.fileAtPath = same.sameBytesAtPath = true;
    EXPECT_TRUE(isAlreadyInPlace(same));
    RestorePlace other = same;
    other.sameBytesAtPath = false;
    EXPECT_FALSE(isAlreadyInPlace(other));
    RestorePlace link = same;
    link.linkAtPath = true;
    EXPECT_FALSE(isAlreadyInPlace(link));
    RestorePlace twin = same;
    twin.restoredHereJustNow = true;
    EXPECT_FALSE(isAlreadyInPlace(twin));
    RestorePlace samePathFromAnotherRun = twin;
    samePathFromAnotherRun.restoredAtThisPath = true;
    EXPECT_TRUE(isAlreadyInPlace(samePathFromAnotherRun));
    RestorePlace throughLink = same;
    throughLink.link = "d:\\proj";
    EXPECT_FALSE(isAlreadyInPlace(throughLink));
}

// The original of a repaired file goes back over what repair left, or where
// nothing is; over a file changed since, only when forced.
TEST(RestoreRules, ARepairedFilesOriginalGoesBackOnlyOverTheRepairUnlessForced) {
    // As the row comments read them, the three flags say whether a file is at the path, whether it
    // holds the repaired bytes, and whether it holds the original bytes.
    struct Case {
        RepairedPlace place;
        bool force;
        bool refused;
    } const cases[] = {
        {{true, true, false}, false, false},    // the repaired bytes are there
        {{false, false, false}, false, false},  // nothing is there
        {{true, false, true}, false, false},    // the original is back already
        {{true, false, false}, false, true},    // changed since the repair
        {{true, false, false}, true, false},    // ... and forced
    };
    for (const Case& c : cases)
        EXPECT_EQ(repairedPlaceRefusal(c.place, c.force).empty(), !c.refused)
            << c.place.fileAtPath << c.place.repairedBytesAtPath << c.place.originalBytesAtPath << c.force;
    // The refusal for a file changed since the repair points the user to --force.
    EXPECT_NE(repairedPlaceRefusal({true, false, false}, false).find("--force"), std::string::npos);
}

TEST(RestoreRules, KeepTakesOnlyAScansRemovals) {
    // Only a removal can be kept. A repaired entry's refusal names support files, and a foothold
    // is refused for some reason as well.
    EXPECT_EQ(keepRefusal(EntryKind::removed), "");
    EXPECT_NE(keepRefusal(EntryKind::repaired).find("support file"), std::string::npos);
    EXPECT_NE(keepRefusal(EntryKind::foothold), "");
}

TEST(RestoreRules, ExitCodeAnIndexNotWrittenThenAFileLeftThenARunInUse) {
    // In these rows, a true third or fifth field gives kCannotWrite, a nonzero first or fourth
    // field gives kSomethingLeft, the second field alone gives kInUse, and all zeros give
    // kNothingFound. kInUse is also checked against its number, 75.
    EXPECT_EQ(restoreExitCode({}), exitcode::kNothingFound);
    EXPECT_EQ(restoreExitCode({0, 1, false}), exitcode::kInUse);
    EXPECT_EQ(restoreExitCode({1, 1, false}), exitcode::kSomethingLeft);
    EXPECT_EQ(restoreExitCode({1, 1, true}), exitcode::kCannotWrite);
    EXPECT_EQ(restoreExitCode({0, 1, false, 1}), exitcode::kSomethingLeft) << "a skipped line is never hidden";
    EXPECT_EQ(restoreExitCode({0, 0, false, 0, true}), exitcode::kCannotWrite) << "a quarantine not read is no success";
    EXPECT_EQ(exitcode::kInUse, 75);
}

struct OutputCase {
    OutputFacts facts;
    const char* fault;  // a part of why it is refused; "" when it is not
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.facts.name << (c.facts.insideQuarantine ? " in the quarantine" : "")
         << (c.facts.insideDataFolder ? " in the data folder" : "") << " " << c.facts.sameFileAs;
}

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

// Each row gives the output's file name, whether it lies in the quarantine, whether it lies in the
// program's data folder, and which other file of the command it is the same file as. A name the
// scan removes is refused ahead of every other rule, regardless of case, but only as a whole name,
// so "acad.lsp.log" passes. Lying in the quarantine is reported ahead of lying in the data folder.
const OutputCase kOutputCases[] = {
    {{"scan.log", false, false, ""}, ""},
    {{"ACAD.LSP", false, false, ""}, "a name the scan removes"},
    {{"_Desktop.ini", false, false, ""}, "a name the scan removes"},
    {{"acad.lsp.log", false, false, ""}, ""},
    {{"index.jsonl", true, false, ""}, "in the quarantine"},
    {{"1.quarantined", true, false, ""}, "in the quarantine"},
    {{"scan.log", false, false, "the report"}, "it is the report too"},
    {{"keep.txt", false, false, "the machine's keep-list"}, "it is the machine's keep-list too"},
    {{"acad.lsp", true, false, "the report"}, "a name the scan removes"},
    {{"keep.txt", false, true, ""}, "the program's own data folder"},
    {{"x.json", true, true, ""}, "in the quarantine"},
};

TEST_P(OutputTest, AnOutputNeverLandsOnATargetTheQuarantineOrAnotherFileOfTheCommand) {
    const std::string fault = outputFault(GetParam().facts);
    if (*GetParam().fault == '\0')
        EXPECT_EQ(fault, "");
    else
        EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << "fault: " << fault;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputTest, ::testing::ValuesIn(kOutputCases));

TEST(KeepList, TakesHashesSha256sumLinesBlanksAndCommentsAndNothingElse) {
    const std::string a(64, 'a');
    const std::string b(64, 'B');
    // Accepted here: a UTF-8 byte-order mark, CRLF line ends, empty and all-blank lines, comments
    // even when indented, a bare hash, and a hash followed by blanks or a tab and then a name. The
    // test expects four entries, the upper-case hash in lowercase, and the name after sha256sum's
    // "*" without the star.
    const KeepList list = parseKeepList("\xEF\xBB\xBF# office standard\r\n" + a + "\r\n\r\n   \n" + b +
                                        "  acaddoc.lsp\n  # indented comment\n" + std::string(64, 'c') +
                                        " *acad.lsp\n" + std::string(64, 'd') + "\t" + u8"d:\\图纸\\acad.lsp");
    EXPECT_EQ(list.badLine, 0u);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[1].sha256, std::string(64, 'b'));
    EXPECT_EQ(list.entries[1].name, "acaddoc.lsp");
    EXPECT_EQ(list.entries[2].name, "acad.lsp");
    EXPECT_TRUE(list.holds(std::string(64, 'b')));
    EXPECT_FALSE(list.holds(std::string(64, 'e')));

    // Each bad line is placed third: a hash one character short or one long, a non-hex digit, text
    // joined to the hash, a prefixed hash, or a bare name. A single bad line empties the whole
    // list, and badLine names it, counting from 1.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'), a + "x",
                                   "sha256:" + a, std::string("acad.lsp")}) {
        const KeepList refused = parseKeepList("# fine\n" + a + "\n" + bad + "\n" + a + "\n");
        EXPECT_EQ(refused.badLine, 3u) << bad;
        EXPECT_TRUE(refused.entries.empty()) << bad;
    }
}

TEST(KeepList, WhatKeepWritesReadsBack) {
    const std::vector<KeepListEntry> entries = {{std::string(64, 'a'), u8"d:\\图纸\\acaddoc.lsp"},
                                                {std::string(64, 'b'), ""}};
    // A name with non-ASCII characters, and an entry with no name, both come back through
    // keepListText and parseKeepList unchanged.
    const KeepList list = parseKeepList(keepListText(entries));
    EXPECT_EQ(list.badLine, 0u);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].name, entries[0].name);
    EXPECT_EQ(list.entries[1].sha256, entries[1].sha256);
}

TEST(ScanPaths, BareDrivesAreTheirRoots) {
    // Only a letter and a colon, with or without one backslash, become a root, turned to lower
    // case. A longer path, a share or an empty string gives "".
    EXPECT_EQ(driveRootOf("d:"), "d:\\");
    EXPECT_EQ(driveRootOf("D:"), "d:\\");
    EXPECT_EQ(driveRootOf("Q:\\"), "q:\\");
    for (const char* other : {"d:\\x", "d", "dd:", "1:", "d:x", "\\\\server\\share", ""})
        EXPECT_EQ(driveRootOf(other), "") << other;
}

// The file system says how folders stand to each other; here their names do.
std::vector<std::size_t> walkedOf(const std::vector<std::string>& folders) {
    return foldersToWalk(folders.size(), [&](std::size_t i, std::size_t j) {
        if (folders[i] == folders[j])
            return FolderRelation::same;
        const bool inside = folders[i].size() > folders[j].size() && folders[i].rfind(folders[j], 0) == 0;
        return inside ? FolderRelation::inside : FolderRelation::apart;
    });
}

TEST(ScanPaths, EachFolderIsWalkedOnceAndNoneInsideAnother) {
    // The indices kept are 0, 1 and 3. Index 2 lies inside 0, index 4 repeats 0, and index 5 lies
    // inside 1. When equal folders appear, the first is kept, and an outer folder listed later
    // displaces an inner one listed first.
    EXPECT_EQ(walkedOf({"D:\\X\\", "E:\\", "D:\\X\\Y\\", "D:\\XY\\", "D:\\X\\", "E:\\Z\\"}),
              (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(walkedOf({"D:\\A\\B\\", "D:\\A\\"}), (std::vector<std::size_t>{1}));
}

// ---- Other names of a path ----------------------------------------------------

struct FormCase {
    const char* given;
    const char* plain;  // "" when refused
    const char* fault;  // a part of why it is refused
};

void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.given;
}

class PathFormTest : public ::testing::TestWithParam<FormCase> {};

const FormCase kFormCases[] = {
    {"d:\\x\\report.json", "d:\\x\\report.json", ""},
    {"report.json", "report.json", ""},
    {"\\\\fileserver\\drawings", "\\\\fileserver\\drawings", ""},
    {"\\\\?\\C:\\ProgramData\\x", "C:\\ProgramData\\x", ""},
    {"\\\\?\\d:", "d:\\", ""},
    {"//?/d:/p3", "d:\\p3", ""},
    {"\\\\?\\UNC\\fileserver\\drawings\\a", "\\\\fileserver\\drawings\\a", ""},
    {"\\\\?\\unc\\fileserver\\drawings", "\\\\fileserver\\drawings", ""},
    {"\\\\.\\C:\\ProgramData\\x", "", "device namespace"},
    {"//./NUL", "", "device namespace"},
    {"\\\\.\\pipe\\x", "", "device namespace"},
    {"\\\\?\\Volume{0b1c9e3a-1111-2222-3333-444455556666}\\x", "", "volume"},
    {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\x", "", "GLOBALROOT"},
    {"d:\\x\\..\\..\\GlobalRoot\\y", "", "GLOBALROOT"},
    {"\\??\\C:\\x", "", "object namespace"},
    {"\\\\?\\pipe\\x", "", "form other than"},
    {"\\\\?\\UNC\\", "", "form other than"},
};

TEST_P(PathFormTest, OnlyPlainFormsAreTakenAndPrefixedOnesLoseTheirPrefix) {
    const PathForm form = plainFormOf(GetParam().given);
    EXPECT_EQ(form.plain, GetParam().plain);
    if (*GetParam().fault == '\0') {
        EXPECT_EQ(form.refusal, "");
        EXPECT_EQ(form.prefixed, std::string(GetParam().given).substr(1, 2) == "\\?" ||
                                     std::string(GetParam().given).substr(1, 2) == "/?");
    } else {
        EXPECT_NE(form.refusal.find(GetParam().fault), std::string::npos) << "why: " << form.refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PathFormTest, ::testing::ValuesIn(kFormCases));

TEST(PathForms, TheRootOfADrivePathOrAShare) {
    // The root keeps the case it was given and ends in a backslash, with one added to a bare
    // share. A drive without a backslash, a server without a share, an empty server or share name,
    // and a relative path have no root.
    EXPECT_EQ(rootOf("d:\\x\\acad.lsp"), "d:\\");
    EXPECT_EQ(rootOf("D:\\"), "D:\\");
    EXPECT_EQ(rootOf("\\\\srv\\share\\x\\acad.lsp"), "\\\\srv\\share\\");
    EXPECT_EQ(rootOf("\\\\srv\\share"), "\\\\srv\\share\\");
    for (const char* none : {"d:x", "\\\\srv", "\\\\srv\\", "\\\\\\x\\y", "x\\y", "", "\\\\srv\\\\y"})
        EXPECT_EQ(rootOf(none), "") << none;
}

TEST(PathForms, DeviceNamesWithAndWithoutExtension) {
    // A device name counts in any case, with any extension and even with a blank before the dot. A
    // longer word, COM10, or a bare COM or LPT does not count.
    for (const char* device : {"NUL", "nul.txt", "aux.txt", "COM1", "lpt9.log", "CONOUT$", "con .txt"})
        EXPECT_TRUE(isDeviceName(device)) << device;
    for (const char* name : {"null", "com10", "auxiliary.txt", "acad.lsp", "COM", "lpt"})
        EXPECT_FALSE(isDeviceName(name)) << name;
}

// ---- What the holder of a run clears ------------------------------------------

const FolderFile* fateOf(const std::vector<FolderFile>& fates, const std::string& name) {
    // The first fate that carries the name, or null when no fate has it.
    for (const FolderFile& file : fates) {
        if (file.name == name)
            return &file;
    }
    return nullptr;
}

// Every step of taking a file (copy to "<n>.partial", the entry, the rename, the
// deletion) may be the last one a killed scan made; whatever the step, a copy
// is cleared only when nothing promised it or a whole "gone" line ends it.
TEST(Leftovers, NoCopyGoesThatNothingAccountsFor) {
    // Index lines in order: entries 1 and 2, a gone line for 2, entry 3, a cut line that begins
    // entry 4, entry 5, and a gone line for 6, which never had an entry of its own.
    const std::string index = entryLine(entry(1)) + entryLine(entry(2)) + goneLine(kRun + ".2") + entryLine(entry(3)) +
                              "{\"id\": \"" + kRun + ".4\", \"sto\n" + entryLine(entry(5)) + goneLine(kRun + ".6");
    const std::vector<std::string> names = {
        "index.jsonl", "in-use.lock",   "started.txt",   "1.quarantined", "2.quarantined", "3.partial", "4.quarantined",
        "5.partial",   "5.quarantined", "6.quarantined", "7.partial",     "8.quarantined", "notes.txt"};
    // A ".partial" whose entry is listed but whose final copy is missing is completed. A
    // ".partial" that has its final copy, or that has no entry, is cleared. A final copy is
    // cleared only when a gone line names it, so a damaged or absent entry keeps it. Names that
    // are neither copies nor partials are kept.
    const std::vector<FolderFile> fates = leftoverFates(names, read(index));
    ASSERT_EQ(fates.size(), names.size());
    EXPECT_EQ(fateOf(fates, "1.quarantined")->fate, LeftoverFate::keep);   // listed
    EXPECT_EQ(fateOf(fates, "2.quarantined")->fate, LeftoverFate::clear);  // put back or dropped
    EXPECT_EQ(fateOf(fates, "3.partial")->fate, LeftoverFate::complete);   // listed, killed before the rename
    EXPECT_EQ(fateOf(fates, "4.quarantined")->fate, LeftoverFate::keep);   // its line is damaged
    EXPECT_EQ(fateOf(fates, "5.partial")->fate, LeftoverFate::clear);      // its final copy is there
    EXPECT_EQ(fateOf(fates, "5.quarantined")->fate, LeftoverFate::keep);   // listed
    EXPECT_EQ(fateOf(fates, "6.quarantined")->fate, LeftoverFate::clear);  // gone, though never listed whole
    EXPECT_EQ(fateOf(fates, "7.partial")->fate, LeftoverFate::clear);      // killed before its entry
    EXPECT_EQ(fateOf(fates, "8.quarantined")->fate, LeftoverFate::keep);   // beyond every entry: still kept
    for (const char* other : {"index.jsonl", "in-use.lock", "started.txt", "notes.txt"})
        EXPECT_EQ(fateOf(fates, other)->fate, LeftoverFate::keep) << other;
    // The copies kept without a whole entry are 4, whose line is damaged, and 8, which lies beyond
    // every entry. Copy 6 is not among them because its gone line accounts for it.
    EXPECT_EQ(unlistedCopies(names, read(index)), (std::vector<std::uint64_t>{4, 8}));
}

// An index overwritten by something else entirely (a report written over it
// through another name of its path) lists nothing: every copy stays, unlisted.
TEST(Leftovers, AnIndexThatIsNoIndexCostsNoCopy) {
    const std::string report = "{\n  \"program\": \"cadclean-cli\",\n  \"files\": []\n}\n";
    const std::vector<std::string> names = {"index.jsonl", "1.quarantined", "2.quarantined"};
    // The report's four lines are not index lines, so each counts as damaged. With no entry and no
    // gone line, every copy is kept and reported as unlisted.
    const IndexReading reading = read(report);
    EXPECT_EQ(reading.damaged.size(), 4u);
    for (const FolderFile& file : leftoverFates(names, reading))
        EXPECT_EQ(file.fate, LeftoverFate::keep) << file.name;
    EXPECT_EQ(unlistedCopies(names, reading), (std::vector<std::uint64_t>{1, 2}));
}

TEST(Leftovers, PartialNamesAreDigitsAndTheSuffixOnly) {
    // Partial names follow the same rule as stored names: a positive number with no leading zero,
    // then exactly ".partial".
    EXPECT_EQ(partialNumber("12.partial"), 12u);
    EXPECT_EQ(partialName(12), "12.partial");
    for (const char* name : {"0.partial", "012.partial", ".partial", "1.partial.x", "1.quarantined", "a.partial"})
        EXPECT_EQ(partialNumber(name), 0u) << name;
}

// A "gone" line counts for a copy whose own line is damaged, and for a refused
// entry: that is how an unlisted copy put back with --to leaves the run.
TEST(QuarantineIndex, GoneCountsForCopiesWithoutAWholeEntry) {
    QuarantinedFile refused = entry(3, "d:\\x.bat");
    // A garbage line, then an entry refused for its .bat path, then gone lines for 1 and 3 of this
    // run, one from another run, and one with a leading zero. The gone lines for 1 and 3 count,
    // and 3's gone line also removes its refusal. The other two gone lines are ignored.
    const IndexReading reading = read("garbage\n" + entryLine(refused) + goneLine(kRun + ".1") + goneLine(kRun + ".3") +
                                      goneLine("20000101-000000.9") + goneLine(kRun + ".01"));
    EXPECT_EQ(reading.goneNumbers, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(reading.refused.empty());
    EXPECT_TRUE(reading.files.empty());
}

// ---- Run names and ages --------------------------------------------------------

TEST(RunNames, AStartInUtcAndADrawnNumber) {
    const UtcTime start{2026, 12, 12, 14, 30, 5};
    // The run name is the UTC start written as digits, a Z, and the drawn number as eight
    // lower-case hex digits padded with zeros. The stamp gives the same moment in ISO form with a
    // Z and a newline.
    EXPECT_EQ(runName(start, 0x1a2b3c4d), "20261212-143005Z-1a2b3c4d");
    EXPECT_EQ(runName(start, 7), "20261212-143005Z-00000007");
    EXPECT_EQ(startStamp(start), "2026-12-12T14:30:05Z\n");
    EXPECT_EQ(secondsOfStartStamp(startStamp(start)), secondsSinceEpoch(start));
    EXPECT_EQ(secondsSinceEpoch(UtcTime{1970, 1, 2, 0, 0, 1}), 86401);
    // Only the exact stamp form with its Z reads back. A missing Z, an offset, month 13, trailing
    // text, or a blank in place of the T gives -1.
    for (const char* bad : {"", "2026-12-12T14:30:05", "2026-12-12T14:30:05+08:00", "2026-13-12T14:30:05Z",
                            "2026-12-12T14:30:05Z trailing", "2026-12-12 14:30:05Z"})
        EXPECT_EQ(secondsOfStartStamp(bad), -1) << bad;
}

// A run's age is counted in UTC from the start it recorded, so no time zone
// makes a run of seconds ago look a day old; a run from before runs recorded
// their start is aged by its folder; one with neither is never old enough.
TEST(RunNames, AgesComeFromTheRecordedStartThenTheFolder) {
    // runAgeSeconds takes the recorded start, the folder's time and now, with -1 meaning unknown.
    // The recorded start wins (30 s, though the folder says five days), the folder is used only
    // when there is no recorded start, and with neither the age never passes even zero days.
    const std::int64_t now = secondsSinceEpoch(UtcTime{2026, 12, 12, 0, 0, 30});
    const std::int64_t start = secondsSinceEpoch(UtcTime{2026, 12, 12, 0, 0, 0});
    EXPECT_EQ(runAgeSeconds(start, start - 5 * 86400, now), 30);
    EXPECT_FALSE(isOlderThanDays(runAgeSeconds(start, -1, now), 1));
    EXPECT_TRUE(isOlderThanDays(runAgeSeconds(-1, start - 2 * 86400, now), 1));
    EXPECT_FALSE(isOlderThanDays(runAgeSeconds(-1, -1, now), 0));
    // isOlderThanDays is strict: exactly 86400 s is not older than one day, while 86401 s is.
    EXPECT_FALSE(isOlderThanDays(86400, 1));
    EXPECT_TRUE(isOlderThanDays(86401, 1));
}
