// What a workstation can hit on a transit blank: the refusals of execution and their order,
// paying for services when the blank closes, blanks released while one of their own requests
// runs, number resolution, connecting side B, the item code ranges, the number properties and
// the edges of the talk time.
#include "base/cp1251.h"
#include "transit/scenario_fixture.h"

namespace transit::testing {
namespace {

using Strings = std::vector<std::string>;

std::string Cp(std::string_view text) {
  return std::string(text);
}

class TransitHostTest : public ScenarioTest {
 protected:
  // A text property read through message 0x30002.
  std::string TextProperty(WireHandle reference, std::int32_t code) {
    Message m(PT_PROP_MIN_SIZE + 80);
    m.I32(PT_PROP_CODE, code).I32(PT_PROP_CAPACITY, 80).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_GET_PROPERTY, m.View()));
    return m.View().FixedText(PT_PROP_MIN_SIZE, 80);
  }
  std::int32_t IntProperty(WireHandle reference, std::int32_t code) {
    Message m(PT_PROP_MIN_SIZE + 4);
    m.I32(PT_PROP_CODE, code).I32(PT_PROP_CAPACITY, 4).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_GET_PROPERTY, m.View()));
    return m.View().I32(PT_PROP_MIN_SIZE);
  }
  // Message 0x30012: the first and the second form of a number.
  std::pair<std::string, std::string> Resolve(WireHandle reference, std::string_view number) {
    Message m(PT_RESOLVE_MIN_SIZE);
    m.View().SetShortText(PT_RESOLVE_NUMBER, PT_RESOLVE_TEXT_WIDTH, number);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RESOLVE_NUMBER, m.View()));
    return {m.View().ShortText(PT_RESOLVE_TARIFF_FORM, PT_RESOLVE_TEXT_WIDTH),
            m.View().ShortText(PT_RESOLVE_HOST_FORM, PT_RESOLVE_TEXT_WIDTH)};
  }
  // A text field of the last tariff record of `kind` the host received.
  std::string LastTariffText(std::int32_t kind, std::size_t offset, std::size_t width) {
    const auto& requests = host.Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->code != PT_REQ_TARIFF || it->bytes.size() < 13 + offset + width) continue;
      RecordView record(const_cast<std::uint8_t*>(it->bytes.data()) + 13,
                        static_cast<std::uint32_t>(it->bytes.size() - 13));
      if (record.I32(4) == kind) return record.FixedText(offset, width);
    }
    return "(none)";
  }
};

// ---- execution -----------------------------------------------------------------------------

TEST_F(TransitHostTest, ExecutionIsRefusedByTheFirstCheckThatFails) {
  const std::string no_caller = Cp("Нет вызывающего абонента!"_cp);
  const struct {
    const char* what;
    int caller_state;  // -1: no call on side A
    std::string code;
    std::string phones;
    std::string refusal;  // empty: the blank may be executed
    bool asks_cost;
  } cases[] = {
      // Every later check would fail as well: the first refusal is the one kept.
      {"no caller", -1, "", "", no_caller, false},
      {"caller not connected", 1, "999", "1", no_caller, false},
      {"no called code", 2, "", "", Cp("Не введен код вызываемого пункта!"_cp), false},
      {"no phone, no service numbers", 2, "3532", "",
       Cp("Не введен телефон вызываемого абонента!"_cp), false},
      {"no tariff for the number", 2, "999", "123",
       Cp("Номер \"8999123\". Не настроены параметры тарификации!"_cp), true},
      {"a phone", 2, "495", "1234567", "", true},
      // Service numbers alone give no called number: nothing to price.
      {"service numbers only", 2, "495", "", "", false},
  };
  WireHandle handle = 0x300;
  for (const auto& c : cases) {
    ++handle;
    const WireHandle reference = Create(handle);
    tTransitMTF& blank = *Blank(reference);
    blank.SetOrderedDuration(180);
    blank.SetDestCode(c.code);
    blank.SetDestPhones(c.phones);
    if (c.caller_state >= 0) {
      sw.AddCall(handle, 'A', handle + 0x1000).state = static_cast<std::uint8_t>(c.caller_state);
    }
    const std::size_t asked = engine.Count(72);
    EXPECT_EQ(blank.CanExecute(), c.refusal.empty()) << c.what;
    EXPECT_EQ(blank.LastErrorText(), c.refusal) << c.what;
    EXPECT_EQ(engine.Count(72) > asked, c.asks_cost) << c.what;
  }
  // While the form writes into the blank, a refusal leaves the last error text alone.
  const WireHandle reference = Create(++handle);
  ASSERT_TRUE(Send(reference, PT_MSG_SHOW_FORM));
  Blank(reference)->SetLastErrorText("kept");
  form->update_count = 1;
  EXPECT_FALSE(Blank(reference)->CanExecute());
  EXPECT_EQ(Blank(reference)->LastErrorText(), "kept");
  form->update_count = 0;
}

