#include "cli/reports/scan_report.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

const char* modeName(ScanMode mode) {
    return mode == ScanMode::reportOnly ? "report-only" : "clean";
}

const char* outcomeName(ProcessOutcome outcome) {
    switch (outcome) {
        case ProcessOutcome::notRunning:
            return "not-running";
        case ProcessOutcome::ended:
            return "ended";
        case ProcessOutcome::notEnded:
            return "not-ended";
        case ProcessOutcome::reported:
            return "reported";
        case ProcessOutcome::leftRunning:
            return "left-running";
    }
    return "";
}

const char* outcomeName(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::removed:
            return "removed";
        case FileOutcome::failed:
            return "failed";
        case FileOutcome::reported:
            return "reported";
        case FileOutcome::kept:
            return "kept";
    }
    return "";
}

ordered_json textOrNull(const std::string& text) {
    return text.empty() ? ordered_json() : ordered_json(text);
}

ordered_json processesJson(const std::vector<ReportedProcess>& processes) {
    ordered_json list = ordered_json::array();
    for (const ReportedProcess& process : processes)
        list.push_back({{"name", process.name}, {"outcome", outcomeName(process.outcome)}});
    return list;
}

ordered_json filesJson(const std::vector<ReportedFile>& files) {
    ordered_json list = ordered_json::array();
    for (const ReportedFile& file : files) {
        ordered_json entry = {{"path", file.path},
                              {"outcome", outcomeName(file.outcome)},
                              {"quarantine_id", textOrNull(file.quarantineId)},
                              {"size", file.read ? ordered_json(file.size) : ordered_json()},
                              {"sha256", file.read ? ordered_json(file.sha256) : ordered_json()}};
        if (file.outcome == FileOutcome::failed) {
            entry["reason"] = reasonName(file.reason);
            entry["error"] = file.error;
        }
        if (file.outcome == FileOutcome::kept)
            entry["reason"] = reasonName(file.reason == FailureReason::none ? FailureReason::onKeepList : file.reason);
        list.push_back(entry);
    }
    return list;
}

ordered_json foldersJson(const std::vector<UnreadFolder>& folders) {
    ordered_json list = ordered_json::array();
    for (const UnreadFolder& folder : folders)
        list.push_back({{"path", folder.path}, {"reason", folder.reason}, {"error", folder.error}});
    return list;
}

ordered_json countedFoldersJson(const UnlistedFolders& folders) {
    ordered_json counted = ordered_json::object();
    counted["count"] = folders.count;
    counted["first"] = foldersJson(folders.first);
    return counted;
}

ordered_json pathsJson(const std::vector<std::string>& paths) {
    return paths.empty() ? ordered_json() : ordered_json(paths);
}

ordered_json keepListErrorJson(const ScanReport& report) {
    if (report.keepListErrorFile.empty())
        return ordered_json();
    return {{"file", report.keepListErrorFile},
            {"line", report.keepListErrorLine ? ordered_json(report.keepListErrorLine) : ordered_json()}};
}

// The audit's findings under "footholds" and "risky_settings"; what it could
// not examine under "audit_not_examined" (the audit, and so the scan, is then
// incomplete); and under "audit_notes" those lines and what it left aside, as
// reports have always had them. None of these when the scan ran no audit.
void addAudit(ordered_json& json, const ScanReport& report) {
    if (!report.audited)
        return;
    ordered_json footholds = ordered_json::array();
    for (const Foothold& foothold : report.audit.footholds)
        footholds.push_back(footholdJson(foothold));
    ordered_json settings = ordered_json::array();
    for (const RiskySetting& setting : report.audit.riskySettings)
        settings.push_back(riskySettingJson(setting));
    json["footholds"] = footholds;
    json["risky_settings"] = settings;
    std::vector<std::string> notes = report.audit.notExamined;
    notes.insert(notes.end(), report.audit.notes.begin(), report.audit.notes.end());
    json["audit_notes"] = notes;
    json["audit_not_examined"] = report.audit.notExamined;
}

}  // namespace

const char* reasonName(FailureReason reason) {
    switch (reason) {
        case FailureReason::readOnly:
            return "read-only";
        case FailureReason::inUse:
            return "in-use";
        case FailureReason::accessDenied:
            return "access-denied";
        case FailureReason::notCopied:
            return "not-copied";
        case FailureReason::link:
            return "link";
        case FailureReason::onKeepList:
            return "on-keep-list";
        case FailureReason::readByThisScan:
            return "read-by-this-scan";
        case FailureReason::none:
        case FailureReason::other:
            break;
    }
    return "other";
}

std::string reportJson(const ScanReport& report) {
    ordered_json json = {
        {"program", "cadclean-cli"},
        {"version", report.version},
        {"computer", report.computer},
        {"started", report.started},
        {"ended", report.ended},
        {"mode", modeName(report.mode)},
        {"paths", pathsJson(report.paths)},
        {"quarantine", report.quarantine},
        {"quarantine_folder", textOrNull(report.quarantineFolder)},
        {"processes", processesJson(report.processes)},
        {"files", filesJson(report.files)},
        {"not_walked", foldersJson(report.notWalked)},
        {"unlisted_folders", countedFoldersJson(report.unlistedFolders)},
        {"unread_folders", countedFoldersJson(report.unreadFolders)},
        {"files_counted", report.filesCounted},
        {"counts",
         {{"found", report.removed + report.failed + report.reported},
          {"removed", report.removed},
          {"failed", report.failed},
          {"reported", report.reported},
          {"kept", report.kept}}},
        {"safe_mode_advised", report.safeModeAdvised},
        {"stopped", report.stopped},
        {"cad_policy", report.cadPolicy},
        {"cad_waited_seconds", report.cadWaitedSeconds},
        {"keep_list_error", keepListErrorJson(report)},
        {"quarantine_error", textOrNull(report.quarantineError)},
    };
    addAudit(json, report);
    json["exit_code"] = report.exitCode;
    return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
