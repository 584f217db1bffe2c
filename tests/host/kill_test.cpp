// A day killed with SIGKILL in its middle and started again: every blank stored before the kill
// comes back with its last data text, and the day goes on to its end with nothing lost.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "desk_fixture.h"

namespace desk::testing {
namespace {

constexpr int kOrders = 60;

// Runs the desk's day; when `kill_at` > 0, kills it once it reports that many orders placed.
// The output it printed.
std::string RunDesk(const TempDir& dir, int kill_at) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const std::string db = dir / "desk.db", prints = dir / "printouts",
                      orders = std::to_string(kOrders);
    ::execl(TRANSIT_DESK_PATH, TRANSIT_DESK_PATH, "day", "--orders", orders.c_str(), "--seed", "5",
            "--db", db.c_str(), "--prints", prints.c_str(), "--order-delay",
            kill_at > 0 ? "25" : "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  FILE* pipe = ::fdopen(out[0], "r");
  char line[4096];
  bool killed = false;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    output += line;
    int placed = 0, total = 0;
    if (!killed && kill_at > 0 && std::sscanf(line, " %d/%d orders", &placed, &total) == 2 &&
        placed >= kill_at) {
      ::kill(child, SIGKILL);
      killed = true;
    }
  }
  std::fclose(pipe);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (kill_at > 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << output;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  }
  return output;
}

// The blanks made as duplicates of others.
std::int64_t Duplicates(Store& store) {
  std::int64_t copies = 0;
  for (const StoredBlank& row : store.All()) {
    for (const JournalLine& line : store.Journal(row.id))
      copies += line.what.rfind("duplicate of", 0) == 0;
  }
  return copies;
}

TEST(Kill, AKilledDayResumesWithNothingLost) {
  TempDir dir;
  RunDesk(dir, kOrders / 2);

  std::map<std::int64_t, StoredBlank> before;
  {
    Store store(dir / "desk.db");
    for (StoredBlank& row : store.All()) before[row.id] = std::move(row);
    const auto session = store.LoadSession();
    ASSERT_TRUE(session);
    EXPECT_GE(session->orders_placed, kOrders / 2);
    EXPECT_LT(session->orders_placed, kOrders);
    EXPECT_EQ(static_cast<std::int64_t>(before.size()) - Duplicates(store), session->orders_placed);
  }
  // On a copy of the killed day: every active blank is recreated with its last data text.
  const TempDir copy("-copy");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (std::filesystem::exists(dir / ("desk.db" + std::string(suffix)))) {
      std::filesystem::copy_file(dir / ("desk.db" + std::string(suffix)),
                                 copy / ("desk.db" + std::string(suffix)));
    }
  }
  {
    Desk desk(TestConfig(copy));
    EXPECT_TRUE(desk.Restore().empty());
    std::size_t active = 0;
    for (const auto& [id, row] : before) {
      if (!IsActive(row.queue)) continue;
      ++active;
      const std::optional<std::string> text = desk.DataText(static_cast<Handle>(id));
      ASSERT_TRUE(text) << "blank " << id;
      // The restored text is the stored one, with the history line of its recreation.
      DataText stored(row.data), restored(*text);
      EXPECT_EQ(ReadHistory(restored).size(), ReadHistory(stored).size() + 1) << "blank " << id;
      for (const char* key : {"10", "11", "12", "13", "14", "22", "23", "25", "99.-1"}) {
        EXPECT_EQ(restored.Get(key), stored.Get(key)) << "blank " << id << " key " << key;
      }
    }
    EXPECT_EQ(desk.LiveBlanks().size(), active);
  }

  // The day goes on to its end.
  const std::string output = RunDesk(dir, 0);
  EXPECT_NE(output.find("resuming the day of seed 5"), std::string::npos) << output;
  EXPECT_NE(output.find("totals agree                       yes"), std::string::npos) << output;
  Store store(dir / "desk.db");
  const std::vector<StoredBlank> after = store.All();
  // Every order placed once (besides the copies of orders the callers wanted again).
  ASSERT_EQ(static_cast<std::int64_t>(after.size()) - Duplicates(store), kOrders);
  for (const StoredBlank& row : after) {
    EXPECT_FALSE(IsActive(row.queue)) << "blank " << row.id;
    const auto old = before.find(row.id);
    if (old != before.end() && !IsActive(old->second.queue)) {
      EXPECT_EQ(row.data, old->second.data) << "a closed blank changed: " << row.id;
    }
  }
}

}  // namespace
}  // namespace desk::testing
