// A started plug-in with the transit blank, a visible test form, the fake host's switching side
// and the test tariff engine: transit orders played through the exports as a workstation plays
// them, with a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "blank/confirm.h"
#include "frame/descriptor.h"
#include "frame/registry.h"
#include "support/fake_host.h"
#include "support/switch_host.h"
#include "support/tariff_engine.h"
#include "support/test_blank.h"
#include "support/wire_dial_entry.h"
#include "transit/transit_blank.h"

namespace transit::testing {

class ScenarioTest : public ::testing::Test {
 protected:
  static constexpr WireHandle kBlank = 0x100;
  static constexpr WireHandle kCaller = 0x701;
  static constexpr WireHandle kCalled = 0x702;
  static constexpr WireHandle kConn = 0x900;

  static TDateTime& Time() {
    static TDateTime now = 0;
    return now;
  }
  static TDateTime Clock() { return Time(); }
  static void Advance(int seconds) { Time() += seconds / 86400.0; }

  void SetUp() override {
    Time() = EncodeDateTime(2013, 3, 5, 14, 7, 9, 0);
    SetClock(&Clock);
    saved_blank_class_ = PluginDescriptor().BlankClass;
    saved_form_class_ = PluginDescriptor().FormClass;
    saved_init_ = PluginDescriptor().InitCallback;
    saved_fini_ = PluginDescriptor().FiniCallback;
    RegisterPlugin(&TransitBlankClass(), &form_class, nullptr, nullptr, nullptr);
    host.SetParam(PT_PARAM_OPERATOR, 12);
    sw.Install(host);
    engine.Install(host);
    std::int32_t type_id = 0;
    const char* type_name = nullptr;
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
    form = form_class.last;
    // The duplicate request: the host creates the new blank through class message 2 first.
    host.On(PT_REQ_DUPLICATE, [this](WireHandle, RecordView r) {
      duplicate_reference = Create(kBlank + 1);
      r.SetU32(9, duplicate_reference);
      return duplicate_reference != 0;
    });
  }

  void TearDown() override {
    PT_Finalize(nullptr);
    RegisterPlugin(saved_blank_class_, saved_form_class_, saved_init_, nullptr, saved_fini_);
    SetConfirmHook({});
    SetClock({});
  }

