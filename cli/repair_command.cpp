#include "cli/repair_command.h"

#include <windows.h>

#include <memory>

#include "cli/audit_command.h"
#include "cli/console/console.h"
#include "cli/console/exit_code.h"
#include "cli/console/fault_points.h"
#include "cli/fleet/fleet_time.h"
#include "cli/footholds/audit.h"
#include "cli/footholds/repair_plan.h"
#include "cli/footholds/risky_settings.h"
#include "cli/footholds/support_files.h"
#include "cli/own_files/access.h"
#include "cli/own_files/folders.h"
#include "cli/paths/output_file.h"
#include "cli/quarantine/repairing.h"
#include "cli/quarantine/store.h"
#include "cli/text/windows_text.h"

namespace {

bool withoutTheLoaders(const std::string& original, std::string& rewritten, std::string& refusal) {
    RepairedText repaired = withoutLoaders(original);
    rewritten = std::move(repaired.bytes);
    refusal = std::move(repaired.refusal);
    return repaired.repaired;
}

// The footholds undone one by one, into one quarantine run made when the first
// one needs it.
class FootholdRepair {
  public:
    ~FootholdRepair() {
        if (keeper_)
            keeper_->close();
    }

    void repair(const Foothold& foothold) {
        const std::string refusal = repairRefusal(foothold.kind);
        if (!refusal.empty()) {
            notRepaired(foothold, wide(refusal));
            return;
        }
        if (!openKeeper())
            return notRepaired(foothold, L"the quarantine cannot be opened, and nothing is undone without it");
        const bool whole = foothold.kind == FootholdKind::disguisedCompiled;
        const RepairTaking taking =
            whole ? quarantineWhole(*keeper_, foothold.place, foothold.sha256)
                  : replaceRewritten(*keeper_, foothold.place, foothold.sha256, withoutTheLoaders);
        if (taking.result == RepairTaking::Result::writeFailed)
            writeFailed_ = true;
        if (taking.result != RepairTaking::Result::done)
            return notRepaired(foothold, taking.why);
        if (whole)
            standardOutput().writeText(L"quarantined " + wide(taking.id) + L" " + wide(foothold.place) + L"\r\n");
        else
            standardOutput().writeText(L"repaired " + wide(foothold.place) + L", its original kept as " +
                                       wide(taking.id) + L"\r\n");
    }

    int notRepairedCount() const { return notRepaired_; }
    bool writeFailed() const { return writeFailed_ || (keeper_ && keeper_->writeFailed()); }

  private:
    bool openKeeper() {
        if (keeper_)
            return true;
        if (keeperFailed_)
            return false;
        keeper_ = std::make_unique<QuarantineKeeper>();
        std::wstring why;
        if (keeper_->open(why))
            return true;
        printError(why);
        keeper_.reset();
        keeperFailed_ = writeFailed_ = true;
        return false;
    }

    void notRepaired(const Foothold& foothold, const std::wstring& why) {
        printError(L"not repaired " + wide(foothold.place) + L": " + why);
        ++notRepaired_;
    }

    std::unique_ptr<QuarantineKeeper> keeper_;
    bool keeperFailed_ = false;
    bool writeFailed_ = false;
    int notRepaired_ = 0;
};

// The .reg file's path: a new name in the data folder, by the time in UTC.
std::wstring regFilePath(const std::wstring& data) {
    const std::wstring stem = data + L"\\risky-settings-" + wide(compactUtc(utcSecondsNow()));
    std::wstring path = stem + L".reg";
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        path = stem + L"-" + std::to_wstring(n) + L".reg";
    return path;
}

// As regedit writes them: UTF-16LE with a byte order mark.
std::string utf16WithBom(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Writes the changes to the data folder, which an elevated program keeps for
// administrators; applies nothing. False when it cannot be written.
bool writeRegFile(const std::vector<RiskySetting>& settings) {
    const std::wstring data = dataFolder();
    if (data.empty()) {
        printError(L"the system does not say where the common application data folder is; no .reg file written");
        return false;
    }
    SecurityAttributes security(programFolderSddl());
    DWORD error = 0;
    if (!makeProgramFolders(data, isElevated() ? security.attributes() : nullptr, nullptr, error)) {
        printError(L"cannot make the folder " + data + L": " + errorText(error));
        return false;
    }
    OutputFile reg(regFilePath(data), L"risky settings' .reg file");
    if (!(reg.create() && reg.write(utf16WithBom(wide(settingsRegText(settings)))) && reg.finish()))
        return false;
    standardOutput().writeText(L"wrote " + reg.path() +
                               L": the change for each risky setting, for an "
                               L"administrator to review and import; nothing was changed\r\n");
    return true;
}

}  // namespace

int runRepairCommand(const RepairArguments& arguments) {
    AuditRequest request;
    if (!foldersToAudit(arguments.folders, request.folders))
        return exitcode::kBadCommandLine;
    request.allUsers = arguments.allUsers;
    const AuditFindings findings = runAudit(request);
    const RepairPlan plan = planRepair(findings, arguments.ids, arguments.all);
    pausePoint("audited");
    // What the audit could not examine may hold what was to be undone.
    const bool incomplete = auditIncomplete(findings);
    for (const std::string& line : findings.notExamined)
        printError(L"the audit could not examine " + wide(line));
    for (const std::string& id : plan.idsNotFound)
        printError(L"no finding of the audit has the id " + wide(id) + L" now");
    if (plan.footholds.empty() && plan.settings.empty() && plan.idsNotFound.empty()) {
        printText(standardOutput(), "nothing to repair\n");
        return incomplete ? exitcode::kIncomplete : exitcode::kNothingFound;
    }
    FootholdRepair repair;
    for (const Foothold& foothold : plan.footholds)
        repair.repair(foothold);
    const bool regWritten = plan.settings.empty() || writeRegFile(plan.settings);
    if (repair.writeFailed() || !regWritten)
        return exitcode::kCannotWrite;
    if (repair.notRepairedCount() > 0 || !plan.idsNotFound.empty())
        return exitcode::kSomethingLeft;
    return incomplete ? exitcode::kIncomplete : exitcode::kNothingFound;
}
