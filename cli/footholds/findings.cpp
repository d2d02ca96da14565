/*
 * Turns an AuditFindings into the two forms the audit shows: pretty-printed JSON and the plain
 * text an administrator reads. Per-kind texts (name, id prefix, advice) and per-setting advice
 * come from two fixed tables, looked up by linear search, so JSON and text draw the same words
 * from one place. makeFoothold builds each foothold's id from its kind's prefix and the SHA-256.
 * auditText walks the findings in their stored order, numbering each block from 1, and ends with a
 * verdict that says when the audit was incomplete.
 */
#include "cli/footholds/findings.h"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace {

// Every text the audit shows about a kind of foothold, in one table.
struct KindTexts {
    FootholdKind kind;
    const char* name;      // in JSON and in the text
    const char* idPrefix;  // before the file's SHA-256
    Advice advice;
};

// Rows are static, so the const char* pointers in each Advice stay valid for the whole program,
// and footholdAdvice can return Advice by value without copying any text.
const KindTexts kKindTexts[] = {
    {FootholdKind::disguisedCompiled,
     "disguised-compiled",
     "disguised-",
     {u8"这是以其他文件名伪装的已编译 LISP 程序，AutoCAD 每次启动时病毒会用它重新生成 acad.vlx，请将其隔离。",
      "This is compiled LISP under another file's name, from which the worm recreates acad.vlx at every AutoCAD "
      "start: quarantine it."}},
    {FootholdKind::supportFileLoader,
     "support-file-loader",
     "loader-",
     {u8"病毒在 AutoCAD 的支持文件中加入了加载自身的代码，请删除这些代码并保留文件（AutoCAD 需要它）。",
      "The worm added code that loads it to one of AutoCAD's support files: remove that code and keep the file, "
      "which AutoCAD needs."}},
    {FootholdKind::hiddenBesideDrawings,
     "hidden-beside-drawings",
     "beside-dwg-",
     {u8"图纸旁的这个隐藏文件是病毒的副本，打开同一文件夹中的图纸时会被加载，请将其隔离。",
      "This hidden file beside drawings is a copy of the worm, loaded when a drawing in that folder is opened: "
      "quarantine it."}},
};

// Linear search over the rows; a kind with no row falls back to the first row, disguised-compiled,
// rather than failing.
const KindTexts& textsOf(FootholdKind kind) {
    for (const KindTexts& texts : kKindTexts) {
        if (texts.kind == kind)
            return texts;
    }
    return kKindTexts[0];
}

// Every text the audit shows about a setting, in one table.
struct SettingTexts {
    const char* setting;
    Advice advice;
};

// settingAdvice matches these names exactly and case-sensitively; a RiskySetting whose setting is
// not one of these four gets empty advice in both languages.
const SettingTexts kSettingTexts[] = {
    {"ACADLSPASDOC",
     {u8"ACADLSPASDOC 为 1 时 acad.lsp 会载入每个图形，病毒借此在每次打开图纸时运行，请改为 0。",
      "With ACADLSPASDOC at 1, acad.lsp is loaded into every drawing, so the worm runs with each drawing opened: "
      "set it to 0."}},
    {"SECURELOAD",
     {u8"SECURELOAD 为 0 时 AutoCAD 从任何文件夹加载代码而不提示，请改为 1 或 2。",
      "With SECURELOAD at 0, AutoCAD loads code from any folder without a warning: set it to 1 or 2."}},
    {"LEGACYCODESEARCH",
     {u8"LEGACYCODESEARCH 为 1 时 AutoCAD 会在图纸所在文件夹和起始文件夹中查找代码，病毒正藏在那里，请改为 0。",
      "With LEGACYCODESEARCH at 1, AutoCAD looks for code in drawing folders and the Start In folder, where the "
      "worm hides: set it to 0."}},
    {"TRUSTEDPATHS",
     {u8"普通用户可以写入这个受信任的文件夹，放进去的任何代码都会被 AutoCAD 信任，请将它移出 TRUSTEDPATHS "
      u8"或只允许管理员写入。",
      "Ordinary users may write to this trusted folder, so AutoCAD trusts any code put there: take it off "
      "TRUSTEDPATHS or let only administrators write to it."}},
};

// "  label:    " and the text, its further lines lined up under its first.
void addField(std::string& text, const char* label, const std::string& value) {
    // The label is indented four spaces and padded to column 14: "    advice:" is 11 characters
    // and gets 3 spaces, while "    evidence:" (13) and "    change to:" (14) both get the
    // one-space minimum.
    const std::string head = std::string("    ") + label + ":";
    const std::string indent(14, ' ');
    text += head + std::string(head.size() < indent.size() ? indent.size() - head.size() : 1, ' ');
    // Each newline in the value is followed by the 14-space indent, so multi-line evidence and the
    // two-language advice line up under their first line.
    for (char c : value) {
        text += c;
        if (c == '\n')
            text += indent;
    }
    text += '\n';
}

void addAdvice(std::string& text, const Advice& advice) {
    // Chinese first, then English, joined by a newline so that addField puts the English on its
    // own indented line.
    addField(text, "advice", std::string(advice.zh) + "\n" + advice.en);
}

nlohmann::ordered_json adviceJson(const Advice& advice) {
    return {{"zh", advice.zh}, {"en", advice.en}};
}

// The count is printed even for an empty list, then each line indented two spaces.
void addList(std::string& text, const char* title, const std::vector<std::string>& lines) {
    text += std::string(title) + ": " + std::to_string(lines.size()) + "\n";
    for (const std::string& line : lines)
        text += "  " + line + "\n";
}

}  // namespace

