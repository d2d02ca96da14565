#include "cli/fleet/once_per_start.h"

#include <algorithm>
#include <nlohmann/json.hpp>

bool scanDue(UtcSeconds lastStart, std::optional<UtcSeconds> lastCompleted, UtcSeconds now, int utcOffset) {
    if (!lastCompleted || *lastCompleted > now)
        return true;
    return *lastCompleted < std::max(lastStart, startOfLocalDay(now, utcOffset));
}

std::string completedScanRecord(UtcSeconds completed, UtcSeconds lastStart) {
    const nlohmann::ordered_json record = {{"completed", isoUtc(completed)}, {"last_start", isoUtc(lastStart)}};
    return record.dump() + "\r\n";
}

std::optional<UtcSeconds> completedScanTime(const std::string& record) {
    const nlohmann::json json = nlohmann::json::parse(record, nullptr, false);
    if (!json.is_object() || !json.contains("completed") || !json["completed"].is_string())
        return std::nullopt;
    return parseIsoTime(json["completed"].get<std::string>());
}