TEST_F(TransitHostTest, ExecuteTellsTheHostWhyItRefuses) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  // The caller is gone: said whether or not the blank is shown.
  sw.CallAt(kCaller).state = 0;
  EXPECT_TRUE(Send(reference, PT_MSG_RELEASE_FORM));
  EXPECT_FALSE(blank.Execute());
  EXPECT_EQ(sw.status_texts, Strings{Cp("Нет вызывающего абонента!"_cp)});

  // No money for a talk: the engine's own text when the host keeps a tariff error code.
  sw.CallAt(kCaller).state = 2;
  EXPECT_TRUE(Send(reference, PT_MSG_SHOW_FORM));
  engine.balance = Money();
  for (const auto& [tar_code, text] : std::vector<std::pair<std::int32_t, std::string>>{
           {0, Cp("Недостаточно денег для разговора!"_cp)},
           {TariffEngine::kErrRefused, Cp("Отказ тарификатора"_cp)}}) {
    sw.tar_code = tar_code;
    sw.status_texts.clear();
    Advance(60);  // past the minute the last limit answer is kept for
    EXPECT_FALSE(blank.Execute()) << tar_code;
    EXPECT_EQ(blank.LastErrorText(), text);
    EXPECT_EQ(sw.status_texts, Strings{text});
  }
  EXPECT_EQ(host.CountOf(PT_REQ_EXECUTE), 0u);
}

// ---- paying for services -------------------------------------------------------------------

TEST_F(TransitHostTest, ServicesArePaidWhenTheBlankIsArchived) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  blank.SetServices(Cp("СРОЧ"_cp));  // 5 units
  engine.balance = Money::FromUnits(4);
  const std::string refusal = Cp("Недостаточно денег для оплаты услуг!"_cp);
  // Asking again does not get round the money.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sw.status_texts.clear();
    EXPECT_FALSE(Send(reference, PT_MSG_ARCHIVE)) << attempt;
    EXPECT_EQ(blank.LastErrorText(), refusal);
    EXPECT_EQ(sw.status_texts, Strings{refusal});
    EXPECT_EQ(blank.GetStatus(), blank_status::kNone);
    EXPECT_TRUE(blank.GetFinalCost().IsZero());
  }
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 0u);

  engine.balance = Money::FromUnits(100);
  EXPECT_TRUE(Send(reference, PT_MSG_ARCHIVE));
  EXPECT_EQ(blank.GetStatus(), blank_status::kArchived);
  EXPECT_EQ(blank.GetFinalCost(), Money::FromUnits(5));
  EXPECT_EQ(blank.GetAccumCost(), Money::FromUnits(5));
  const std::string text = DataText(reference);
  EXPECT_EQ(Key(text, "23"), "5.00000");
  EXPECT_EQ(Key(text, "25"), "5.00000");
}

