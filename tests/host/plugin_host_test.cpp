// The plug-in host's request handlers, asked the way the plug-in asks them, and the nested
// creation of a duplicate; the requests counted under the outermost message.
#include <iterator>
#include <sstream>

#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plan = MoscowPlan(Outcome::kTalk);
    blank = PlaceOrder(desk, plan, &caller);
    ASSERT_NE(blank, 0u);
  }
  bool Ask(std::int32_t code, Buffer& message, Handle handle = 0) {
    return desk.Host().Request(handle, code, message.View());
  }

  TempDir dir;
  Desk desk{TestConfig(dir, ":memory:")};
  Plan plan;
  std::string caller;
  Handle blank = 0;
};

TEST_F(PluginHostTest, HostParametersAsIntegersAndText) {
  struct Row {
    std::int32_t id;
    std::optional<std::int32_t> value;  // none: refused, the plug-in takes its default
  };
  for (const Row& row :
       {Row{PT_PARAM_OPERATOR, 12}, Row{PT_PARAM_WORKSTATION, 1}, Row{PT_PARAM_WARNING_SECONDS, 30},
        Row{PT_PARAM_ARCHIVE_ON_HANGUP, 0}, Row{77, std::nullopt}}) {
    Buffer m(PT_HPARAM_INT_SIZE);
    m.View().SetI32(PT_HPARAM_ID, row.id);
    m.View().SetI32(PT_HPARAM_WIDTH, PT_HPARAM_INT_WIDTH);
    EXPECT_EQ(Ask(PT_REQ_HOST_PARAM, m), row.value.has_value()) << row.id;
    if (row.value) {
      EXPECT_EQ(m.View().I32(PT_HPARAM_VALUE), *row.value) << row.id;
    }
  }
  Buffer text(PT_HPARAM_TEXT_SIZE);
  text.View().SetI32(PT_HPARAM_ID, PT_PARAM_LONG_DISTANCE_PREFIX);
  text.View().SetI32(PT_HPARAM_WIDTH, PT_HPARAM_TEXT_CAPACITY);
  ASSERT_TRUE(Ask(PT_REQ_HOST_PARAM, text));
  EXPECT_EQ(text.View().Text(PT_HPARAM_VALUE, PT_HPARAM_TEXT_CAPACITY), "8");
  // A record too short for its answer is refused, never written past.
  Buffer tiny(PT_REC_HEADER_SIZE + 4);
  tiny.View().SetI32(PT_HPARAM_ID, PT_PARAM_OPERATOR);
  EXPECT_FALSE(Ask(PT_REQ_HOST_PARAM, tiny));
}

TEST_F(PluginHostTest, BlankRequestsAnswerFromTheStore) {
  const std::int64_t id = desk.Find(blank)->id;
  Buffer order(PT_ASK_INT_SIZE);
  ASSERT_TRUE(Ask(PT_REQ_ORDER_NUMBER, order, blank));
  EXPECT_EQ(order.View().I32(PT_ASK_VALUE), id);
  Buffer ident(PT_BLANK_ID_SIZE);
  ASSERT_TRUE(Ask(PT_REQ_BLANK_ID, ident, blank));
  EXPECT_EQ(ident.View().I32(PT_BLANK_ID_LOW), id);
  EXPECT_EQ(ident.View().I32(PT_BLANK_ID_HIGH), 0);
  Buffer reload(PT_RELOAD_SIZE);
  reload.View().SetI32(PT_RELOAD_LENGTH, PT_RELOAD_ASK);
  ASSERT_TRUE(Ask(PT_REQ_RELOAD, reload, blank));
  const auto length = static_cast<std::size_t>(reload.View().I32(PT_RELOAD_LENGTH));
  EXPECT_EQ(reload.View().Bytes(PT_RELOAD_TEXT, length), desk.Storage().Get(id)->data);
  // The calling point comes from side A's call: none before the caller is attached.
  Buffer tar_text(PT_TARTEXT_SIZE);
  tar_text.View().SetI32(PT_TARTEXT_CAPACITY, PT_TARTEXT_CHARS);
  EXPECT_FALSE(Ask(PT_REQ_TAR_TEXT, tar_text, blank));
  Orders(desk, false).AttachCaller(blank, caller);
  ASSERT_TRUE(Ask(PT_REQ_TAR_TEXT, tar_text, blank));
  EXPECT_EQ(tar_text.View().Text(PT_TARTEXT_TEXT, PT_TARTEXT_TEXT_SIZE), "4822");
  Buffer tar_number(PT_ASK_INT_SIZE);
  ASSERT_TRUE(Ask(PT_REQ_TAR_NUMBER, tar_number, blank));
  EXPECT_EQ(tar_number.View().I32(PT_ASK_VALUE), 4);
  // A handle the desk does not know is refused.
  EXPECT_FALSE(Ask(PT_REQ_ORDER_NUMBER, order, blank + 1000));
}

