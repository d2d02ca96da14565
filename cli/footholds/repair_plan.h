// Which of an audit's findings a repair takes, and what becomes of each kind.
#pragma once

#include <string>
#include <vector>

#include "cli/footholds/findings.h"

struct RepairPlan {
    std::vector<Foothold> footholds;       // in the audit's order; one id may name several files
    std::vector<RiskySetting> settings;    // for the .reg file
    std::vector<std::string> idsNotFound;  // ids given that no finding has now, in the order given
};

// The findings whose ids are among `ids` (each id once), or every finding when `all`.
RepairPlan planRepair(const AuditFindings& findings, const std::vector<std::string>& ids, bool all);

// Why repair leaves a foothold of this kind alone, or empty when it undoes it.
std::string repairRefusal(FootholdKind kind);
