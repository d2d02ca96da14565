// What the audit reports: footholds (files that bring the worm back) and risky
// settings (AutoCAD settings that let it in), each with an id that is the same
// for the same finding on every PC, and advice in Chinese and English. Their
// JSON is what `audit --json` writes and a scan's report carries under
// "footholds" and "risky_settings"; their text is what `audit` prints. Texts
// here are UTF-8.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

enum class FootholdKind {
    disguisedCompiled,     // compiled LISP under another name: Help\logo.gif holding VRTLIB-1
    supportFileLoader,     // a support file with loader lines added to it
    hiddenBesideDrawings,  // a hidden or system file of the worm's beside drawings
};

// "disguised-compiled", "support-file-loader", "hidden-beside-drawings".
const char* footholdKindName(FootholdKind kind);

struct Advice {
    const char* zh;
    const char* en;
};

struct Foothold {
    std::string id;  // the kind's prefix and the file's SHA-256: "loader-<sha256>"
    FootholdKind kind = FootholdKind::disguisedCompiled;
    std::string place;     // the file's full path
    std::string evidence;  // what shows it, one or more lines joined by "\n"
    std::string sha256;    // of the file as the audit read it
};

Foothold makeFoothold(FootholdKind kind,
                      const std::string& place,
                      const std::string& evidence,
                      const std::string& sha256);
Advice footholdAdvice(FootholdKind kind);

enum class RegistryValueType { text, number };

struct RiskySetting {
    std::string id;        // "setting-SECURELOAD-0"; a trusted path: "setting-TRUSTEDPATHS-<hash of the folder>"
    std::string setting;   // "SECURELOAD", or "TRUSTEDPATHS" for a folder users may write to
    std::string value;     // as found; for TRUSTEDPATHS the folder
    std::string profile;   // the profile's key: HKEY_USERS\<SID>\Software\Autodesk\...\Profiles\<name>
    std::string valueKey;  // the key that holds the value (the profile's Variables or General)
    RegistryValueType type = RegistryValueType::text;
    std::string change;  // what the admin would set: "1", or the TRUSTEDPATHS left without the folder
};

Advice settingAdvice(const std::string& setting);

// Everything one audit found, and where it looked.
struct AuditFindings {
    std::vector<std::string> installs;  // "R24.0\ACAD-4101:804 at c:\Program Files\..." lines
    std::vector<std::string> profiles;  // profile keys read
    std::vector<std::string> folders;   // folders whose files were examined
    std::vector<Foothold> footholds;
    std::vector<RiskySetting> riskySettings;
    std::vector<std::string> notExamined;  // what the audit could not examine, and why, a line each
    std::vector<std::string> notes;        // what it left aside on purpose or found not there, a line each
};

bool foundAnything(const AuditFindings& findings);
// True when something could not be examined: then "nothing found" holds only
// for what was.
bool auditIncomplete(const AuditFindings& findings);

nlohmann::ordered_json footholdJson(const Foothold& foothold);
nlohmann::ordered_json riskySettingJson(const RiskySetting& setting);

// {"program","installs","profiles","folders","footholds","risky_settings","not_examined","notes"},
// pretty-printed, with a final line break; bad UTF-8 replaced.
std::string auditJson(const AuditFindings& findings);

// What `audit` prints: where it looked, what it could not examine, a block per
// foothold (kind, place, evidence, id, advice), then the risky settings, then
// its verdict; "\n" line ends.
std::string auditText(const AuditFindings& findings);
