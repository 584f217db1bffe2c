// The switch's event orders through the real plug-in: each way an order can go, and what the
// stored blank and the tariff engine's ledger say afterwards.
#include <cmath>
#include <fstream>
#include <iterator>

#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

struct Case {
  const char* name;
  Outcome outcome;
  Queue queue;          // where the order ends
  std::int32_t status;  // its stored status
  std::int32_t talk;    // the talk seconds stored
};

class SwitchTest : public ::testing::TestWithParam<Case> {};

TEST_P(SwitchTest, EventOrderEndsWhereItShould) {
  const Case& c = GetParam();
  TempDir dir;
  Desk desk(TestConfig(dir, ":memory:"));
  Orders orders(desk, false);
  Plan plan = MoscowPlan(c.outcome);
  std::string caller;
  const Handle blank = PlaceOrder(desk, plan, &caller);
  ASSERT_NE(blank, 0u);
  const std::int64_t id = desk.Find(blank)->id;
  orders.Play(blank, plan, caller);

  const std::optional<StoredBlank> row = desk.Storage().Get(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->queue, c.queue);
  EXPECT_EQ(row->status, c.status);
  const DataText text(row->data);
  EXPECT_EQ(text.Get("22").empty() ? 0 : std::stoi(text.Get("22")), c.talk);
  // The amount the plug-in fixed is what the engine charged for the talk, to the ten-thousandth.
  const Money engine = desk.Tariff().Charged(static_cast<std::uint32_t>(id));
  EXPECT_EQ(ParseMoney(text.Get("23")).value_or(0), engine);
  EXPECT_EQ(engine > 0, c.talk > 0);
  // A done order has left the plug-in; a waiting one is still there, with no call or connection.
  EXPECT_EQ(desk.Find(blank) != nullptr, IsActive(c.queue));
  EXPECT_EQ(desk.Sw().CallOn(blank, 'A'), 0u);
  EXPECT_EQ(desk.Sw().ConnOf(blank), nullptr);
  EXPECT_EQ(desk.Sw().BracketDepth(), 0);

  if (c.outcome == Outcome::kBusyRedial) {
    EXPECT_EQ(text.Get("19"), "84957654321");  // the talk was tariffed at the second phone
  }
  if (IsActive(c.queue)) {
    // Taken up again: the caller calls anew, side B answers, the order is archived.
    orders.Resume(blank, 61);
    const DataText resumed = Stored(desk, id);
    EXPECT_EQ(resumed.Get("99.-1"), "5");
    EXPECT_EQ(resumed.Get("22"), "61");
    EXPECT_EQ(ParseMoney(resumed.Get("23")), desk.Tariff().Charged(static_cast<std::uint32_t>(id)));
    EXPECT_EQ(desk.Find(blank), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SwitchTest,
    ::testing::Values(Case{"Talk", Outcome::kTalk, Queue::kArchive, 5, 75},
                      Case{"CallerHangsUpEarly", Outcome::kCallerHangsUp, Queue::kPostponed, 1, 0},
                      Case{"NoAnswer", Outcome::kNoAnswer, Queue::kPostponed, 1, 0},
                      Case{"BusyThenRedial", Outcome::kBusyRedial, Queue::kArchive, 5, 75},
                      Case{"BusyAnnulled", Outcome::kBusyAnnul, Queue::kAnnulled, 6, 0},
                      Case{"CutAtTheLimit", Outcome::kCutAtLimit, Queue::kArchive, 5, 90},
                      Case{"CallerHangsUpAfterTalk", Outcome::kCallerHangsUpAfterTalk,
                           Queue::kArchive, 5, 75}),
    [](const auto& test) { return std::string(test.param.name); });

// A talk of 75 seconds at 6.60 a minute is two minutes begun: 13.20 exactly.
TEST(SwitchClock, TalkRunsOnTheSimulatedClockAndIsPricedByTheMinute) {
  TempDir dir;
  Desk desk(TestConfig(dir, ":memory:"));
  Orders orders(desk, true);
  Plan plan = MoscowPlan(Outcome::kTalk, 75);
  std::string caller;
  const Handle blank = PlaceOrder(desk, plan, &caller);
  const std::int64_t id = desk.Find(blank)->id;
  const double before = desk.Sw().Now();
  orders.Play(blank, plan, caller);
  EXPECT_GE((desk.Sw().Now() - before) * 86400.0, 75.0);
  EXPECT_EQ(Stored(desk, id).Get("23"), "13.20000");
  EXPECT_EQ(desk.Tariff().Balance(caller), *ParseMoney("100000") - *ParseMoney("13.20"));
  // The archived order was printed, its history listed by the desk under the template's field.
  ASSERT_EQ(orders.Printed(), 1);
  std::ifstream file(orders.LastPrintout());
  const std::string printed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (const char* part : {"ТРАНЗИТНЫЙ ЗАКАЗ № ", "Архивирован", "Разговор    1:15с.", "Петров",
                           "Присоединен вызов [Канал="}) {
    EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;
  }
}

// The screen's desk stamps with the machine's clock, which talk seconds do not move; so the
// blank's creation time, its journal and the plug-in's history agree.
TEST(SwitchClock, TheScreensDeskStampsWithTheMachinesClock) {
  TempDir dir;
  DeskConfig config = TestConfig(dir, ":memory:");
  config.real_clock = true;
  Desk desk(config);
  const double now = desk.Sw().Now();
  desk.Sw().Advance(3600);
  EXPECT_LT((desk.Sw().Now() - now) * 86400.0, 60.0);
  EXPECT_NE(FormatDateTime("YYYYMMDD", now), "20261216");  // not the configured day's 08:00
  Plan plan = MoscowPlan(Outcome::kTalk);
  const Handle blank = PlaceOrder(desk, plan);
  const StoredBlank row = *desk.Storage().Get(desk.Find(blank)->id);
  EXPECT_LT(std::abs(row.created - now) * 86400.0, 60.0);
  EXPECT_LT(std::abs(desk.Storage().Journal(row.id).front().time - now) * 86400.0, 60.0);
  const auto history = ReadHistory(DataText(row.data));
  ASSERT_FALSE(history.empty());
  EXPECT_LT(std::abs(history.front().first - now) * 86400.0, 60.0);
}

// A day runs on its simulated clock, and its printouts say so.
TEST(SwitchClock, ADaysPrintoutsSayTheDayWasSimulated) {
  TempDir dir;
  Desk desk(TestConfig(dir));
  DayOptions options;
  options.orders = 3;
  options.quiet = true;
  options.max_talk = 20;
  const DayReport report = RunDay(desk, options);
  ASSERT_FALSE(report.last_printout.empty());
  std::ifstream file(report.last_printout);
  const std::string printed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(printed.find("День смоделирован"), std::string::npos) << printed;
}

}  // namespace
}  // namespace desk::testing
