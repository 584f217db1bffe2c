// The store: blanks through store and restart, a row the plug-in refuses, the journal, and the
// database errors a user meets.
#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>

#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

// `after` is `before` recreated: every line but the history equal, and the history the same
// with one more line, "Взят оператором 12", which the plug-in writes when it takes a stored blank.
void ExpectRecreated(const DataText& before, const DataText& after) {
  std::vector<std::pair<std::string, std::string>> a, b;
  for (const auto& line : before.Lines()) {
    if (line.first.rfind("H.", 0) != 0) a.push_back(line);
  }
  for (const auto& line : after.Lines()) {
    if (line.first.rfind("H.", 0) != 0) b.push_back(line);
  }
  EXPECT_EQ(a, b);
  auto old_history = ReadHistory(before), new_history = ReadHistory(after);
  // The latest such line is the recreation's; the order also was taken once when placed.
  const auto taken = std::find_if(new_history.rbegin(), new_history.rend(), [](const auto& entry) {
    return Cp1251ToUtf8(entry.second) == "Взят оператором 12";
  });
  ASSERT_NE(taken, new_history.rend());
  new_history.erase(std::next(taken).base());
  std::sort(old_history.begin(), old_history.end());
  std::sort(new_history.begin(), new_history.end());
  EXPECT_EQ(new_history, old_history);
}

TEST(Store, BlankComesBackFromTheStoreAfterARestart) {
  TempDir dir;
  std::int64_t id = 0;
  DataText stored;
  {
    Desk desk(TestConfig(dir));
    Orders orders(desk, false);
    Plan plan = MoscowPlan(Outcome::kNoAnswer);
    std::string caller;
    const Handle blank = PlaceOrder(desk, plan, &caller);
    id = desk.Find(blank)->id;
    orders.Play(blank, plan, caller);  // postponed: it stays live
    ASSERT_NE(desk.Find(blank), nullptr);
    desk.Quit();
    stored = Stored(desk, id);
    EXPECT_EQ(stored.Get("99.-1"), "1");
    EXPECT_EQ(stored.Get("12"), "1234567,7654321");
  }
  Desk desk(TestConfig(dir));
  EXPECT_TRUE(desk.Restore().empty());
  const Desk::Live* live = desk.Find(static_cast<Handle>(id));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->queue, Queue::kPostponed);
  ExpectRecreated(stored, DataText(*desk.DataText(static_cast<Handle>(id))));
}

// A restart recreates an order only when it is worked on: one that nobody takes up keeps its
// stored data text, without a further "taken" line in its history.
TEST(Store, ARestartLeavesTheOrdersNobodyTakesUpAsTheyAre) {
  TempDir dir;
  std::int64_t id = 0;
  std::string stored;
  {
    Desk desk(TestConfig(dir));
    Orders orders(desk, false);
    Plan plan = MoscowPlan(Outcome::kNoAnswer);
    std::string caller;
    const Handle blank = PlaceOrder(desk, plan, &caller);
    id = desk.Find(blank)->id;
    orders.Play(blank, plan, caller);  // postponed
    desk.Quit();
    stored = desk.Storage().Get(id)->data;
  }
  for (int start = 0; start < 2; ++start) {
    Desk desk(TestConfig(dir));
    EXPECT_TRUE(desk.LiveBlanks().empty());
    desk.Quit();
    EXPECT_EQ(desk.Storage().Get(id)->data, stored);
  }
  Desk desk(TestConfig(dir));
  ASSERT_EQ(desk.Take(id), static_cast<Handle>(id));
  ExpectRecreated(DataText(stored), DataText(*desk.DataText(static_cast<Handle>(id))));
}

