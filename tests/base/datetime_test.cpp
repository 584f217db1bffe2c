/*
 * Tests the TDateTime day-number calendar: whole days counted from 30 December 1899, with the time
 * of day as the fraction, valid between kMinDate and kMaxDate. The cases cover known day numbers,
 * every day of chosen years, weekday numbering, and every second of a day on both sides of day 0.
 * They also cover rejection of invalid parts, rounding to milliseconds before a value is split,
 * out-of-range input and the replaceable clock. The clock test restores the system clock and the
 * local-time test unsets TZ, so later tests see the usual clock.
 */
#include "base/datetime.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <ctime>

#include <cmath>
#include <limits>

#include "base/errors.h"

namespace transit {
namespace {

CivilDateTime Civil(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return CivilDateTime{y, m, d, h, n, s, ms};
}

TEST(DateTime, KnownDayNumbers) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and 1 January 1970 is day 25569.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1899, 12, 31), 1.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), kMinDate);
  EXPECT_EQ(EncodeDate(9999, 12, 31), kMaxDate);
  EXPECT_EQ(DecodeDateTime(kMinDate), Civil(1, 1, 1));
  EXPECT_EQ(DecodeDateTime(kMaxDate + EncodeTime(23, 59, 59, 999)),
            Civil(9999, 12, 31, 23, 59, 59, 999));
}

// Every day of years around the calendar's irregularities encodes to consecutive numbers and
// decodes back, with the weekday advancing by one.
TEST(DateTime, EveryDayRoundTrips) {
  // The years mix the leap rules: 4, 1600 and 2000 are leap years, 100, 1900 and 2100 are not, and
  // 1 and 9999 are the ends of the range.
  for (int year : {1, 4, 100, 1600, 1899, 1900, 1970, 2000, 2013, 2024, 2100, 9999}) {
    TDateTime previous = EncodeDate(year, 1, 1) - 1;
    // Starting one below the first weekday makes previous_dow % 7 + 1 give that weekday back, and
    // after a Saturday 7 wraps to 1.
    int previous_dow = DayOfWeek(EncodeDate(year, 1, 1)) - 1;
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(year, m); ++d) {
        const TDateTime t = EncodeDate(year, m, d);
        ASSERT_EQ(t, previous + 1) << year << "-" << m << "-" << d;
        ASSERT_EQ(DecodeDateTime(t), Civil(year, m, d));
        ASSERT_EQ(DayOfWeek(t), previous_dow % 7 + 1);
        previous = t;
        previous_dow = DayOfWeek(t);
      }
    }
  }
}

TEST(DateTime, DayOfWeekIsOneForSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2013, 4, 7)), 1);   // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2013, 4, 17)), 4);  // Wednesday
  // 30 December 1899 gives 7, a Saturday.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);  // Monday
  // 23:00 on 29 December encodes near -1.96. Its weekday is that of day -1, not that of day -2,
  // which rounding down would pick.
  EXPECT_EQ(DayOfWeek(EncodeDateTime(1899, 12, 29, 23, 0, 0, 0)), 6);
}

// Every second of a day, each with its own millisecond, after and before 30 December 1899.
TEST(DateTime, EverySecondOfADayRoundTrips) {
  for (int year : {2013, 1812}) {
    for (int sec = 0; sec < 86400; ++sec) {
      // Each second gets the millisecond sec * 7 % 1000, so second 3661 is 01:01:01.627. The year
      // 1812 puts every value below day 0.
      const int h = sec / 3600, n = sec / 60 % 60, s = sec % 60, ms = sec * 7 % 1000;
      const TDateTime t = EncodeDateTime(year, 6, 15, h, n, s, ms);
      ASSERT_EQ(DecodeDateTime(t), Civil(year, 6, 15, h, n, s, ms)) << sec;
      ASSERT_EQ(TimeOf(t), EncodeTime(h, n, s, ms));
      ASSERT_EQ(DateOf(t), EncodeDate(year, 6, 15));
    }
  }
}

TEST(DateTime, InvalidDatesAndTimes) {
  struct Date {
    int y, m, d;
  };
  // 1900 is not a leap year, April has 30 days, and years 0, -1 and 10000 lie outside the range.
  // out keeps its 77 to show that a failed try writes nothing.
  for (const Date& c : {Date{1900, 2, 29}, Date{2023, 2, 29}, Date{2023, 13, 1}, Date{2023, 0, 1},
                        Date{2023, 4, 31}, Date{2023, 1, 0}, Date{2023, 1, 32}, Date{0, 12, 31},
                        Date{10000, 1, 1}, Date{-1, 1, 1}}) {
    TDateTime out = 77;
    EXPECT_FALSE(IsValidDate(c.y, c.m, c.d)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out));
    EXPECT_EQ(out, 77);
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), ConversionError);
    EXPECT_THROW(EncodeDateTime(c.y, c.m, c.d, 0, 0, 0, 0), ConversionError);
  }
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));

  struct Time {
    int h, n, s, ms;
  };
  for (const Time& c : {Time{24, 0, 0, 0}, Time{0, 60, 0, 0}, Time{0, 0, 60, 0},
                        Time{0, 0, 0, 1000}, Time{-1, 0, 0, 0}, Time{0, 0, 0, -1}}) {
    TDateTime out = 77;
    EXPECT_FALSE(IsValidTime(c.h, c.n, c.s, c.ms));
    EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.ms, out));
    EXPECT_EQ(out, 77);
    EXPECT_THROW(EncodeTime(c.h, c.n, c.s, c.ms), ConversionError);
    EXPECT_THROW(EncodeDateTime(2013, 1, 1, c.h, c.n, c.s, c.ms), ConversionError);
  }
  // The last millisecond of a day is 86399999 of 86400000 milliseconds.
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
}

