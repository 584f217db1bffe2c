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

using TransitOrderTest = ScenarioTest;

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

TEST_F(TransitOrderTest, CallerHangsUpAfterTheTalkWithArchiveOnHangUp) {
  host.SetParam(PT_PARAM_ARCHIVE_ON_HANGUP, 1);
  const WireHandle reference = OrderWithCaller();
  Connect(reference);
  Talk(reference, 20);
  const std::size_t from = host.Requests().size();
  sw.CallAt(kCaller).state = 0;
  EXPECT_TRUE(Send(reference, PT_MSG_CALL_STATE, static_cast<std::int32_t>(kCaller)));
  tTransitMTF& blank = *Blank(reference);
  // The talk is charged finally, side B released, the service closed, the blank archived.
  EXPECT_EQ(Actions(from), (Strings{"pass call", "release call", "tariff 60", "archive"}));
  EXPECT_EQ(blank.GetStatus(), blank_status::kArchived);
  EXPECT_EQ(blank.GetFinalCost(), Money::FromUnits(1));
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(HistoryTexts(blank).back(), Cp("Архивирован"_cp));
  // Events that follow for the gone talk change nothing and open no service.
  HangUpCalled(reference);
  EXPECT_FALSE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCalled)));
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(Key(DataText(reference), "23"), "1.00000");
}

TEST_F(TransitOrderTest, AnnulmentRefusedWithAnAmount) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  blank.SetServices(Cp("СРОЧ"_cp));
  const std::size_t from = host.Requests().size();
  EXPECT_FALSE(Send(reference, PT_MSG_ANNUL));
  const std::string refusal = Cp("Нельзя аннулировать бланки с суммой!"_cp);
  EXPECT_EQ(Actions(from), (Strings{"pass call", "show text"}));
  EXPECT_EQ(sw.status_texts, Strings{refusal});
  EXPECT_EQ(blank.LastErrorText(), refusal);
  EXPECT_EQ(blank.GetStatus(), blank_status::kNone);
  EXPECT_EQ(blank.History().Count(), 2);
  EXPECT_TRUE(blank.IsShown());
  // Without the service, and with a service note chosen, the order costs nothing and may go.
  blank.SetServices("");
  EXPECT_FALSE(Send(reference, PT_MSG_ANNUL));
  EXPECT_EQ(blank.LastErrorText(), Cp("Нельзя аннулировать бланки без отметок!"_cp));
  blank.SetServNotes(Cp("ПРИМ"_cp));
  Advance(1);
  EXPECT_TRUE(Send(reference, PT_MSG_ANNUL));
  EXPECT_EQ(blank.GetStatus(), blank_status::kAnnulled);
  EXPECT_EQ(HistoryTexts(blank).back(), Cp("Аннулирован"_cp));
}

TEST_F(TransitOrderTest, PostponeRefusedAfterATalk) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  Connect(reference);
  Talk(reference, 1);
  EXPECT_FALSE(Send(reference, PT_MSG_POSTPONE));
  const std::string refusal = Cp("Нельзя ставить в очередь бланки с разговором!"_cp);
  EXPECT_EQ(blank.LastErrorText(), refusal);
  EXPECT_NE(blank.TarService(), nullptr);
  // The form's command asks the blank itself: the service is closed and side B released all
  // the same, the talk's amount kept.
  const std::size_t from = host.Requests().size();
  EXPECT_FALSE(blank.Postpone());
  EXPECT_EQ(Actions(from), (Strings{"pass call", "release call", "tariff 60", "show text"}));
  EXPECT_EQ(sw.status_texts, Strings{refusal});
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(blank.GetAccumCost(), Money::FromRaw(500));
  EXPECT_EQ(blank.GetStatus(), blank_status::kNone);
}

