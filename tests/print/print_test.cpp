/*
 * Tests the print macros of the transit blank. Class message 3 (PT_MSG_MACRO_VALUE) writes typed
 * values into a host area; GetMacroValue formats text values; the file also covers the history
 * listing, the print templates and the macro help of class message 5. The fixture's host answers
 * the order number request with 4217 and creates one blank. Ask builds the area at +66 as a type
 * byte, a 16-bit length and the data bytes, then reads all three back after delivery. The type
 * byte starts at 0xEE, so a reply that leaves it there shows the plug-in wrote nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/cp1251.h"
#include "base/errors.h"
#include "blank/history.h"
#include "blank/print.h"
#include "support/test_blank.h"
#include "support/transit_fixture.h"

namespace transit::testing {
namespace {

class PrintTest : public TransitTest {
 protected:
  void SetUp() override {
    TransitTest::SetUp();
    // Fixed order number, so the NORDER macro can be checked against 4217.
    host.On(PT_REQ_ORDER_NUMBER, [](WireHandle, RecordView r) {
      r.SetI32(9, 4217);
      return true;
    });
    reference = Create({});
    ASSERT_NE(reference, 0u);
    blank = Blank(reference);
  }

  // Class message 3 with an area of `capacity` data bytes; the area's type byte starts at 0xEE.
  struct Reply {
    bool ok;
    std::int32_t result;
    std::uint8_t type;
    std::uint16_t length;
    std::string bytes;
  };
  // The area's layout is type at +66, length at +67 and data from +69, with a declared size of 3 +
  // capacity. The length field goes in holding the capacity and comes out holding the value's
  // length.
  Reply Ask(std::string_view name, std::int32_t kind_id = 1700, std::uint16_t capacity = 255) {
    Message m(66 + 3 + capacity);
    m.View().SetU32(PT_MACRO_BLANK, reference);
    m.View().SetFixedText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE, name);
    m.I32(PT_MACRO_AREA_SIZE, 3 + capacity)
        .I32(PT_MACRO_AREA_OFFSET, 66)
        .I32(PT_MACRO_KIND_ID, kind_id);
    m.U8(66, 0xEE);
    m.View().SetU16(67, capacity);
    Reply reply{};
    reply.ok = host.Deliver(0, PT_MSG_MACRO_VALUE, m.View(), &reply.result);
    reply.type = m.View().U8(66);
    reply.length = m.View().U16(67);
    // The read is capped at the capacity, so a reported length larger than the area never reads
    // past the record.
    const auto data = m.View().Bytes(69, std::min<std::size_t>(reply.length, capacity));
    reply.bytes.assign(data.begin(), data.end());
    return reply;
  }

  // Use only on replies carrying a 4-byte integer; it reads the first four data bytes.
  std::int32_t Int(const Reply& r) {
    std::int32_t v = 0;
    std::memcpy(&v, r.bytes.data(), 4);
    return v;
  }

  WireHandle reference = 0;
  tTransitMTF* blank = nullptr;
};

TEST_F(PrintTest, MacrosAnswerTheirTypedValuesInAnyCase) {
  blank->SetDestPlace("ТВЕРЬ"_cp);
  blank->SetSourceCode("4822");
  blank->SetOrderedDuration(3725);
  blank->SetStatus(5);

  // The name in lower case still resolves, so macro names are matched whatever their case.
  Reply number = Ask("norder");
  ASSERT_TRUE(number.ok);
  EXPECT_EQ(number.type, PT_VALUE_TYPE_INT);
  EXPECT_EQ(number.length, 4);
  EXPECT_EQ(Int(number), 4217);

  Reply place = Ask("DestPlace");
  EXPECT_EQ(place.type, PT_VALUE_TYPE_TEXT);
  EXPECT_EQ(place.bytes, "ТВЕРЬ"_cp);

  Reply duration = Ask("ZAKDUR");
  EXPECT_EQ(duration.type, PT_VALUE_TYPE_INT);
  EXPECT_EQ(Int(duration), 3725);

  Reply status = Ask("STATUS");
  EXPECT_EQ(status.type, PT_VALUE_TYPE_TEXT);
  // Status 5 comes out as its text name, not as a number.
  EXPECT_EQ(status.bytes, "Архивирован"_cp);

  Reply now = Ask("NOW");
  EXPECT_EQ(now.type, PT_VALUE_TYPE_DATETIME);
  double value = 0;
  std::memcpy(&value, now.bytes.data(), 8);
  EXPECT_EQ(value, Clock());

  Reply type = Ask("PAYMTYPE");
  EXPECT_EQ(type.bytes, "Транзит"_cp);

  // No typed value for the history or an unknown name: the area stays as the host left it.
  for (const char* name : {"HISTORY", "NOSUCHMACRO"}) {
    Reply untouched = Ask(name);
    EXPECT_TRUE(untouched.ok) << name;
    EXPECT_EQ(untouched.type, 0xEE) << name;
  }
}

// Status 3 and a duration of -1 have no value; each of these macros then answers an empty text
// (type text, length 0).
TEST_F(PrintTest, EmptyValuesAreEmptyTexts) {
  blank->SetStatus(3);
  blank->SetOrderedDuration(-1);
  for (const char* name : {"STATUS", "ZAKDUR", "LASTOPER", "CLOSETIME", "SHORTTALKINFO"}) {
    Reply r = Ask(name);
    EXPECT_EQ(r.type, PT_VALUE_TYPE_TEXT) << name;
    EXPECT_EQ(r.length, 0) << name;
  }
}

// Kind id 1900 gets no value even for NORDER: the area stays untouched, and GetMacroValue clears
// the "x" the text held before.
TEST_F(PrintTest, AnotherKindGetsNothingEvenForBaseMacros) {
  Reply r = Ask("NORDER", 1900);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.type, 0xEE);
  std::string text = "x";
  blank->GetMacroValue(1900, "NORDER", "", RecordView(), text);
  EXPECT_EQ(text, "");
}

TEST_F(PrintTest, TextValuesAreCutToTheAreaCapacity) {
  blank->SetNotes(std::string(255, 'n'));
  blank->SetServices(std::string(63, 's'));
  // With a capacity of 10, the 63-character services text is cut to its first 10 bytes. A capacity
  // of 0 still succeeds, with length 0.
  Reply r = Ask("SERVICES", 1700, 10);
  EXPECT_EQ(r.length, 10);
  EXPECT_EQ(r.bytes, std::string(10, 's'));
  Reply none = Ask("SERVICES", 1700, 0);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.length, 0);

  std::uint8_t bytes[3 + 255] = {};
  RecordView area(bytes, sizeof bytes);
  area.SetU16(1, 255);
  // Written directly, a 300-character text into an area declaring 255 bytes stores length 255.
  WriteMacroText(area, std::string(300, 'z'));
  EXPECT_EQ(area.U16(1), 255);
}

TEST_F(PrintTest, FormatsShapeTheTextForm) {
  blank->SetOrderedDuration(3725);
  std::string text;
  // 3725 s = 1 h + 2 min + 5 s, which the three arguments format as "1:02:05".
  blank->GetMacroValue(1700, "zakdur", "%1:d:%2:2.2d:%3:2.2d", RecordView(), text);
  EXPECT_EQ(text, "1:02:05");
  blank->GetMacroValue(1700, "PROCTIME", "DD MMMM YYYY", RecordView(), text);
  EXPECT_EQ(text, "05 Март 2013"_cp);
  blank->SetDestCode("495");
  // The text form is padded on the right to five characters.
  blank->GetMacroValue(1700, "DESTCODE", "[%-5s]", RecordView(), text);
  EXPECT_EQ(text, "[495  ]");
  // A format that does not fit its argument raises, and the message fails.
  EXPECT_THROW(blank->GetMacroValue(1700, "DESTCODE", "%d", RecordView(), text), FormatError);
}

// 125 s shows as "2:05" after the talk's start date and time. A talk of zero seconds gives an
// empty text. Through message 3 the value matches the formatted text byte for byte.
TEST_F(PrintTest, ShortTalkInfoFormatsTheTalkTwice) {
  blank->SetTalkStart(EncodeDateTime(2013, 3, 5, 14, 7, 0, 0));
  blank->SetTalkSeconds(125);
  std::string text;
  blank->GetMacroValue(1700, "SHORTTALKINFO", "", RecordView(), text);
  EXPECT_EQ(text, "Разговор    2:05с. 05.03.2013 14:07"_cp);
  Reply r = Ask("SHORTTALKINFO");
  EXPECT_EQ(r.bytes, text);
  blank->SetTalkSeconds(0);
  blank->GetMacroValue(1700, "SHORTTALKINFO", "", RecordView(), text);
  EXPECT_EQ(text, "");
}

// Entries are added out of order. The listing sorts them by time, heads each day with a date line
// and indents each entry with its time. An empty history lists nothing.
TEST_F(PrintTest, HistoryListsADayLineForEachDay) {
  tBlankHistory history;
  history.AddEntry("a", EncodeDateTime(2013, 3, 5, 23, 59, 0, 0));
  history.AddEntry("b", EncodeDateTime(2013, 3, 5, 9, 1, 2, 0));
  history.AddEntry("c", EncodeDateTime(2013, 3, 6, 0, 0, 5, 0));
  EXPECT_EQ(HistoryListing(history),
            "05 Март 2013\r\n"
            "  09:01:02 b\r\n"
            "  23:59:00 a\r\n"
            "06 Март 2013\r\n"
            "  00:00:05 c\r\n"_cp);
  EXPECT_EQ(HistoryListing(tBlankHistory()), "");
}

TEST_F(PrintTest, TemplatesFromTheBaseAndFromTheFile) {
  tBaseBlank base;
  EXPECT_EQ(base.GetDefaultPrintTemplate(),
            "  Заказ № {\\Norder   }  от {\\OrderTime,\"DD.MM.YYYY HH:NN\"}\r\n"
            "\r\n"
            "  История: \r\n"
            "          {\\History                                      }"_cp);

  // Transit.fmt is looked up relative to the working directory, so the test moves into a
  // per-process temporary folder and restores the previous directory afterwards.
  const auto folder =
      std::filesystem::temp_directory_path() / ("print_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::filesystem::remove("Transit.fmt");
  EXPECT_THROW(blank->GetDefaultPrintTemplate(), FileError);
  // The file mixes CRLF, LF, a lone CR and no final line end. Each line comes back ending in CRLF,
  // including the last.
  std::ofstream("Transit.fmt", std::ios::binary) << "one\r\ntwo\nthree\rfour";
  EXPECT_EQ(blank->GetDefaultPrintTemplate(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

TEST_F(PrintTest, MacroHelpThroughClassMessage5) {
  auto help = [&](std::int32_t kind) {
    // The help text goes at +21 with a capacity of 4095 in a 4096-byte area. Base kind 1900 gives
    // 10 lines; kind 1700 repeats them, adds a CRLF and reaches 22 line ends, ending with the
    // SHORTTALKINFO line.
    Message m(21 + 4096);
    m.I32(PT_HELP_KIND_ID, kind).I32(PT_HELP_CAPACITY, 4095).I32(PT_HELP_OFFSET, 21);
    EXPECT_TRUE(host.Deliver(0, PT_MSG_MACRO_HELP, m.View()));
    return m.View().FixedText(21, 4096);
  };
  const std::string base = help(1900);
  const std::string transit = help(1700);
  EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 10);
  EXPECT_EQ(transit.substr(0, base.size() + 2), base + "\r\n");
  EXPECT_EQ(std::count(transit.begin(), transit.end(), '\n'), 22);
  const std::string_view last = "%SHORTTALKINFO Краткая информация о состоявшемся разговоре"_cp;
  EXPECT_EQ(transit.substr(transit.size() - last.size()), last);
}

}  // namespace
}  // namespace transit::testing
