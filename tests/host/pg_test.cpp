// The desk on a PostgreSQL server (TRANSIT_TEST_PG, a throw-away server of the test's own): the
// same store and day as on SQLite, a shared queue that never gives one order to two desks and
// fences every write of a desk that lost its order, and a centre of four desks with one of them
// killed in the middle of an order.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

// A fresh database on the test's server; its URL.
std::string FreshDatabase() {
  static int made = 0;
  const char* server = std::getenv("TRANSIT_TEST_PG");
  if (server == nullptr) return {};
  const std::string base = server;
  const std::string name = "desk_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
  Db db(base, Db::Access::kWrite);
  db.Exec(("CREATE DATABASE " + name).c_str());
  const std::size_t query = base.find('?');
  const std::size_t path = base.rfind('/', query);
  return base.substr(0, path + 1) + name + base.substr(query);
}

class Pg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TRANSIT_TEST_PG") == nullptr) GTEST_SKIP() << "TRANSIT_TEST_PG is not set";
  }
};

TEST_F(Pg, TheStoreKeepsBlanksAsOnSqlite) {
  const std::string url = FreshDatabase();
  // Code page 1251 text with every byte value, a zero among them: bytes, not text.
  std::string data = "11=\xcf\xe5\xf2\xf0\xee\xe2\r\n";
  for (int c = 0; c < 256; ++c) data += static_cast<char>(c);
  std::int64_t id = 0;
  {
    Store store(url);
    Store::Session session{7, 100.5, 1, 2026};
    id = store.AddBlank(100.5, &session, {3, "84822345120", 0, true});
    store.Save(id, data, 2, Queue::kExecuting, 101.25, "dialled");
    store.SaveTalk(id, 9, 102.75);
    const StoredBlank row = *store.Get(id);
    EXPECT_EQ(DataText(row.data).Get("22"), "9");
    EXPECT_EQ(row.queue, Queue::kExecuting);
    EXPECT_EQ(row.caller, "84822345120");
    EXPECT_TRUE(row.wants_copy);
    EXPECT_EQ(store.LastTime(), 102.75);
    EXPECT_EQ(store.LoadSession()->seed, 2026u);
  }
  Store again(url);
  EXPECT_EQ(WithTalk(again.Get(id)->data, 0), WithTalk(data, 0));
  ASSERT_EQ(again.Journal(id).size(), 1u);
  EXPECT_EQ(again.Journal(id)[0].what, "dialled");
  const std::int64_t other = again.AddBlank(103);
  again.Delete(other);
  EXPECT_FALSE(again.Get(other));
  EXPECT_EQ(again.All().size(), 1u);
}

TEST_F(Pg, AnotherProgramsDatabaseIsRefusedUntouched) {
  const std::string url = FreshDatabase();
  {
    Db db(url, Db::Access::kWrite);
    db.Exec("CREATE TABLE invoices(id INTEGER PRIMARY KEY)");
  }
  EXPECT_THROW(Store{url}, DbRefused);
  Db db(url, Db::Access::kWrite);
  Stmt tables(db,
              "SELECT string_agg(table_name, ',') FROM information_schema.tables WHERE "
              "table_schema = current_schema()");
  ASSERT_TRUE(tables.Step());
  EXPECT_EQ(tables.Text(0), "invoices");
}

// Neither the error nor the plain line of a failed connection shows the password, whichever
// way the URL gives it.
TEST_F(Pg, APasswordIsNeverShown) {
  const std::string base = std::getenv("TRANSIT_TEST_PG");
  const std::string host = base.substr(base.find("host="));
  const std::string amp =
      host.find('&') != std::string::npos ? host.substr(0, host.find('&')) : host;
  for (const std::string& url :
       {"postgresql://ghost:s3cret-pw@/postgres?" + amp,
        "postgres:///postgres?user=ghost&password=s3cret-pw&" + amp,
        "postgresql://ghost:s3cret-pw@/nowhere?password=s3cret-pw&" + amp}) {
    try {
      Store store(url);
      ADD_FAILURE() << "a role that does not exist connected";
    } catch (const DbError& e) {
      const std::string shown = std::string(e.what()) + PlainError(e, url);
      EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
      EXPECT_NE(shown.find("***"), std::string::npos) << shown;
      EXPECT_NE(shown.find("ghost"), std::string::npos) << shown;
    }
  }
  EXPECT_EQ(pg::Masked("postgresql://u:p%40ss@h:5/db?password=x&sslmode=require"),
            "postgresql://u:***@h:5/db?password=***&sslmode=require");
}