// The duplicate request: the new blank is created with class message 2 while the request runs,
// and the answer is its reference.
TEST_F(PluginHostTest, DuplicateCreatesTheNewBlankBeforeItAnswers) {
  Orders orders(desk, false);
  orders.AttachCaller(blank, caller);
  Buffer m(PT_ASK_INT_SIZE);
  ASSERT_TRUE(Ask(PT_REQ_DUPLICATE, m, blank));
  const Handle reference = m.View().U32(PT_ASK_VALUE);
  ASSERT_NE(reference, 0u);
  const auto copy =
      std::find_if(desk.LiveBlanks().begin(), desk.LiveBlanks().end(),
                   [&](const auto& live) { return live.second.reference == reference; });
  ASSERT_NE(copy, desk.LiveBlanks().end());
  const DataText original(*desk.DataText(blank)), made(*desk.DataText(copy->first));
  EXPECT_EQ(made.Get("12"), original.Get("12"));
  EXPECT_EQ(made.Get("10"), original.Get("10"));
  EXPECT_NE(made.Get("1"), original.Get("1"));  // its own order number
  EXPECT_EQ(ReadHistory(made).size(), 1u);      // its own history
  // Stored at once, in the open queue.
  EXPECT_EQ(desk.Storage().Get(copy->second.id)->queue, Queue::kOpen);
}

// The operator's attach: the call selected in the session goes to the blank on the form, not to
// the blank made last, and leaves the incoming calls.
TEST_F(PluginHostTest, AttachTakesTheSelectedCallToTheBlankOnTheForm) {
  const Handle later = desk.NewBlank(std::nullopt);
  ASSERT_NE(later, 0u);
  ASSERT_TRUE(desk.Show(blank));
  EXPECT_NE(desk.FormWindow(), 0u);
  Switch& sw = desk.Sw();
  const Handle other = sw.AddIncoming("84812381145", 2);
  const Handle call = sw.AddIncoming(caller, 1);
  EXPECT_EQ(sw.Incoming(), (std::vector<Handle>{other, call}));
  sw.Select(desk.Session(), call);

  Buffer selected(PT_ASK_INT_SIZE);
  ASSERT_TRUE(Ask(PT_REQ_SELECTED_CALL, selected, desk.Session()));
  EXPECT_EQ(selected.View().U32(PT_ASK_VALUE), call);
  Buffer attach(PT_ATTACH_SIZE);
  attach.View().SetU8(PT_ATTACH_SIDE, 'A');
  attach.View().SetU32(PT_ATTACH_CALL, call);
  ASSERT_TRUE(Ask(PT_REQ_ATTACH_CALL, attach, desk.Session()));
  EXPECT_EQ(sw.CallOn(blank, 'A'), call);
  EXPECT_EQ(sw.CallOn(later, 'A'), 0u);
  EXPECT_EQ(sw.Incoming(), std::vector<Handle>{other});
}