TEST_F(TransitHostTest, AnAnnulmentPaysForItsServiceNotes) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  blank.SetServNotes(Cp("ПОВТ"_cp));  // a service note of 1 unit
  // The engine prices no order for the blank, so nothing stands in the annulment's way.
  engine.Refuse(72);
  EXPECT_TRUE(Send(reference, PT_MSG_ANNUL));
  EXPECT_EQ(blank.GetStatus(), blank_status::kAnnulled);
  EXPECT_EQ(engine.Count(31), 1u);
  EXPECT_EQ(blank.GetAccumCost(), Money::FromUnits(1));
  EXPECT_EQ(Key(DataText(reference), "25"), "1.00000");
}

TEST_F(TransitHostTest, AnAnnulmentWithAServiceIsRefusedWhenTheMoneyIsShort) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  sw.AddCall(kBlank, 'B', kCalled).channel = 4;
  ASSERT_TRUE(blank.Execute());  // creates the tariff service for side B
  ASSERT_NE(blank.TarService(), nullptr);
  blank.SetServNotes(Cp("ПОВТ"_cp));
  engine.Refuse(72);
  engine.balance = Money::FromRaw(5000);  // half a unit
  sw.status_texts.clear();
  EXPECT_FALSE(Send(reference, PT_MSG_ANNUL));
  const std::string refusal = Cp("Недостаточно денег для оплаты услуг!"_cp);
  EXPECT_EQ(blank.LastErrorText(), refusal);
  EXPECT_EQ(sw.status_texts, Strings{refusal});
  EXPECT_EQ(blank.GetStatus(), blank_status::kNone);
  EXPECT_EQ(form->Blank(), &blank);  // shown again
  EXPECT_EQ(host.CountOf(PT_REQ_ANNUL), 0u);
}

TEST_F(TransitHostTest, AClosedBlankOpensNoTariffServiceAndSaysWhy) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  ASSERT_TRUE(Send(reference, PT_MSG_ARCHIVE));
  sw.AddCall(kBlank, 'B', kCalled).channel = 4;
  sw.status_texts.clear();
  const std::size_t created = engine.Count(30);
  // Side B is to be connected to the archived blank.
  EXPECT_FALSE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCalled)));
  EXPECT_EQ(blank.TarService(), nullptr);
  const std::string why = Cp("Бланк закрыт: тарификация невозможна!"_cp);
  EXPECT_EQ(blank.LastErrorText(), why);
  EXPECT_EQ(sw.status_texts, Strings{why});
  EXPECT_EQ(engine.Count(30), created);
}

// ---- blanks released while their own request runs ------------------------------------------

TEST_F(TransitHostTest, TheHostReleasesTheBlankWhileItsArchiveRequestRuns) {
  const WireHandle reference = OrderWithCaller();
  Connect(reference);
  Talk(reference, 10);
  HangUpCalled(reference);
  host.On(PT_REQ_ARCHIVE, [&](WireHandle, RecordView) {
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
    EXPECT_EQ(Blank(reference), nullptr);
    return true;
  });
  Message m(PT_BLANK_FLAG_MIN_SIZE);
  EXPECT_TRUE(host.Deliver(reference, PT_MSG_ARCHIVE, m.View()));
  EXPECT_EQ(m.View().I32(PT_BLANK_ARG), 1);
  EXPECT_EQ(Blank(reference), nullptr);
  EXPECT_EQ(form->Blank(), nullptr);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_ARCHIVE, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
}

TEST_F(TransitHostTest, TheHostReleasesTheBlankWhenItsCallerHangsUp) {
  host.SetParam(PT_PARAM_ARCHIVE_ON_HANGUP, 1);
  const WireHandle reference = OrderWithCaller();
  Connect(reference);
  Talk(reference, 20);
  // The host answers the archive by releasing the blank, and refuses the archive.
  host.On(PT_REQ_ARCHIVE, [&](WireHandle, RecordView) {
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
    return false;
  });
  sw.CallAt(kCaller).state = 0;
  EXPECT_TRUE(Send(reference, PT_MSG_CALL_STATE, static_cast<std::int32_t>(kCaller)));
  EXPECT_EQ(Blank(reference), nullptr);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(engine.Count(60), 1u);  // the talk was closed once, before the archive
}

