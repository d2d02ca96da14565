// Moments as the fleet's files spell them: seconds since 1970-01-01 UTC, and
// their ISO 8601 texts. Pure arithmetic on the civil calendar, so that host
// tests hold it to the letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

using UtcSeconds = std::int64_t;

// "2026-12-12T06:30:05Z"
std::string isoUtc(UtcSeconds moment);

// "20261212-063005Z": the moment in a file name, sorting as it runs.
std::string compactUtc(UtcSeconds moment);

// "2026-12-12T14:30:05+08:00", "2026-12-12T06:30:05Z" (a report's "started", a
// record's "completed"); none for anything else, a date that does not exist
// included.
std::optional<UtcSeconds> parseIsoTime(const std::string& text);

// "20261212-063005": what compactUtc wrote, without its "Z".
std::optional<UtcSeconds> parseCompactUtc(const std::string& text);

// The last local midnight at or before `moment`, for a place `utcOffset`
// seconds ahead of UTC at that moment.
UtcSeconds startOfLocalDay(UtcSeconds moment, int utcOffset);
