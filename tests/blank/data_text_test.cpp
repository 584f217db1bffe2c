/*
 * Checks how a blank saves itself to name=value text and reads itself back. GetDataText writes ten
 * base keys in a fixed order, each ended by CRLF, followed by the history as H.Count and H.<n>
 * lines. SetDataText reads keys with any line end and ignoring case, falls back to defaults for
 * missing or malformed values, and rebuilds the history whatever the order of its keys, throwing
 * ConversionError on an impossible header time. The free functions that splice a history into or
 * out of any text are covered too, along with the fixed-text conversions of floats and Money with
 * five decimals.
 */
#include "blank/data_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "blank/blank.h"
#include "blank/fixed_text.h"
#include "support/plugin_fixture.h"

namespace transit::testing {
namespace {

class DataTextTest : public PluginTest {
 protected:
  // Pins the clock so the times written as fourteen digits match fixed strings, and sets operator
  // 12 for key 99.-10.
  void SetUp() override {
    PluginTest::SetUp();
    SetClock([] { return EncodeDateTime(2013, 3, 5, 14, 7, 9, 500); });
    host.SetParam(PT_PARAM_OPERATOR, 12);
  }
  void TearDown() override {
    SetClock({});
    PluginTest::TearDown();
  }
};

TEST_F(DataTextTest, AFreshBlankWritesTheTenBaseKeysInOrder) {
  tBaseBlank blank;
  // Times are written as fourteen digits. Key 3 is the order time cut to the minute, and an unset
  // time such as key 50 or 99.-12 is written as 18991230000000.
  EXPECT_EQ(blank.GetDataText(),
            "0=0\r\n1=-1\r\n2=20130305140709\r\n3=20130305140700\r\n50=18991230000000\r\n"
            "99.-1=-1\r\n99.-10=12\r\n99.-11=-1\r\n99.-12=18991230000000\r\n14=-1\r\n");
}

TEST_F(DataTextTest, MissingAndMalformedKeysReadAsTheirDefaults) {
  // An empty text and one full of malformed values must both reset every field to its default and
  // drop the history added beforehand. Status and the order time set earlier are discarded, not
  // kept.
  for (const char* text : {"", "0=x\r\n1=\r\n2=2013\r\n3=abc\r\n99.-1=1.5\r\n14=--1\r\n"}) {
    tBaseBlank blank;
    blank.SetStatus(7);
    blank.SetOrderTime(1);
    blank.History().AddEntry("gone", 1);
    blank.SetDataText(text);
    EXPECT_EQ(blank.GetPaymType(), 0) << text;
    EXPECT_EQ(blank.GetOrderNumber(), -1);
    EXPECT_EQ(blank.GetCreateTime(), Now());
    EXPECT_EQ(blank.GetOrderTime(), Now());
    EXPECT_EQ(blank.GetExecTime(), 0);
    EXPECT_EQ(blank.GetStatus(), 2);
    EXPECT_EQ(blank.GetFirstOper(), -1);
    EXPECT_EQ(blank.GetLastOper(), -1);
    EXPECT_EQ(blank.GetCloseTime(), 0);
    EXPECT_EQ(blank.GetOrderedDuration(), -1);
    EXPECT_EQ(blank.History().Count(), 0);
  }
}

TEST_F(DataTextTest, KeysAreReadWithAnyLineEndAndIgnoringCase) {
  for (const char* text :
       {"0=3\r\n99.-1=5\r\nexectime=20130417101500\r\n", "0=3\n99.-1=5\nExecTime=20130417101500",
        "0=3\r99.-1=5\rEXECTIME=20130417101500\r"}) {
    tBaseBlank blank;
    blank.SetDataText(text);
    EXPECT_EQ(blank.GetPaymType(), 3);
    EXPECT_EQ(blank.GetStatus(), 5);
    EXPECT_EQ(blank.GetExecTime(), EncodeDateTime(2013, 4, 17, 10, 15, 0, 0));
  }
  tBaseBlank blank;
  // Key 50 and ExecTime address the same value, and "50" takes precedence even when its text is
  // invalid, which gives 0.
  blank.SetDataText("ExecTime=20130417101500\r\n50=bad\r\n");  // "50" wins, even invalid
  EXPECT_EQ(blank.GetExecTime(), 0);
}

TEST_F(DataTextTest, HistoryTravelsAfterTheBaseKeys) {
  tBaseBlank blank;
  blank.History().AddEntry("one", EncodeDateTime(2013, 3, 5, 13, 10, 5, 0));
  blank.History().AddEntry("two", EncodeDateTime(2013, 3, 5, 13, 59, 0, 0));
  const std::string text = blank.GetDataText();
  // The history is written as a header line H.0, H plus the date and hour of the first entry,
  // followed by one line per entry: I, then minutes and seconds, then the text. For example,
  // 13:10:05 becomes I1005. H.Count counts the header too, so two entries give 3.
  EXPECT_TRUE(
      text.ends_with("14=-1\r\nH.Count=3\r\nH.0=H2013030513\r\nH.1=I1005one\r\n"
                     "H.2=I5900two\r\n"))
      << text;
  tBaseBlank copy;
  copy.SetDataText(text);
  EXPECT_EQ(copy.GetDataText(), text);

  // A count above the lines present reads the missing ones as empty lines, the first line of
  // a name wins, and a huge count with a far key costs no more than the lines present.
  copy.SetDataText(
      "H.Count=2000000000\r\nh.0=H2013030513\r\nH.0=H2000010100\r\nH.00=I0000no\r\n"
      "H.1999999999=I0102far\r\nH.2000000000=I0000beyond\r\n");
  TDateTime time = 0;
  std::string entry;
  // Count reports entries only, without the header line.
  ASSERT_EQ(copy.History().Count(), 1);
  copy.History().GetEntry(0, time, entry);
  EXPECT_EQ(entry, "far");
  EXPECT_EQ(time, EncodeDateTime(2013, 3, 5, 13, 1, 2, 0));

  // A header with an impossible date raises ConversionError instead of being read as a default.
  EXPECT_THROW(copy.SetDataText("H.Count=1\r\nH.0=H2013023014\r\n"), ConversionError);
}

TEST_F(DataTextTest, HistoryKeysReadAlikeInAnyArrangement) {
  // The history is read while the keys are when it comes as a blank writes it; every other
  // arrangement must give the same history.
  const std::string count = "H.Count=3\r\n";
  const std::string h0 = "H.0=H2013030513\r\n";
  const std::string h1 = "H.1=I1005one\r\n";
  const std::string h2 = "H.2=I5900two\r\n";
  const std::string texts[] = {
      count + h0 + h1 + h2,                                    // as written
      "0=1\r\n" + count + "5=x\r\n" + h0 + "6=y\n" + h1 + h2,  // among other keys
      h0 + h1 + h2 + count,                                    // the count after the lines
      count + h2 + h1 + h0,                                    // out of order
      count + h0 + h1 + h2 + "H.3=I0000beyond\r\n",            // a line beyond the count
      count + "H.Count=1\r\nh.count=1\r\n" + h0 + h1 + h2,     // the first count wins
      "h.count=3\r\nh.0=H2013030513\r\nh.1=I1005one\r\nh.2=I5900two\r\n",
      count + h0 + h1 + "H.1=I0000again\r\n" + h2,  // a repeated index: the first wins
  };
  for (const std::string& text : texts) {
    tBaseBlank blank;
    blank.SetDataText(text);
    std::vector<std::pair<TDateTime, std::string>> entries;
    for (int k = 0; k < blank.History().Count(); ++k) {
      TDateTime time = 0;
      std::string entry;
      blank.History().GetEntry(k, time, entry);
      entries.emplace_back(time, entry);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<TDateTime, std::string>>{
                           {EncodeDateTime(2013, 3, 5, 13, 10, 5, 0), "one"},
                           {EncodeDateTime(2013, 3, 5, 13, 59, 0, 0), "two"}}))
        << text;
  }
  // An impossible header raises whether or not it comes in order.
  for (const char* text : {"H.Count=2\r\nH.0=H2013023014\r\nH.1=I0000a\r\n",
                           "H.Count=2\r\nH.1=I0000a\r\nH.0=H2013023014\r\n"}) {
    tBaseBlank blank;
    // The header is checked even when its line arrives after the entry lines.
    EXPECT_THROW(blank.SetDataText(text), ConversionError) << text;
  }
}

TEST_F(DataTextTest, ALineBreakInAHistoryTextCannotInjectKeys) {
  tBaseBlank blank;
  // The line breaks in the entry are written as spaces, two for CRLF and one for LF, so the text
  // cannot add keys: the copy's status stays -1 and the entry comes back with spaces.
  blank.History().AddEntry("caller\r\n99.-1=5\nH.Count=0", Now());
  tBaseBlank copy;
  copy.SetDataText(blank.GetDataText());
  EXPECT_EQ(copy.GetStatus(), -1);
  TDateTime time = 0;
  std::string entry;
  ASSERT_TRUE(copy.History().GetEntry(0, time, entry));
  EXPECT_EQ(entry, "caller  99.-1=5 H.Count=0");
}

TEST_F(DataTextTest, HistoryIsAddedToAndReadFromWholeTexts) {
  tBlankHistory history;
  // An empty history leaves the text unchanged. With one entry, an existing H.Count line is
  // rewritten in place as 2, the H.n lines are appended, and every line comes out ending in CRLF.
  EXPECT_EQ(AddHistoryToText("a=1\r\n", history), "a=1\r\n");
  history.AddEntry("x", EncodeDateTime(2013, 3, 5, 13, 10, 5, 0));
  const std::string text = AddHistoryToText("a=1\r\nH.Count=9\r\nb=2\n", history);
  EXPECT_EQ(text, "a=1\r\nH.Count=2\r\nb=2\r\nH.0=H2013030513\r\nH.1=I1005x\r\n");
  tBlankHistory read;
  ReadHistoryFromText(text, read);
  EXPECT_EQ(read.Count(), 1);
}

TEST(FixedTextTest, AmountsWithFiveDecimals) {
  // Five decimals are always written. -0.0 prints without a sign, and -2.000004 rounds to -2.00000
  // keeping its sign.
  EXPECT_EQ(FloatToFixedText(12.5), "12.50000");
  EXPECT_EQ(FloatToFixedText(-0.0), "0.00000");
  EXPECT_EQ(FloatToFixedText(1.23), "1.23000");
  EXPECT_EQ(FloatToFixedText(-2.000004), "-2.00000");

  const struct {
    const char* text;
    double value;
  } floats[] = {{" 12.5 ", 12.5}, {"+3", 3},      {".5", 0.5},  {"5.", 5},
                {"-1e2", -100},   {"1E-2", 0.01}, {"", -7},     {"abc", -7},
                {"1.2.3", -7},    {"1e", -7},     {"1,5", -7},  {"nan", -7},
                {"inf", -7},      {"1e999", -7},  {"0x10", -7}, {"- 1", -7}};
  // Surrounding spaces, a sign, a missing integer or fraction part, and exponents are accepted.
  // Commas, NaN, infinity, overflow, hex and a space after the sign give the fallback.
  for (const auto& c : floats) EXPECT_EQ(FixedTextToFloat(c.text, -7), c.value) << c.text;

  const Money fallback = Money::FromRaw(-7);
  const struct {
    const char* text;
    std::int64_t raw;
  } amounts[] = {
      {"1.23000", 12300},
      {"12", 120000},
      {"0.00005", 0},  // halves to even
      {"0.00015", 2},
      {"0.000150001", 2},
      {"0.000149", 1},
      {"-1.00005", -10000},
      {"1e-9", 0},
      {"2.5e-4", 2},
      {"-0", 0},
      {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
      {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
      {"922337203685477.5808", -7},  // does not fit
      {"1e30", -7},
      {"x", -7},
  };
  for (const auto& c : amounts) {
    EXPECT_EQ(FixedTextToMoney(c.text, fallback).Raw(), c.raw) << c.text;
  }
  for (std::int64_t raw :
       {std::int64_t{125000}, std::int64_t{1}, std::int64_t{-12300},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    // Writing then reading is exact across the whole range, both extremes included.
    const std::string text = MoneyToFixedText(Money::FromRaw(raw));
    EXPECT_EQ(FixedTextToMoney(text, fallback).Raw(), raw) << text;
  }
  EXPECT_EQ(MoneyToFixedText(Money::FromRaw(125000)), "12.50000");
  // Raw 1 is 0.0001 units, printed with five decimals.
  EXPECT_EQ(MoneyToFixedText(Money::FromRaw(1)), "0.00010");
}

}  // namespace
}  // namespace transit::testing