TEST_F(TransitHostTest, TheHostReleasesTheBlankWhileARefusedAnnulmentRuns) {
  const WireHandle reference = OrderWithCaller();
  Blank(reference)->SetServNotes(Cp("ПРИМ"_cp));
  // A refused annulment shows the blank again, but not a blank the host has released.
  host.On(PT_REQ_ANNUL, [&](WireHandle, RecordView) {
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
    return false;
  });
  const std::size_t shown = form->show_modes.size();
  sw.status_texts.clear();
  EXPECT_FALSE(Send(reference, PT_MSG_ANNUL));
  EXPECT_EQ(Blank(reference), nullptr);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(form->show_modes.size(), shown);
  EXPECT_TRUE(sw.status_texts.empty());
}

// ---- number resolution ---------------------------------------------------------------------

TEST_F(TransitHostTest, NumbersResolveOncePerBlankAndConnection) {
  engine.rules = {{"8495", {"A495", "B495", "C495"}}};
  const WireHandle reference = Create();
  const WireHandle other = Create(kBlank + 1);
  const std::pair<std::string, std::string> forms = {"B4951234567", "A4951234567"};
  engine.ResetCounts();
  EXPECT_EQ(Resolve(reference, " 84951234567 "), forms);
  EXPECT_EQ(Resolve(reference, "84951234567"), forms);
  EXPECT_EQ(engine.Count(25), 1u);
  // Unmatched numbers keep their forms, and are kept as well.
  const std::pair<std::string, std::string> same = {"3532111", "3532111"};
  EXPECT_EQ(Resolve(reference, "3532111"), same);
  EXPECT_EQ(Resolve(reference, "3532111"), same);
  EXPECT_EQ(engine.Count(25), 2u);
  // Each blank keeps its own; the end of a connection forgets them.
  EXPECT_EQ(Resolve(other, "84951234567"), forms);
  EXPECT_EQ(engine.Count(25), 3u);
  EXPECT_TRUE(Send(reference, PT_MSG_CONN_END));
  EXPECT_EQ(Resolve(reference, "84951234567"), forms);
  EXPECT_EQ(engine.Count(25), 4u);
  // A cache line that cannot be read is dropped and the number asked again.
  Blank(reference)->NumberCache().Set("84951234567", "x");
  EXPECT_EQ(Resolve(reference, "84951234567"), forms);
  EXPECT_EQ(engine.Count(25), 5u);
}

TEST_F(TransitHostTest, TheTariffEngineIsAskedForTheNumbersFirstForm) {
  engine.rules = {{"8495", {"A495", "B495", "C495"}}};
  const WireHandle reference = Create();
  tTransitMTF& blank = *Blank(reference);
  blank.SetDestCode("495");
  blank.SetDestPhones("1234567");
  // The side text of side A asks the talk limit for the number in its tariff form.
  const auto limit_number = [&] {
    Message m(PT_SIDE_INFO_MIN_SIZE);
    m.I32(PT_BLANK_ARG, 0).U8(PT_SIDE_INFO_SIDE, 'A');
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_SIDE_INFO_TEXT, m.View()));
    Advance(60);  // the next question is a new one
    return LastTariffText(71, 1089, 69);
  };
  EXPECT_EQ(limit_number(), "B4951234567");
  // Side B dials one of the subscriber's phones: its own number, with the prefix and code
  // in front when the host knows it as a local number.
  Switch::Call& called = sw.AddCall(kBlank, 'B', kCalled);
  called.ready = 0;
  called.number = "7654321";
  called.address = DialList(reference, 'B').front();
  sw.lookup_code = 0;
  EXPECT_EQ(limit_number(), "B4957654321");
  sw.lookup_code = -1;
  EXPECT_EQ(limit_number(), "7654321");
}

