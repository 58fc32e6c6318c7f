#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "security/runtime/installed_service.h"
#include "security/runtime/types.h"

namespace orvelle {

// TDateTime is days since 1899-12-30 with the time of day as the fraction.
// The same number is read as local time or as UTC depending on where it came
// from; the functions below say which. Values before 1899-12-30 are treated
// as a plain linear day count.
inline constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a TDateTime
inline constexpr double kSecondsPerDay = 86400.0;

struct TDateTimeParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The first and the last second that calendar fields can hold: 0001-01-01
// 00:00:00 and 9999-12-31 23:59:59. Dates are written as text with a
// four-digit year, so a local time beyond them has no text at all.
inline constexpr TDateTime kFirstDateTime = -693593.0;
inline constexpr TDateTime kLastDateTime = 2958465.0 + 86399.0 / kSecondsPerDay;

// Value held to kFirstDateTime .. kLastDateTime; a value that is not a
// number stays so.
TDateTime ClampToCalendar(TDateTime value);

// Calendar fields to a TDateTime, no zone conversion. Raises EConvertError
// for fields out of range (month 13, 31 February, hour 24, ...).
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int ms = 0);
// Fields of a TDateTime, rounded to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

// Zone conversions through the system time-zone database (honours TZ). The
// offset used is the one in force at the date converted, not today's. A local
// time that does not exist (the hour skipped when clocks go forward) is read
// with the offset before the change; an ambiguous one with the earlier offset.
// Both give 0 for 0 and hold the result to the calendar (ClampToCalendar),
// giving up the exact moment there: a certificate valid to 9999-12-31
// 23:59:59 UTC, RFC 5280's date of no expiry, ends at 9999-12-31 23:59:59
// local time east of UTC, the zone's offset before its true end and the last
// second a date can hold; one valid from 0001-01-01 00:00:00 UTC starts at
// that local second west of UTC, the offset after its true start.
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);

// Local time minus UTC, as a fraction of a day, at the present moment (from
// the clock) or at the given UTC moment. Positive east of Greenwich.
double GetLocalUTCOffset();
double GetLocalUTCOffsetAt(TDateTime utc);

// "Now" from the clock seam.
TDateTime Now();     // local
TDateTime NowUtc();  // UTC
// Seconds since 1970-01-01 00:00 UTC of the present moment.
int64_t CurrentUnixTime();

// Both sides are UTC. DateTimeToUnix rounds to the nearest millisecond first,
// then takes whole seconds (floor), so encoded values round-trip exactly.
int64_t DateTimeToUnix(TDateTime utc);
TDateTime UnixToDateTime(int64_t unixSeconds);

// Milliseconds of the monotonic clock of the clock seam, wrapping at 2^32.
uint32_t GetTickCount();
// EndTick - StartTick in unsigned 32-bit arithmetic: one wrap between the two
// readings is handled.
inline uint32_t GetTickInterval(uint32_t startTick, uint32_t endTick) {
  return endTick - startTick;
}

// The clock seam: every reading of "now" in the program goes through the
// installed clock, so tests can fix or advance time.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::chrono::system_clock::time_point UtcNow() const = 0;
  // Monotonic time for intervals, time-outs and timers.
  virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
};

class SystemClock final : public IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override;
  std::chrono::steady_clock::time_point SteadyNow() const override;
};

// A clock that moves only when told to; both readings advance together.
// Safe to read from several threads while a test advances it.
class ManualClock final : public IClock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point utc);
  // Starts at the given UTC TDateTime.
  explicit ManualClock(TDateTime utc);

  std::chrono::system_clock::time_point UtcNow() const override;
  std::chrono::steady_clock::time_point SteadyNow() const override;

  void Advance(std::chrono::milliseconds delta);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The installed clock (the system clock until one is set).
std::shared_ptr<IClock> GetClock();
// Installs a clock; nullptr restores the system clock. Returns the previous one.
std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock);

// Installs a clock for the lifetime of the object, then restores the previous.
using ScopedClock = TScopedService<IClock, &SetClock>;

// Sets the process's time zone (the TZ variable, e.g. "Europe/Berlin" or
// "UTC") for the lifetime of the object, then restores the previous setting.
// For tests and start-up only: the zone is process-wide, so no other thread
// should convert times while it changes.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace orvelle
