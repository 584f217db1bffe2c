// Crash points: a short day stopped dead at each of its commits in turn (the store's test-only
// TRANSIT_DESK_CRASH_AT_COMMIT), then started again. Every time, the resumed day must come to
// the same stored day as the one never stopped: every order stored once with its data, the
// engine's ledger equal to the stored amounts, every archived order printed once, no caller
// that is no subscriber, the journal's clock never running back.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

// Three orders with talks of 3 s: a talk, its caller's second talk (a copy), an annulment and
// an order postponed and taken up again; 64 commits. A larger run, outside CI:
// DESK_CRASH_ORDERS=N DESK_CRASH_SEED=S DESK_CRASH_EVERY=K stops at every K-th commit of it.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}
const std::string kOrders = Env("DESK_CRASH_ORDERS", "3");
const std::string kSeed = Env("DESK_CRASH_SEED", "8");
const int kEvery = std::max(1, std::atoi(Env("DESK_CRASH_EVERY", "1").c_str()));
const bool kLarger = kOrders != "3" || kSeed != "8";
const int kMaxCommits = kLarger ? 1000000 : 200;

// Runs the day on `dir`, stopped before commit `stop_at` when it is > 0; the wait status.
int RunDay(const TempDir& dir, int stop_at) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (stop_at > 0) ::setenv("TRANSIT_DESK_CRASH_AT_COMMIT", std::to_string(stop_at).c_str(), 1);
    const std::string db = dir / "desk.db", prints = dir / "printouts";
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    ::execl(TRANSIT_DESK_PATH, TRANSIT_DESK_PATH, "day", "--orders", kOrders.c_str(), "--seed",
            kSeed.c_str(), "--max-talk", "3", "--db", db.c_str(), "--prints", prints.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

bool Exited(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the stored day comes to: per order (its index, whether it is a copy) its final queue.
using Outcomes = std::multiset<std::tuple<std::int64_t, bool, Queue>>;

// Checks the stored day on `dir` as a whole; its outcomes.
Outcomes CheckDay(const TempDir& dir, const std::string& when) {
  SCOPED_TRACE(when);
  Store store(dir / "desk.db", Db::Access::kReadOnly);
  std::set<std::string> subscribers;
  {
    Stmt callers(store.Database(), "SELECT number FROM callers");
    while (callers.Step()) subscribers.insert(callers.Text(0));
  }
  std::map<std::int64_t, std::pair<Money, std::int64_t>> ledger;
  {
    Stmt charges(store.Database(), "SELECT blank, caller, amount, seconds FROM charges");
    while (charges.Step()) {
      EXPECT_EQ(subscribers.count(charges.Text(1)), 1u) << "charged to " << charges.Text(1);
      ledger[charges.Int(0)].first += charges.Int(2);
      ledger[charges.Int(0)].second += charges.Int(3);
    }
  }
  Outcomes outcomes;
  std::map<std::int64_t, int> placed;
  for (const StoredBlank& row : store.All()) {
    const DataText text(row.data);
    EXPECT_FALSE(text.Get("10").empty()) << "blank " << row.id << " lost its data";
    EXPECT_FALSE(IsActive(row.queue)) << "blank " << row.id << " left undone";
    EXPECT_EQ(subscribers.count(row.caller), 1u) << "blank " << row.id << ": " << row.caller;
    if (row.duplicate_of == 0) ++placed[row.order_index];
    const auto charged = ledger.find(row.id);
    EXPECT_EQ(ParseMoney(text.Get("23")).value_or(0),
              charged == ledger.end() ? 0 : charged->second.first)
        << "blank " << row.id;
    EXPECT_EQ(text.Get("22").empty() ? 0 : std::stoll(text.Get("22")),
              charged == ledger.end() ? 0 : charged->second.second)
        << "blank " << row.id;
    if (row.queue == Queue::kArchive) {
      EXPECT_FALSE(row.print_due) << "blank " << row.id;
      int printouts = 0;
      for (const auto& file : std::filesystem::directory_iterator(dir / "printouts")) {
        const std::string name = file.path().filename().string();
        const std::string stem = "order-" + std::to_string(row.id);
        printouts += name == stem + ".txt" || name.rfind(stem + "-", 0) == 0;
      }
      EXPECT_EQ(printouts, 1) << "blank " << row.id;
    }
    outcomes.emplace(row.order_index, row.duplicate_of != 0, row.queue);
  }
  for (std::int64_t index = 0; index < std::atoi(kOrders.c_str()); ++index)
    EXPECT_EQ(placed[index], 1) << "order " << index;
  for (const auto& file : std::filesystem::directory_iterator(dir / "printouts"))
    EXPECT_EQ(file.path().extension(), ".txt") << file.path();
  double last = 0;
  Stmt journal(store.Database(), "SELECT time FROM journal ORDER BY seq");
  while (journal.Step()) {
    EXPECT_GE(journal.Real(0), last) << "the journal runs back";
    last = journal.Real(0);
  }
  return outcomes;
}

TEST(CrashPoints, StoppedAtEveryCommitTheDayResumesToTheSameStoredDay) {
  Outcomes expected;
  {
    TempDir whole("-whole");
    ASSERT_TRUE(Exited(RunDay(whole, 0)));
    expected = CheckDay(whole, "the day without stops");
    if (!kLarger) {
      ASSERT_EQ(expected.size(), 4u);  // three orders and one copy
    }
  }
  int stops = 0;
  for (int stop_at = 1; stop_at <= kMaxCommits; stop_at += kEvery) {
    TempDir dir("-" + std::to_string(stop_at));
    const int stopped = RunDay(dir, stop_at);
    if (Exited(stopped)) break;  // the day has fewer commits: every one was a stop
    ASSERT_TRUE(WIFSIGNALED(stopped) && WTERMSIG(stopped) == SIGKILL) << "stop " << stop_at;
    ++stops;
    ASSERT_TRUE(Exited(RunDay(dir, 0))) << "resume after stop " << stop_at;
    EXPECT_EQ(CheckDay(dir, "stopped at commit " + std::to_string(stop_at)), expected)
        << "stop " << stop_at;
    if (HasFailure()) break;  // one stop's story is enough to read
  }
  EXPECT_GT(stops, 30 / kEvery);
  EXPECT_LT(stops, kMaxCommits);
  std::printf("stopped and resumed %d times\n", stops);
}

}  // namespace
}  // namespace desk::testing
