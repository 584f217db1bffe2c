// The desk's store: one SQLite database with a versioned schema, holding the blanks (status,
// queue, data text, times), the operator session and a journal of status changes. WAL with
// synchronous=NORMAL: a killed process loses nothing committed. The database is held
// exclusively, so a second desk on the same file is refused rather than interleaved.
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
};

struct JournalLine {
  double time = 0;
  Queue queue = Queue::kOpen;
  std::int32_t status = -1;
  std::string what;
};

class Store {
 public:
  static constexpr int kSchemaVersion = 1;

  // Opens or creates the database at `path` (":memory:" for one in memory) and takes it.
  explicit Store(const std::string& path);
  ~Store();

  Db& Database() { return db_; }

  struct Session;
  // A new blank row in the open queue, and the session's count of placed orders, in one
  // transaction; the blank's id.
  std::int64_t AddBlank(double now, const Session* session = nullptr);
  // Stores the data text and the status; a change of queue or status goes to the journal.
  // One transaction.
  void Save(std::int64_t id, std::string_view data, std::int32_t status, Queue queue, double now,
            std::string_view what = {});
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
  void CreateSchema();
  std::vector<StoredBlank> Select(const char* sql);

  Db db_;
  std::unique_ptr<Stmt> get_;
  std::unique_ptr<Stmt> update_;
  std::unique_ptr<Stmt> journal_;
};

}  // namespace desk
