// The desk's store: one SQLite database with a versioned schema, holding the blanks (status,
// queue, data text, times, the order they were placed for), the operator session and a journal
// of status changes. WAL with synchronous=NORMAL: a killed process loses nothing committed. The
// database is held exclusively, so a second desk on the same file is refused rather than
// interleaved. Its file is the owner's alone; another program's SQLite file and a damaged one
// are refused at open, before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite.h"

namespace desk {

enum class Queue { kOpen, kPostponed, kExecuting, kArchive, kAnnulled };
std::string_view QueueName(Queue queue);
std::optional<Queue> QueueByName(std::string_view name);
// Archived and annulled blanks are done: they are released once stored.
inline bool IsActive(Queue queue) {
  return queue == Queue::kOpen || queue == Queue::kPostponed || queue == Queue::kExecuting;
}

struct StoredBlank {
  std::int64_t id = 0;
  std::int32_t status = -1;
  Queue queue = Queue::kOpen;
  std::string data;  // the data text, code page 1251
  double created = 0;
  double updated = 0;
  std::int64_t order_index = -1;  // the day's order it was placed for; -1 for none
  std::string caller;             // the calling number the order was placed for
  std::int64_t duplicate_of = 0;  // the blank it copies
  bool wants_copy = false;        // once archived, the caller orders another talk
  bool print_due = false;         // archived and not printed yet
};

// What a new blank is placed for: kept with its row, so a resumed order goes on with its plan.
struct OrderOrigin {
  std::int64_t index = -1;
  std::string caller;
  std::int64_t duplicate_of = 0;
  bool wants_copy = false;
};

struct JournalLine {
  double time = 0;
  Queue queue = Queue::kOpen;
  std::int32_t status = -1;
  std::string what;
};

class Store {
 public:
  static constexpr int kSchemaVersion = 3;
  static constexpr std::int32_t kApplicationId = 0x54444B31;  // "TDK1"
  // The WAL's size at its checkpoint (8192 pages of 1 KB) and room for the pages written back.
  static constexpr std::uint64_t kRoomNeeded = 12u << 20;

  // Opens or creates the database at `path` (":memory:" for one in memory) and takes it.
  // Read-only, it neither creates nor changes a file. Raises DbError.
  explicit Store(const std::string& path, Db::Access access = Db::Access::kCreate);
  ~Store();

  Db& Database() { return db_; }

  struct Session;
  // A new blank row in the open queue, and the session's count of placed orders, in one
  // transaction; the blank's id.
  std::int64_t AddBlank(double now, const Session* session = nullptr,
                        const OrderOrigin& origin = {});
  // Stores the data text and the status; a change of queue or status goes to the journal. A
  // blank that comes into the archive queue here is due to be printed when `print_archived`.
  // One transaction (a part of the caller's when one is open).
  void Save(std::int64_t id, std::string_view data, std::int32_t status, Queue queue, double now,
            std::string_view what = {}, bool print_archived = false);
  // A talk second: the seconds of the blank's talk so far, in a small row of their own instead of
  // the whole data text. Read back (Get, All, Active) as the text's talk seconds until the text
  // is stored again. One statement, in the caller's transaction when one is open.
  void SaveTalk(std::int64_t id, std::int32_t seconds, double now);
  void MarkPrinted(std::int64_t id);
  // Removes the blank's row and its journal: an order given up before anything was entered.
  void Delete(std::int64_t id);
  // Archived blanks not printed yet; archived blanks whose caller wanted another talk and that
  // have no copy yet.
  std::vector<std::int64_t> DuePrints();
  std::vector<std::int64_t> DueCopies();
  // The latest time stored, 0 for none: a resumed day's clock goes on from there.
  double LastTime();
  std::optional<StoredBlank> Get(std::int64_t id);
  std::vector<StoredBlank> All();
  std::vector<StoredBlank> Active();
  std::vector<JournalLine> Journal(std::int64_t id);

  // The operator session: who works and since when; the orders the day has placed so far.
  struct Session {
    std::int32_t operator_id = 0;
    double started = 0;
    std::int64_t orders_placed = 0;
    std::uint64_t seed = 0;
  };
  std::optional<Session> LoadSession();
  void SaveSession(const Session& session);

 private:
  void CheckFile(const std::string& path);
  void CheckServer(const std::string& shown);
  bool HasMeta();
  void CreateSchema();
  std::vector<StoredBlank> Select(const std::string& where);

  Db db_;
  std::string columns_;
  std::unique_ptr<Stmt> get_;
  std::unique_ptr<Stmt> update_;
  std::unique_ptr<Stmt> journal_;
  std::unique_ptr<Stmt> talk_;
  std::unique_ptr<Stmt> talk_done_;
  bool has_talk_ = true;  // false for an older database read without upgrading it
};

// The data text with its talk seconds set to `seconds`.
std::string WithTalk(std::string_view data, std::int64_t seconds);

}  // namespace desk