const char* footholdKindName(FootholdKind kind) {
    return textsOf(kind).name;
}

Advice footholdAdvice(FootholdKind kind) {
    return textsOf(kind).advice;
}

Foothold makeFoothold(FootholdKind kind,
                      const std::string& place,
                      const std::string& evidence,
                      const std::string& sha256) {
    Foothold foothold;
    // The id depends only on the kind and the hash, not on the place, so the same file found at
    // two paths gets the same id.
    foothold.id = textsOf(kind).idPrefix + sha256;
    foothold.kind = kind;
    foothold.place = place;
    foothold.evidence = evidence;
    foothold.sha256 = sha256;
    return foothold;
}

Advice settingAdvice(const std::string& setting) {
    for (const SettingTexts& texts : kSettingTexts) {
        if (setting == texts.setting)
            return texts.advice;
    }
    return Advice{"", ""};
}

// Notes and notExamined do not count: only footholds or risky settings make something found.
bool foundAnything(const AuditFindings& findings) {
    return !findings.footholds.empty() || !findings.riskySettings.empty();
}

bool auditIncomplete(const AuditFindings& findings) {
    return !findings.notExamined.empty();
}

// ordered_json keeps the keys in this order; the advice is looked up from the kind rather than
// stored in the Foothold.
nlohmann::ordered_json footholdJson(const Foothold& foothold) {
    return {{"id", foothold.id},         {"kind", footholdKindName(foothold.kind)},
            {"place", foothold.place},   {"evidence", foothold.evidence},
            {"sha256", foothold.sha256}, {"advice", adviceJson(footholdAdvice(foothold.kind))}};
}

// Advice comes from the setting name; valueKey and type are not written to the JSON.
nlohmann::ordered_json riskySettingJson(const RiskySetting& setting) {
    return {{"id", setting.id},         {"setting", setting.setting},
            {"value", setting.value},   {"profile", setting.profile},
            {"change", setting.change}, {"advice", adviceJson(settingAdvice(setting.setting))}};
}

std::string auditJson(const AuditFindings& findings) {
    // Started as explicit arrays so that findings with no footholds or settings serialise as []
    // rather than null.
    nlohmann::ordered_json footholds = nlohmann::ordered_json::array();
    for (const Foothold& foothold : findings.footholds)
        footholds.push_back(footholdJson(foothold));
    nlohmann::ordered_json settings = nlohmann::ordered_json::array();
    for (const RiskySetting& setting : findings.riskySettings)
        settings.push_back(riskySettingJson(setting));
    const nlohmann::ordered_json audit = {{"program", "cadclean-cli"},
                                          {"installs", findings.installs},
                                          {"profiles", findings.profiles},
                                          {"folders", findings.folders},
                                          {"footholds", footholds},
                                          {"risky_settings", settings},
                                          {"not_examined", findings.notExamined},
                                          {"notes", findings.notes}};
    // Two-space indent, ensure_ascii off so the Chinese advice stays as UTF-8 bytes, and invalid
    // UTF-8 replaced with U+FFFD instead of dump throwing.
    return audit.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// A setting's text as users wrote it, on one line: each control character a "?",
// so that no value starts a line of its own in what an administrator reads.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

// An audit that could not examine everything never says "Nothing found." alone.
std::string verdict(const AuditFindings& findings) {
    // With two lines in notExamined and no findings this yields "Nothing found in what could be
    // examined. The audit is incomplete: 2 not examined, listed above."
    const std::string found = foundAnything(findings) ? "Something was found" : "Nothing found";
    if (!auditIncomplete(findings))
        return found + ".";
    return found +
           " in what could be examined. The audit is incomplete: " + std::to_string(findings.notExamined.size()) +
           " not examined, listed above.";
}

}  // namespace

std::string auditText(const AuditFindings& findings) {
    std::string text;
    addList(text, "AutoCAD installs", findings.installs);
    addList(text, "AutoCAD profiles", findings.profiles);
    addList(text, "Folders examined", findings.folders);
    // These two sections appear only when non-empty, unlike the first three, which always print
    // their count.
    if (!findings.notExamined.empty())
        addList(text, "Not examined", findings.notExamined);
    if (!findings.notes.empty())
        addList(text, "Left aside", findings.notes);
    text += "\nFootholds: " + std::to_string(findings.footholds.size()) + "\n";
    for (std::size_t i = 0; i < findings.footholds.size(); ++i) {
        const Foothold& foothold = findings.footholds[i];
        // Place and evidence go through addField, which indents their newlines instead of
        // replacing them.
        text += "\n[" + std::to_string(i + 1) + "] " + footholdKindName(foothold.kind) + "\n";
        addField(text, "place", foothold.place);
        addField(text, "evidence", foothold.evidence);
        addField(text, "id", foothold.id);
        addAdvice(text, footholdAdvice(foothold.kind));
    }
    text += "\nRisky settings: " + std::to_string(findings.riskySettings.size()) + "\n";
    for (std::size_t i = 0; i < findings.riskySettings.size(); ++i) {
        const RiskySetting& setting = findings.riskySettings[i];
        // Each user-written field is flattened by oneLine; the id is added unchanged.
        text += "\n[" + std::to_string(i + 1) + "] " + oneLine(setting.setting) + " = " + oneLine(setting.value) + "\n";
        addField(text, "profile", oneLine(setting.profile));
        addField(text, "change to", oneLine(setting.change));
        addField(text, "id", setting.id);
        addAdvice(text, settingAdvice(setting.setting));
    }
    text += "\n" + verdict(findings) + "\n";
    return text;
}
