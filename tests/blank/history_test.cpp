/*
 * Checks the conversion between date-times and 14-digit text, and the blank history built on it.
 * DateTimeToText writes year, month, day, hour, minute and second, and TextToDateTime reads them
 * back or returns the caller's fallback. tBlankHistory keeps its entries sorted by time, then by
 * text ignoring case, then by bytes. SaveToLines writes an "H" header per clock hour followed by
 * "I" items holding minutes, seconds and text. LoadFromLines reads that form back, skipping
 * unreadable lines.
 */
#include "blank/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "blank/datetime_text.h"

namespace transit {
namespace {

// The defaulted equality lets whole vectors of entries be compared in one EXPECT_EQ.
struct Entry {
  TDateTime time;
  std::string text;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Reads every index from 0 to Count() - 1 through GetEntry, so the vector shows the history in its
// stored order.
std::vector<Entry> Entries(const tBlankHistory& history) {
  std::vector<Entry> out;
  for (int i = 0; i < history.Count(); ++i) {
    Entry e{};
    EXPECT_TRUE(history.GetEntry(i, e.time, e.text));
    out.push_back(e);
  }
  return out;
}

TDateTime At(int y, int m, int d, int h, int n, int s, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// Zero is the zero point, 1899-12-30 midnight. For -1.25 the day part gives 1899-12-29 and the
// 0.25 fraction gives 0.25 × 24 = 6 hours. Adding 999.6 ms to 23:59:59 rounds to a whole second
// and carries into the next day. Values with no valid date are written as the zero point.
TEST(DateTimeTextTest, WritesFourteenDigitsOfTheSecond) {
  const struct {
    TDateTime value;
    const char* text;
  } cases[] = {
      {0, "18991230000000"},
      {At(2013, 3, 5, 14, 59, 59, 600), "20130305145959"},              // the fraction is dropped
      {At(2013, 3, 5, 23, 59, 59) + 0.9996 / 86400, "20130306000000"},  // ms rounding carries
      {-1.25, "18991229060000"},
      {At(1, 1, 1, 0, 0, 0), "00010101000000"},
      {At(9999, 12, 31, 23, 59, 59), "99991231235959"},
      {1e10, "18991230000000"},  // no date: written as none
      {std::numeric_limits<double>::quiet_NaN(), "18991230000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToText(c.value), c.text) << c.value;
}

// Every incomplete or impossible text gives the fallback 5: a missing field, month 13, 29 February
// in a non-leap year, hour 24, letters, and empty or blank text.
TEST(DateTimeTextTest, ReadsValidTextsAndFallsBackOnAnythingElse) {
  const TDateTime april = At(2013, 4, 17, 10, 15, 0);
  const struct {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"20130417101500", april},
      {"  20130417101500 \t", april},
      {"20130417101500999", april},  // characters after the 14th are ignored
      {"18991229060000", -1.25},
      {"2013041710", 5},  // minutes and seconds missing
      {"20131341101500", 5},
      {"20130229000000", 5},
      {"20130417241500", 5},
      {"2013041710xx00", 5},
      {"2013 4171015 0", april},  // each piece is trimmed
      {"", 5},
      {"   ", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToDateTime(c.text, 5), c.expected) << c.text;
  // Whole-second values, including negative ones, survive writing and reading unchanged.
  for (TDateTime t : {At(1, 1, 1, 0, 0, 0), At(9999, 12, 31, 23, 59, 59), -700.75, 41000.5}) {
    EXPECT_EQ(TextToDateTime(DateTimeToText(t), 5), t) << t;
  }
}

// AddEntry returns the index where the entry landed. "A" goes before "b" at 0. "a" ties with "A"
// ignoring case and follows it by bytes at 2. The fractional second of "x|y" is dropped.
TEST(HistoryTest, EntriesAreSortedByTimeThenTextIgnoringCase) {
  tBlankHistory history;
  const TDateTime t = At(2013, 3, 5, 14, 7, 9);
  EXPECT_EQ(history.AddEntry("b", t), 0);
  EXPECT_EQ(history.AddEntry("A", t), 0);
  EXPECT_EQ(history.AddEntry("earlier", t - 1), 0);
  // Equal ignoring case: ordered by the bytes, whatever the order of adding, so that saving
  // and loading cannot swap them.
  EXPECT_EQ(history.AddEntry("a", t), 2);
  EXPECT_EQ(history.AddEntry("x|y", At(2013, 3, 5, 14, 59, 59, 600)), 4);
  const std::vector<Entry> expected = {
      {t - 1, "earlier"}, {t, "A"}, {t, "a"}, {t, "b"}, {At(2013, 3, 5, 14, 59, 59), "x|y"}};
  EXPECT_EQ(Entries(history), expected);
  std::vector<std::string> lines;
  history.SaveToLines(lines);
  std::reverse(lines.begin() + 3, lines.end());  // the items of one hour, in any order
  tBlankHistory loaded;
  loaded.LoadFromLines(lines);
  EXPECT_EQ(Entries(loaded), expected);

  TDateTime time = 1;
  std::string text = "stale";
  // An out-of-range index returns false and resets both outputs to 0 and empty.
  for (int bad : {-1, 5}) {
    EXPECT_FALSE(history.GetEntry(bad, time, text));
    EXPECT_EQ(time, 0);
    EXPECT_EQ(text, "");
  }
}

// SaveToLines clears the target first, so an empty history leaves no lines. For example, 13:10:05
// "one" becomes header H2013030513 and item I1005one. A new header starts whenever the clock hour
// changes, including the same hour on another day.
TEST(HistoryTest, CompactFormOpensAHeaderPerClockHourAndReadsBackTheSame) {
  tBlankHistory history;
  std::vector<std::string> lines = {"stale"};
  history.SaveToLines(lines);
  EXPECT_TRUE(lines.empty());

  history.AddEntry("one", At(2013, 3, 5, 13, 10, 5));
  history.AddEntry("two", At(2013, 3, 5, 13, 59, 0));
  history.AddEntry("three", At(2013, 3, 5, 14, 0, 0));
  history.AddEntry("", At(2013, 3, 6, 14, 0, 1));
  history.AddEntry("before the zero point", At(1899, 12, 29, 6, 10, 0));
  history.SaveToLines(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"H1899122906", "I1000before the zero point",
                                             "H2013030513", "I1005one", "I5900two", "H2013030514",
                                             "I0000three", "H2013030614", "I0001"}));
  tBlankHistory loaded;
  loaded.LoadFromLines(lines);
  EXPECT_EQ(Entries(loaded), Entries(history));
}

// Items before any header count from the zero point, so I0102 gives 00:01:02. A line shorter than
// five characters is skipped. I9930 adds 99 minutes 30 seconds to 14:00, giving 15:39:30.
TEST(HistoryTest, LoadSkipsUnreadableLinesAndKeepsTheHourInForce) {
  tBlankHistory history;
  history.LoadFromLines(std::vector<std::string>{
      "I0102first",      // before any header: the zero point
      "",                // skipped
      "I12",             // no second: skipped
      "Ixx00bad",        // skipped
      "H2013030514",     //
      "I5959late",       //
      "I0000",           // five characters: an empty text
      "I 5 7blanks",     // pieces are trimmed
      "I9930overflow",   // minutes count on past the hour
      "H2013xx0514",     // unreadable: the hour stays
      "H2013-10514",     // -1 reads as invalid
      "I0001kept hour",  //
      "X0000other",      // ignored
  });
  EXPECT_EQ(Entries(history), (std::vector<Entry>{{At(1899, 12, 30, 0, 1, 2), "first"},
                                                  {At(2013, 3, 5, 14, 0, 0), ""},
                                                  {At(2013, 3, 5, 14, 0, 1), "kept hour"},
                                                  {At(2013, 3, 5, 14, 5, 7), "blanks"},
                                                  {At(2013, 3, 5, 14, 59, 59), "late"},
                                                  {At(2013, 3, 5, 15, 39, 30), "overflow"}}));
}

// A header with digits but an impossible date throws ConversionError. The history was cleared when
// loading began. Items read before the bad header stay; items after it are never read.
TEST(HistoryTest, AnImpossibleHeaderRaisesAndKeepsWhatWasRead) {
  for (const char* header : {"H2013023014", "H2013030524", "H0000010100"}) {
    tBlankHistory history;
    history.AddEntry("cleared first", 1);
    const std::vector<std::string> lines = {"H2013030514", "I0102b", "I0102a", header, "I0000c"};
    EXPECT_THROW(history.LoadFromLines(lines), ConversionError) << header;
    const TDateTime t = At(2013, 3, 5, 14, 1, 2);
    EXPECT_EQ(Entries(history), (std::vector<Entry>{{t, "a"}, {t, "b"}})) << header;
  }
}

}  // namespace
}  // namespace transit
