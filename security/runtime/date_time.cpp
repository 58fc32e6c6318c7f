/*
 * Converts between day-count doubles, calendar fields, Unix seconds and local time, mostly by way
 * of whole milliseconds since 1970. Zone conversions look up the system's offset at a given
 * instant, shift by it and hold the result to the calendar. Readings of the present come from the
 * installed clock, which a ManualClock can replace. ScopedTimeZone changes the process-wide
 * setting that the offset lookups depend on.
 */
#include "security/runtime/date_time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDaysInt = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day comes last and shifts no later month. 1970-01-01
  // becomes year 1969, day 306: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. Without the last term the final day of an era,
  // doe 146096, would give year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March = 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Plain division truncates toward zero. Rounding down puts -1 ms in day -1 with 86399999 ms left,
// so the remainder is never negative for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Milliseconds since the Unix epoch of a TDateTime, rounded.
int64_t ToUnixMs(TDateTime value) {
  // Needs a finite value whose millisecond count fits in 64 bits; UtcToLocal and LocalToUtc test
  // NearCalendar before calling it.
  return std::llround((value - kUnixEpochDays) * static_cast<double>(kMsPerDay));
}

TDateTime FromUnixMs(int64_t ms) {
  // Whole days and the fraction separately keep the day part exact.
  const int64_t days = FloorDiv(ms, kMsPerDay);
  const int64_t rest = ms - days * kMsPerDay;
  return static_cast<double>(days + kUnixEpochDaysInt) +
         static_cast<double>(rest) / static_cast<double>(kMsPerDay);
}

// Local time minus UTC in seconds at the UTC instant T.
long OffsetAt(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A failed lookup counts as offset 0, so the time is then treated as UTC.
  if (localtime_r(&tt, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

// Whether Value lies close enough to the calendar for a zone to move it
// inside: no offset comes near two days. Farther values, and values that are
// not numbers, are only held.
bool NearCalendar(TDateTime value) {
  return value >= kFirstDateTime - 2 && value <= kLastDateTime + 2;
}

TInstalledService<IClock, SystemClock>& InstalledClock() {
  static TInstalledService<IClock, SystemClock> service;
  return service;
}

TDateTime FromTimePoint(std::chrono::system_clock::time_point tp) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  return FromUnixMs(ms);
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  // The month is tested before DaysInMonth uses it as a table index; the order of these tests
  // matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || ms < 0 || ms > 999) {
    throw EConvertError("Invalid argument to date encode");
  }
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const int64_t msOfDay = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + ms;
  return static_cast<double>(days + kUnixEpochDaysInt) +
         static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // Rounding the whole value first lets a carry reach every field: 0.4 ms before midnight decodes
  // as 00:00:00.000 of the next day.
  const int64_t ms = ToUnixMs(value);
  const int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  CivilFromDays(days, p.Year, p.Month, p.Day);
  p.Millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.Second = static_cast<int>(rest % 60);
  rest /= 60;
  p.Minute = static_cast<int>(rest % 60);
  p.Hour = static_cast<int>(rest / 60);
  return p;
}

TDateTime ClampToCalendar(TDateTime value) {
  // Both comparisons are false for a value that is not a number, so it falls through unchanged.
  if (value < kFirstDateTime) return kFirstDateTime;
  if (value > kLastDateTime) return kLastDateTime;
  return value;
}

TDateTime UtcToLocal(TDateTime utc) {
  if (utc == 0) return 0;
  if (!NearCalendar(utc)) return ClampToCalendar(utc);
  const int64_t ms = ToUnixMs(utc);
  return ClampToCalendar(
      FromUnixMs(ms + static_cast<int64_t>(OffsetAt(FloorDiv(ms, 1000))) * 1000));
}

TDateTime LocalToUtc(TDateTime local) {
  if (local == 0) return 0;
  if (!NearCalendar(local)) return ClampToCalendar(local);
  const int64_t ms = ToUnixMs(local);
  // The local fields read as if they were UTC; the true instant is this
  // minus the offset in force at that instant. Try the offsets a day either
  // side: around a change at most one of them is wrong.
  const int64_t l = FloorDiv(ms, 1000);
  const long before = OffsetAt(l - 86400);
  const long after = OffsetAt(l + 86400);
  const int64_t t1 = l - before;
  const int64_t t2 = l - after;
  // A candidate offset is right only if the instant it leads to really has that offset.
  const bool ok1 = OffsetAt(t1) == before;
  const bool ok2 = OffsetAt(t2) == after;
  long offset;
  if (ok1 && ok2) {
    // Clocks going back from +2 h to +1 h at 01:00 UTC: local 02:30 fits both 00:30 and 01:30 UTC,
    // and the smaller instant, 00:30, wins.
    offset = t1 <= t2 ? before : after;  // happens twice: the first one
  } else if (ok1) {
    offset = before;
  } else if (ok2) {
    offset = after;
  } else if (before != after) {
    // Clocks going forward from +1 h to +2 h at 01:00 UTC: local 02:30 fits neither offset. The
    // earlier one gives 01:30 UTC, which reads back as local 03:30.
    offset = before;  // skipped when the clocks went forward
  } else {
    // Two changes within the two days: rare enough to take the offset of
    // the naive instant.
    offset = OffsetAt(l);
  }
  // Subtracts from ms, not from l, so the milliseconds survive.
  return ClampToCalendar(FromUnixMs(ms - static_cast<int64_t>(offset) * 1000));
}

double GetLocalUTCOffset() {
  return GetLocalUTCOffsetAt(NowUtc());
}

double GetLocalUTCOffsetAt(TDateTime utc) {
  const int64_t ms = ToUnixMs(utc);
  return static_cast<double>(OffsetAt(FloorDiv(ms, 1000))) / kSecondsPerDay;
}

TDateTime Now() {
  return UtcToLocal(NowUtc());
}

TDateTime NowUtc() {
  return FromTimePoint(GetClock()->UtcNow());
}

int64_t CurrentUnixTime() {
  auto tp = GetClock()->UtcNow();
  // Floor, not truncation: half a second before 1970 gives -1, in line with DateTimeToUnix.
  return std::chrono::floor<std::chrono::seconds>(tp.time_since_epoch()).count();
}

int64_t DateTimeToUnix(TDateTime utc) {
  return FloorDiv(ToUnixMs(utc), 1000);
}

TDateTime UnixToDateTime(int64_t unixSeconds) {
  // The result is not held to the calendar, unlike the zone conversions.
  return FromUnixMs(unixSeconds * 1000);
}

uint32_t GetTickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                GetClock()->SteadyNow().time_since_epoch())
                .count();
  // Keeps the low 32 bits, so a reading of 2^32 + 5 ms returns 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

