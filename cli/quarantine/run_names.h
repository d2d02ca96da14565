// A quarantine run's name and age. A run is named by its start in UTC and a
// number drawn at random, so that no two runs of a machine ever share a name,
// not even a run made in the second another one was emptied and removed (ids
// are "<run>.<n>", and a keep-list entry made from an old report must never
// name another file). Its start is also written, first of all, into a small
// file of its own; a run's age comes from there, whatever the time zone.
#pragma once

#include <cstdint>
#include <string>

struct UtcTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "20261212-143005Z-1a2b3c4d".
std::string runName(const UtcTime& start, std::uint32_t drawn);

// The text of a run's start file: "2026-12-12T14:30:05Z" and a line break.
std::string startStamp(const UtcTime& start);

// Seconds since 1970-01-01 00:00 UTC of a start file's text; -1 when it is not one.
std::int64_t secondsOfStartStamp(const std::string& text);

std::int64_t secondsSinceEpoch(const UtcTime& time);

// How old a run is: from the start it recorded, else (a run made before runs
// recorded their start) from the making of its folder; -1 when neither is
// known. Both, and now, in seconds since the epoch.
std::int64_t runAgeSeconds(std::int64_t recordedStart, std::int64_t folderMade, std::int64_t now);

// A run that may be purged after `days`: its age is known and greater.
bool isOlderThanDays(std::int64_t ageSeconds, int days);
