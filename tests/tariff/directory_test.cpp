/*
 * Tests the tariff directory queries: splitting point names, looking a point up by code, searching
 * points by name, and deriving the forms of a number. Each query sends a tariff request record
 * through the TariffTest fixture's fake host. Tests check the records with Sent() and
 * TariffRequests(), and make the engine refuse with engine.Refuse or the host with host.RefuseAll.
 * Where the default answer is not enough, a handler set with host.On writes fields straight into
 * the record the plug-in sent, so the tests see how the plug-in reads raw answer bytes.
 */
#include "tariff/directory.h"

#include "base/cp1251.h"
#include "tariff_fixture.h"

namespace transit::testing {
namespace {

// The rows show the splitting rules. An empty text gives one empty name. A trailing comma adds
// nothing, while a leading or doubled comma gives an empty name. Spaces are kept, and letters are
// upper-cased, cp1251 Cyrillic included.
TEST(PointNames, SplitAtCommasAndUpperCase) {
  const std::pair<std::string_view, std::vector<std::string>> rows[] = {
      {"", {""}},
      {"москва,Moscow"_cp, {std::string("МОСКВА"_cp), "MOSCOW"}},
      {"a,,b", {"A", "", "B"}},
      {"a,", {"A"}},
      {",a", {"", "A"}},
      {" a b ", {" A B "}},
  };
  for (const auto& [text, names] : rows) EXPECT_EQ(SplitPointNames(text), names) << text;
}

using DirectoryTest = TariffTest;

// The fourth argument sets how many 506-byte entry slots follow the 193-byte head, so 1 gives a
// 699-byte record. The names vector is replaced, not appended to, which is why "old" is gone.
TEST_F(DirectoryTest, PointByCodeReadsTheFirstEntry) {
  std::vector<std::string> names{"old"};
  PointDetails details;
  EXPECT_EQ(QueryPointByCode(2, "8495", &names, 1, details), 0);
  EXPECT_EQ(names,
            (std::vector<std::string>{std::string("МОСКВА"_cp), std::string("МОСКОВСКАЯ ОБЛ"_cp)}));
  EXPECT_EQ(details.service_lists, (std::array<std::string, 4>{"01,02", "09", "03,04", "05"}));
  EXPECT_EQ(details.extra_value, 1);
  EXPECT_EQ(details.code_tag, 30);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].size(), 193u + 506);
}

// An unknown code returns 1, clears the names and leaves the details untouched. A host refusal
// returns 3 and also keeps the details. A null names pointer is accepted.
TEST_F(DirectoryTest, AFailedLookupKeepsTheDetailsAndLeavesTheNamesCleared) {
  std::vector<std::string> names{"old"};
  PointDetails details;
  details.service_lists[0] = "kept";
  details.code_tag = 9;
  EXPECT_EQ(QueryPointByCode(2, "8000", &names, 2, details), 1);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(details.service_lists[0], "kept");
  EXPECT_EQ(details.code_tag, 9);
  host.RefuseAll(true);
  EXPECT_EQ(QueryPointByCode(2, "8495", nullptr, 2, details), 3);
  EXPECT_EQ(details.service_lists[0], "kept");
}

// The answer of a name search, written straight into the record by the test's host.
class NameSearchTest : public TariffTest {
 protected:
  // One answered point: its code and its comma-separated names.
  struct Entry {
    std::string code;
    std::string names;
  };
  // Answers with `entries`, claiming `count` of them; texts fill their fields without a
  // terminator when they are as long as the field.
  void Answer(std::vector<Entry> entries, std::int32_t count) {
    // The tariff record starts 13 bytes into the message. Entries start at 193 and are 158 bytes
    // apart, with the code at +4 (17 bytes) and the names at +25 (129 bytes). The claimed count
    // goes at 185, and 0 is written at 28.
    host.On(PT_REQ_TARIFF, [entries, count](WireHandle, RecordView m) {
      const RecordView r = m.Sub(13, m.Size() - 14);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 193 + 158 * i;
        r.CopyIn(at + 4, entries[i].code.data(), std::min<std::size_t>(17, entries[i].code.size()));
        r.CopyIn(at + 25, entries[i].names.data(),
                 std::min<std::size_t>(129, entries[i].names.size()));
      }
      r.SetI32(185, count);
      r.SetI32(28, 0);
      return true;
    });
  }
  // The list starts as "stale", so a result that keeps it shows the list was not replaced.
  std::vector<std::string> Search(std::string_view mask) {
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(FindPointsByName(2, mask, &lines), 0);
    return lines;
  }
};

// The code 8495 loses its leading 8. The mask МОСК keeps МОСКВА and МОСКОВСКАЯ from the first
// entry and МОСК from the second, but not ПИТЕР. An empty mask gives no lines, while X% keeps all
// four names the host answered.
TEST_F(NameSearchTest, EveryMatchingNameGivesALineWithoutTheLongDistancePrefix) {
  Answer({{"8495", "МОСКВА,МОСКОВСКАЯ"_cp.data()}, {"8812", "ПИТЕР,МОСК"_cp.data()}}, 2);
  EXPECT_EQ(Search("МОСК"_cp), (std::vector<std::string>{"495," + std::string("МОСКВА"_cp),
                                                         "495," + std::string("МОСКОВСКАЯ"_cp),
                                                         "812," + std::string("МОСК"_cp)}));
  EXPECT_TRUE(Search("").empty());
  EXPECT_EQ(Search("X%").size(), 4u);
}