// The same day on a server and on a SQLite file comes to the same stored day.
TEST_F(Pg, TheDayComesToTheSameTotalsAsOnSqlite) {
  TempDir dir;
  DayTotals totals[2];
  const std::string databases[] = {dir / "desk.db", FreshDatabase()};
  for (int i = 0; i < 2; ++i) {
    Desk desk(TestConfig(dir, databases[i]));
    DayOptions options;
    options.orders = 40;
    options.seed = 2026;
    options.quiet = true;
    options.print_archived = false;
    RunDay(desk, options);
    desk.Quit();
    totals[i] = ComputeTotals(desk.Storage());
  }
  EXPECT_TRUE(TotalsAgree(totals[1]));
  EXPECT_EQ(totals[1].blanks, totals[0].blanks);
  EXPECT_EQ(totals[1].by_queue, totals[0].by_queue);
  EXPECT_EQ(totals[1].talk_seconds, totals[0].talk_seconds);
  EXPECT_EQ(totals[1].final_amounts, totals[0].final_amounts);
  EXPECT_EQ(totals[1].charged, totals[0].charged);
}

// Four desks claim from one queue at once: every order is taken, and by one desk only.
TEST_F(Pg, TwoDesksNeverHoldTheSameOrder) {
  const std::string url = FreshDatabase();
  constexpr int kBlanks = 60;
  {
    Store store(url);
    store.Share(9, 30, 0);
    for (int i = 0; i < kBlanks; ++i) store.Let(store.AddBlank(1));
  }
  std::map<std::int64_t, int> taken;
  std::mutex lock;
  std::vector<std::thread> desks;
  for (int k = 1; k <= 4; ++k) {
    desks.emplace_back([&, k] {
      Store store(url);
      store.Share(k, 30, 0);
      while (const auto id = store.ClaimNext()) {
        const std::lock_guard<std::mutex> hold(lock);
        ++taken[*id];
      }
    });
  }
  for (std::thread& desk : desks) desk.join();
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kBlanks));
  for (const auto& [id, times] : taken) EXPECT_EQ(times, 1) << "blank " << id;
  Store store(url);
  EXPECT_EQ(store.Holders().size(), static_cast<std::size_t>(kBlanks));
}