  // A new order for Moscow 1234567, shown, with the calling operator's call on side A.
  WireHandle OrderWithCaller() {
    const WireHandle reference = Create();
    tTransitMTF* blank = Blank(reference);
    EXPECT_NE(blank, nullptr);
    EXPECT_TRUE(Send(reference, PT_MSG_SHOW_FORM));
    blank->SetDestCode("495");
    blank->SetDestPhones("1234567");
    blank->SetDestPlace("Москва"_cp);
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
    const std::vector<WireDialEntry> list = DialList(reference, 'B');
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

  // Class message 2 without a data text; the reference.
  WireHandle Create(WireHandle host_handle = kBlank) {
    Message m(PT_CREATE_MIN_SIZE);
    m.I32(PT_CREATE_HOST_HANDLE, static_cast<std::int32_t>(host_handle))
        .I32(PT_CREATE_SESSION, 0x200)
        .I32(PT_CREATE_ID_LOW, 5)
        .I32(PT_CREATE_ID_HIGH, 16);
    host.Deliver(0, PT_MSG_CREATE_BLANK, m.View());
    return m.View().U32(PT_CREATE_REFERENCE);
  }
  tTransitMTF* Blank(WireHandle reference) {
    return dynamic_cast<tTransitMTF*>(ObjectManager()->FindBlank(reference));
  }

  // A blank message with an int32 argument (and a byte after it); the reply flag or int.
  bool Send(WireHandle reference, std::int32_t code, std::int32_t arg = 0, std::uint8_t byte = 0,
            std::uint32_t size = PT_TALK_TIME_MIN_SIZE) {
    Message m(size);
    m.I32(PT_BLANK_ARG, arg).U8(PT_BLANK_ARG2, byte);
    return host.Deliver(reference, code, m.View()) &&
           (!FlagReply(code) || m.View().U8(PT_BLANK_ARG) != 0);
  }
  static bool FlagReply(std::int32_t code) {
    return code == PT_MSG_CAN_CONNECT_CALL || code == PT_MSG_CAN_TARIFICATE ||
           code == PT_MSG_ARCHIVE || code == PT_MSG_ANNUL || code == PT_MSG_POSTPONE ||
           code == PT_MSG_CAN_POSTPONE;
  }
  bool SetTalkSeconds(WireHandle reference, std::int32_t seconds) {
    Message m(PT_PROP_MIN_SIZE + 4);
    m.I32(PT_PROP_CODE, PT_PROP_TALK_SECONDS).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    m.I32(PT_PROP_MIN_SIZE, seconds);
    return host.Deliver(reference, PT_MSG_SET_PROPERTY, m.View());
  }
  // The side's dial list as the host receives it: a count at +10, entries from +14.
  std::vector<WireDialEntry> DialList(WireHandle reference, char side) {
    Message m(PT_DIAL_MIN_SIZE);
    m.U8(PT_BLANK_ARG, static_cast<std::uint8_t>(side));
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_DIAL_ADDRESSES, m.View()));
    std::vector<WireDialEntry> entries;
    for (std::int32_t i = 0; i < m.View().I32(10); ++i) {
      entries.push_back(WireDialEntry::Read(m.View(), 14 + static_cast<std::size_t>(i) * 401));
    }
    return entries;
  }
  std::string DataText(WireHandle reference) {
    Message m(PT_DATA_TEXT_BUFFER + 8192);
    m.I32(PT_DATA_TEXT_CAPACITY, 8192);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_DATA_TEXT, m.View()));
    const auto bytes = m.View().Bytes(
        PT_DATA_TEXT_BUFFER, static_cast<std::size_t>(m.View().I32(PT_DATA_TEXT_CAPACITY)));
    return std::string(bytes.begin(), bytes.end());
  }
  static std::string Key(const std::string& text, std::string_view key) {
    const std::string start = std::string(key) + "=";
    const std::size_t at = text.find("\r\n" + start);
    if (at == std::string::npos) return text.starts_with(start) ? "?" : "";
    const std::size_t from = at + 2 + start.size();
    return text.substr(from, text.find("\r\n", from) - from);
  }
  // The history lines as texts, oldest first.
  static std::vector<std::string> HistoryTexts(tTransitMTF& blank) {
    std::vector<std::string> lines;
    for (int i = 0; i < blank.History().Count(); ++i) {
      TDateTime time = 0;
      std::string text;
      if (blank.History().GetEntry(i, time, text)) lines.push_back(text);
    }
    return lines;
  }

  // The requests that change something at the host, from `from` on: status requests, texts,
  // releases, call settings, session requests and tariff records (as "tariff <kind>").
  std::vector<std::string> Actions(std::size_t from = 0) const {
    static const std::map<std::int32_t, std::string> names = {
        {PT_REQ_SHOW_TEXT, "show text"},
        {PT_REQ_ARCHIVE, "archive"},
        {PT_REQ_ANNUL, "annul"},
        {PT_REQ_POSTPONE, "postpone"},
        {PT_REQ_DUPLICATE, "duplicate"},
        {PT_REQ_EXECUTE, "execute"},
        {PT_REQ_PASS_CALL, "pass call"},
        {PT_REQ_OPEN_BRACKET, "open bracket"},
        {PT_REQ_CLOSE_BRACKET, "close bracket"},
        {PT_REQ_ATTACH_CALL, "attach call"},
        {PT_REQ_SESSION_CONN, "session conn"},
        {PT_REQ_SET_ADDRESS, "set address"},
        {PT_REQ_SET_CALL_OPTION, "call option"},
        {PT_REQ_SET_CALL_MODE, "call mode"},
        {PT_REQ_SET_CALL_VALUE, "call value"},
        {PT_REQ_RELEASE_CALL, "release call"},
        {PT_REQ_RESET_CALL, "reset call"},
        {PT_REQ_RELEASE_CONN, "release conn"},
        {PT_REQ_FORM_SHOWN, "form shown"},
        {PT_REQ_FORM_HIDDEN, "form hidden"}};
    std::vector<std::string> out;
    const auto& requests = host.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      const FakeHost::Request& r = requests[i];
      if (r.code == PT_REQ_TARIFF && r.bytes.size() >= 21) {
        std::int32_t kind = 0;
        std::memcpy(&kind, r.bytes.data() + 17, 4);
        // The questions asked (limits, costs, lists, forms, lookups) change nothing.
        if (kind != 70 && kind != 71 && kind != 72 && kind != 25 && kind != 300) {
          out.push_back("tariff " + std::to_string(kind));
        }
      } else if (const auto it = names.find(r.code); it != names.end()) {
        out.push_back(it->second);
      }
    }
    return out;
  }
  // How many requests of each code (tariff requests by kind, as 0x50001 * 1000 + kind).
  std::map<std::int64_t, int> RequestCounts(std::size_t from = 0) const {
    std::map<std::int64_t, int> counts;
    const auto& requests = host.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      std::int64_t key = requests[i].code;
      if (key == PT_REQ_TARIFF && requests[i].bytes.size() >= 21) {
        std::int32_t kind = 0;
        std::memcpy(&kind, requests[i].bytes.data() + 17, 4);
        key = key * 1000 + kind;
      }
      ++counts[key];
    }
    return counts;
  }

  FakeHost host;
  Switch sw;
  TariffEngine engine;
  tTestFormClass form_class;
  tTestForm* form = nullptr;
  WireHandle duplicate_reference = 0;

 private:
  const tBlankClass* saved_blank_class_ = nullptr;
  tFormClass* saved_form_class_ = nullptr;
  InitCallbackFn saved_init_ = nullptr;
  FiniCallbackFn saved_fini_ = nullptr;
};

}  // namespace transit::testing
