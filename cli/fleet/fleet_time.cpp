#include "cli/fleet/fleet_time.h"

#include <cstdio>

#include "cli/calendar/civil_days.h"

namespace {

constexpr std::int64_t kDay = 86400;

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// The civil date and time of a moment (Howard Hinnant's algorithm).
CivilTime civilFrom(UtcSeconds moment) {
    std::int64_t days = moment / kDay;
    std::int64_t rest = moment % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// `count` digits at `at`, as a number; false when they are not all digits.
bool digitsAt(const std::string& text, std::size_t at, std::size_t count, unsigned& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

std::optional<UtcSeconds> momentOf(const CivilTime& time) {
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > daysInMonth(time.year, time.month) ||
        time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return daysFromCivil(time.year, time.month, time.day) * kDay + time.hour * 3600 + time.minute * 60 + time.second;
}

}  // namespace

std::string isoUtc(UtcSeconds moment) {
    const CivilTime t = civilFrom(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string compactUtc(UtcSeconds moment) {
    const CivilTime t = civilFrom(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld%02u%02u-%02u%02u%02uZ", static_cast<long long>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::optional<UtcSeconds> parseIsoTime(const std::string& text) {
    unsigned year = 0;
    CivilTime time{};
    if (!digitsAt(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digitsAt(text, 5, 2, time.month) ||
        text[7] != '-' || !digitsAt(text, 8, 2, time.day) || text[10] != 'T' || !digitsAt(text, 11, 2, time.hour) ||
        text[13] != ':' || !digitsAt(text, 14, 2, time.minute) || text[16] != ':' ||
        !digitsAt(text, 17, 2, time.second))
        return std::nullopt;
    time.year = year;
    const std::optional<UtcSeconds> local = momentOf(time);
    if (!local)
        return std::nullopt;
    const std::string zone = text.substr(19);
    if (zone == "Z")
        return local;
    unsigned hours = 0;
    unsigned minutes = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digitsAt(zone, 1, 2, hours) || zone[3] != ':' ||
        !digitsAt(zone, 4, 2, minutes) || hours > 23 || minutes > 59)
        return std::nullopt;
    const int offset = static_cast<int>(hours * 3600 + minutes * 60);
    return *local - (zone[0] == '+' ? offset : -offset);
}

std::optional<UtcSeconds> parseCompactUtc(const std::string& text) {
    unsigned year = 0;
    CivilTime time{};
    if (text.size() != 15 || !digitsAt(text, 0, 4, year) || !digitsAt(text, 4, 2, time.month) ||
        !digitsAt(text, 6, 2, time.day) || text[8] != '-' || !digitsAt(text, 9, 2, time.hour) ||
        !digitsAt(text, 11, 2, time.minute) || !digitsAt(text, 13, 2, time.second))
        return std::nullopt;
    time.year = year;
    return momentOf(time);
}

UtcSeconds startOfLocalDay(UtcSeconds moment, int utcOffset) {
    const UtcSeconds local = moment + utcOffset;
    std::int64_t intoDay = local % kDay;
    if (intoDay < 0)
        intoDay += kDay;
    return moment - intoDay;
}