std::chrono::system_clock::time_point SystemClock::UtcNow() const {
  return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::SteadyNow() const {
  return std::chrono::steady_clock::now();
}

// Held through a shared_ptr, so copies of a ManualClock share one time and advance together.
struct ManualClock::State {
  mutable std::mutex lock;
  std::chrono::system_clock::time_point utc;
  // Starting at 1000 hours leaves room to subtract intervals without going below zero.
  // GetTickCount then begins at 3600000000 and wraps after about 8 days of Advance.
  std::chrono::steady_clock::time_point steady{std::chrono::hours(1000)};
};

ManualClock::ManualClock(std::chrono::system_clock::time_point utc)
    : state_(std::make_shared<State>()) {
  state_->utc = utc;
}

ManualClock::ManualClock(TDateTime utc)
    : ManualClock(std::chrono::system_clock::time_point(std::chrono::milliseconds(ToUnixMs(utc)))) {
}

std::chrono::system_clock::time_point ManualClock::UtcNow() const {
  std::lock_guard g(state_->lock);
  return state_->utc;
}

std::chrono::steady_clock::time_point ManualClock::SteadyNow() const {
  std::lock_guard g(state_->lock);
  return state_->steady;
}

void ManualClock::Advance(std::chrono::milliseconds delta) {
  // Both times move under one lock, but a reader fetches them in separate calls, so an Advance may
  // fall between the two.
  std::lock_guard g(state_->lock);
  state_->utc += delta;
  state_->steady += delta;
}

std::shared_ptr<IClock> GetClock() {
  return InstalledClock().Get();
}

std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock) {
  return InstalledClock().Set(std::move(clock));
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  // The old value is copied because setenv may invalidate the pointer from getenv. The flag keeps
  // an unset TZ apart from an empty one.
  if (const char* old = std::getenv("TZ")) {
    hadPrevious_ = true;
    previous_ = old;
  }
  ::setenv("TZ", tz.c_str(), 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // A TZ that was unset must be removed, not set to empty: unset means the system's default zone,
  // while empty is read as UTC.
  if (hadPrevious_) {
    ::setenv("TZ", previous_.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace orvelle
