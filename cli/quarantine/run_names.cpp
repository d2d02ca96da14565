#include "cli/quarantine/run_names.h"

#include <cstdio>

#include "cli/calendar/civil_days.h"

namespace {

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

}  // namespace

std::string runName(const UtcTime& start, std::uint32_t drawn) {
    char name[40];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02dZ-%08x", start.year, start.month, start.day, start.hour,
                  start.minute, start.second, static_cast<unsigned>(drawn));
    return name;
}

std::string startStamp(const UtcTime& start) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ\n", start.year, start.month, start.day,
                  start.hour, start.minute, start.second);
    return stamp;
}

std::int64_t secondsSinceEpoch(const UtcTime& time) {
    return daysFromCivil(time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day)) * 86400 +
           time.hour * 3600 + time.minute * 60 + time.second;
}

std::int64_t secondsOfStartStamp(const std::string& text) {
    UtcTime time;
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &time.year, &time.month, &time.day, &time.hour,
                    &time.minute, &time.second, &zone, &consumed) != 7 ||
        zone != 'Z')
        return -1;
    const std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!(rest.empty() || rest == "\n" || rest == "\r\n"))
        return -1;
    if (!inRange(time.year, 1601, 9999) || !inRange(time.month, 1, 12) || !inRange(time.day, 1, 31) ||
        !inRange(time.hour, 0, 23) || !inRange(time.minute, 0, 59) || !inRange(time.second, 0, 60))
        return -1;
    return secondsSinceEpoch(time);
}

std::int64_t runAgeSeconds(std::int64_t recordedStart, std::int64_t folderMade, std::int64_t now) {
    const std::int64_t start = recordedStart >= 0 ? recordedStart : folderMade;
    return start >= 0 ? now - start : -1;
}

bool isOlderThanDays(std::int64_t ageSeconds, int days) {
    return ageSeconds >= 0 && ageSeconds > static_cast<std::int64_t>(days) * 86400;
}
