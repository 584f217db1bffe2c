/*
 * Tests for tTransitMTF, the transit blank: how it registers with the host, the key=value data
 * text it writes, and how it reads that text back, including malformed, overlong or oddly broken
 * values. Some tests go through the fixture: Create, DataText and host.Deliver carry wire messages
 * and host callbacks. Others build a blank with NewBlank and call its setters, SetDataText and
 * GetDataText directly. Two seeded random tests close the file. One fills every setter and checks
 * that a copy writes the same text; the other reads texts built from known keys and checks that
 * the written form is stable after one round.
 */
#include "transit/transit_blank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/cp1251.h"
#include "base/errors.h"
#include "support/transit_fixture.h"

namespace transit::testing {
namespace {

// Copies the text into a std::string so that the _cp literals can be joined with + to other
// strings.
std::string Cp(std::string_view text) {
  return std::string(text);
}

// The base keys of a blank created by the host at the fixture's clock, with no history.
const std::string kBaseKeys =
    "0=0\r\n1=-1\r\n2=20130305140709\r\n3=20130305140700\r\n50=18991230000000\r\n"
    "99.-1=-1\r\n99.-10=12\r\n99.-11=-1\r\n99.-12=18991230000000\r\n14=-1\r\n";

// Builds a blank with its constructor rather than through Create, so setters and text methods can
// be called without wire messages.
std::unique_ptr<tTransitMTF> NewBlank() {
  return std::make_unique<tTransitMTF>(0, 0, -1, -1);
}

// The class reports type id 7, a single kind of 1700 and five categories, and a blank created from
// an empty text takes the type name as its title.
TEST_F(TransitTest, TheTransitBlankIsThePluginsBlankClass) {
  EXPECT_EQ(type_id, 7);
  EXPECT_EQ(std::string_view(type_name), "Транзит"_cp);
  std::int32_t kinds[1] = {0};
  std::int32_t count = 1;
  // count is the capacity of kinds on entry, so a one-element array is enough for the single kind
  // expected.
  EXPECT_TRUE(TransitBlankClass().GetBlankKinds(kinds, count));
  EXPECT_EQ(kinds[0], 1700);
  EXPECT_EQ(CategoryList().size(), 5u);
  EXPECT_EQ(CategoryList()[4], "Вне_очереди"_cp);

  const WireHandle reference = Create("");
  ASSERT_NE(Blank(reference), nullptr);
  EXPECT_EQ(Blank(reference)->GetTitleText(0), "Транзит"_cp);
}

// Even with nothing stored, a new blank writes the base keys, a two-line creation history,
// category -1 and the 30 and 99.0 keys, in that order.
TEST_F(TransitTest, ANewBlankWritesOnlyItsAlwaysWrittenKeysAndItsCreation) {
  const WireHandle reference = Create("");
  EXPECT_EQ(DataText(reference), kBaseKeys +
                                     Cp("H.Count=2\r\nH.0=H2013030514\r\n"
                                        "H.1=I0709Создан оператором 12\r\n"_cp) +
                                     "4=-1\r\n30=0\r\n99.0=0\r\n");

  // A buffer one byte short gets nothing but the length.
  const std::string text = DataText(reference);
  // The message holds the buffer after PT_DATA_TEXT_BUFFER, but the capacity given is text.size()
  // - 1, so the text cannot fit.
  Message m(static_cast<std::uint32_t>(PT_DATA_TEXT_BUFFER + text.size()));
  m.I32(PT_DATA_TEXT_CAPACITY, static_cast<std::int32_t>(text.size() - 1));
  std::int32_t result = -1;
  // The refusal reports PT_RESULT_TOO_SMALL, writes the needed length back into the capacity field
  // and leaves the buffer's first byte zero.
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_DATA_TEXT, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  EXPECT_EQ(m.View().I32(PT_DATA_TEXT_CAPACITY), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(m.View().U8(PT_DATA_TEXT_BUFFER), 0);
}

// The host answers order number 77 and a create time, and the stored text carries the same order
// number in key 1.
TEST_F(TransitTest, AStoredTextComesBackFromTheBlankUnchanged) {
  host.On(PT_REQ_ORDER_NUMBER, [](WireHandle, RecordView r) {
    r.SetI32(9, 77);
    return true;
  });
  host.On(PT_REQ_CREATE_TIME, [](WireHandle, RecordView r) {
    r.SetF64(9, EncodeDateTime(2013, 3, 1, 12, 0, 0, 0));
    return true;
  });
  const std::string stored =
      Cp("0=1\r\n1=77\r\n2=20130301120000\r\n3=20130306090000\r\n50=20130306091500\r\n"
         "99.-1=5\r\n99.-10=12\r\n99.-11=14\r\n99.-12=20130306093000\r\n14=180\r\n"
         "H.Count=2\r\nH.0=H2013030514\r\nH.1=I0709Взят оператором 12\r\n"
         "4=3\r\n5=Москва\r\n6=495\r\n7=Иванова\r\n8=17\r\n10=4822\r\n11=Тверь\r\n"
         "12=123456,\"65 43\"\r\n13=Петров\r\nDestOper=Сидорова\r\nDestNOrder=42\r\n"
         "15=Срочно\r\n16=Уведомление\r\n17.Count=3\r\n17.0=a = b\r\n17.2= c\r\n"
         "19=84822123456\r\n20=20130306091000\r\n21=20130306091300\r\n22=180\r\n"
         "23=12.50000\r\n25=1.23000\r\n30=7\r\n99.0=1\r\n"_cp);
  std::int32_t result = -1;
  const WireHandle reference = Create(stored, &result);
  ASSERT_EQ(result, PT_RESULT_DONE);
  tTransitMTF* blank = Blank(reference);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->GetCategType(), 3);
  EXPECT_EQ(blank->GetDestPhones(), "123456,\"65 43\"");
  EXPECT_EQ(blank->GetNotes(), "a = b\r\n\r\n c\r\n");
  // Money keeps four decimal places in Raw: 12.50000 reads as 125000 and 1.23000 as 12300.
  EXPECT_EQ(blank->GetFinalCost().Raw(), 125000);
  EXPECT_EQ(blank->GetAccumCost().Raw(), 12300);
  EXPECT_EQ(blank->GetTalkSeconds(), 180);
  EXPECT_EQ(blank->GetTalkEnd(), EncodeDateTime(2013, 3, 6, 9, 13, 0, 0));
  EXPECT_TRUE(blank->GetTarActivated());
  EXPECT_EQ(blank->GetStatus(), 5);
  // Taking the blank over adds its line to the stored history; nothing else changes.
  EXPECT_EQ(blank->History().Count(), 2);
  // The expected text is the stored one with H.Count raised to 3 and the take-over line put just
  // before the category key, where the history ends.
  std::string expected = stored;
  // 9 is the length of "H.Count=2".
  expected.replace(expected.find("H.Count=2"), 9, "H.Count=3");
  const std::string taken = Cp("H.2=I0709Взят оператором 12\r\n"_cp);
  expected.insert(expected.find("4=3\r\n"), taken);
  EXPECT_EQ(DataText(reference), expected);
}

// The texts have no usable 4= value: it is missing, empty, not a number, a fraction, or beyond the
// int32 range (99999999999 > 2147483647). Each gives handle 0 and PT_RESULT_BLANK_NOT_CREATED.
TEST_F(TransitTest, ATextWithoutACategoryCreatesNoBlank) {
  for (const char* text : {"0=1\r\n", "4=\r\n", "4=x\r\n", "4=1.5\r\n", "4=99999999999\r\n"}) {
    std::int32_t result = -1;
    EXPECT_EQ(Create(text, &result), 0u) << text;
    EXPECT_EQ(result, PT_RESULT_BLANK_NOT_CREATED) << text;
  }
  EXPECT_EQ(ObjectManager()->Count(), 0u);

  // Loading into a live blank: the base keys are taken, the transit fields stay.
  auto blank = NewBlank();
  blank->SetSourcePlace("old");
  blank->SetCategType(2);
  // The base key 99.-1 is applied before the bad category throws ConversionError. That is why the
  // status becomes 6 while the place and category set before the call stay.
  EXPECT_THROW(blank->InitFromData("99.-1=6\r\n4=abc\r\n5=new\r\n", nullptr), ConversionError);
  EXPECT_EQ(blank->GetStatus(), 6);
  EXPECT_EQ(blank->GetSourcePlace(), "old");
  EXPECT_EQ(blank->GetCategType(), 2);
  std::int32_t result = -1;
  // std::nullopt loads nothing, yet the call succeeds with PT_RESULT_DONE and the state is left as
  // it was.
  EXPECT_TRUE(blank->InitFromData(std::nullopt, &result));  // nothing to load
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(blank->GetStatus(), 6);
}

// Each value is unreadable: a time too short, month 13, a non-number, a comma decimal, a bare
// minus, and a note count that is not a number, so 17.0 is dropped. The earlier values 5 and "old"
// do not survive; each field reads as its default.
TEST_F(TransitTest, MalformedValuesReadAsTheirDefaults) {
  auto blank = NewBlank();
  blank->SetTalkSeconds(5);
  blank->SetCodeTag(5);
  blank->SetNotes("old");
  blank->SetDataText(
      "4=1\r\n20=2013\r\n21=20131341101500\r\n22=abc\r\n23=1,5\r\n25=-\r\n30=x\r\n"
      "99.0=y\r\n17.Count=z\r\n17.0=lost\r\n");
  EXPECT_EQ(blank->GetTalkStart(), 0);
  EXPECT_EQ(blank->GetTalkEnd(), 0);
  EXPECT_EQ(blank->GetTalkSeconds(), 0);
  EXPECT_EQ(blank->GetFinalCost().Raw(), 0);
  EXPECT_EQ(blank->GetAccumCost().Raw(), 0);
  EXPECT_EQ(blank->GetCodeTag(), 0);
  EXPECT_FALSE(blank->GetTarActivated());
  EXPECT_EQ(blank->GetNotes(), "");
}

// Reading cuts the fields to fixed bounds: 63 for the called place, 15 for the source code and 31
// for the tariff number. DestOper has no bound.
TEST_F(TransitTest, TextsAreCutToTheirBoundsAndWrittenTrimmed) {
  auto blank = NewBlank();
  const std::string long_text(300, 'x');
  blank->SetDataText("4=0\r\n11=" + long_text + "\r\n6=" + long_text + "\r\n19=" + long_text +
                     "\r\nDestOper=" + long_text + "\r\n13=  name \t\r\n");
  EXPECT_EQ(blank->GetDestPlace(), std::string(63, 'x'));
  EXPECT_EQ(blank->GetSourceCode(), std::string(15, 'x'));
  EXPECT_EQ(blank->GetTarNumberText(), std::string(31, 'x'));
  EXPECT_EQ(blank->GetDestOper(), long_text);    // no bound
  // Key 13 keeps its spaces and tab in memory, but the written text holds it trimmed, as the next
  // check shows.
  EXPECT_EQ(blank->GetDestName(), "  name \t");  // stored as it is
  EXPECT_NE(blank->GetDataText().find("\r\n13=name\r\n"), std::string::npos);

  // The setters apply the same bounds: 63 for the source place and 255 for the notes.
  blank->SetSourcePlace(long_text);
  blank->SetNotes(long_text);
  EXPECT_EQ(blank->GetSourcePlace().size(), 63u);
  EXPECT_EQ(blank->GetNotes().size(), 255u);

  // A line break inside a field cannot start a key of its own.
  blank->SetDestName("Petrov\r\n99.-1=6");
  auto copy = NewBlank();
  copy->SetDataText(blank->GetDataText());
  EXPECT_EQ(copy->GetDestName(), "Petrov  99.-1=6");
  EXPECT_EQ(copy->GetStatus(), 2);
}

TEST_F(TransitTest, NotesTravelLineByLine) {
  auto blank = NewBlank();
  blank->SetNotes("a\r\n\r\nb");
  std::string text = blank->GetDataText();
  EXPECT_NE(text.find("4=-1\r\n17.Count=3\r\n17.0=a\r\n17.2=b\r\n30=0\r\n"), std::string::npos)
      << text;
  auto copy = NewBlank();
  copy->SetDataText(text);
  EXPECT_EQ(copy->GetNotes(), "a\r\n\r\nb\r\n");

  // Notes made only of blanks and line breaks write no 17. keys at all.
  for (const char* notes : {" \r\n\t\r\n ", "\n\n"}) {
    blank->SetNotes(notes);
    EXPECT_EQ(blank->GetDataText().find("17."), std::string::npos);
  }
  // A lone LF and a lone CR each split a line.
  blank->SetNotes("a\nb\rc");  // any line break splits, and is kept as CR LF
  EXPECT_EQ(blank->GetNotes(), "a\r\nb\r\nc");
  EXPECT_NE(blank->GetDataText().find("17.Count=3\r\n17.0=a\r\n17.1=b\r\n17.2=c\r\n"),
            std::string::npos);

  // A huge count reads no further than the notes can hold.
  copy->SetDataText("4=0\r\n17.Count=2147483647\r\n17.0=x\r\n");
  EXPECT_EQ(copy->GetNotes().size(), 255u);
  EXPECT_TRUE(copy->GetNotes().starts_with("x\r\n\r\n"));
}

// A negative final cost, negative talk seconds and a talk start within the first second of the
// zero point write nothing. Only keys 21 and 25 appear between the category and 30.
TEST_F(TransitTest, AmountsAndTimesAreWrittenOnlyWhenThereAreAny) {
  auto blank = NewBlank();
  blank->SetFinalCost(Money::FromRaw(-5));
  blank->SetAccumCost(Money::FromUnits(1.23));
  blank->SetTalkSeconds(-3);
  blank->SetTalkStart(0.1 / 86400);  // within the first second of the zero point
  blank->SetTalkEnd(EncodeDateTime(2013, 3, 5, 14, 10, 0, 0));
  const std::string text = blank->GetDataText();
  EXPECT_NE(text.find("4=-1\r\n21=20130305141000\r\n25=1.23000\r\n30=0"), std::string::npos)
      << text;
  auto copy = NewBlank();
  // The copy's earlier final cost of 9 reads back as 0, because the text has no key 23.
  copy->SetFinalCost(Money::FromRaw(9));
  copy->SetDataText(text);
  EXPECT_EQ(copy->GetFinalCost().Raw(), 0);
  EXPECT_EQ(copy->GetAccumCost().Raw(), 12300);
  EXPECT_EQ(copy->GetTalkStart(), 0);
}

// SetDestPhones drops spaces around items and quotes only an item with an inner space.
// GetNewPhones lists the items absent from the previous value: after "111,222", the set
// "222,333,444" adds "333,444".
TEST_F(TransitTest, DestPhonesAreNormalisedAndTheAddedOnesKept) {
  auto blank = NewBlank();
  blank->SetDestPhones("111,222");
  EXPECT_EQ(blank->GetNewPhones(), "111,222");
  blank->SetDestPhones(" 222 333,\"444\"");
  EXPECT_EQ(blank->GetDestPhones(), "222,333,444");
  EXPECT_EQ(blank->GetNewPhones(), "333,444");
  blank->SetDestPhones("\"55 5\",333");
  EXPECT_EQ(blank->GetDestPhones(), "\"55 5\",333");
  EXPECT_EQ(blank->GetNewPhones(), "\"55 5\"");
  blank->SetDestPhones("");
  EXPECT_EQ(blank->GetDestPhones(), "");
  EXPECT_EQ(blank->GetNewPhones(), "");
}

// Only a new value that is positive and below the talk seconds held is refused, and only when one
// is already stored. A stored -1, a value of -1 or 0, one equal to the talk, or a talk of 0 lets
// the new value through.
TEST_F(TransitTest, OrderedDurationIsNotCutBelowTheTalkAndLimitsTheTalk) {
  const struct {
    std::int32_t talk_seconds;
    std::int32_t stored;
    std::int32_t set;
    std::int32_t expected;
  } cases[] = {
      {90, 120, 60, 120},  // below the talk held: kept
      {90, -1, 60, 60},    // a first ordered duration is taken
      {90, 120, -1, -1},  {90, 120, 0, 0}, {90, 120, 90, 90}, {0, 120, 60, 60},
  };
  for (const auto& c : cases) {
    auto blank = NewBlank();
    // The stored duration is set before the talk seconds, so this first set is never limited.
    blank->SetOrderedDuration(c.stored);
    blank->SetTalkSeconds(c.talk_seconds);
    blank->SetOrderedDuration(c.set);
    EXPECT_EQ(blank->GetOrderedDuration(), c.expected) << c.stored << " " << c.set;
  }

  const WireHandle reference = Create("4=0\r\n14=180\r\n");
  std::int32_t result = -1;
  Message write(40);
  // The property message names the property code and the offset, 21, where the int32 value is
  // placed.
  write.I32(PT_PROP_CODE, PT_PROP_TALK_SECONDS).I32(PT_PROP_OFFSET, 21).I32(21, 95);
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_SET_PROPERTY, write.View(), &result));
  EXPECT_EQ(Blank(reference)->GetTalkSeconds(), 95);
  // An ordered duration of 180 limits the talk to 180. A duration of -1, 0 or kNoTalkLimit itself
  // gives kNoTalkLimit.
  for (const auto& [ordered, limit] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {180, 180}, {-1, kNoTalkLimit}, {0, kNoTalkLimit}, {kNoTalkLimit, kNoTalkLimit}}) {
    Blank(reference)->SetDataText("4=0\r\n14=" + std::to_string(ordered) + "\r\n");
    Message read(40);
    read.I32(PT_PROP_CODE, PT_PROP_TALK_LIMIT).I32(PT_PROP_CAPACITY, 4).I32(PT_PROP_OFFSET, 21);
    ASSERT_TRUE(host.Deliver(reference, PT_MSG_GET_PROPERTY, read.View(), &result));
    EXPECT_EQ(read.View().I32(21), limit) << ordered;
  }
}

