// Date-times as the host keeps them: a double counting days since 30 December 1899, the
// fraction being the local time of day; 0 means "none".
//
// Days before 30 December 1899 are negative, and there the fraction still gives the time of day
// as the absolute value of the fractional part: -1.25 is 29 December 1899 06:00.
//
//   TDateTime t = EncodeDateTime(2013, 4, 17, 10, 15, 0, 0);
//   CivilDateTime c = DecodeDateTime(t);  // {2013, 4, 17, 10, 15, 0, 0}
#pragma once

#include <functional>

namespace transit {

using TDateTime = double;

// 1 January 0001 and 31 December 9999: the first and the last day that can be encoded.
inline constexpr TDateTime kMinDate = -693593.0;
inline constexpr TDateTime kMaxDate = 2958465.0;

struct CivilDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Year 1..9999, month 1..12, day within the month (Gregorian calendar throughout).
bool IsValidDate(int y, int m, int d);
// Hour 0..23, minute 0..59, second 0..59, millisecond 0..999.
bool IsValidTime(int h, int n, int s, int ms);
bool IsLeapYear(int y);
// Days of the month; 0 when the year or month is out of range.
int DaysInMonth(int y, int m);

// False (and out untouched) when the date or time is not valid.
[[nodiscard]] bool TryEncodeDate(int y, int m, int d, TDateTime& out);
[[nodiscard]] bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out);
[[nodiscard]] bool TryEncodeDateTime(int y, int m, int d, int h, int n, int s, int ms,
                                     TDateTime& out);
// The same, raising ConversionError when the date or time is not valid.
TDateTime EncodeDate(int y, int m, int d);
TDateTime EncodeTime(int h, int n, int s, int ms);
TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms);

// The value is first rounded to whole milliseconds, so 23:59:59.9996 decodes as 00:00:00.000 of
// the next day. A value whose date is outside 1 January 0001 .. 31 December 9999 (or that is not
// finite) decodes as all zeros.
CivilDateTime DecodeDateTime(TDateTime t);
// 1 = Sunday .. 7 = Saturday; 0 when the date is out of range.
int DayOfWeek(TDateTime t);
// The date alone (midnight) and the time of day alone (0 <= result < 1), split after the same
// rounding to milliseconds as DecodeDateTime.
TDateTime DateOf(TDateTime t);
TDateTime TimeOf(TDateTime t);

// The current local date-time. Every "now" of the plug-in comes from here.
TDateTime Now();
// The date of Now() at midnight.
TDateTime Today();
// Replaces the clock behind Now() (tests set a fixed or stepping one); an empty function
// restores the system's local clock.
void SetClock(std::function<TDateTime()> clock);

}  // namespace transit
