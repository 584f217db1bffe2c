// A host that misuses the exports, played against the transit blank. Each kind of misuse gets
// the answer the host must see; none may crash the plug-in or get a false success. Wrong sizes,
// lying offsets and random payloads are the dispatch tests' and the fuzzers' part.
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log/log.h"
#include "transit/scenario_fixture.h"

namespace transit::testing {
namespace {

struct Answer {
  bool ok = false;
  std::int32_t result = -1;
  friend bool operator==(const Answer&, const Answer&) = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.ok ? "true" : "false") << "/" << a.result;
}

class HostileHostTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    SetLogObserver([this](std::string_view line) { log_lines.emplace_back(line); });
  }
  void TearDown() override {
    SetLogObserver({});
    ScenarioTest::TearDown();
  }

  static Answer Finalize() {
    Answer a;
    a.ok = PT_Finalize(&a.result) != 0;
    return a;
  }
  static Answer Initialize() {
    Answer a;
    a.ok = PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &a.result) != 0;
    return a;
  }

  // Class message 3 for `name`: the area declares `capacity` data bytes, and the record holds
  // `room` of them. The data bytes start as 0xEE.
  struct MacroReply {
    Answer answer;
    std::uint16_t length = 0;
    bool data_untouched = true;
  };
  MacroReply AskMacro(WireHandle reference, std::string_view name, std::uint16_t capacity,
                      std::uint32_t room) {
    constexpr std::uint32_t kArea = PT_MACRO_MIN_SIZE;
    Message m(kArea + PT_VALUE_AREA_HEADER + room);
    m.View().SetU32(PT_MACRO_BLANK, reference);
    m.View().SetFixedText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE, name);
    m.I32(PT_MACRO_AREA_SIZE, PT_VALUE_AREA_HEADER + capacity)
        .I32(PT_MACRO_AREA_OFFSET, kArea)
        .I32(PT_MACRO_KIND_ID, 1700);
    m.View().SetU16(kArea + PT_VALUE_AREA_LENGTH, capacity);
    m.View().Fill(kArea + PT_VALUE_AREA_HEADER, room, 0xEE);
    MacroReply reply;
    reply.answer.ok = host.Deliver(0, PT_MSG_MACRO_VALUE, m.View(), &reply.answer.result);
    reply.length = m.View().U16(kArea + PT_VALUE_AREA_LENGTH);
    for (std::uint32_t i = 0; i < room; ++i) {
      reply.data_untouched &= m.View().U8(kArea + PT_VALUE_AREA_HEADER + i) == 0xEE;
    }
    return reply;
  }

  std::vector<std::string> log_lines;
};

TEST_F(HostileHostTest, EveryMisuseGetsItsAnswer) {
  const WireHandle reference = OrderWithCaller();
  const tTestForm* shown_in = form;
  struct Row {
    const char* misuse;
    std::function<Answer()> act;
    Answer expected;
  };
  const Row rows[] = {
      {"shuts down inside a request",
       [this] {
         Answer inside;
         host.BeforeEach([&](std::int32_t) { inside = Finalize(); });
         NotifyFormShown();
         host.BeforeEach({});
         return inside;
       },
       {false, PT_RESULT_FAILED}},
      {"starts inside a request",
       [this] {
         Answer inside;
         host.BeforeEach([&](std::int32_t) { inside = Initialize(); });
         NotifyFormShown();
         host.BeforeEach({});
         return inside;
       },
       {false, PT_RESULT_FAILED}},
      {"starts a second time while running",
       [] { return Initialize(); },
       {false, PT_RESULT_FAILED}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.misuse);
    log_lines.clear();
    EXPECT_EQ(row.act(), row.expected);
    EXPECT_EQ(log_lines.size(), 1u);
    // Nothing changed: the blank, its call and the form are those of before.
    ASSERT_NE(Blank(reference), nullptr);
    EXPECT_EQ(form_class.last, shown_in);
    EXPECT_EQ(form->Blank(), Blank(reference));
    EXPECT_TRUE(Send(reference, PT_MSG_HAS_CALL, 'A'));
  }

  // Binary macro values go whole or not at all; texts are cut to what fits.
  struct MacroRow {
    const char* misuse;
    const char* macro;
    std::uint16_t capacity;
    std::uint32_t room;
    Answer expected;
    std::uint16_t length;  // the value's length, or the length it needs
  };
  const MacroRow macro_rows[] = {
      {"an int32 into one byte", "NORDER", 1, 1, {false, PT_RESULT_TOO_SMALL}, 4},
      {"an int32 into three bytes", "NORDER", 3, 3, {false, PT_RESULT_TOO_SMALL}, 4},
      {"a date-time into seven bytes", "NOW", 7, 7, {false, PT_RESULT_TOO_SMALL}, 8},
      {"an int32 whose area the record cuts", "NORDER", 4, 2, {false, PT_RESULT_TOO_SMALL}, 4},
      {"a text into three bytes", "SOURCECODE", 3, 3, {true, PT_RESULT_DONE}, 3},
  };
  for (const MacroRow& row : macro_rows) {
    SCOPED_TRACE(row.misuse);
    const MacroReply reply = AskMacro(reference, row.macro, row.capacity, row.room);
    EXPECT_EQ(reply.answer, row.expected);
    EXPECT_EQ(reply.length, row.length);
    EXPECT_EQ(reply.data_untouched, !row.expected.ok);
  }
}