// ---- connecting side B ---------------------------------------------------------------------

TEST_F(TransitHostTest, SideBIsConnectedOnlyToAConnectedCaller) {
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  Switch::Call& called = sw.AddCall(kBlank, 'B', kCalled);
  called.channel = 4;
  const std::string refusal = Cp("Абонент А недоступен!"_cp);
  for (const bool caller_there : {true, false}) {
    sw.CallAt(kCaller).state = 1;
    if (!caller_there) sw.Detach(kBlank, 'A');
    sw.status_texts.clear();
    EXPECT_FALSE(Send(reference, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(kCalled)));
    EXPECT_EQ(sw.status_texts, Strings{refusal});
    EXPECT_EQ(blank.TarService(), nullptr);
  }
  EXPECT_EQ(engine.Count(30), 0u);
}

TEST_F(TransitHostTest, TheConnectionStartGivesSideBTheHostsValue) {
  const WireHandle reference = OrderWithCaller();
  Switch::Call& called = sw.AddCall(kBlank, 'B', kCalled);
  called.state = 0;
  // Without the parameter nothing is given.
  std::size_t from = host.Requests().size();
  EXPECT_TRUE(Send(reference, PT_MSG_CONN_START));
  EXPECT_EQ(Actions(from), Strings{});
  for (const std::int32_t value : {0, 7}) {
    host.SetParam(PT_PARAM_CALLED_VALUE, value);
    from = host.Requests().size();
    EXPECT_TRUE(Send(reference, PT_MSG_CONN_START));
    EXPECT_EQ(Actions(from), (Strings{"call value", "call mode"}));
    std::vector<const FakeHost::Request*> sent;
    for (std::size_t i = from; i < host.Requests().size(); ++i) {
      const FakeHost::Request& r = host.Requests()[i];
      if (r.code == PT_REQ_SET_CALL_VALUE || r.code == PT_REQ_SET_CALL_MODE) sent.push_back(&r);
    }
    ASSERT_EQ(sent.size(), 2u);
    for (const FakeHost::Request* r : sent) {
      EXPECT_EQ(r->handle, kCalled);
      ASSERT_EQ(r->bytes.size(), 13u);
    }
    std::int32_t given = -1;
    std::memcpy(&given, sent[0]->bytes.data() + 9, 4);
    EXPECT_EQ(given, value);
    EXPECT_EQ(sent[1]->bytes[9], 0);
  }
  // A negative value, or a side B already in a call, gets nothing.
  host.SetParam(PT_PARAM_CALLED_VALUE, -2);
  from = host.Requests().size();
  EXPECT_TRUE(Send(reference, PT_MSG_CONN_START));
  host.SetParam(PT_PARAM_CALLED_VALUE, 7);
  called.state = 2;
  EXPECT_TRUE(Send(reference, PT_MSG_CONN_START));
  EXPECT_EQ(Actions(from), Strings{});
}

// ---- tariff items --------------------------------------------------------------------------

TEST_F(TransitHostTest, ServiceAndServiceNoteCodesEndWhereTheirRangesEnd) {
  // Names with a number put the low bits of the packed value as high as they go.
  engine.services = {{15, "K15", "!255a", Money()},     {16, "K16", "b", Money()},
                     {999, "K999", "!255c", Money()},   {1000, "K1000", "d", Money()},
                     {1999, "K1999", "!255e", Money()}, {2000, "K2000", "f", Money()}};
  const WireHandle reference = Create();
  tTransitMTF& blank = *Blank(reference);
  const std::string all = "K15,K16,K999,K1000,K1999,K2000";
  blank.SetServices(all);
  blank.SetServNotes(all);
  // The end of a connection without talk reloads the items: what is not on offer goes.
  EXPECT_TRUE(Send(reference, PT_MSG_CONN_END));
  std::vector<std::string> choices;
  EXPECT_EQ(blank.GetServiceChoices(&choices), 2);
  EXPECT_EQ(choices, (Strings{"K16", "K999"}));
  EXPECT_EQ(blank.GetServNoteChoices(&choices), 2);
  EXPECT_EQ(choices, (Strings{"K1000", "K1999"}));
  const std::string text = DataText(reference);
  EXPECT_EQ(Key(text, "16"), "K16,K999");
  EXPECT_EQ(Key(text, "15"), "K1000,K1999");
}

