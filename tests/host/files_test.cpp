// The desk's files: private whatever the umask, printouts that are new files or an error, a
// read-only open that neither makes nor changes a file, other programs' and damaged databases
// refused before anything is written, the settings file, and the printout template.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "desk_fixture.h"
#include "print.h"
#include "settings.h"

namespace desk::testing {
namespace {

namespace fs = std::filesystem;

mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// An archived and printed talk at a desk on `config`; its blank's id.
std::int64_t PrintedTalk(Desk& desk, std::vector<std::string>* printouts = nullptr) {
  Orders orders(desk, true);
  Plan plan = MoscowPlan(Outcome::kTalk, 5);
  std::string caller;
  const Handle blank = PlaceOrder(desk, plan, &caller);
  const std::int64_t id = desk.Find(blank)->id;
  orders.Play(blank, plan, caller);
  // One order: as many paths as printouts made, each the last one's.
  if (printouts != nullptr)
    printouts->assign(static_cast<std::size_t>(orders.Printed()), orders.LastPrintout());
  return id;
}

class UmaskZero {
 public:
  UmaskZero() : old_(::umask(0)) {}
  ~UmaskZero() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(Files, TheDesksFilesAreItsOwnersAloneWhateverTheUmask) {
  TempDir dir;
  const UmaskZero open_umask;
  const std::string db = dir / "desk.db";
  {
    Desk desk(TestConfig(dir));
    std::vector<std::string> printouts;
    PrintedTalk(desk, &printouts);
    ASSERT_EQ(printouts.size(), 1u);
    EXPECT_EQ(Mode(printouts[0]), 0600u);
    EXPECT_EQ(Mode(dir / "printouts"), 0700u);
    EXPECT_EQ(Mode(db), 0600u);
    EXPECT_EQ(Mode(db + "-wal"), 0600u);
  }
  Settings settings;
  ASSERT_FALSE(Settings::Load(dir / "desk.ini", settings));
  EXPECT_EQ(Mode(dir / "desk.ini"), 0600u);
  // Found wider, tightened at open.
  ::chmod(db.c_str(), 0644);
  ::chmod((dir / "desk.ini").c_str(), 0664);
  Store{db};
  ASSERT_FALSE(Settings::Load(dir / "desk.ini", settings));
  EXPECT_EQ(Mode(db), 0600u);
  EXPECT_EQ(Mode(dir / "desk.ini"), 0600u);
}

TEST(Files, APrintoutIsANewFileNeverWrittenThroughALinkNorOverAnother) {
  TempDir dir;
  Desk desk(TestConfig(dir, ":memory:"));
  std::vector<std::string> printouts;
  const std::int64_t id = PrintedTalk(desk, &printouts);
  const std::string first = dir / ("printouts/order-" + std::to_string(id) + ".txt");
  ASSERT_EQ(printouts, std::vector<std::string>{first});
  const std::string printed = Read(first);
  // A reprint is a file of its own; a link in the way is passed over, its target not made.
  fs::create_symlink(dir / "target", dir / ("printouts/order-" + std::to_string(id) + "-2.txt"));
  const std::optional<std::string> again = desk.PrintStored(id);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, dir / ("printouts/order-" + std::to_string(id) + "-3.txt"));
  EXPECT_EQ(Read(first), printed);
  EXPECT_FALSE(fs::exists(dir / "target"));
  // The archive's printout, due again after a stop that came after it was made, is not made
  // twice.
  EXPECT_EQ(desk.PrintDue(id), first);
  EXPECT_EQ(Listing(dir / "printouts").size(), 3u);
}

TEST(Files, APrintoutThatCannotBeWrittenStopsTheDayAndStaysDue) {
  TempDir dir;
  Desk desk(TestConfig(dir, ":memory:"));
  Orders orders(desk, true);
  Plan plan = MoscowPlan(Outcome::kTalk, 5);
  std::string caller;
  const Handle blank = PlaceOrder(desk, plan, &caller);
  const std::int64_t id = desk.Find(blank)->id;
  // A full disk, as a file size limit of a few bytes makes it.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  tiny.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  std::string error;
  try {
    orders.Play(blank, plan, caller);
  } catch (const DeskError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(error.find("cannot write the printout"), std::string::npos) << error;
  EXPECT_TRUE(Listing(dir / "printouts").empty());  // no empty or partial file left
  EXPECT_EQ(desk.Storage().DuePrints(), std::vector<std::int64_t>{id});
  // With room again, the due printout is made once.
  ASSERT_TRUE(desk.PrintDue(id));
  EXPECT_TRUE(desk.Storage().DuePrints().empty());
  EXPECT_EQ(Listing(dir / "printouts").size(), 1u);
}

TEST(Files, ReadingNeverMakesOrChangesAFile) {
  TempDir dir;
  const std::string db = dir / "desk.db";
  EXPECT_THROW(Store(db, Db::Access::kReadOnly), DbError);
  EXPECT_FALSE(fs::exists(db));
  std::int64_t id = 0;
  {
    Desk desk(TestConfig(dir));
    id = PrintedTalk(desk);
  }
  fs::remove_all(dir / "printouts");
  const std::string bytes = Read(db);
  const std::set<std::string> files = Listing(dir.Path());
  {
    Store store(db, Db::Access::kReadOnly);
    EXPECT_EQ(store.All().size(), 1u);
    EXPECT_THROW(store.AddBlank(1), DbError);
  }
  {
    DeskConfig config = TestConfig(dir);
    config.read_only = true;
    Desk desk(config);
    ASSERT_TRUE(desk.PrintStored(id));
  }
  EXPECT_EQ(Read(db), bytes);
  std::set<std::string> now = Listing(dir.Path());
  now.erase("printouts");
  EXPECT_EQ(now, files);
}

TEST(Files, ForeignAndDamagedDatabasesAreRefusedUntouched) {
  TempDir dir;
  const auto refused = [](const std::string& path, const std::string& why) {
    const std::string before = Read(path);
    try {
      Store store(path);
      ADD_FAILURE() << path << " was taken";
    } catch (const DbRefused& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
    EXPECT_EQ(Read(path), before) << path;
  };
  {
    Db other(dir / "other.db", Db::Access::kCreate);
    other.Exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
  }
  refused(dir / "other.db", "another program's database");
  std::ofstream(dir / "text.db") << "these are not the pages of a database, just some text";
  refused(dir / "text.db", "is not a database of this desk");
  {
    Store store(dir / "damaged.db");
    for (int i = 0; i < 200; ++i) {
      const std::int64_t id = store.AddBlank(1);
      store.Save(id, std::string(300, 'x'), 2, Queue::kOpen, 1);
    }
  }
  {
    std::fstream file(dir / "damaged.db", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(1024 * 10);
    file << std::string(4096, '\x5A');
  }
  refused(dir / "damaged.db", "is damaged; keep a copy and recover");
}

// A file of the desk from before its files carried the application id: taken, stamped, and its
// schema brought up to date.
TEST(Files, AnEarlierDeskFileIsTakenAndStamped) {
  TempDir dir;
  const std::string path = dir / "old.db";
  {
    Db old(path, Db::Access::kCreate);
    old.Exec(R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta VALUES ('schema', '1');
CREATE TABLE blanks(id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT -1,
  queue TEXT NOT NULL DEFAULT 'open', data BLOB NOT NULL DEFAULT x'', created REAL NOT NULL,
  updated REAL NOT NULL);
CREATE TABLE journal(seq INTEGER PRIMARY KEY, blank INTEGER NOT NULL REFERENCES blanks(id),
  time REAL NOT NULL, queue TEXT NOT NULL, status INTEGER NOT NULL, what TEXT NOT NULL);
CREATE TABLE session(id INTEGER PRIMARY KEY CHECK (id = 1), operator INTEGER NOT NULL,
  started REAL NOT NULL, orders_placed INTEGER NOT NULL, seed INTEGER NOT NULL);
INSERT INTO blanks(status, queue, data, created, updated) VALUES (5, 'archive', 'kept', 1, 2);
)");
  }
  {
    // Read-only, it is read as it is.
    Store store(path, Db::Access::kReadOnly);
    EXPECT_EQ(store.Get(1)->data, "kept");
  }
  Store store(path);
  const std::optional<StoredBlank> row = store.Get(1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->data, "kept");
  EXPECT_EQ(row->order_index, -1);
  Stmt id(store.Database(), "PRAGMA application_id");
  ASSERT_TRUE(id.Step());
  EXPECT_EQ(id.Int(0), Store::kApplicationId);
}

TEST(Files, SettingsAreReadNeverReplacedAndShareTheFileWithThePlugIn) {
  TempDir dir;
  Settings settings;
  // The plug-in's [Debug] section beside the desk's own lines.
  std::ofstream(dir / "shared.ini") << "operator=31\n[Debug]\nlibtransit.so=level=3 to=x\n";
  ASSERT_FALSE(Settings::Load(dir / "shared.ini", settings));
  EXPECT_EQ(settings.operator_id, 31);
  // One that cannot be read is an error, and stays.
  fs::create_directory(dir / "folder.ini");
  EXPECT_TRUE(Settings::Load(dir / "folder.ini", settings));
  EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
  std::ofstream(dir / "bad.ini") << "operator=twelve\n";
  const std::optional<std::string> bad = Settings::Load(dir / "bad.ini", settings);
  ASSERT_TRUE(bad);
  EXPECT_NE(bad->find("bad.ini:1"), std::string::npos) << *bad;
  EXPECT_EQ(Read(dir / "bad.ini"), "operator=twelve\n");
  // A link where the file would be made: not followed, its target not made.
  fs::create_symlink(dir / "elsewhere.ini", dir / "link.ini");
  EXPECT_TRUE(Settings::Load(dir / "link.ini", settings));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.ini"));
  // Read-only commands make none.
  EXPECT_FALSE(Settings::Load(dir / "none.ini", settings, false));
  EXPECT_FALSE(fs::exists(dir / "none.ini"));
}

// A store's failure in one plain line: what happened and what to do, never the statement.
TEST(Files, StoreErrorsSayWhatToDo) {
  const std::pair<int, const char*> cases[] = {
      {SQLITE_FULL, "is its disk full?): free some space and start again"},
      {SQLITE_IOERR_WRITE, "is its disk full?"},
      {SQLITE_BUSY, "in use by another desk"},
      {SQLITE_READONLY, "cannot be written (read-only file or folder)"},
      {SQLITE_CORRUPT, "is damaged; keep a copy and recover"},
  };
  for (const auto& [code, says] : cases) {
    const std::string line =
        PlainError(DbError("INSERT INTO blanks(created) VALUES (?1): no", code, "no"), "d.db");
    EXPECT_NE(line.find(says), std::string::npos) << line;
    EXPECT_EQ(line.find("INSERT"), std::string::npos) << line;
  }
}

TEST(Files, AMalformedFieldLeavesTheFieldsAfterItFilled) {
  const MacroSource source = [](std::string_view name) -> std::optional<MacroValue> {
    return MacroValue{1, "<" + std::string(name) + ">"};
  };
  EXPECT_EQ(ExpandTemplate("a {\\ b {\\A   } c {\\B,\"x} d {\\C  }\n{\\D  }", source, {}),
            "a {\\ b <A> c {\\B,\"x} d <C>\n<D>");
  // Many fields on one line, and many openings never closed: every field is filled, and each
  // byte of the line is looked at a bounded number of times.
  std::string line, expected;
  for (int i = 0; i < 20000; ++i) {
    line += "{\\F  }{\\";
    expected += "<F>{\\";
  }
  EXPECT_EQ(ExpandTemplate(line, source, {}), expected);
}

// The desk's own fields come from the data text; each value is printed whole, a value of several
// lines goes on at its field's column, and no line ends in blanks.
TEST(Files, PrintoutCarriesTheDesksFieldsWithoutPaddingGaps) {
  DataText data;
  data.Set("4", "1");
  data.Set("25", "4.50000");
  data.Set("17.Count", "3");
  data.Set("17.0", "first");
  data.Set("17.2", "third");
  const MacroSource source = [&](std::string_view name) -> std::optional<MacroValue> {
    if (auto own = DeskField(name, data)) return MacroValue{1, *own};
    if (name == "Norder") return MacroValue{1, "7"};
    return std::nullopt;
  };
  EXPECT_EQ(
      ExpandTemplate("N {\\Norder    }  ({\\DeskCategory  })   \r\n"
                     "  Sum: {\\DeskAmount   }\r\n  Notes: {\\DeskNotes}\r\n  {\\Nothing   }\r\n",
                     source, {}),
      Utf8ToCp1251("N 7  (Парольный)\r\n  Sum: 4.5000\r\n  Notes: first\r\n\r\n"
                   "         third\r\n\r\n"));
  data.Set("23", "13.20000");  // the final amount, once fixed, is the amount
  data.Set("4", "-1");
  EXPECT_EQ(DeskField("deskamount", data), "13.2000");
  EXPECT_EQ(DeskField("DeskCategory", data), "");
  EXPECT_EQ(DeskField("Status", data), std::nullopt);
}

}  // namespace
}  // namespace desk::testing
