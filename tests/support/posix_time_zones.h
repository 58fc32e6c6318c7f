#pragma once
// Time zones written as POSIX rules, for ScopedTimeZone: they need no
// time-zone files, so the tests that use them run on any machine. Each
// applies today's offsets to every year, the first and the last included.

namespace orvelle_test {

// UTC+1, UTC+2 from the last Sunday of March to the last of October.
inline constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";
// UTC-5, UTC-4 from the second Sunday of March to the first of November.
inline constexpr const char* kNewYorkRules = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace orvelle_test
