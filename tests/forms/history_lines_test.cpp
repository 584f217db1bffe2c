// The history listing's lines, and when a history continues what is listed.
#include "forms/history_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp1251.h"
#include "blank/history.h"

namespace transit {
namespace {

std::vector<std::string> Texts(const std::vector<tTextLine>& lines) {
  std::vector<std::string> texts;
  for (const tTextLine& line : lines) {
    std::string text;
    for (const tTextRun& run : line) text += (run.Bold ? "*" : "") + run.Text;
    texts.push_back(text);
  }
  return texts;
}

TEST(HistoryLinesTest, DateLinesStartEachDayAndAppendingContinuesTheListing) {
  tBlankHistory history;
  history.AddEntry("one", EncodeDateTime(2026, 12, 16, 23, 59, 0, 0));
  history.AddEntry("two", EncodeDateTime(2026, 12, 17, 0, 1, 2, 0));
  tHistoryListing listing;
  const std::vector<tTextLine> lines = HistoryLines(history, 0, listing);
  EXPECT_EQ(Texts(lines),
            (std::vector<std::string>{std::string("*16 Декабрь 2026"_cp), "    23:59:00 one",
                                      std::string("*17 Декабрь 2026"_cp), "    00:01:02 two"}));
  // Date lines in navy, entries in black.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].front().Color, colors::kNavy);
  EXPECT_EQ(lines[1].front().Color, colors::kBlack);
  EXPECT_EQ(listing.Count, 2);
  EXPECT_EQ(HistoryContinuesAt(history, listing), 2);

  // A later entry of the same day continues without a date line; one of the next day has one.
  history.AddEntry("three", EncodeDateTime(2026, 12, 17, 9, 0, 0, 0));
  history.AddEntry("four", EncodeDateTime(2026, 12, 18, 9, 0, 0, 0));
  ASSERT_EQ(HistoryContinuesAt(history, listing), 2);
  EXPECT_EQ(Texts(HistoryLines(history, 2, listing)),
            (std::vector<std::string>{"    09:00:00 three", std::string("*18 Декабрь 2026"_cp),
                                      "    09:00:00 four"}));
  EXPECT_EQ(listing.Count, 4);

  // An entry that goes before the last listed one, or another history, starts afresh.
  history.AddEntry("early", EncodeDateTime(2026, 12, 17, 8, 0, 0, 0));
  EXPECT_EQ(HistoryContinuesAt(history, listing), 0);
  tBlankHistory other;
  EXPECT_EQ(HistoryContinuesAt(other, listing), 0);
  EXPECT_EQ(HistoryContinuesAt(history, tHistoryListing{}), 0);
}

}  // namespace
}  // namespace transit