// ---- properties 11 and 12 ------------------------------------------------------------------

TEST_F(TransitHostTest, CalledAndCallingNumberProperties) {
  const struct {
    std::string code;
    std::string phones;
    std::string tar_number;
    std::string source_code;
    std::string prefix;
    std::string called;
    std::string calling;
  } cases[] = {
      {"495", "1234567,7654321", "", "4822", "8", "84951234567", "84822"},
      {" 495 ", "1234567", "", " 4822 ", "8", "84951234567", "84822"},
      {"", "1234567", "", "", "8", "1234567", ""},
      {"495", "", "", "4822", "0", "0495", "04822"},
      {"495", "1", "84957654321", "", "8", "84957654321", ""},
  };
  const WireHandle reference = Create();
  tTransitMTF& blank = *Blank(reference);
  for (const auto& c : cases) {
    host.SetTextParam(PT_PARAM_LONG_DISTANCE_PREFIX, c.prefix);
    blank.SetDestCode(c.code);
    blank.SetDestPhones(c.phones);
    blank.SetTarNumberText(c.tar_number);
    blank.SetSourceCode(c.source_code);
    EXPECT_EQ(TextProperty(reference, PT_PROP_DEST_NUMBER), c.called) << c.code << c.phones;
    EXPECT_EQ(TextProperty(reference, PT_PROP_SOURCE_NUMBER), c.calling) << c.source_code;
  }
}

// ---- the talk ------------------------------------------------------------------------------

TEST_F(TransitHostTest, TheTalkIsCutToTheOrderedDuration) {
  const WireHandle reference = OrderWithCaller();
  Blank(reference)->SetOrderedDuration(10);
  Connect(reference);
  sw.CallAt(kCalled).state = 2;
  EXPECT_TRUE(Send(reference, PT_MSG_START_TARIFICATION));
  ASSERT_TRUE(SetTalkSeconds(reference, 12));
  EXPECT_TRUE(Send(reference, PT_MSG_TALK_TIME, 12));
  EXPECT_EQ(IntProperty(reference, PT_PROP_TALK_SECONDS), 10);
  EXPECT_EQ(IntProperty(reference, PT_PROP_TALK_LIMIT), 10);
  EXPECT_EQ(Key(DataText(reference), "22"), "10");
}

