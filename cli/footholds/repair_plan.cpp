#include "cli/footholds/repair_plan.h"

#include <algorithm>

RepairPlan planRepair(const AuditFindings& findings, const std::vector<std::string>& ids, bool all) {
    const auto wanted = [&](const std::string& id) {
        return all || std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    RepairPlan plan;
    for (const Foothold& foothold : findings.footholds) {
        if (wanted(foothold.id))
            plan.footholds.push_back(foothold);
    }
    for (const RiskySetting& setting : findings.riskySettings) {
        if (wanted(setting.id))
            plan.settings.push_back(setting);
    }
    for (const std::string& id : ids) {
        const bool found = std::any_of(findings.footholds.begin(), findings.footholds.end(),
                                       [&](const Foothold& f) { return f.id == id; }) ||
                           std::any_of(findings.riskySettings.begin(), findings.riskySettings.end(),
                                       [&](const RiskySetting& s) { return s.id == id; });
        if (!found && std::find(plan.idsNotFound.begin(), plan.idsNotFound.end(), id) == plan.idsNotFound.end())
            plan.idsNotFound.push_back(id);
    }
    return plan;
}

std::string repairRefusal(FootholdKind kind) {
    switch (kind) {
        case FootholdKind::disguisedCompiled:
        case FootholdKind::supportFileLoader:
            return std::string();
        case FootholdKind::hiddenBesideDrawings:
            return "a file beside drawings is found only by a scan's walk, which removes it";
    }
    return "repair does not know this kind of finding";
}
