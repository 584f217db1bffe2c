/*
 * Checks tEditMask, the text model behind masked edits. SetEditText places a text into the mask's
 * positions. Type, Backspace, Delete and ClearRange change one position or a range, step over
 * literals and return the new caret. Each case checks the shown text and that Length equals its
 * size.
 */
#include "forms/mask.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp1251.h"

namespace transit {
namespace {

const std::string kDate = "!99/99/9999;1; ";
const std::string kTime = "!90:00;1; ";
const std::string kDuration = std::string("!999м.99с.;1; "_cp);

TEST(EditMaskTest, PutsTextsIntoTheMask) {
  struct Case {
    std::string mask;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {kDate, "17.12.2026", "17.12.2026"},
      {kDate, "", "  .  .    "},
      {kDate, "1.2.26", " 1. 2.  26"},
      {kTime, "09:05", "09:05"},
      {kTime, "9:5", " 9: 5"},
      {kTime, "123:45", "23:45"},  // cut from the left when blanks lead
      {kTime, "garbage", "  :  "},
      {kDuration, std::string("  12м. 5с."_cp), std::string(" 12м. 5с."_cp)},
      {kDuration, std::string("    м.  с."_cp), std::string("   м.  с."_cp)},
      {kDuration, std::string("3м.7с."_cp), std::string("  3м. 7с."_cp)},
      {"99-99;1;_", "1-2", "1_-2_"},  // no leading blanks: groups align left
  };
  for (const Case& c : cases) {
    tEditMask mask(c.mask);
    mask.SetEditText(c.text);
    EXPECT_EQ(mask.Text(), c.shown) << c.mask << " <- '" << c.text << "'";
    EXPECT_EQ(mask.Length(), static_cast<int>(c.shown.size()));
  }
}

// From caret 0, "1234" fills the digit positions and skips ':' after the '2', so the caret ends at
// 5, the full length of "12:34".
TEST(EditMaskTest, TypingOverwritesDigitPositionsAndSkipsLiterals) {
  tEditMask mask(kTime);
  int caret = 0;
  for (const char ch : std::string("1234")) caret = mask.Type(caret, ch);
  EXPECT_EQ(mask.Text(), "12:34");
  EXPECT_EQ(caret, 5);
  EXPECT_EQ(mask.Type(caret, '5'), -1) << "no position left";
  EXPECT_EQ(mask.Type(0, 'x'), -1) << "not a digit, not a literal";
  EXPECT_EQ(mask.Text(), "12:34");

  // The separator jumps past itself; the blank empties a position.
  mask.Clear();
  // After Clear the text is "  :  ". '9' goes to position 0 and returns 1. ':' jumps to 3 and
  // leaves position 1 blank, so '0' lands at 3, giving "9 :0 ".
  caret = mask.Type(0, '9');
  caret = mask.Type(caret, ':');
  EXPECT_EQ(caret, 3);
  caret = mask.Type(caret, '0');
  EXPECT_EQ(mask.Text(), "9 :0 ");
  EXPECT_EQ(mask.Type(0, ' '), 1);
  EXPECT_EQ(mask.Text(), "  :0 ");
}

TEST(EditMaskTest, BackspaceAndDelEmptyDigitsOnly) {
  tEditMask mask(kDate);
  mask.SetEditText("17.12.2026");
  // In "17.12.2026", position 2 is '.', so Backspace(3) empties position 1 instead and returns 1.
  EXPECT_EQ(mask.Backspace(3), 1) << "the literal before the caret is stepped over";
  EXPECT_EQ(mask.Text(), "1 .12.2026");
  EXPECT_EQ(mask.Delete(2), 2);
  EXPECT_EQ(mask.Text(), "1 .12.2026") << "a literal stays";
  // An end of 100 goes past the ten positions, and everything from 3 onward that is a digit is
  // emptied, as the expected text shows.
  mask.ClearRange(3, 100);
  EXPECT_EQ(mask.Text(), "1 .  .    ");
  EXPECT_EQ(mask.Backspace(0), 0);
  // A negative start clears from position 0; only digit positions below 6 change, and the dots
  // stay.
  mask.ClearRange(-5, 6);
  EXPECT_EQ(mask.Text(), "  .  .    ");
  EXPECT_EQ(mask.Delete(99), 99) << "outside: nothing happens";
}

TEST(EditMaskTest, AnEmptyMaskHasNoRules) {
  tEditMask mask("");
  EXPECT_TRUE(mask.IsEmpty());
  mask.SetEditText("abc");
  EXPECT_EQ(mask.Text(), "");
  EXPECT_EQ(mask.Type(0, '1'), -1);
}

}  // namespace
}  // namespace transit
