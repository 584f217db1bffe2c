// The desk's store: one database with a versioned schema, holding the blanks (status, queue,
// data text, times, the order they were placed for), the operator session and a journal of
// status changes. On a SQLite file: WAL with synchronous=NORMAL, so a killed process loses nothing
// committed; the file is held exclusively, so a second desk on it is refused rather than
// interleaved; the file is the owner's alone; another program's SQLite file and a damaged one are
// refused at open, before anything is written. On a PostgreSQL server the same schema is shared
// by the desks of a centre, each holding the blanks it works on (Share); a database with another
// program's tables is refused untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

// A write of a blank of a shared queue that this desk no longer holds: its lease ran out and
// another desk may have taken the order. The step that tried it writes nothing.
class LeaseLost : public DbError {
 public:
  explicit LeaseLost(std::int64_t id)
      : DbError("blank " + std::to_string(id) + " is no longer held by this desk", 0, {}, "TD001"),
        id_(id) {}
  std::int64_t Id() const { return id_; }

 private:
  std::int64_t id_;
};

// A new order of a shared day whose number another desk placed first: nothing was written, and
// the session is read again.
class OrderTaken : public DbError {
 public:
  OrderTaken() : DbError("another desk placed this order of the day", 0, {}, "TD002") {}
};

// A blank the sweep gave back to its queue: the desk that stopped holding it, and whether a talk
// had begun on it.
struct Returned {
  std::int64_t id = 0;
  std::int32_t desk = 0;
  bool interrupted = false;
};

struct JournalLine {
  double time = 0;
  Queue queue = Queue::kOpen;
  std::int32_t status = -1;
  std::string what;
  std::int32_t desk = 0;  // the desk of a shared queue that wrote it
};

class Store {
 public:
  static constexpr int kSchemaVersion = 4;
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
  // Every stored blank's queue and data text (with its talk's seconds), row by row: a long
  // day's blanks need not all be in memory at once.
  void EachBlank(const std::function<void(Queue, const std::string&)>& each);
  // The tariff engine's ledger: the talk seconds and the amount charged in all.
  std::pair<std::int64_t, std::int64_t> Charged();

  // The operator session: who works and since when; the orders the day has placed so far.
  struct Session {
    std::int32_t operator_id = 0;
    double started = 0;
    std::int64_t orders_placed = 0;
    std::uint64_t seed = 0;
  };
  std::optional<Session> LoadSession();
  void SaveSession(const Session& session);

  // A shared queue (a server's database), used by desk `desk`. Blanks it places or claims are
  // held by it under a lease of `lease_seconds` (the server's clock) and a generation; every
  // later write of such a blank is fenced by both, and a write of a blank it lost raises
  // LeaseLost. Its session's count of orders is shared with the other desks: AddBlank raises
  // OrderTaken when another desk placed that order first. The blanks it held before it stopped
  // go back to their queues now.
  void Share(std::int32_t desk, double lease_seconds, double now);
  bool Shared() const { return desk_ != 0; }
  std::int32_t DeskId() const { return desk_; }
  bool Holds(std::int64_t id) const { return held_.count(id) != 0; }
  // Takes blank `id` when no desk holds it (true when this desk holds it already). One short
  // transaction; every write of a blank held by nobody is refused.
  bool Claim(std::int64_t id);
  // The first free blank of the active queues after `after`, taken; nullopt when none.
  std::optional<std::int64_t> ClaimNext(std::int64_t after = 0);
  // The first free done blank with a printout or a copy still due, taken.
  std::optional<std::int64_t> ClaimDue();
  // Gives a held blank back to its queue.
  void Let(std::int64_t id);
  // Renews this desk's leases; the blanks it found lost meanwhile.
  std::vector<std::int64_t> Heartbeat();
  // Gives the blanks whose lease ran out back to their queues, with a journal line naming the
  // desk that stopped (the time: `now`), and voids the tariff services that desk left running,
  // so that nothing of them is charged; the taker charges the stored seconds once.
  std::vector<Returned> Sweep(double now);
  // The desk holding each held blank.
  std::vector<std::pair<std::int64_t, std::int32_t>> Holders();
  // For the screens: a notice on the server's channel "desk_blanks" at the commit.
  void Notify(std::int64_t id);
  // The screens learn of other desks' changes from those notices: Listen starts listening and
  // gives the connection's socket to watch (-1 without a shared queue); Noticed says whether a
  // notice of another desk has come since it was last asked (reads what arrived, never waits).
  // A connection that fails while read stops the listening: Listening() turns false, and the
  // socket is no longer to be watched.
  int Listen();
  bool Noticed();
  bool Listening() const { return listening_; }

 private:
  std::vector<Returned> GiveBack(const char* which, double now);
  void Held(Stmt& claimed);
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
  std::unique_ptr<Stmt> notify_;
  std::int32_t desk_ = 0;  // the desk of a shared queue; 0 for a desk of its own
  double lease_ = 30;
  bool listening_ = false;
  std::map<std::int64_t, std::int64_t> held_;  // blank -> generation
  bool has_talk_ = true;  // false for an older database read without upgrading it
  bool has_desks_ = true;
};

// The data text with its talk seconds set to `seconds`.
std::string WithTalk(std::string_view data, std::int64_t seconds);

}  // namespace desk
