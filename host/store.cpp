#include "store.h"

namespace desk {

namespace {

constexpr const char* kQueueNames[] = {"open", "postponed", "executing", "archive", "annulled"};

constexpr const char* kSchema = R"(
CREATE TABLE blanks(
  id INTEGER PRIMARY KEY,
  status INTEGER NOT NULL DEFAULT -1,
  queue TEXT NOT NULL DEFAULT 'open',
  data BLOB NOT NULL DEFAULT x'',
  created REAL NOT NULL,
  updated REAL NOT NULL);
CREATE INDEX blanks_by_queue ON blanks(queue);
CREATE TABLE journal(
  seq INTEGER PRIMARY KEY,
  blank INTEGER NOT NULL REFERENCES blanks(id),
  time REAL NOT NULL,
  queue TEXT NOT NULL,
  status INTEGER NOT NULL,
  what TEXT NOT NULL);
CREATE INDEX journal_by_blank ON journal(blank);
CREATE TABLE session(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  operator INTEGER NOT NULL,
  started REAL NOT NULL,
  orders_placed INTEGER NOT NULL,
  seed INTEGER NOT NULL);
)";

}  // namespace

std::string_view QueueName(Queue queue) {
  return kQueueNames[static_cast<int>(queue)];
}

std::optional<Queue> QueueByName(std::string_view name) {
  for (int i = 0; i < 5; ++i) {
    if (name == kQueueNames[i]) return static_cast<Queue>(i);
  }
  return std::nullopt;
}

Store::Store(const std::string& path) : db_(path, true) {
  // A blank is stored every talk second: small pages keep each commit's WAL frame small (takes
  // effect when the database is created), and rarer checkpoints keep their syncs few.
  db_.Exec("PRAGMA page_size=1024");
  db_.Exec("PRAGMA journal_mode=WAL");
  db_.Exec("PRAGMA wal_autocheckpoint=8192");
  db_.Exec("PRAGMA synchronous=NORMAL");
  db_.Exec("PRAGMA locking_mode=EXCLUSIVE");
  db_.Exec("PRAGMA foreign_keys=ON");
  CreateSchema();
  get_ = std::make_unique<Stmt>(db_, "SELECT status, queue FROM blanks WHERE id = ?1");
  update_ = std::make_unique<Stmt>(
      db_, "UPDATE blanks SET data = ?2, status = ?3, queue = ?4, updated = ?5 WHERE id = ?1");
  journal_ = std::make_unique<Stmt>(
      db_, "INSERT INTO journal(blank, time, queue, status, what) VALUES (?1, ?2, ?3, ?4, ?5)");
}

Store::~Store() = default;

void Store::CreateSchema() {
  // The write takes the exclusive lock at once: a database held by another desk fails here.
  Transaction tx(db_);
  db_.Exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  Stmt version(db_, "SELECT value FROM meta WHERE key = 'schema'");
  const int found = version.Step() ? std::stoi(version.Text(0)) : 0;
  if (found == 0) {
    db_.Exec(kSchema);
    Stmt put(db_, "INSERT INTO meta(key, value) VALUES ('schema', ?1)");
    put.Bind(1, std::to_string(kSchemaVersion)).Run();
  } else if (found != kSchemaVersion) {
    throw DbError("the database has schema version " + std::to_string(found) +
                      ", this desk reads " + std::to_string(kSchemaVersion),
                  SQLITE_MISMATCH);
  }
  tx.Commit();
}

std::int64_t Store::AddBlank(double now, const Session* session) {
  Transaction tx(db_);
  Stmt insert(db_, "INSERT INTO blanks(created, updated) VALUES (?1, ?1)");
  insert.Bind(1, now).Run();
  const std::int64_t id = sqlite3_last_insert_rowid(db_.Handle());
  if (session != nullptr) SaveSession(*session);
  tx.Commit();
  return id;
}

void Store::Save(std::int64_t id, std::string_view data, std::int32_t status, Queue queue,
                 double now, std::string_view what) {
  Transaction tx(db_);
  get_->Bind(1, id);
  const bool found = get_->Step();
  const bool changed = !found || get_->Int(0) != status || get_->Text(1) != QueueName(queue);
  get_->Reset();
  update_->Bind(1, id)
      .BindBlob(2, data)
      .Bind(3, std::int64_t{status})
      .Bind(4, QueueName(queue))
      .Bind(5, now);
  update_->Run();
  if (changed || !what.empty()) {
    journal_->Bind(1, id)
        .Bind(2, now)
        .Bind(3, QueueName(queue))
        .Bind(4, std::int64_t{status})
        .Bind(5, what);
    journal_->Run();
  }
  tx.Commit();
}

namespace {

// A blank from a row of "id, status, queue, data, created, updated".
StoredBlank BlankOfRow(Stmt& row) {
  StoredBlank b;
  b.id = row.Int(0);
  b.status = static_cast<std::int32_t>(row.Int(1));
  b.queue = QueueByName(row.Text(2)).value_or(Queue::kOpen);
  b.data = row.Text(3);
  b.created = row.Real(4);
  b.updated = row.Real(5);
  return b;
}

}  // namespace

std::vector<StoredBlank> Store::Select(const char* sql) {
  Stmt select(db_, sql);
  std::vector<StoredBlank> out;
  while (select.Step()) out.push_back(BlankOfRow(select));
  return out;
}

std::optional<StoredBlank> Store::Get(std::int64_t id) {
  Stmt select(db_, "SELECT id, status, queue, data, created, updated FROM blanks WHERE id = ?1");
  select.Bind(1, id);
  if (!select.Step()) return std::nullopt;
  return BlankOfRow(select);
}

std::vector<StoredBlank> Store::All() {
  return Select("SELECT id, status, queue, data, created, updated FROM blanks ORDER BY id");
}

std::vector<StoredBlank> Store::Active() {
  return Select(
      "SELECT id, status, queue, data, created, updated FROM blanks "
      "WHERE queue IN ('open', 'postponed', 'executing') ORDER BY id");
}

std::vector<JournalLine> Store::Journal(std::int64_t id) {
  Stmt select(db_, "SELECT time, queue, status, what FROM journal WHERE blank = ?1 ORDER BY seq");
  select.Bind(1, id);
  std::vector<JournalLine> out;
  while (select.Step()) {
    out.push_back({select.Real(0), QueueByName(select.Text(1)).value_or(Queue::kOpen),
                   static_cast<std::int32_t>(select.Int(2)), select.Text(3)});
  }
  return out;
}

std::optional<Store::Session> Store::LoadSession() {
  Stmt select(db_, "SELECT operator, started, orders_placed, seed FROM session WHERE id = 1");
  if (!select.Step()) return std::nullopt;
  return Session{static_cast<std::int32_t>(select.Int(0)), select.Real(1), select.Int(2),
                 static_cast<std::uint64_t>(select.Int(3))};
}

void Store::SaveSession(const Session& s) {
  Stmt put(
      db_,
      "INSERT INTO session(id, operator, started, orders_placed, seed) VALUES (1, ?1, ?2, ?3, ?4) "
      "ON CONFLICT(id) DO UPDATE SET operator = ?1, started = ?2, orders_placed = ?3, seed = ?4");
  put.Bind(1, std::int64_t{s.operator_id})
      .Bind(2, s.started)
      .Bind(3, s.orders_placed)
      .Bind(4, static_cast<std::int64_t>(s.seed));
  put.Run();
}

}  // namespace desk