TEST_F(TransitOrderTest, RedialToANewPhoneDuringAConnection) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  Connect(reference);
  blank.SetDestPhones("1234567 7654321");
  EXPECT_EQ(blank.GetNewPhones(), "7654321");
  const std::size_t from = host.Requests().size();
  ASSERT_TRUE(blank.Execute());
  EXPECT_EQ(Actions(from), (Strings{"release call", "reset call", "set address", "call option",
                                    "call mode", "execute"}));
  ASSERT_TRUE(sw.CallAt(kCalled).address);
  EXPECT_EQ(sw.CallAt(kCalled).address->number, "84957654321");
  EXPECT_EQ(sw.CallAt(kCalled).address->display, "7654321");
  EXPECT_EQ(blank.GetNewPhones(), "");
  // Side B is connected anew at that number and talks.
  sw.CallAt(kCalled).number = "84957654321";
  ASSERT_TRUE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCalled)));
  Talk(reference, 10);
  HangUpCalled(reference);
  EXPECT_TRUE(Send(reference, PT_MSG_ARCHIVE));
  EXPECT_EQ(Key(DataText(reference), "19"), "84957654321");
  EXPECT_EQ(blank.GetFinalCost(), Money::FromRaw(5000));
}

TEST_F(TransitOrderTest, DuplicateWithAnAmountAsksTheOperator) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  Connect(reference);
  Talk(reference, 30);
  HangUpCalled(reference);
  std::vector<std::string> questions;
  int answer = modal_result::kNo;
  SetConfirmHook([&](std::string_view message, DialogType, std::uint16_t, int, int) {
    questions.emplace_back(message);
    return answer;
  });
  std::size_t from = host.Requests().size();
  EXPECT_EQ(blank.Duplicate(), nullptr);
  EXPECT_EQ(Actions(from), (Strings{"open bracket", "close bracket"}));
  EXPECT_EQ(blank.GetStatus(), blank_status::kNone);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], Cp("После дублирования текущий\r\n бланк будет архивирован! \r\n"
                             "        Продолжить?"_cp));

  answer = modal_result::kYes;
  from = host.Requests().size();
  auto* copy = dynamic_cast<tTransitMTF*>(blank.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, Blank(duplicate_reference));
  EXPECT_EQ(Actions(from), (Strings{"open bracket", "duplicate", "tariff 20", "pass call",
                                    "close bracket", "pass call", "tariff 60", "archive",
                                    "open bracket", "attach call", "close bracket"}));
  EXPECT_EQ(blank.GetStatus(), blank_status::kArchived);
  EXPECT_EQ(blank.GetFinalCost(), Money::FromUnits(1.5));
  EXPECT_EQ(copy->GetTalkSeconds(), 0);
  EXPECT_TRUE(copy->GetAccumCost().IsZero());
  EXPECT_EQ(copy->GetDestPhones(), "");  // the host made the copy from nothing here
  EXPECT_EQ(form->Blank(), copy);
  EXPECT_EQ(HistoryTexts(*copy), Strings{Cp("Создан оператором 12"_cp)});
}

TEST_F(TransitOrderTest, ADuplicateWhoseArchiveIsRefusedPairsEveryBracket) {
  const WireHandle reference = OrderWithCaller();
  host.On(PT_REQ_ARCHIVE, [](WireHandle, RecordView) { return false; });
  const std::size_t from = host.Requests().size();
  auto* copy = dynamic_cast<tTransitMTF*>(Blank(reference)->Duplicate());
  ASSERT_NE(copy, nullptr);
  Strings brackets;
  for (const std::string& action : Actions(from)) {
    if (action.ends_with("bracket") || action == "archive" || action == "attach call") {
      brackets.push_back(action);
    }
  }
  // This blank's bracket closes for the archive and opens again when it fails; the copy's
  // bracket sits inside it.
  EXPECT_EQ(brackets, (Strings{"open bracket", "close bracket", "archive", "open bracket",
                               "open bracket", "attach call", "close bracket", "close bracket"}));
}

