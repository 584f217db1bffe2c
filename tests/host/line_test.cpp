// Side B's line through the real plug-in: the dial list the blank gives, the entry dialled after
// a busy or unanswered one, and the talk second by second with the limit's warning and cut.
#include "line.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "desk_fixture.h"

namespace desk::testing {
namespace {

struct Line : ::testing::Test {
  TempDir dir;
  Desk desk{TestConfig(dir, ":memory:")};
  Orders orders{desk, false};
  std::string caller;

  Handle Place(Plan plan) {
    const Handle blank = PlaceOrder(desk, plan, &caller);
    orders.AttachCaller(blank, caller);
    return blank;
  }
};

TEST_F(Line, DialListHoldsThePhonesThenTheCalledCodesServiceNumbers) {
  const Handle blank = Place(MoscowPlan(Outcome::kTalk));
  // The operator's execute (PgUp on the form) loads the called code's service numbers.
  ASSERT_TRUE(desk.Show(blank, 0));
  QWidget* form = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) form = w->focusWidget() != nullptr ? w->focusWidget() : w;
  }
  ASSERT_NE(form, nullptr);
  QTest::keyClick(form, Qt::Key_PageUp);
  EXPECT_EQ(desk.Find(blank)->queue, Queue::kExecuting) << desk.StatusLines().size();
  const std::vector<DialEntry> list = ReadDialList(desk, blank);
  // Two phones, then Москва 495's service numbers: 01,02 | 09,0900 | 03,04 | 05.
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0].number, "84951234567");
  EXPECT_EQ(list[0].display, "1234567");
  EXPECT_FALSE(list[0].service);
  EXPECT_EQ(list[1].number, "84957654321");
  EXPECT_TRUE(list[2].service);
  EXPECT_EQ(list[2].number, "01");
  EXPECT_EQ(Cp1251ToUtf8(list[2].display), "(ВРМ1) 01");
  EXPECT_EQ(Cp1251ToUtf8(list[5].display), "(СПР2) 0900");
  EXPECT_EQ(Cp1251ToUtf8(list[8].display), "(НАЧ1) 05");
  EXPECT_EQ(list[0].bytes.size(), std::size_t{PT_DIAL_ENTRY_SIZE});
}

TEST(NextDialEntry, PhonesInTurnWrappingAndServiceNumbersOnlyWithoutPhones) {
  DialEntry phone, service;
  service.service = true;
  const std::vector<DialEntry> both = {phone, phone, service, service};
  const std::vector<DialEntry> one = {phone, service};
  const std::vector<DialEntry> services = {service, service};
  struct Row {
    const std::vector<DialEntry>* list;
    std::int64_t last;
    std::optional<std::size_t> next;
  };
  const Row rows[] = {
      {&both, -1, 0}, {&both, 0, 1},      {&both, 1, 0},     {&both, 3, 0},
      {&one, 0, 0},   {&services, -1, 0}, {&services, 0, 1}, {&services, 1, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NextDialEntry(*row.list, row.last), row.next)
        << row.list->size() << " entries after " << row.last;
  }
  EXPECT_EQ(NextDialEntry({}, -1), std::nullopt);
}

// Ordered 90 s, parameter 101 at 30: the warning comes with the 61st second (90 - 30 < 61) and
// counts down; the switch cuts at 90 and the blank keeps 90 seconds and their amount.
TEST_F(Line, TalkWarnsNearTheLimitCountsDownAndIsCutThere) {
  const Handle blank = Place(MoscowPlan(Outcome::kCutAtLimit));
  ASSERT_TRUE(orders.Dial(blank, 0));
  Talk talk(desk, blank);
  ASSERT_TRUE(talk.Answer());
  EXPECT_FALSE(talk.Answer());  // once
  Money before = 0;
  while (talk.Step()) {
    const TalkState& s = talk.State();
    EXPECT_EQ(s.warning, s.seconds >= 61) << s.seconds;
    EXPECT_EQ(s.left, s.warning ? 90 - s.seconds : 0) << s.seconds;
    EXPECT_EQ(desk.Sw().ConnOf(blank)->warning, s.warning);
    const Money cost = talk.Cost().value_or(-1);
    EXPECT_GE(cost, before);
    before = cost;
  }
  EXPECT_TRUE(talk.State().cut);
  EXPECT_EQ(talk.State().seconds, 90);
  EXPECT_EQ(talk.State().left, 0);
  EXPECT_GT(before, 0);
  EXPECT_FALSE(talk.Step());
  talk.Finish();
  orders.HangUpAndArchive(blank, false);
  const DataText stored = Stored(desk, desk.Storage().All().back().id);
  EXPECT_EQ(stored.Get("22"), "90");
  EXPECT_EQ(ParseMoney(stored.Get("23")), desk.Tariff().Charged(1));
}

TEST_F(Line, TalkEndsWhenTheConnectionGoesAndNeedsOneToStart) {
  const Handle blank = Place(MoscowPlan(Outcome::kTalk));
  Talk idle(desk, blank);
  EXPECT_FALSE(idle.Answer());  // nothing dialled
  ASSERT_TRUE(orders.Dial(blank, 0));
  Talk talk(desk, blank);
  ASSERT_TRUE(talk.Answer());
  ASSERT_TRUE(talk.Step());
  EXPECT_FALSE(talk.State().warning);  // ordered 600 s
  orders.EndConnection(blank, true);
  EXPECT_FALSE(talk.Step());
  EXPECT_TRUE(talk.State().ended);
  EXPECT_FALSE(talk.State().cut);
  EXPECT_EQ(talk.State().seconds, 1);
}

// A postponed order keeps status 1 while it is executed again; the desk keeps it in the
// executing queue until its next status operation.
TEST_F(Line, APostponedOrderExecutedAgainIsExecuting) {
  const Handle blank = Place(MoscowPlan(Outcome::kNoAnswer));
  ASSERT_TRUE(desk.Flag(blank, PT_MSG_POSTPONE));
  EXPECT_EQ(desk.Find(blank)->queue, Queue::kPostponed);
  ASSERT_TRUE(desk.Host().Request(blank, PT_REQ_EXECUTE, Rec()));
  ASSERT_TRUE(desk.Save(blank));
  EXPECT_EQ(desk.Find(blank)->queue, Queue::kExecuting);
  EXPECT_EQ(desk.Storage().Get(desk.Find(blank)->id)->queue, Queue::kExecuting);
  ASSERT_TRUE(desk.Flag(blank, PT_MSG_POSTPONE));
  EXPECT_EQ(desk.Find(blank)->queue, Queue::kPostponed);
}

}  // namespace
}  // namespace desk::testing