// By default 8495 loses its 8, but 3858 keeps its inner 8 because only a leading prefix counts.
// After host text parameter 111 is set to "7", 7495 becomes 495.
TEST_F(NameSearchTest, ThePrefixCountsOnlyAtTheStartAndComesFromTheHost) {
  Answer({{"3858", "A"}, {"7495", "B"}}, 2);
  EXPECT_EQ(Search("%"), (std::vector<std::string>{"3858,A", "7495,B"}));
  host.SetTextParam(111, "7");
  EXPECT_EQ(Search("%"), (std::vector<std::string>{"3858,A", "495,B"}));
}

TEST_F(NameSearchTest, NamesWithBlanksAreQuoted) {
  Answer({{"8495", "НОВАЯ МОСКВА"_cp.data()}}, 1);
  EXPECT_EQ(Search("НОВ"_cp),
            (std::vector<std::string>{"495,\"" + std::string("НОВАЯ МОСКВА"_cp) + "\""}));
}

// Counts past the capacity or the slots, and fields without terminators, stay inside the
// record and inside their widths.
TEST_F(NameSearchTest, OversizedAnswersAreLimited) {
  // A 17-character code comes back as 16 characters and a 129-character name as 128, so no field
  // is read past its width. A count of 5000 is cut to the 101 slots, and a negative count gives no
  // lines.
  Answer({{Repeat('1', 17), Repeat('N', 129)}}, 5000);
  const auto lines = Search("N");
  ASSERT_EQ(lines.size(), 1u);  // the other 100 slots hold empty names
  EXPECT_EQ(lines[0], Repeat('1', 16) + "," + Repeat('N', 128));
  Answer({}, 5000);
  EXPECT_EQ(Search("%").size(), 101u);
  Answer({}, -3);
  EXPECT_TRUE(Search("%").empty());
}

// A null list returns 1 without sending anything. A refused request also returns 1 and leaves the
// caller's lines unchanged.
TEST_F(NameSearchTest, NoListSendsNothingAndAFailureLeavesTheLines) {
  EXPECT_EQ(FindPointsByName(2, "A", nullptr), 1);
  EXPECT_EQ(TariffRequests(), 0u);
  engine.Refuse(300, 5);
  std::vector<std::string> lines{"kept"};
  EXPECT_EQ(FindPointsByName(2, "A", &lines), 1);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

TEST_F(DirectoryTest, NumberForms) {
  struct Row {
    std::string number;
    std::string tariff_form, spare_form, host_form;
  };
  const Row rows[] = {
      {"84951234", "84951234", "+74951234", "4951234"},
      {"38495", "38495", "untouched", "38495"},  // no rule
      {"", "", "untouched", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // The fields start as "x", "y" and "untouched", so each row shows which forms GetNumberForms
    // overwrites.
    ResolvedNumber forms{"x", "y", "untouched"};
    GetNumberForms(77, row.number, forms);
    EXPECT_EQ(forms.tariff_form, row.tariff_form);
    EXPECT_EQ(forms.spare_form, row.spare_form);
    EXPECT_EQ(forms.host_form, row.host_form);
  }
  EXPECT_EQ(TariffRequests(), 2u);  // none for the empty number
}

TEST_F(DirectoryTest, AMatchedPrefixInsideTheNumberChangesNothing) {
  // The answer gives the prefix 495 at 125 and the replacements at 194, 263 and 332, each 69 bytes
  // wide.
  host.On(PT_REQ_TARIFF, [](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    r.SetFixedText(125, 69, "495");
    r.SetFixedText(194, 69, "A");
    r.SetFixedText(263, 69, "B");
    r.SetFixedText(332, 69, "C");
    r.SetI32(28, 0);
    return true;
  });
  ResolvedNumber forms{"", "", "untouched"};
  // 495 occurs inside 84951234 but not at its start, so the tariff and host forms stay the number
  // itself and the spare form is not written.
  GetNumberForms(77, "84951234", forms);
  EXPECT_EQ(forms.tariff_form, "84951234");
  EXPECT_EQ(forms.host_form, "84951234");
  EXPECT_EQ(forms.spare_form, "untouched");
  // 4951234 starts with 495, so the prefix is replaced: by the 194 text in the host form, the 263
  // text in the tariff form and the 332 text in the spare form.
  GetNumberForms(77, "4951234", forms);
  EXPECT_EQ(forms.host_form, "A1234");
  EXPECT_EQ(forms.tariff_form, "B1234");
  EXPECT_EQ(forms.spare_form, "C1234");
}

TEST_F(DirectoryTest, NumberFormsFailSilently) {
  // With request kind 25 refused, the tariff and host forms fall back to the number as given, and
  // the spare form is left unchanged.
  engine.Refuse(25);
  ResolvedNumber forms{"", "", "untouched"};
  GetNumberForms(77, "84951234", forms);
  EXPECT_EQ(forms.tariff_form, "84951234");
  EXPECT_EQ(forms.host_form, "84951234");
  EXPECT_EQ(forms.spare_form, "untouched");
}

}  // namespace
}  // namespace transit::testing