// A screen hears another desk's change; once its connection is cut, it stops
// listening rather than watching a socket that stays readable.
TEST_F(Pg, AScreenHearsOtherDesksUntilItsConnectionIsCut) {
  const std::string url = FreshDatabase();
  Store screen(url), other(url);
  screen.Share(1, 30, 0);
  other.Share(2, 30, 0);
  screen.Let(screen.AddBlank(1));
  ASSERT_GE(screen.Listen(), 0);
  other.Let(other.AddBlank(1));
  bool heard = false;
  for (int i = 0; i < 100 && !heard; ++i) {
    heard = screen.Noticed();
    if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(heard);
  Stmt cut(other.Database(),
           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = "
           "'LISTEN desk_blanks'");
  cut.Run();
  for (int i = 0; i < 100 && screen.Listening(); ++i) {
    screen.Noticed();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(screen.Listening());
}

// A desk whose lease ran out: the sweep returns its order with a journal line naming it, marks
// a talk that had begun and voids its running tariff service; another desk takes the order, and
// every later write of the first desk is refused and changes nothing.
TEST_F(Pg, ADeskThatLostItsLeaseWritesNothing) {
  const std::string url = FreshDatabase();
  Store first(url), second(url);
  Engine engine(first.Database(), TRANSIT_DATA_DIR, 1);
  first.Share(1, 1, 0);
  second.Share(2, 30, 0);
  const std::int64_t id = first.AddBlank(10);
  first.Save(id, "22=5\r\n", 3, Queue::kExecuting, 11);
  first.SaveTalk(id, 6, 12);
  Stmt(first.Database(),
       "INSERT INTO runs(blank, caller, number, items, desk) VALUES (?1, '', '', '', 1)")
      .Bind(1, id)
      .Run();
  EXPECT_FALSE(second.Claim(id));
  EXPECT_TRUE(second.Sweep(20).empty());  // the lease holds
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const std::vector<Returned> returned = second.Sweep(20);
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].id, id);
  EXPECT_EQ(returned[0].desk, 1);
  EXPECT_TRUE(returned[0].interrupted);
  EXPECT_EQ(second.Journal(id).back().what, "desk 1 stopped: back in the queue, its talk cut off");
  Stmt runs(second.Database(), "SELECT count(*) FROM runs");
  ASSERT_TRUE(runs.Step());
  EXPECT_EQ(runs.Int(0), 0);

  ASSERT_TRUE(second.Claim(id));
  EXPECT_THROW(first.Save(id, "22=99\r\n", 5, Queue::kArchive, 30), LeaseLost);
  EXPECT_THROW(first.SaveTalk(id, 99, 30), LeaseLost);
  EXPECT_THROW(first.Delete(id), LeaseLost);
  EXPECT_TRUE(first.Heartbeat().empty());  // it holds nothing now
  const StoredBlank row = *second.Get(id);
  EXPECT_EQ(row.queue, Queue::kExecuting);
  EXPECT_EQ(DataText(row.data).Get("22"), "6");
  second.Save(id, "22=6\r\n", 5, Queue::kArchive, 31, "archived");
  second.Let(id);
  EXPECT_TRUE(second.Holders().empty());
}

// What a centre's day stored: per order (its index, whether a copy) its final queue; checked as
// a whole: every order once, nothing left undone, and per blank the stored amount and seconds are
// what the ledger charged (so no talk second is charged twice).
using Outcomes = std::multiset<std::tuple<std::int64_t, bool, Queue>>;
constexpr int kCentreOrders = 12;

Outcomes CheckCentre(const std::string& url, DayTotals* totals) {
  Store store(url, Db::Access::kReadOnly);
  std::map<std::int64_t, std::pair<Money, std::int64_t>> ledger;
  Stmt charges(store.Database(), "SELECT blank, amount, seconds FROM charges");
  while (charges.Step()) {
    ledger[charges.Int(0)].first += charges.Int(1);
    ledger[charges.Int(0)].second += charges.Int(2);
  }
  Outcomes outcomes;
  std::map<std::int64_t, int> placed;
  for (const StoredBlank& row : store.All()) {
    const DataText text(row.data);
    EXPECT_FALSE(IsActive(row.queue)) << "blank " << row.id << " left undone";
    if (row.duplicate_of == 0) ++placed[row.order_index];
    const auto charged = ledger[row.id];
    EXPECT_EQ(ParseMoney(text.Get("23")).value_or(0), charged.first) << "blank " << row.id;
    EXPECT_EQ(text.Get("22").empty() ? 0 : std::stoll(text.Get("22")), charged.second)
        << "blank " << row.id;
    outcomes.emplace(row.order_index, row.duplicate_of != 0, row.queue);
  }
  for (std::int64_t index = 0; index < kCentreOrders; ++index)
    EXPECT_EQ(placed[index], 1) << "order " << index;
  EXPECT_TRUE(store.Holders().empty());
  *totals = ComputeTotals(store);
  return outcomes;
}