// Every talk second asks the host afresh: the connection's state, the warning seconds (host
// parameter 101) and the connection itself, changed between two seconds, are seen at the next.
TEST_F(TransitHostTest, EachTalkSecondSeesWhatTheHostChangedSinceTheLast) {
  const WireHandle reference = OrderWithCaller();
  Blank(reference)->SetOrderedDuration(60);
  Connect(reference);
  sw.CallAt(kCalled).state = 2;
  sw.conn_state = PT_CONN_STATE_TALKING;
  EXPECT_TRUE(Send(reference, PT_MSG_START_TARIFICATION));
  struct Second {
    std::int32_t warning_seconds;
    std::int32_t conn_state;
    bool connected;
    bool warned;       // what the check tells the connection
    bool talk_update;  // the tick updates the form's talk line
  };
  const Second seconds[] = {
      {30, PT_CONN_STATE_TALKING, true, false, true},
      {59, PT_CONN_STATE_TALKING, true, true, true},
      {59, 0, true, true, false},
      {10, 0, true, false, false},
      {10, PT_CONN_STATE_TALKING, true, false, true},
      {59, PT_CONN_STATE_TALKING, false, false, false},
  };
  std::int32_t s = 0;
  for (const Second& second : seconds) {
    ++s;
    SCOPED_TRACE(s);
    host.SetParam(PT_PARAM_WARNING_SECONDS, second.warning_seconds);
    sw.conn_state = second.conn_state;
    if (second.connected) {
      sw.conns[kBlank] = kConn;
    } else {
      sw.conns.erase(kBlank);
    }
    const int updates = form->talk_updates;
    const std::size_t from = host.Requests().size();
    ASSERT_TRUE(SetTalkSeconds(reference, s));
    EXPECT_TRUE(Send(reference, PT_MSG_TICK));
    Message check(PT_BLANK_FLAG_MIN_SIZE);
    const bool checked = host.Deliver(reference, PT_MSG_CHECK_TALK_LIMIT, check.View()) &&
                         check.View().U8(PT_BLANK_ARG) != 0;
    EXPECT_EQ(checked, second.connected);
    EXPECT_EQ(form->talk_updates > updates, second.talk_update);
    std::vector<std::uint8_t> warnings;
    for (std::size_t i = from; i < host.Requests().size(); ++i) {
      const FakeHost::Request& r = host.Requests()[i];
      if (r.code == PT_REQ_TALK_WARNING) warnings.push_back(r.bytes.at(9));
    }
    EXPECT_EQ(warnings, second.connected ? std::vector<std::uint8_t>{second.warned}
                                         : std::vector<std::uint8_t>{});
  }
}

TEST_F(TransitHostTest, TicksReportOnlyWithAReportPeriodAboveFive) {
  for (const auto& [period, reported] :
       std::vector<std::pair<std::int32_t, Strings>>{{5, {}}, {6, {"1", "7", "13"}}}) {
    engine.report_period = period;
    const WireHandle reference = OrderWithCaller();
    Connect(reference);
    sw.CallAt(kCalled).state = 2;
    sw.conn_state = 1;
    EXPECT_TRUE(Send(reference, PT_MSG_START_TARIFICATION));
    const std::size_t from = host.Requests().size();
    for (int s = 1; s <= 14; ++s) {
      ASSERT_TRUE(SetTalkSeconds(reference, s));
      EXPECT_TRUE(Send(reference, PT_MSG_TICK));
    }
    Strings durations;
    for (std::size_t i = from; i < host.Requests().size(); ++i) {
      const FakeHost::Request& r = host.Requests()[i];
      std::int32_t kind = 0;
      if (r.code != PT_REQ_TARIFF) continue;
      std::memcpy(&kind, r.bytes.data() + 17, 4);
      if (kind != 50) continue;
      std::int32_t duration = 0;
      std::memcpy(&duration, r.bytes.data() + 13 + 52, 4);
      durations.push_back(std::to_string(duration));
    }
    EXPECT_EQ(durations, reported) << period;
    HangUpCalled(reference);
    Release(reference);
    sw.Detach(kBlank, 'A');
    sw.Detach(kBlank, 'B');
  }
}

TEST_F(TransitHostTest, AnUnknownCallingCodeIsToldOnlyWhileTheBlankIsShown) {
  engine.Refuse(300, TariffEngine::kErrNoPoint);
  const WireHandle reference = OrderWithCaller();
  tTransitMTF& blank = *Blank(reference);
  EXPECT_EQ(blank.GetSourceCode(), "495");
  EXPECT_EQ(blank.GetSourcePlace(), "");
  EXPECT_EQ(sw.status_texts, Strings{Cp("Код \"8495\" не найден в базе данных!"_cp)});
  EXPECT_TRUE(Send(reference, PT_MSG_RELEASE_FORM));
  sw.status_texts.clear();
  EXPECT_TRUE(Send(reference, PT_MSG_ATTACH_CALL, static_cast<std::int32_t>(kCaller)));
  EXPECT_TRUE(sw.status_texts.empty());
}

}  // namespace
}  // namespace transit::testing