// An order stored without the caller it was placed for is left for the operator: no call is
// made up for it and nothing is charged.
TEST(Store, AnOrderWithoutItsCallerIsLeftForTheOperator) {
  TempDir dir;
  std::int64_t id = 0;
  std::string stored;
  {
    Desk desk(TestConfig(dir));
    Plan plan = MoscowPlan(Outcome::kTalk);
    const std::vector<std::string> callers = desk.Tariff().CallerNumbers();
    id = desk.Find(desk.NewBlank(ComposeOrder(plan, desk.Tariff(), callers, desk.Sw().Now(), 12)))
             ->id;
    desk.Quit();
    stored = desk.Storage().Get(id)->data;
  }
  Desk desk(TestConfig(dir));
  DayOptions options;
  options.orders = 0;
  options.quiet = true;
  options.print_archived = false;
  const DayReport report = RunDay(desk, options);
  desk.Quit();
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_NE(report.skipped[0].find("no caller"), std::string::npos) << report.skipped[0];
  EXPECT_EQ(desk.Storage().Get(id)->data, stored);
  EXPECT_EQ(desk.Storage().Get(id)->queue, Queue::kOpen);
  Stmt charges(desk.Storage().Database(), "SELECT count(*) FROM charges");
  ASSERT_TRUE(charges.Step());
  EXPECT_EQ(charges.Int(0), 0);  // nothing charged to a made-up number
}

TEST(Store, ARowThePlugInRefusesIsReportedSkippedAndKept) {
  TempDir dir;
  std::int64_t good = 0, bad = 0;
  const std::string corrupt = "0=0\r\n4=not a number\r\n10=495\r\n";
  {
    Store store(dir / "desk.db");
    good = store.AddBlank(1);
    bad = store.AddBlank(1);
    store.Save(good, "0=0\r\n4=0\r\n10=495\r\n12=1234567\r\n", 2, Queue::kOpen, 1);
    store.Save(bad, corrupt, 2, Queue::kOpen, 1);
  }
  {
    Desk desk(TestConfig(dir));
    const std::vector<std::string> skipped = desk.Restore();
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("blank " + std::to_string(bad)), std::string::npos) << skipped[0];
    EXPECT_NE(desk.Find(static_cast<Handle>(good)), nullptr);
    EXPECT_EQ(desk.Find(static_cast<Handle>(bad)), nullptr);
    EXPECT_EQ(DataText(*desk.DataText(static_cast<Handle>(good))).Get("12"), "1234567");
  }
  Store store(dir / "desk.db");
  EXPECT_EQ(store.Get(bad)->data, corrupt);
  EXPECT_EQ(store.Get(bad)->queue, Queue::kOpen);
}

TEST(Store, JournalHoldsEveryChangeOfQueueOrStatus) {
  TempDir dir;
  Store store(dir / "desk.db");
  const std::int64_t id = store.AddBlank(1);
  store.Save(id, "a", 2, Queue::kOpen, 2, "created");
  store.Save(id, "b", 2, Queue::kOpen, 3);  // the text alone: no journal line
  store.Save(id, "c", 2, Queue::kExecuting, 4);
  store.Save(id, "d", 5, Queue::kArchive, 5);
  const std::vector<JournalLine> journal = store.Journal(id);
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].what, "created");
  EXPECT_EQ(journal[1].queue, Queue::kExecuting);
  EXPECT_EQ(journal[2].status, 5);
  EXPECT_EQ(store.Get(id)->data, "d");
}

// An order given up before anything was entered leaves no row and no journal; the others stay.
TEST(Store, DeleteRemovesTheBlankAndItsJournalOnly) {
  TempDir dir;
  Store store(dir / "desk.db");
  const std::int64_t kept = store.AddBlank(1);
  const std::int64_t empty = store.AddBlank(1);
  store.Save(kept, "a", -1, Queue::kOpen, 2, "created");
  store.Save(empty, "b", -1, Queue::kOpen, 2, "created");
  store.Delete(empty);
  EXPECT_FALSE(store.Get(empty));
  EXPECT_TRUE(store.Journal(empty).empty());
  ASSERT_EQ(store.All().size(), 1u);
  EXPECT_EQ(store.Journal(kept).size(), 1u);
}