TEST_F(TransitOrderTest, EventsOutOfOrderKeepTheAmountAndCloseTheService) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  // Ticks and talk events before any connection, a side B call attached while none is known.
  EXPECT_TRUE(Send(reference, PT_MSG_TICK));
  EXPECT_TRUE(Send(reference, PT_MSG_TALK_TIME, 5));
  EXPECT_FALSE(Send(reference, PT_MSG_CAN_TARIFICATE));
  EXPECT_TRUE(Send(reference, PT_MSG_CONTINUE_TARIFICATION));
  Connect(reference);
  Talk(reference, 40);
  const Money before = blank.GetCost();
  EXPECT_EQ(before, Money::FromUnits(2));
  // The host's count steps back while the talk runs: refused, the tariffed seconds stay.
  Message back(PT_PROP_MIN_SIZE + 4);
  back.I32(PT_PROP_CODE, PT_PROP_TALK_SECONDS).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  back.I32(PT_PROP_MIN_SIZE, 3);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_SET_PROPERTY, back.View(), &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(back.ResultCode(), PT_RESULT_FAILED);
  EXPECT_EQ(blank.GetTalkSeconds(), 40);
  EXPECT_TRUE(SetTalkSeconds(reference, 40));  // the same count again is fine
  // Side B released twice, its call updated after release, the caller's call on side B's
  // connect question.
  HangUpCalled(reference);
  HangUpCalled(reference);
  EXPECT_TRUE(Send(reference, PT_MSG_CALL_UPDATED, static_cast<std::int32_t>(kCalled)));
  EXPECT_FALSE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCaller)));
  EXPECT_GE(blank.GetCost(), before);
  EXPECT_TRUE(Send(reference, PT_MSG_ARCHIVE));
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(blank.GetFinalCost(), before);
  // A second archive and more events find no talk to charge and open nothing.
  EXPECT_FALSE(Send(reference, PT_MSG_ARCHIVE));
  EXPECT_TRUE(Send(reference, PT_MSG_START_TARIFICATION));
  EXPECT_EQ(blank.TarService(), nullptr);
  EXPECT_EQ(blank.GetFinalCost(), before);
  EXPECT_EQ(engine.Count(60), 1u);
}

TEST_F(TransitOrderTest, SideBDialListAndSideTexts) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  sw.CallAt(kCaller).value_e = 31;
  sw.CallAt(kCaller).value_f = 32;
  blank.SetDestName(Cp("Петров"_cp));
  blank.SetDestPhones("111,222,333,444,555");
  blank.SetCodeNumberLists({"1,2,3", "4,5,6", "7,8,9", "10,11,12"});
  const std::vector<WireDialEntry> list = DialList(reference, 'B');
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].number, "8495111");
  EXPECT_EQ(list[0].display, "111");
  EXPECT_EQ(list[0].kind, 0);
  EXPECT_EQ(list[0].place, Cp("Москва"_cp));
  EXPECT_EQ(list[0].name, Cp("Петров"_cp));
  EXPECT_EQ(list[0].display2, "111");
  EXPECT_EQ(list[0].value_e, 31);
  EXPECT_EQ(list[0].value_f, 32);
  EXPECT_TRUE(list[0].reserved_zero);
  EXPECT_EQ(list[5].name, "");
  EXPECT_EQ(list[5].number, "1");
  EXPECT_EQ(list[6].display, Cp("(ВРМ2) 2"_cp));
  EXPECT_EQ(list[8].display2, Cp("(СПР1) 4"_cp));
  EXPECT_EQ(list[9].kind, 1);
  EXPECT_EQ(list[9].channel, -1);
  EXPECT_TRUE(DialList(reference, 'A').empty());

  blank.SetDestPhones("111,,222");
  EXPECT_EQ(DialList(reference, 'B').size(), 1u + 10u - 1u);

  blank.SetOrderedDuration(300);
  EXPECT_EQ(blank.GetSideInfoText('A', 0), "5:00/");
  blank.SetSourceOper("7");
  blank.SetSourceNOrder("12");
  EXPECT_EQ(blank.GetSideInfoText('A', 2), Cp("Опер:.7, Заказ № 12"_cp));
  EXPECT_EQ(blank.GetSideInfoText('B', 0), Cp("(495) Москва"_cp));
  EXPECT_EQ(blank.GetSideInfoText('B', 3), std::string(3, '\0'));
  EXPECT_EQ(blank.GetSideInfoText('C', 1), "");
  // The limit answer is kept for its minute; in the next one the spent balance shows.
  engine.balance = Money();
  Advance(60);
  blank.SetOrderedDuration(-1);
  EXPECT_EQ(blank.GetSideInfoText('A', 0), "/0:00");
  EXPECT_FALSE(blank.CanExecute() && blank.Execute());
  EXPECT_EQ(blank.LastErrorText(), Cp("Недостаточно денег для разговора!"_cp));
}

}  // namespace
}  // namespace transit::testing