// Runs a centre of four desks on `url`; desk 2 is killed before its commit `crash_at` (0: none).
// The centre's output.
std::string RunCentre(const TempDir& dir, const std::string& url, int crash_at) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    if (crash_at > 0) {
      ::setenv("TRANSIT_CENTRE_CRASH_DESK", "2", 1);
      ::setenv("TRANSIT_DESK_CRASH_AT_COMMIT", std::to_string(crash_at).c_str(), 1);
    }
    const std::string prints = dir / "printouts", settings = dir / "desk.ini",
                      orders = std::to_string(kCentreOrders);
    ::execl(TRANSIT_DESK_PATH, TRANSIT_DESK_PATH, "centre", "--desks", "4", "--orders",
            orders.c_str(), "--seed", "8", "--max-talk", "3", "--lease", "2", "--heartbeat", "1",
            "--db", url.c_str(), "--prints", prints.c_str(), "--settings", settings.c_str(),
            "--lib", TRANSIT_LIBRARY_PATH, "--data", TRANSIT_DATA_DIR, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  FILE* pipe = ::fdopen(out[0], "r");
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
  std::fclose(pipe);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  return output;
}

// One desk of four killed in the middle of an order, at chosen commits and at a random one: its
// order comes back after the lease and another desk finishes it, the killed desk started again
// writes nothing into it, no order is lost or taken twice, and the centre's day comes to the same
// outcomes as the day never stopped, every blank charged what it stored. The talk seconds may
// differ: a talk cut off is archived with the seconds stored before the kill, and a postponed
// order's second talk is as long as the desk that takes it up makes it.
TEST_F(Pg, AKilledDeskLosesNobodysOrder) {
  TempDir dir;
  DayTotals whole_totals;  // unused beyond the check
  const std::string whole = FreshDatabase();
  RunCentre(dir, whole, 0);
  const Outcomes expected = CheckCentre(whole, &whole_totals);
  ASSERT_GE(expected.size(), static_cast<std::size_t>(kCentreOrders));

  const unsigned seed = std::random_device{}();
  std::printf("random crash point from seed %u\n", seed);
  std::fflush(stdout);
  std::mt19937 random(seed);
  int stops = 0;
  for (const int crash_at : {22, 34, std::uniform_int_distribution<int>(15, 40)(random)}) {
    SCOPED_TRACE("desk 2 killed before its commit " + std::to_string(crash_at));
    const std::string url = FreshDatabase();
    const std::string output = RunCentre(dir, url, crash_at);
    if (output.find("desk 2 was stopped") == std::string::npos) continue;  // fewer commits
    ++stops;
    DayTotals totals;
    EXPECT_EQ(CheckCentre(url, &totals), expected) << output;
    EXPECT_TRUE(TotalsAgree(totals));
    Store store(url, Db::Access::kReadOnly);
    bool interrupted = false;
    int returned = 0;
    for (const StoredBlank& row : store.All()) {
      const std::vector<JournalLine> journal = store.Journal(row.id);
      const auto stop = std::find_if(journal.begin(), journal.end(), [](const JournalLine& l) {
        return l.what.rfind("desk 2 stopped", 0) == 0;
      });
      if (stop == journal.end()) continue;
      ++returned;
      interrupted = interrupted || stop->what.find("talk cut off") != std::string::npos;
      EXPECT_NE(stop->desk, 2) << "swept by the desk that stopped";
      for (auto line = std::next(stop); line != journal.end(); ++line)
        EXPECT_NE(line->desk, 2) << "blank " << row.id << ": " << line->what;
      EXPECT_FALSE(IsActive(row.queue));
    }
    EXPECT_GE(returned, 1) << output;
    std::printf("desk 2 killed before its commit %d: %d order(s) returned%s\n", crash_at, returned,
                interrupted ? ", a talk cut off" : "");
    std::fflush(stdout);
  }
  EXPECT_GE(stops, 2);
}

}  // namespace
}  // namespace desk::testing
