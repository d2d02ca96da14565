#include "engine/scan_state.h"

#include <cstdio>

ScanState scanState;

std::string formatInteger(std::int32_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(n));
    return buffer;
}

std::string formatReal(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.13g", x);
    return buffer;
}

static std::string formatTimeOfDay(int hour, int minute, int second) {
    char buffer[64];
    if (second != 0)
        std::snprintf(buffer, sizeof buffer, "%d时%d分%d秒", hour, minute, second);
    else if (minute != 0)
        std::snprintf(buffer, sizeof buffer, "%d时%d分", hour, minute);
    else if (hour != 0)
        std::snprintf(buffer, sizeof buffer, "%d时", hour);
    else
        buffer[0] = '\0';
    return buffer;
}

std::string formatDateTime(const LocalDateTime& t) {
    char date[64];
    std::snprintf(date, sizeof date, "%d年%d月%d日", t.year, t.month, t.day);
    return date + formatTimeOfDay(t.hour, t.minute, t.second);
}
