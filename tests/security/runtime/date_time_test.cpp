#include <gtest/gtest.h>

#include <filesystem>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

// POSIX rules need no time-zone files, so these run on any machine.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

TEST(DateTime, EncodeDecode) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_EQ(EncodeDateTime(1970, 1, 1, 0, 0, 0), kUnixEpochDays);
  EXPECT_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
  const auto p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  EXPECT_EQ(p.Millisecond, 999);
  EXPECT_THROW(EncodeDateTime(2023, 2, 29, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeDateTime(2023, 1, 1, 24, 0, 0), EConvertError);
}

TEST(DateTime, UnixConversionsAreUtc) {
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 0, 0, 1)), 1);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2038, 1, 19, 3, 14, 8)), 2147483648LL);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59)), -1);
  EXPECT_EQ(UnixToDateTime(1700000000), EncodeDateTime(2023, 11, 14, 22, 13, 20));
  // Encoded seconds survive the round trip exactly, for many values.
  for (int64_t t = 0; t < 4'000'000'000LL; t += 9'999'991) {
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
    EXPECT_DOUBLE_EQ(GetLocalUTCOffsetAt(c.utc) * 24, c.offsetHours);
    EXPECT_DOUBLE_EQ(UtcToLocal(c.utc), c.local);
    EXPECT_DOUBLE_EQ(LocalToUtc(c.local), c.utc);
  }
}

TEST(DateTime, ClocksChangingOver) {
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
  EXPECT_EQ(UtcToLocal(0), 0);  // "no date" stays none
  EXPECT_EQ(LocalToUtc(0), 0);
}

TEST(DateTime, ZoneDatabaseNames) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) {
    GTEST_SKIP() << "no time-zone database";
  }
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
  EXPECT_EQ(CurrentUnixTime(), utcCount + 1);
}

TEST(DateTime, TickIntervalWraps) {
  EXPECT_EQ(GetTickInterval(0xFFFFFFF0u, 0x00000010u), 32u);
  EXPECT_EQ(GetTickInterval(5, 5), 0u);
  EXPECT_EQ(GetTickInterval(100, 250), 150u);
}

}  // namespace
}  // namespace orvelle
