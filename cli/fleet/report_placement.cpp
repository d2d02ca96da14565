#include "cli/fleet/report_placement.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "cli/text/ascii.h"

std::string newestReportName(const std::string& computer) {
    return computer + ".json";
}

std::string historyReportName(const std::string& computer, UtcSeconds started) {
    return computer + "-" + compactUtc(started) + ".json";
}

std::optional<UtcSeconds> ownHistoryReportStart(const std::string& fileName, const std::string& computer) {
    // "-YYYYMMDD-HHMMSSZ.json" after the name: 22 characters.
    const std::size_t tail = 22;
    if (computer.empty() || fileName.size() != computer.size() + tail ||
        !equalIgnoringAsciiCase(fileName.substr(0, computer.size()), computer) || fileName[computer.size()] != '-' ||
        !equalIgnoringAsciiCase(fileName.substr(fileName.size() - 6), "Z.json"))
        return std::nullopt;
    return parseCompactUtc(fileName.substr(computer.size() + 1, 15));
}

std::optional<UtcSeconds> reportStart(const std::string& reportText) {
    const nlohmann::json json = nlohmann::json::parse(reportText, nullptr, false);
    if (!json.is_object() || !json.contains("started") || !json["started"].is_string())
        return std::nullopt;
    return parseIsoTime(json["started"].get<std::string>());
}

bool becomesNewest(UtcSeconds started, std::optional<UtcSeconds> newestThere, bool newestThereExists) {
    if (!newestThereExists || !newestThere)
        return true;
    return started >= *newestThere;
}

bool outlivedHistory(UtcSeconds started, UtcSeconds now, int historyDays) {
    return now - started > static_cast<UtcSeconds>(historyDays) * 86400;
}
