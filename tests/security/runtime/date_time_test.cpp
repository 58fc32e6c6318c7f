/*
 * Pins down dates held as a double that counts days from 1899-12-30, and their conversion to
 * calendar fields, Unix seconds and local time. Zone tests install their zone through
 * ScopedTimeZone before converting, so the machine's own setting does not matter. The current time
 * and the tick counter are driven by a ManualClock put in place for the scope of the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "tests/support/posix_time_zones.h"

namespace orvelle {
namespace {

constexpr const char* kBerlin = orvelle_test::kBerlinRules;
constexpr const char* kNewYork = orvelle_test::kNewYorkRules;

TEST(DateTime, EncodeDecode) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_EQ(EncodeDateTime(1970, 1, 1, 0, 0, 0), kUnixEpochDays);
  EXPECT_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
  // A leap day one millisecond before midnight: careless rounding of the day fraction would carry
  // it into 1 March.
  const auto p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  EXPECT_EQ(p.Millisecond, 999);
  // Fields out of range are refused, not carried over: 2023 has no 29 February, and hour 24 does
  // not become the next day.
  EXPECT_THROW(EncodeDateTime(2023, 2, 29, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeDateTime(2023, 1, 1, 24, 0, 0), EConvertError);
}

TEST(DateTime, UnixConversionsAreUtc) {
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 0, 0, 1)), 1);
  // One more than the largest signed 32-bit number, so the count needs a wider type.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2038, 1, 19, 3, 14, 8)), 2147483648LL);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59)), -1);
  EXPECT_EQ(UnixToDateTime(1700000000), EncodeDateTime(2023, 11, 14, 22, 13, 20));
  // Encoded seconds survive the round trip exactly, for many values.
  for (int64_t t = 0; t < 4'000'000'000LL; t += 9'999'991) {
    // One second is 1/86400 of a day, which a double cannot hold exactly, so cutting off the
    // fraction on the way back could lose a second. The step is 31 seconds more than a whole
    // number of minutes, which varies the time of day.
    ASSERT_EQ(DateTimeToUnix(UnixToDateTime(t)), t);
  }
}

TEST(DateTime, LocalUtcOffsetUnderTwoZones) {
  struct Case {
    const char* zone;
    TDateTime utc;
    double offsetHours;
    TDateTime local;
  };
  // The New York row for July also crosses midnight: 02:00 UTC on the 15th less four hours is
  // 22:00 on the 14th.
  const Case cases[] = {
      {kBerlin, EncodeDateTime(2024, 1, 15, 12, 0, 0), 1, EncodeDateTime(2024, 1, 15, 13, 0, 0)},
      {kBerlin, EncodeDateTime(2024, 7, 15, 12, 0, 0), 2, EncodeDateTime(2024, 7, 15, 14, 0, 0)},
      {kNewYork, EncodeDateTime(2024, 1, 15, 12, 0, 0), -5, EncodeDateTime(2024, 1, 15, 7, 0, 0)},
      {kNewYork, EncodeDateTime(2024, 7, 15, 2, 0, 0), -4, EncodeDateTime(2024, 7, 14, 22, 0, 0)},
      {"UTC0", EncodeDateTime(2024, 7, 15, 2, 0, 0), 0, EncodeDateTime(2024, 7, 15, 2, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone tz(c.zone);
    // Offsets are fractions of a day, hence the factor 24. An hour is not exact in binary, so
    // these comparisons allow a tiny difference.
    EXPECT_DOUBLE_EQ(GetLocalUTCOffsetAt(c.utc) * 24, c.offsetHours);
    EXPECT_DOUBLE_EQ(UtcToLocal(c.utc), c.local);
    EXPECT_DOUBLE_EQ(LocalToUtc(c.local), c.utc);
  }
}

TEST(DateTime, ClocksChangingOver) {
  // Both changes of 2024 fall at 01:00 UTC. The missing 02:30 less one hour gives 01:30 UTC; the
  // doubled 02:30 less the summer's two hours gives 00:30 UTC, where the second one would be
  // 01:30.
  ScopedTimeZone tz(kBerlin);
  // 2024-03-31 02:30 local does not exist: read with the winter offset.
  EXPECT_DOUBLE_EQ(LocalToUtc(EncodeDateTime(2024, 3, 31, 2, 30, 0)),
                   EncodeDateTime(2024, 3, 31, 1, 30, 0));
  // 2024-10-27 02:30 local happens twice: the first (summer) one.
  EXPECT_DOUBLE_EQ(LocalToUtc(EncodeDateTime(2024, 10, 27, 2, 30, 0)),
                   EncodeDateTime(2024, 10, 27, 0, 30, 0));
  // Just after the change the winter offset applies.
  EXPECT_DOUBLE_EQ(UtcToLocal(EncodeDateTime(2024, 10, 27, 1, 0, 0)),
                   EncodeDateTime(2024, 10, 27, 2, 0, 0));
  // Shifting zero by Berlin's hour would give 1/24, and an empty date would then look like a real
  // one.
  EXPECT_EQ(UtcToLocal(0), 0);  // "no date" stays none
  EXPECT_EQ(LocalToUtc(0), 0);
}

// A certificate's dates span the whole calendar (RFC 5280's date of no
// expiry is 9999-12-31 23:59:59 UTC); in local time they are held to it, so
// every date the program holds has calendar fields and a four-digit year.
TEST(DateTime, ZoneConversionsHoldToTheCalendar) {
  EXPECT_EQ(kFirstDateTime, EncodeDateTime(1, 1, 1, 0, 0, 0));
  EXPECT_EQ(kLastDateTime, EncodeDateTime(9999, 12, 31, 23, 59, 59));
  struct Case {
    const char* name;
    const char* zone;
    TDateTime utc;
    TDateTime local;
  };
  const TDateTime lastUtc = EncodeDateTime(9999, 12, 31, 23, 59, 59);
  const TDateTime firstUtc = EncodeDateTime(1, 1, 1, 0, 0, 0);
  // Berlin's extra hour would carry the last second into year 10000, so the result stops at the
  // limit. 22:59:59 UTC lands on the limit by itself, and the row a second earlier shows that
  // values inside the calendar are left alone. New York does the same at the other end, where five
  // hours less would fall before year 1.
  const Case cases[] = {
      {"no expiry east of UTC", kBerlin, lastUtc, kLastDateTime},
      {"an hour before it east of UTC", kBerlin, EncodeDateTime(9999, 12, 31, 22, 59, 59),
       kLastDateTime},
      {"the second before that", kBerlin, EncodeDateTime(9999, 12, 31, 22, 59, 58),
       EncodeDateTime(9999, 12, 31, 23, 59, 58)},
      {"the first second east of UTC", kBerlin, firstUtc, EncodeDateTime(1, 1, 1, 1, 0, 0)},
      {"the first second west of UTC", kNewYork, firstUtc, kFirstDateTime},
      {"five hours later west of UTC", kNewYork, EncodeDateTime(1, 1, 1, 5, 0, 1),
       EncodeDateTime(1, 1, 1, 0, 0, 1)},
      {"no expiry west of UTC", kNewYork, lastUtc, EncodeDateTime(9999, 12, 31, 18, 59, 59)},
      {"a millisecond short of the end", "UTC0", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
       kLastDateTime},
      {"far beyond the calendar", kBerlin, 1e300, kLastDateTime},
      {"far before it", kNewYork, -1e300, kFirstDateTime},
      {"infinity", kBerlin, std::numeric_limits<double>::infinity(), kLastDateTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTimeZone tz(c.zone);
    // Compared exactly, without the tolerance used for ordinary dates: a result even slightly past
    // an end would be off the calendar.
    EXPECT_EQ(UtcToLocal(c.utc), c.local);
    const TDateTimeParts p = DecodeDateTime(UtcToLocal(c.utc));
    EXPECT_GE(p.Year, 1);
    EXPECT_LE(p.Year, 9999);
  }
  // The way back is held as well: the calendar's ends in local time lie
  // beyond it in UTC on one side.
  {
    // New York's last local second would be 04:59:59 UTC in year 10000 and is held back, while its
    // first moves five hours later and stays inside. Berlin below is the mirror image.
    ScopedTimeZone tz(kNewYork);
    EXPECT_EQ(LocalToUtc(kLastDateTime), kLastDateTime);
    EXPECT_EQ(LocalToUtc(kFirstDateTime), EncodeDateTime(1, 1, 1, 5, 0, 0));
  }
  {
    ScopedTimeZone tz(kBerlin);
    EXPECT_EQ(LocalToUtc(kFirstDateTime), kFirstDateTime);
    EXPECT_EQ(LocalToUtc(kLastDateTime), EncodeDateTime(9999, 12, 31, 22, 59, 59));
  }
  // A billionth of a day is about 86 microseconds, still enough to make a different double at this
  // size, so the value really lies below the limit.
  EXPECT_EQ(ClampToCalendar(kFirstDateTime - 1e-9), kFirstDateTime);
  EXPECT_EQ(ClampToCalendar(36526.5), 36526.5);
  // NaN has to come through unchanged instead of turning into one of the limits. It is unequal
  // even to itself, so isnan does the check.
  EXPECT_TRUE(std::isnan(ClampToCalendar(std::nan(""))));
  EXPECT_TRUE(std::isnan(UtcToLocal(std::nan(""))));
}

TEST(DateTime, ZoneDatabaseNames) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) {
    GTEST_SKIP() << "no time-zone database";
  }
  // Five and a half hours is 330 minutes, which shows that a zone's offset need not be a whole
  // number of hours.
  ScopedTimeZone tz("Asia/Kolkata");
  EXPECT_DOUBLE_EQ(GetLocalUTCOffsetAt(EncodeDateTime(2024, 1, 1, 0, 0, 0)) * 24 * 60, 330);
}

TEST(DateTime, NowComesFromTheClockSeam) {
  auto clock = std::make_shared<ManualClock>(EncodeDateTime(2024, 7, 1, 10, 0, 0));
  ScopedClock scoped(clock);
  ScopedTimeZone tz(kBerlin);  // UTC+2 in July
  const int64_t utcCount = DateTimeToUnix(EncodeDateTime(2024, 7, 1, 10, 0, 0));
  // True UTC seconds, not the local wall clock (7200 more here).
  EXPECT_EQ(CurrentUnixTime(), utcCount);
  EXPECT_EQ(NowUtc(), EncodeDateTime(2024, 7, 1, 10, 0, 0));
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2024, 7, 1, 12, 0, 0));
  EXPECT_DOUBLE_EQ(GetLocalUTCOffset() * 24, 2);

  const uint32_t t0 = GetTickCount();
  clock->Advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(GetTickInterval(t0, GetTickCount()), 1500u);
  // After 1.5 seconds the count has gone up by 1: the half second is dropped, not rounded up.
  EXPECT_EQ(CurrentUnixTime(), utcCount + 1);
}

TEST(DateTime, TickIntervalWraps) {
  // It takes 16 ticks from 0xFFFFFFF0 to reach zero and 16 more to reach 0x10, so the difference
  // modulo 2^32 is 32.
  EXPECT_EQ(GetTickInterval(0xFFFFFFF0u, 0x00000010u), 32u);
  EXPECT_EQ(GetTickInterval(5, 5), 0u);
  EXPECT_EQ(GetTickInterval(100, 250), 150u);
}

}  // namespace
}  // namespace orvelle