TEST(DateTime, BeforeTheEpochTheFractionIsTheTimeOfDay) {
  // Before day 0 the time is counted away from zero: 06:00 on day -1 is -1.25, yet TimeOf still
  // gives a positive 0.25.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(DecodeDateTime(-1.25), Civil(1899, 12, 29, 6));
  EXPECT_EQ(DateOf(-1.25), -1.0);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  // Between -1 and 0 the day is still 30 December 1899.
  EXPECT_EQ(DecodeDateTime(-0.5), Civil(1899, 12, 30, 12));
  EXPECT_EQ(DecodeDateTime(0.5), Civil(1899, 12, 30, 12));
}

TEST(DateTime, RoundsToMillisecondsBeforeSplitting) {
  const TDateTime day = EncodeDate(2013, 4, 17);
  const double ms = 1.0 / 86400000.0;
  // A value 0.4 ms short of midnight rounds up into the next day, while 0.6 ms short rounds to
  // 23:59:59.999.
  EXPECT_EQ(DecodeDateTime(day + 1 - 0.4 * ms), Civil(2013, 4, 18));
  EXPECT_EQ(DateOf(day + 1 - 0.4 * ms), day + 1);
  EXPECT_EQ(TimeOf(day + 1 - 0.4 * ms), 0.0);
  EXPECT_EQ(DecodeDateTime(day + 1 - 0.6 * ms), Civil(2013, 4, 17, 23, 59, 59, 999));
  EXPECT_EQ(DecodeDateTime(day + 0.4 * ms), Civil(2013, 4, 17));
  // 31 December 9999 23:59:59.9996 has no next day to carry into.
  EXPECT_EQ(DecodeDateTime(kMaxDate + 1 - 0.4 * ms), CivilDateTime{});
  // 29 December 1899 23:59:59.9996 carries into 30 December, day number 0.
  EXPECT_EQ(DecodeDateTime(-1 - (1 - 0.4 * ms)), Civil(1899, 12, 30));
  EXPECT_EQ(DateOf(-1 - (1 - 0.4 * ms)), 0.0);
}

TEST(DateTime, OutOfRangeDecodesAsZeros) {
  // Each case here decodes to zeros and weekday 0, and DateOf and TimeOf still give finite
  // numbers, NaN and infinity included.
  for (double t :
       {kMinDate - 1, kMaxDate + 1, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(DecodeDateTime(t), CivilDateTime{}) << t;
    EXPECT_EQ(DayOfWeek(t), 0) << t;
    EXPECT_TRUE(std::isfinite(DateOf(t)) && std::isfinite(TimeOf(t))) << t;
  }
}

TEST(DateTime, ClockCanBeReplaced) {
  const TDateTime fixed = EncodeDateTime(2013, 4, 17, 10, 15, 0, 0);
  SetClock([fixed] { return fixed; });
  EXPECT_EQ(Now(), fixed);
  EXPECT_EQ(Today(), EncodeDate(2013, 4, 17));
  // Passing an empty function puts the system clock back.
  SetClock({});
  EXPECT_GT(DecodeDateTime(Now()).year, 2020);
  EXPECT_EQ(TimeOf(Today()), 0.0);
}

#ifdef _WIN32

TEST(DateTime, SystemClockIsTheLocalTime) {
  // The clock is the system's local time, as GetLocalTime answers it.
  SYSTEMTIME t{};
  GetLocalTime(&t);
  const TDateTime now = Now();
  const TDateTime expected =
      EncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  // 2.0 / 86400 allows two seconds, in day units.
  EXPECT_NEAR(now, expected, 2.0 / 86400);
}

#else

TEST(DateTime, SystemClockIsTheLocalTime) {
  // The clock keeps the zone's offset per half hour; it must agree with the C library's local
  // time, also in a zone whose offset is not whole hours.
  for (const char* zone : {"UTC0", "IST-5:30", "NPT-5:45"}) {
    // TZ is set and tzset called so that both localtime_r and Now see the new zone; in POSIX form,
    // IST-5:30 and NPT-5:45 lie 5:30 and 5:45 east of UTC.
    setenv("TZ", zone, 1);
    tzset();
    // The time is read just before Now, so the two differ only by the test's own delay, well
    // inside the two-second tolerance.
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    std::tm tm{};
    localtime_r(&before, &tm);
    const TDateTime expected =
        EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec > 59 ? 59 : tm.tm_sec, 0);
    EXPECT_NEAR(now, expected, 2.0 / 86400) << zone;
  }
  // Removing TZ and calling tzset again returns later tests to the process's usual zone.
  unsetenv("TZ");
  tzset();
}

#endif

}  // namespace
}  // namespace transit