// Errors a user can act on: each is one line, and what is stored stays.
TEST(Store, DatabaseErrorsAreClearAndLoseNothing) {
  TempDir dir;
  const std::string path = dir / "desk.db";
  std::int64_t id = 0;
  {
    Store store(path);
    id = store.AddBlank(1);
    store.Save(id, "kept", 2, Queue::kOpen, 1);
    // Held by this desk: a second one is refused.
    try {
      Desk other(TestConfig(dir));
      ADD_FAILURE() << "a second desk opened a held database";
    } catch (const DeskError& e) {
      EXPECT_NE(std::string(e.what()).find("in use by another desk"), std::string::npos)
          << e.what();
    }
  }
  {
    Db db(path, Db::Access::kWrite);
    db.Exec("UPDATE meta SET value = '9' WHERE key = 'schema'");
  }
  EXPECT_THROW(Store{path}, DbRefused);
  {
    Db db(path, Db::Access::kWrite);
    db.Exec("UPDATE meta SET value = '2' WHERE key = 'schema'");
  }
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(Store{path}, DbError);
    ::chmod(path.c_str(), 0644);
  }
  EXPECT_THROW(Store{dir / "no-such-folder/desk.db"}, DbError);
  EXPECT_EQ(Store(path).Get(id)->data, "kept");
}

// A talk second is stored in a row of its own; reading the blank gives the text with those
// seconds and the amount as stored with the text, until the whole text is stored again. A
// database of the version before is upgraded, and read as it is when opened for reading.
TEST(Store, TalkSecondsLiveInTheirOwnRowUntilTheTextIsStoredAgain) {
  TempDir dir;
  const std::string path = dir / "desk.db";
  const std::string text = "22=4\r\n25=1.5\r\n";
  std::int64_t id = 0;
  {
    Store store(path);
    id = store.AddBlank(10);
    store.Save(id, text, 3, Queue::kExecuting, 11);
    store.SaveTalk(id, 9, 12.5);
    for (const StoredBlank& row : {*store.Get(id), store.All().at(0), store.Active().at(0)}) {
      EXPECT_EQ(DataText(row.data).Get("22"), "9");
      EXPECT_EQ(DataText(row.data).Get("25"), "1.5");
    }
    EXPECT_EQ(store.LastTime(), 12.5);
    store.Save(id, "22=10\r\n25=2\r\n", 3, Queue::kExecuting, 13);
    EXPECT_EQ(store.Get(id)->data, "22=10\r\n25=2\r\n");
    store.SaveTalk(id, 11, 14);
  }
  {
    // The version before: no talk row table. Opened for reading it shows the text as stored.
    Db db(path, Db::Access::kWrite);
    db.Exec("DROP TABLE talk");
    db.Exec("UPDATE meta SET value = '2' WHERE key = 'schema'");
  }
  EXPECT_EQ(Store(path, Db::Access::kReadOnly).Get(id)->data, "22=10\r\n25=2\r\n");
  Store upgraded(path);
  upgraded.SaveTalk(id, 12, 15);
  EXPECT_EQ(DataText(upgraded.Get(id)->data).Get("22"), "12");
  Stmt version(upgraded.Database(), "SELECT value FROM meta WHERE key = 'schema'");
  ASSERT_TRUE(version.Step());
  EXPECT_EQ(version.Text(0), std::to_string(Store::kSchemaVersion));
}

TEST(Store, TheDeskRefusesAWrongLibraryInOneLine) {
  TempDir dir;
  const auto refused = [&](const std::string& library) {
    DeskConfig config = TestConfig(dir, ":memory:");
    config.library = library;
    try {
      Desk desk(config);
    } catch (const DeskError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_NE(refused(dir / "missing.so").find("no plug-in library at"), std::string::npos);
  std::ofstream(dir / "text.so") << "not a library";
  EXPECT_NE(refused(dir / "text.so").find("is not a loadable library"), std::string::npos);
  // A real library without the exports.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info), 0);
  EXPECT_NE(refused(info.dli_fname).find("is not a transit plug-in"), std::string::npos);
}

}  // namespace
}  // namespace desk::testing
