// The transit form's rules without any window.
#include "forms/transit_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/cp1251.h"
#include "transit/transit_blank.h"

namespace transit {
namespace {

// Checks the table from TransitTextFields: ten distinct control names, each found again by
// FindTransitTextField at the same address, and each row's Set and Get member pointers bound to
// one field of a tTransitMTF.
TEST(TransitRulesTest, TheTenTextFieldsAreListedOnceAndReachTheirBlankFields) {
  const auto fields = TransitTextFields();
  ASSERT_EQ(fields.size(), 10u);
  std::set<std::string> names;
  // One blank serves every row, so a setter that wrote into a field shared with another row would
  // show up in that row's getter below.
  tTransitMTF blank(0, 0, -1, -1);
  for (const tTransitTextField& field : fields) {
    // insert(...).second is false on a repeat, so a duplicated control name fails here and prints
    // the name.
    EXPECT_TRUE(names.insert(field.Control).second) << field.Control;
    // Compared by address, so the lookup must hand back the very row the table holds.
    EXPECT_EQ(FindTransitTextField(field.Control), &field);
    // Each row's setter writes what its getter reads, and no other row's field.
    const std::string value = std::string("В"_cp) + field.Control;
    (blank.*field.Set)(value);
    // The expected text is the value cut to what the getter kept, so a field that stores fewer
    // characters still passes; a field keeping 5 characters is compared with the first 5 of value.
    EXPECT_EQ(ShownFieldText(blank, field), value.substr(0, (blank.*field.Get)().size()))
        << field.Control;
    // No other row's getter may return the full value just written.
    for (const tTransitTextField& other : fields) {
      if (&other != &field) {
        EXPECT_NE((blank.*other.Get)(), value) << other.Control;
      }
    }
  }
  // A name outside the table yields nullptr rather than some other row.
  EXPECT_EQ(FindTransitTextField("meOrderDate"), nullptr);
  // The phones are shown without the blanks around them.
  const tTransitTextField& phones = *FindTransitTextField("edDestPhones");
  // Stored with its surrounding blanks, so any trimming must come from ShownFieldText.
  blank.StoreDestPhones(" 123,456 ");
  EXPECT_EQ(ShownFieldText(blank, phones), "123,456");
}

// Each case fills tTransitEditState positionally and lists the six enablings expected; the case
// names say which flag differs from "executable".
TEST(TransitRulesTest, EnablingFollowsTalkConnectionCallAndCost) {
  struct Case {
    const char* what;
    tTransitEditState state;
    tTransitEnabling expected;
  };
  // Value-initialised, so every flag starts false; "executable" turns all but the last flag on.
  const tTransitEditState fresh{};
  const tTransitEditState executable{true, true, true, true, true, true, true, false};
  const Case cases[] = {
      {"a fresh order", fresh, {true, true, true, false, true, false}},
      {"executable", executable, {true, true, true, false, true, true}},
      {"talk held",
       {false, true, true, true, true, true, true, false},
       {true, false, false, true, true, true}},
      {"connected, not talking",
       {true, false, true, true, true, true, true, false},
       {false, false, false, false, false, true}},
      {"connected and talking",
       {true, false, true, true, true, true, true, true},
       {false, false, false, false, false, false}},
      {"side B dialled to a phone",
       {true, true, false, true, true, true, true, false},
       {true, true, false, true, true, true}},
      {"cost accumulated",
       {true, true, true, false, true, true, true, false},
       {true, true, false, true, true, true}},
      {"tariff closed",
       {true, true, true, true, false, true, true, false},
       {true, true, true, false, true, false}},
      {"no called number",
       {true, true, true, true, true, false, true, false},
       {true, true, true, false, true, false}},
      {"may not execute",
       {true, true, true, true, true, true, false, false},
       {true, true, true, false, true, false}},
  };
  // Each member is compared on its own so a failure names both the member and the case.
  for (const Case& c : cases) {
    const tTransitEnabling e = TransitEnabling(c.state);
    EXPECT_EQ(e.Category, c.expected.Category) << c.what;
    EXPECT_EQ(e.Source, c.expected.Source) << c.what;
    EXPECT_EQ(e.DestPoint, c.expected.DestPoint) << c.what;
    EXPECT_EQ(e.PhonesReadOnly, c.expected.PhonesReadOnly) << c.what;
    EXPECT_EQ(e.OrderTime, c.expected.OrderTime) << c.what;
    EXPECT_EQ(e.Duration, c.expected.Duration) << c.what;
  }
}

// A duration at or above the talk commits, so 60 against 60 passes and 59 fails; -1 is accepted
// only against a zero talk.
TEST(TransitRulesTest, CommitsKeepTheDurationAboveTheTalkAndTheOrderAfterCreation) {
  EXPECT_TRUE(CommitsOrderedDuration(120, 60));
  EXPECT_TRUE(CommitsOrderedDuration(60, 60));
  EXPECT_FALSE(CommitsOrderedDuration(59, 60));
  EXPECT_FALSE(CommitsOrderedDuration(-1, 60)) << "no duration below a talk";
  EXPECT_TRUE(CommitsOrderedDuration(-1, 0)) << "no duration and no talk";
  EXPECT_TRUE(CommitsOrderedDuration(0, 0));

  // OrderTimeOf falls back to today for a date it cannot read or that names no real day, and to
  // now for an unreadable time, each on its own.
  const TDateTime today = EncodeDate(2026, 12, 17);
  const TDateTime now = EncodeTime(10, 30, 0, 0);
  struct Case {
    const char* date;
    const char* time;
    TDateTime expected;
  };
  // Blanks inside the fields are read as digits' padding (" 1. 2.2027" is 1 February 2027), while
  // '-' separators or a time without ':' fall back.
  const Case cases[] = {
      {"18.12.2026", "09:05", EncodeDate(2026, 12, 18) + EncodeTime(9, 5, 0, 0)},
      {" 1. 2.2027", " 9: 5", EncodeDate(2027, 2, 1) + EncodeTime(9, 5, 0, 0)},
      {"31.02.2026", "09:05", today + EncodeTime(9, 5, 0, 0)},  // no such day
      {"  .  .    ", "25:00", today + now},                     // neither can be read
      {"18.12.2026", "  :  ", EncodeDate(2026, 12, 18) + now},
      {"18-12-2026", "0905", today + now},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(OrderTimeOf(c.date, c.time, today, now), c.expected)
        << c.date << " " << c.time;
  }
  // OrderTimeNotBefore returns the later of its two arguments in either order.
  EXPECT_EQ(OrderTimeNotBefore(today, today + now), today + now);
  EXPECT_EQ(OrderTimeNotBefore(today + now, today), today + now);

  // Blanks are trimmed and only one trailing comma goes: "123,," keeps "123,", and " , " ends
  // empty.
  EXPECT_EQ(PhonesToStore(" 123, 456, "), "123, 456");
  EXPECT_EQ(PhonesToStore("123,,"), "123,");
  EXPECT_EQ(PhonesToStore(" , "), "");
}

// CodeToLookUp returns the trimmed code only when it changed, is not blank, and differs from the
// last code or the town is blank.
TEST(TransitRulesTest, LookupsRunOnlyForChangedCodesAndPlaces) {
  EXPECT_EQ(CodeToLookUp(false, "495", "", ""), std::nullopt);
  EXPECT_EQ(CodeToLookUp(true, " 495 ", "", ""), "495");
  EXPECT_EQ(CodeToLookUp(true, "   ", "", ""), std::nullopt);
  EXPECT_EQ(CodeToLookUp(true, "495", "495", "MOSCOW"), std::nullopt);
  EXPECT_EQ(CodeToLookUp(true, "495", "495", " "), "495") << "the town is missing";

  // An unchanged place is still searched when no code is known; a changed one is searched unless
  // blank or matching the last place with a code.
  EXPECT_FALSE(PlaceNeedsSearch(false, "MOSCOW", "", "495"));
  EXPECT_TRUE(PlaceNeedsSearch(false, "MOSCOW", "MOSCOW", "")) << "no code: looked up again";
  EXPECT_TRUE(PlaceNeedsSearch(true, " MOSCOW ", "", "495"));
  EXPECT_FALSE(PlaceNeedsSearch(true, " ", "", ""));
  EXPECT_FALSE(PlaceNeedsSearch(true, "MOSCOW", "MOSCOW", "495"));

  EXPECT_EQ(CodeNotFoundText("8495"), "Код \"8495\"не найден в базе данных!"_cp);
  EXPECT_EQ(PlaceNotFoundText(), "Город не найден в базе данных!"_cp);
  // The town, quoted when it holds a comma, is padded or cut to 25 columns, then a blank and the
  // code; an empty line becomes 26 blanks.
  const std::vector<std::string> rows =
      PlaceRows({std::string("495,Россия,МОСКВА"_cp),
                 std::string("812,\"САНКТ-ПЕТЕРБУРГ, ЛЕНИНГРАДСКАЯ ОБЛ.\""_cp), ""});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "МОСКВА                    495"_cp);
  EXPECT_EQ(rows[1], "САНКТ-ПЕТЕРБУРГ, ЛЕНИНГРА 812"_cp) << "the town cut to 25";
  EXPECT_EQ(rows[2], std::string(26, ' '));
  // Each field is trimmed; a line without a town column gives nullopt.
  const auto place = PlaceOfLine("495, Россия , МОСКВА "_cp);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->Place, "МОСКВА"_cp);
  EXPECT_EQ(place->Code, "495");
  EXPECT_EQ(PlaceOfLine("495"), std::nullopt);
}

