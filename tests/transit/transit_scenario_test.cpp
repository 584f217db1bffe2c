// Transit orders end to end through the exports: what the host receives, in order, and what
// the blank keeps. Execute and duplicate are the operator's commands; the tests call them on
// the blank as the form's commands do.
#include "base/cp1251.h"
#include "transit/scenario_fixture.h"

namespace transit::testing {
namespace {

using Strings = std::vector<std::string>;

std::string Cp(std::string_view text) {
  return std::string(text);
}

class TransitOrderTest : public ScenarioTest {
 protected:
  // A new order for Moscow 1234567, shown, with the calling operator's call on side A.
  WireHandle OrderWithCaller() {
    const WireHandle reference = Create();
    tTransitMTF* blank = Blank(reference);
    EXPECT_NE(blank, nullptr);
    EXPECT_TRUE(Send(reference, PT_MSG_SHOW_FORM));
    blank->SetDestCode("495");
    blank->SetDestPhones("1234567");
    blank->SetDestPlace(Cp("Москва"_cp));
    Switch::Call& caller = sw.AddCall(kBlank, 'A', kCaller);
    caller.state = 2;
    caller.channel = 3;
    caller.caller = "84951112233";
    Advance(1);
    EXPECT_TRUE(Send(reference, PT_MSG_ATTACH_CALL, static_cast<std::int32_t>(kCaller)));
    return reference;
  }

  // The operator executes; the host dials side B at the first entry of its list and connects.
  void Connect(WireHandle reference) {
    tTransitMTF* blank = Blank(reference);
    ASSERT_TRUE(blank->CanExecute()) << blank->LastErrorText();
    ASSERT_TRUE(blank->Execute());
    Switch::Call& called = sw.AddCall(kBlank, 'B', kCalled);
    called.channel = 4;
    called.ready = 0;
    called.number = "84951234567";
    const std::vector<DialAddressEntry> list = DialList(reference, 'B');
    ASSERT_FALSE(list.empty());
    called.address = list.front();
    sw.conns[kBlank] = kConn;
    EXPECT_TRUE(Send(reference, PT_MSG_CONN_START));
    ASSERT_TRUE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCalled)));
  }

  // Side B answers and talks `seconds` more, with a tick and a talk seconds write each second.
  void Talk(WireHandle reference, int seconds, int from = 0) {
    sw.CallAt(kCalled).state = 2;
    sw.conn_state = 1;
    EXPECT_TRUE(Send(reference, PT_MSG_START_TARIFICATION));
    for (int s = from + 1; s <= from + seconds; ++s) {
      Advance(1);
      EXPECT_TRUE(SetTalkSeconds(reference, s));
      EXPECT_TRUE(Send(reference, PT_MSG_TICK));
    }
    EXPECT_TRUE(Send(reference, PT_MSG_TALK_TIME, from + seconds));
  }

  // Side B hangs up and the connection ends.
  void HangUpCalled(WireHandle reference) {
    sw.CallAt(kCalled).state = 0;
    EXPECT_TRUE(Send(reference, PT_MSG_CALL_STATE, static_cast<std::int32_t>(kCalled)));
    sw.conn_state = 0;
    sw.conns.erase(kBlank);
    EXPECT_TRUE(Send(reference, PT_MSG_CONN_END));
  }

  void Release(WireHandle reference) {
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
    EXPECT_EQ(Blank(reference), nullptr);
  }
};

TEST_F(TransitOrderTest, PlainOrder) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  EXPECT_EQ(blank.GetSourceCode(), "495");
  EXPECT_EQ(blank.GetSourcePlace(), Cp("МОСКВА"_cp));
  const std::size_t execute_at = host.Requests().size();
  Connect(reference);
  Talk(reference, 65);
  HangUpCalled(reference);
  EXPECT_TRUE(Send(reference, PT_MSG_ARCHIVE));

  // From the execution on: the session opened actively, the service created when side B
  // was to be connected, started when it answered, reported at 1, 11, .. 61 seconds, at the
  // talk time and when side B hung up, closed by the archive.
  Strings expected = {"tariff 20", "execute", "tariff 30", "call option", "tariff 40"};
  expected.insert(expected.end(), 9, "tariff 50");
  expected.insert(expected.end(), {"pass call", "tariff 60", "archive"});
  EXPECT_EQ(Actions(execute_at), expected);
  EXPECT_EQ(HistoryTexts(blank),
            (Strings{Cp("Создан оператором 12"_cp),
                     Cp("Присоединен вызов [Канал=3,АОН=84951112233]"_cp), Cp("Архивирован"_cp)}));
  EXPECT_TRUE(sw.status_texts.empty());
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(blank.GetExecTime(), blank.GetTalkStart());
  EXPECT_GT(blank.GetTalkStart(), 0);
  EXPECT_EQ(engine.Count(50), 9u);
  EXPECT_EQ(engine.Count(60), 1u);
  const std::string text = DataText(reference);
  Release(reference);
  EXPECT_EQ(Key(text, "22"), "65");
  EXPECT_EQ(Key(text, "23"), "3.25000");
  EXPECT_EQ(Key(text, "25"), "3.25000");
  EXPECT_EQ(Key(text, "99.-1"), "5");
  EXPECT_EQ(Key(text, "19"), "84951234567");
}

}  // namespace
}  // namespace transit::testing
