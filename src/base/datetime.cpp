#include "base/datetime.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/errors.h"

namespace transit {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
// Days from 1 January 0001 (day 1) to 30 December 1899.
constexpr std::int64_t kDateDelta = 693594;
// Days from 30 December 1899 to 1 January 1970.
constexpr std::int64_t kUnixDelta = 25569;

// A date-time split after rounding to milliseconds: whole days since 30 December 1899 and
// milliseconds of the day. The days carry the sign, the time of day never does.
struct Split {
  std::int64_t days = 0;
  std::int64_t msecs = 0;
};

// False when the value is not finite or its date is outside the encodable range. The time of
// day is rounded to whole milliseconds; a day that rounds up to midnight carries into the next
// calendar day (also before the epoch, where that is the next day number up).
bool SplitDateTime(TDateTime t, Split& out) {
  if (!std::isfinite(t) || t < kMinDate - 1.0 || t > kMaxDate + 1.0) return false;
  const double whole = std::trunc(t);
  // Round half to even, as the x87 store of the host's runtime does.
  out.msecs = static_cast<std::int64_t>(
      std::nearbyint(std::fabs(t - whole) * static_cast<double>(kMSecsPerDay)));
  out.days = static_cast<std::int64_t>(whole);
  if (out.msecs >= kMSecsPerDay) {
    out.msecs -= kMSecsPerDay;
    ++out.days;
  }
  return out.days >= static_cast<std::int64_t>(kMinDate) &&
         out.days <= static_cast<std::int64_t>(kMaxDate);
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  // Days since 1 March 0000 in 400-year eras (proleptic Gregorian calendar).
  const std::int64_t z = days - kUnixDelta + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

[[noreturn]] void ThrowInvalid(const char* what) {
  throw ConversionError(std::string("Invalid argument to ") + what);
}

std::mutex clock_mutex;
std::shared_ptr<const std::function<TDateTime()>> clock_override;
std::atomic<bool> clock_overridden{false};

#ifdef _WIN32

// The system's local time, milliseconds included.
TDateTime SystemNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  TDateTime result = 0;
  if (!TryEncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                         t.wSecond > 59 ? 59 : t.wSecond, t.wMilliseconds, result)) {
    return 0;
  }
  return result;
}

#else

TDateTime SystemNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto secs = floor<seconds>(now);
  const auto ms = duration_cast<milliseconds>(now - secs).count();
  const std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  TDateTime result = 0;
  if (!TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms), result)) {
    return 0;
  }
  return result;
}

#endif

}  // namespace

bool IsLeapYear(int y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12) return 0;
  return kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

bool IsValidDate(int y, int m, int d) {
  return d >= 1 && d <= DaysInMonth(y, m);
}

bool IsValidTime(int h, int n, int s, int ms) {
  return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  if (!IsValidDate(y, m, d)) return false;
  std::int64_t day_of_year = d;
  for (int i = 1; i < m; ++i) day_of_year += DaysInMonth(y, i);
  const std::int64_t p = y - 1;
  out = static_cast<TDateTime>(p * 365 + p / 4 - p / 100 + p / 400 + day_of_year - kDateDelta);
  return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (!IsValidTime(h, n, s, ms)) return false;
  const std::int64_t total =
      static_cast<std::int64_t>(h) * 3600000 + n * 60000 + s * 1000 + static_cast<std::int64_t>(ms);
  out = static_cast<TDateTime>(total) / static_cast<TDateTime>(kMSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int y, int m, int d, int h, int n, int s, int ms, TDateTime& out) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, ms, time)) return false;
  // Before 30 December 1899 the time of day counts away from zero as well.
  out = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime out = 0;
  if (!TryEncodeDate(y, m, d, out)) ThrowInvalid("EncodeDate");
  return out;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime out = 0;
  if (!TryEncodeTime(h, n, s, ms, out)) ThrowInvalid("EncodeTime");
  return out;
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
  TDateTime out = 0;
  if (!TryEncodeDateTime(y, m, d, h, n, s, ms, out)) ThrowInvalid("EncodeDateTime");
  return out;
}

CivilDateTime DecodeDateTime(TDateTime t) {
  Split split;
  if (!SplitDateTime(t, split)) return {};
  CivilDateTime c;
  CivilFromDays(split.days, c.year, c.month, c.day);
  std::int64_t ms = split.msecs;
  c.hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  c.minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  c.second = static_cast<int>(ms / 1000);
  c.millisecond = static_cast<int>(ms % 1000);
  return c;
}

int DayOfWeek(TDateTime t) {
  Split split;
  if (!SplitDateTime(t, split)) return 0;
  // Day 1 of the count (1 January 0001) was a Monday.
  return static_cast<int>((split.days + kDateDelta) % 7) + 1;
}

TDateTime DateOf(TDateTime t) {
  Split split;
  if (SplitDateTime(t, split)) return static_cast<TDateTime>(split.days);
  return std::isfinite(t) ? std::trunc(t) : 0;
}

TDateTime TimeOf(TDateTime t) {
  Split split;
  if (SplitDateTime(t, split)) {
    return static_cast<TDateTime>(split.msecs) / static_cast<TDateTime>(kMSecsPerDay);
  }
  return std::isfinite(t) ? std::fabs(t - std::trunc(t)) : 0;
}

TDateTime Now() {
  if (!clock_overridden.load(std::memory_order_acquire)) return SystemNow();
  std::shared_ptr<const std::function<TDateTime()>> clock;
  {
    const std::lock_guard<std::mutex> lock(clock_mutex);
    clock = clock_override;
  }
  return clock ? (*clock)() : SystemNow();
}

TDateTime Today() {
  return DateOf(Now());
}

void SetClock(std::function<TDateTime()> clock) {
  auto replacement =
      clock ? std::make_shared<const std::function<TDateTime()>>(std::move(clock)) : nullptr;
  const std::lock_guard<std::mutex> lock(clock_mutex);
  clock_overridden.store(replacement != nullptr, std::memory_order_release);
  clock_override = std::move(replacement);
}

}  // namespace transit