// The short text has the form "(source code)    source place -> called place (first phone)". A
// closed blank (status 5) shows the tariff number without the long-distance prefix and the called
// code, so 84822123456 gives 123456; status 6 shows the whole tariff number in place of the called
// place.
TEST_F(TransitTest, ShortInfoDescribesTheOrder) {
  const std::string base = Cp("4=0\r\n5=Москва\r\n6=495\r\n10=4822\r\n11=Тверь\r\n"_cp);
  const struct {
    std::string text;
    std::string info;
  } cases[] = {
      {base + "12= 123456, 654321\r\n", Cp("(495)    Москва -> Тверь (123456)"_cp)},
      {base, Cp("(495)    Москва -> Тверь ()"_cp)},
      // Closed: the tariffed number, without the prefix and the called code.
      {base + "99.-1=5\r\n19=84822123456\r\n12=1\r\n", Cp("(495)    Москва -> Тверь (123456)"_cp)},
      {base + "99.-1=6\r\n19=84952123456\r\n", "(495)    " + Cp("Москва -> 84952123456"_cp)},
      {base + "99.-1=5\r\n12=1\r\n", Cp("(495)    Москва -> Тверь (1)"_cp)},
      {Cp("4=0\r\n5=Санкт-Петербург\r\n"_cp), Cp("()Санкт-Петербург ->  ()"_cp)},
      {"", ""},
      {"5=Москва\r\n", ""},  // no category: cannot be read
      {"4=0\r\nH.Count=1\r\nH.0=H2013023014\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortInfo(c.text), c.info) << c.text;
  EXPECT_EQ(ShortInfo(std::nullopt), "");

  // With the prefix parameter set to "0", a leading 0 is stripped from the tariff number instead
  // of 8.
  host.SetTextParam(PT_PARAM_LONG_DISTANCE_PREFIX, "0");
  EXPECT_EQ(ShortInfo(base + "99.-1=5\r\n19=04822123456\r\n"),
            Cp("(495)    Москва -> Тверь (123456)"_cp));
}

// Duplicate answers the blank the host created inside the PT_REQ_DUPLICATE callback, found by the
// handle the callback wrote at offset 9.
TEST_F(TransitTest, DuplicateAnswersTheBlankTheHostCreatedMeanwhile) {
  const WireHandle original = Create("4=0\r\n");
  WireHandle created = 0;
  host.On(PT_REQ_DUPLICATE, [&](WireHandle, RecordView r) {
    created = Create("4=2\r\n");  // the host creates the copy while the request runs
    r.SetU32(9, created);
    return true;
  });
  tRMTBlank* copy = Blank(original)->Duplicate();
  ASSERT_NE(created, 0u);
  EXPECT_EQ(copy, Blank(created));
}

// ---- round trip over generated blanks ------------------------------------------------------

class Generator {
 public:
  // A fixed seed makes every random run repeat exactly, so a failing index can be reproduced.
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // below must be positive; the value is rng_() modulo below, in the range 0 to below - 1.
  int Int(int below) { return static_cast<int>(rng_() % static_cast<unsigned>(below)); }
  std::int32_t Int32() { return static_cast<std::int32_t>(rng_()); }
  bool Chance(int percent) { return Int(100) < percent; }

  // Any bytes, with separators, line breaks and zeros often.
  std::string Text(int max) {
    // The special characters include NUL, CR and LF, the key and list separators and 'H'.
    static constexpr char kSpecial[] = {'\r', '\n', '\0', ' ', '=', ',', '"', '|', '\t', 'H'};
    // The length ranges from 0 to max.
    std::string s(static_cast<std::size_t>(Int(max + 1)), ' ');
    for (char& c : s) {
      c = Chance(30) ? kSpecial[Int(sizeof kSpecial)] : static_cast<char>(Int(256));
    }
    return s;
  }
  // Six kinds of time: zero, a calendar date with day 1 to 28 so it is always valid, a uniform
  // value between kMinDate and kMaxDate, within 1e-4 days of zero, 1e10 or NaN, and a whole second
  // in days 41000 to 41999.
  TDateTime Time() {
    switch (Int(6)) {
      case 0:
        return 0;
      case 1:
        return EncodeDateTime(1 + Int(9999), 1 + Int(12), 1 + Int(28), Int(24), Int(60), Int(60),
                              0);
      case 2:
        return (static_cast<double>(rng_()) / 4294967296.0) * (kMaxDate - kMinDate) + kMinDate;
      case 3:
        return (Int(2001) - 1000) * 1e-7;  // near the zero point
      case 4:
        return Chance(50) ? 1e10 : std::numeric_limits<double>::quiet_NaN();
      default:
        return 41000 + Int(1000) + Int(86400) / 86400.0;
    }
  }
  Money Amount() {
    // One time in five the raw value is a full 64-bit number: two 32-bit draws, the first shifted
    // up by 32. Otherwise it is between -1000 and 1998999.
    if (Chance(20)) return Money::FromRaw(static_cast<std::int64_t>(rng_()) << 32 | rng_());
    return Money::FromRaw(Int(2000000) - 1000);
  }

 private:
  std::mt19937 rng_;
};

// Calls every setter. Numeric fields pick half the time a typical value and otherwise any int32,
// so both ordinary and extreme values occur.
void Fill(tTransitMTF& blank, Generator& g) {
  blank.SetPaymType(g.Int32());
  blank.SetOrderTime(g.Time());
  blank.SetExecTime(g.Time());
  blank.SetStatus(g.Chance(50) ? 5 : g.Int32());
  blank.SetTalkSeconds(g.Chance(50) ? g.Int(10000) : g.Int32());
  blank.SetOrderedDuration(g.Chance(50) ? g.Int(10000) - 1 : g.Int32());
  blank.SetCategType(g.Chance(50) ? g.Int(6) - 1 : g.Int32());
  blank.SetSourceCode(g.Text(20));
  blank.SetSourcePlace(g.Text(80));
  blank.SetSourceOper(g.Text(20));
  blank.SetSourceNOrder(g.Text(20));
  blank.SetDestCode(g.Text(20));
  blank.SetDestPlace(g.Text(80));
  blank.SetDestPhones(g.Text(80));
  blank.SetDestName(g.Text(80));
  blank.SetDestOper(g.Text(100));
  blank.SetDestNOrder(g.Text(100));
  blank.SetServNotes(g.Text(80));
  blank.SetServices(g.Text(80));
  blank.SetNotes(g.Text(300));
  blank.SetTarActivated(g.Chance(50));
  blank.SetTarNumberText(g.Text(40));
  blank.SetTalkStart(g.Time());
  blank.SetTalkEnd(g.Time());
  blank.SetFinalCost(g.Amount());
  blank.SetAccumCost(g.Amount());
  blank.SetCodeTag(g.Int32());
  // Archive(false) records who closed the blank and when.
  if (g.Chance(30)) blank.Archive(false);  // who closed it, and when
  // Adds from 0 to 29 history entries with random texts and times.
  for (int n = g.Int(30); n > 0; --n) blank.History().AddEntry(g.Text(40), g.Time());
}

// For 400 random blanks, a copy loaded from a blank's text must write exactly that text.
TEST_F(TransitTest, EveryReachableStateSurvivesItsDataText) {
  Generator g(20130305);
  for (int i = 0; i < 400; ++i) {
    auto blank = NewBlank();
    Fill(*blank, g);
    const std::string text = blank->GetDataText();
    auto copy = NewBlank();
    copy->SetDataText(text);
    ASSERT_EQ(copy->GetDataText(), text) << "blank " << i;
  }
}

TEST_F(TransitTest, EveryReadableTextIsStableAfterOneRound) {
  // Texts made of the blank's keys with arbitrary values: what a blank reads from them, it
  // writes in a form that reads back to the same text.
  static constexpr const char* kKeys[] = {
      "0",        "1",      "2",    "3",       "50",       "ExecTime",   "99.-1", "99.-10",
      "99.-11",   "99.-12", "14",   "4",       "5",        "6",          "7",     "8",
      "10",       "11",     "12",   "13",      "DestOper", "DestNOrder", "15",    "16",
      "17.Count", "17.0",   "17.1", "19",      "20",       "21",         "22",    "23",
      "25",       "30",     "99.0", "H.Count", "H.0",      "H.1",        "H.2",   "h.3"};
  static constexpr const char* kValues[] = {"0",
                                            "-1",
                                            "7",
                                            "20130305141000",
                                            "18991229060000",
                                            "12.5",
                                            "1e3",
                                            "9999999999999999",
                                            "H2013030514",
                                            "I0102x",
                                            "I9999y",
                                            "I0000",
                                            "a,b \"c d\"",
                                            " 5 ",
                                            "3"};
  Generator g(1899);
  for (int i = 0; i < 400; ++i) {
    // The category is always present and between -1 and 5, so most texts can be read.
    std::string text = "4=" + std::to_string(g.Int(7) - 1) + "\r\n";
    for (int n = g.Int(40); n > 0; --n) {
      text += kKeys[g.Int(std::size(kKeys))];
      text += '=';
      text += g.Chance(70) ? std::string(kValues[g.Int(std::size(kValues))]) : g.Text(20);
      // Lines end with CR LF, LF or CR.
      text += g.Chance(50) ? "\r\n" : (g.Chance(50) ? "\n" : "\r");
    }
    auto blank = NewBlank();
    try {
      blank->SetDataText(text);
    } catch (const ConversionError&) {
      continue;  // an impossible history header or a category that is no number
    }
    const std::string written = blank->GetDataText();
    auto copy = NewBlank();
    copy->SetDataText(written);
    ASSERT_EQ(copy->GetDataText(), written) << "text " << i;
  }
}

}  // namespace
}  // namespace transit::testing