// A whole order (caller attached, executed, connected, talked, duplicated and archived, stored
// and released) where the host tries to shut the plug-in down and start it again inside every
// request it receives.
TEST_F(HostileHostTest, StartAndShutDownInsideEveryRequestOfAnOrderAreRefused) {
  struct Tries {
    int count = 0;
    int refused = 0;
  };
  std::map<std::int32_t, Tries> by_code;
  host.BeforeEach([&](std::int32_t code) {
    Tries& tries = by_code[code];
    ++tries.count;
    const Answer expected{false, PT_RESULT_FAILED};
    if (Finalize() == expected && Initialize() == expected) ++tries.refused;
  });
  SetConfirmHook(
      [](std::string_view, DialogType, std::uint16_t, int, int) { return modal_result::kYes; });
  const WireHandle reference = OrderWithCaller();
  Connect(reference);
  Talk(reference, 12);
  HangUpCalled(reference);
  tTransitMTF& blank = *Blank(reference);
  auto* copy = dynamic_cast<tTransitMTF*>(blank.Duplicate());
  ASSERT_NE(copy, nullptr);
  const std::string text = DataText(reference);
  Release(reference);
  Release(duplicate_reference);
  host.BeforeEach({});

  // The outer calls completed: the talk was charged and the order archived.
  EXPECT_EQ(Key(text, "22"), "12");
  EXPECT_EQ(Key(text, "99.-1"), "5");
  // Every request code of the order, in the table of codes it sends.
  const std::set<std::int32_t> order_codes = {
      PT_REQ_HOST_PARAM,      PT_REQ_LOOKUP_CODE,     PT_REQ_PASS_CALL,         PT_REQ_OPEN_BRACKET,
      PT_REQ_CLOSE_BRACKET,   PT_REQ_ATTACH_CALL,     PT_REQ_CALL_STATE,        PT_REQ_CALL_FLAG,
      PT_REQ_CALL_SIDE,       PT_REQ_CALL_VALUE_B,    PT_REQ_CALL_TIME,         PT_REQ_CALL_CHANNEL,
      PT_REQ_CALL_NUMBER,     PT_REQ_CALL_VALUE_E,    PT_REQ_CALL_VALUE_F,      PT_REQ_GET_ADDRESS,
      PT_REQ_SET_CALL_OPTION, PT_REQ_CALL_READY,      PT_REQ_CALL_TEXT,         PT_REQ_CALL_VALUE_A,
      PT_REQ_CALLER_NUMBER,   PT_REQ_CALL_TAR_VALUES, PT_REQ_CALL_INFO,         PT_REQ_ORDER_NUMBER,
      PT_REQ_CREATE_TIME,     PT_REQ_GET_CALL,        PT_REQ_GET_CONN,          PT_REQ_ARCHIVE,
      PT_REQ_DUPLICATE,       PT_REQ_EXECUTE,         PT_REQ_TAR_CODE,          PT_REQ_BLANK_ID,
      PT_REQ_CONN_STATE,      PT_REQ_TARIFF,          PT_REQ_TARIFF_ERROR_TEXT,
  };
  std::set<std::int32_t> seen;
  for (const auto& [code, tries] : by_code) {
    seen.insert(code);
    EXPECT_EQ(tries.refused, tries.count) << "request 0x" << std::hex << code;
  }
  for (const std::int32_t code : order_codes) {
    EXPECT_TRUE(seen.count(code) != 0) << "request 0x" << std::hex << code << " not sent";
  }

  // Once no request is running, shut-down works as usual.
  EXPECT_EQ(Finalize(), (Answer{true, PT_RESULT_DONE}));
  EXPECT_EQ(ObjectManager(), nullptr);
}

}  // namespace
}  // namespace transit::testing