// What the screen hears: each request once the desk has answered it, with the blank it was
// about (for a session's request, the blank on the form); the keys the form offers and printing
// from the form go to the listener when there is one.
TEST_F(PluginHostTest, ListenersHearEachRequestAfterTheDesksAnswer) {
  struct Heard {
    std::int32_t request;
    Handle blank;
    bool answer;
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;
  std::vector<std::uint16_t> keys;
  std::vector<std::int64_t> printed;
  // The desk outlives this test's body and answers requests when it quits.
  struct Unlisten {
    Desk& desk;
    ~Unlisten() {
      desk.on_answered = nullptr;
      desk.on_key = nullptr;
      desk.on_print = nullptr;
    }
  } unlisten{desk};
  desk.on_answered = [&](std::int32_t request, Handle about, bool answer) {
    heard.push_back({request, about, answer});
    if (request == PT_REQ_EXECUTE) {
      EXPECT_EQ(desk.Find(about)->queue, Queue::kExecuting);
    }
  };
  Buffer none(PT_REC_HEADER_SIZE);
  EXPECT_TRUE(Ask(PT_REQ_EXECUTE, none, blank));
  EXPECT_FALSE(Ask(PT_REQ_ANNUL, none, blank + 1000));  // no such blank
  ASSERT_TRUE(desk.Show(blank));
  const Handle call = desk.Sw().AddIncoming(caller, 1);
  Buffer attach(PT_ATTACH_SIZE);
  attach.View().SetU8(PT_ATTACH_SIDE, PT_SIDE_A);
  attach.View().SetU32(PT_ATTACH_CALL, call);
  ASSERT_TRUE(Ask(PT_REQ_ATTACH_CALL, attach, desk.Session()));
  EXPECT_TRUE(Ask(PT_REQ_RETURN_TO_QUEUE, none, desk.Session()));
  const std::vector<Heard> expected = {{PT_REQ_EXECUTE, blank, true},
                                       {PT_REQ_ANNUL, blank + 1000, false},
                                       {PT_REQ_ATTACH_CALL, blank, true},
                                       {PT_REQ_RETURN_TO_QUEUE, blank, true}};
  // The attach's own messages to the blank are requests of their own; only these are compared.
  std::vector<Heard> named;
  for (const Heard& h : heard) {
    if (std::find(expected.begin(), expected.end(), h) != expected.end()) named.push_back(h);
  }
  EXPECT_EQ(named, expected);

  constexpr std::uint16_t kF5 = PT_VK_F1 + 4;
  Buffer key(PT_KEY_SIZE);
  key.View().SetU16(PT_KEY_CODE, kF5);
  ASSERT_TRUE(Ask(PT_REQ_FORWARD_KEY, key));
  EXPECT_EQ(key.View().U8(PT_KEY_HANDLED), 0);  // no listener: the key stays the form's
  desk.on_key = [&](std::uint16_t code, std::int32_t) {
    keys.push_back(code);
    return code == kF5;
  };
  ASSERT_TRUE(Ask(PT_REQ_FORWARD_KEY, key));
  EXPECT_EQ(key.View().U8(PT_KEY_HANDLED), 1);
  EXPECT_EQ(keys, std::vector<std::uint16_t>{kF5});

  desk.on_print = [&](std::int64_t id) {
    printed.push_back(id);
    return true;
  };
  Buffer print(PT_PRINT_SIZE);
  print.View().SetU32(PT_PRINT_BLANK, desk.Find(blank)->reference);
  EXPECT_TRUE(Ask(PT_REQ_PRINT, print));
  EXPECT_EQ(printed, std::vector<std::int64_t>{desk.Find(blank)->id});
}

// The form messages a queue and an archive use: a blank's one-line description from its data
// text, and the read-only preview, which answers the form's window.
// The requests are counted under the outermost message: a message the host sends while it
// answers a request (re-entering the plug-in) adds its own requests to the one that caused it.
TEST_F(PluginHostTest, RequestsCountUnderTheOutermostMessage) {
  PluginHost& host = desk.Host();
  const Handle reference = desk.Find(blank)->reference;
  // Kept by the desk until it quits: it holds what it uses.
  host.On(PT_REQ_ORDER_NUMBER, [&host, reference, nested = false](Handle, Rec r) mutable {
    if (!std::exchange(nested, true)) host.DataText(reference);
    r.SetI32(PT_ASK_VALUE, 5);
    return true;
  });
  const PluginHost::Traffic before = host.Counts();
  ASSERT_TRUE(host.DataText(reference));
  host.SetIntProperty(reference, PT_PROP_TALK_SECONDS, 3);
  const PluginHost::Traffic traffic = host.Counts().Since(before);
  using Counts = std::map<std::int32_t, std::uint64_t>;
  EXPECT_EQ(traffic.messages, (Counts{{PT_MSG_DATA_TEXT, 2}, {PT_MSG_SET_PROPERTY, 1}}));
  ASSERT_EQ(traffic.requests.size(), 1u);
  EXPECT_EQ(traffic.requests.at(PT_MSG_DATA_TEXT),
            (Counts{{PT_REQ_ORDER_NUMBER, 2}, {PT_REQ_CREATE_TIME, 2}}));
  // In the table: the count, per stored blank and per talk second.
  const std::string table = FormatTraffic(traffic, 2, 4);
  const std::size_t at = table.find("message 0x30001");
  ASSERT_NE(at, std::string::npos) << table;
  std::istringstream line(table.substr(at, table.find('\n', at) - at));
  std::vector<std::string> words{std::istream_iterator<std::string>(line), {}};
  EXPECT_EQ(words, (std::vector<std::string>{"message", "0x30001", "2", "1.00", "0.500"}));
}

TEST_F(PluginHostTest, ShortInfoAndPreviewOfADataText) {
  const std::string text = *desk.DataText(blank);
  const std::optional<std::string> info = desk.Host().ShortInfo(text);
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->find("(4822)"), std::string::npos) << *info;
  EXPECT_NE(info->find("1234567"), std::string::npos) << *info;
  EXPECT_NE(desk.Host().Preview(text), 0u);
}

}  // namespace
}  // namespace desk::testing