// Nothing is shown at zero seconds; minutes are not wrapped into hours, so 3725 seconds reads
// 62:05.
TEST(TransitRulesTest, TalkTextsAppearFromTheFirstSecond) {
  EXPECT_EQ(TalkInfoText(0), "");
  EXPECT_EQ(TalkInfoText(1), "  Разговор    0:01с."_cp);
  EXPECT_EQ(TalkInfoText(3725), "  Разговор   62:05с."_cp);
  const TDateTime start = EncodeDate(2026, 12, 17) + EncodeTime(9, 5, 0, 0);
  EXPECT_EQ(TalkDateText(0, start), "");
  EXPECT_EQ(TalkDateText(5, start), "17.12.2026 09:05");
}

// The shift value keeps only keyboard modifiers: mouse button bits still offer, while Ctrl, or
// Shift with Alt, cancels; Backspace removes only with a selection, and Delete never acts.
TEST(TransitRulesTest, ListBoxKeysOfferOrRemoveOnlyWithTheirOwnModifiers) {
  struct Case {
    std::uint16_t key;
    std::int32_t shift;
    bool selection;
    tListKeyAction action;
  };
  const Case cases[] = {
      {PT_VK_SPACE, 0, false, tListKeyAction::kOffer},
      {PT_VK_SPACE, PT_SHIFT_LEFT_BUTTON, false, tListKeyAction::kOffer},  // buttons don't count
      {PT_VK_SPACE, PT_SHIFT_CTRL, false, tListKeyAction::kNone},
      {PT_VK_DOWN, PT_SHIFT_ALT, false, tListKeyAction::kOffer},
      {PT_VK_DOWN, 0, true, tListKeyAction::kNone},
      {PT_VK_DOWN, PT_SHIFT_ALT | PT_SHIFT_SHIFT, false, tListKeyAction::kNone},
      {PT_VK_BACK, 0, true, tListKeyAction::kRemove},
      {PT_VK_BACK, 0, false, tListKeyAction::kNone},
      {PT_VK_DELETE, 0, true, tListKeyAction::kNone},
  };
  // Key, shift and selection are printed since the cases carry no names.
  for (const Case& c : cases) {
    EXPECT_EQ(ListKeyAction(c.key, c.shift, c.selection), c.action)
        << c.key << " " << c.shift << " " << c.selection;
  }
}

}  // namespace
}  // namespace transit
