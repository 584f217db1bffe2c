#include "store.h"

#include "text.h"
#include "transit_host.h"

namespace desk {

namespace {

// Indexed by the Queue enumerators' values, so this order must match the enum's: kOpen is 0 and
// "open", kAnnulled is 4 and "annulled".
constexpr const char* kQueueNames[] = {"open", "postponed", "executing", "archive", "annulled"};

constexpr const char* kSchema = R"(
CREATE TABLE blanks(
  id INTEGER PRIMARY KEY,
  status INTEGER NOT NULL DEFAULT -1,
  queue TEXT NOT NULL DEFAULT 'open',
  data BLOB NOT NULL DEFAULT x'',
  created REAL NOT NULL,
  updated REAL NOT NULL,
  order_index INTEGER NOT NULL DEFAULT -1,
  caller TEXT NOT NULL DEFAULT '',
  duplicate_of INTEGER NOT NULL DEFAULT 0,
  wants_copy INTEGER NOT NULL DEFAULT 0,
  print_due INTEGER NOT NULL DEFAULT 0);
CREATE INDEX blanks_by_queue ON blanks(queue);
CREATE INDEX blanks_by_original ON blanks(duplicate_of) WHERE duplicate_of <> 0;
CREATE INDEX blanks_due ON blanks(id) WHERE print_due <> 0 OR wants_copy <> 0;
CREATE TABLE journal(
  seq INTEGER PRIMARY KEY,
  blank INTEGER NOT NULL REFERENCES blanks(id),
  time REAL NOT NULL,
  queue TEXT NOT NULL,
  status INTEGER NOT NULL,
  what TEXT NOT NULL);
CREATE INDEX journal_by_blank ON journal(blank);
CREATE TABLE talk(
  blank INTEGER PRIMARY KEY REFERENCES blanks(id),
  seconds INTEGER NOT NULL,
  time REAL NOT NULL);
CREATE TABLE session(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  operator INTEGER NOT NULL,
  started REAL NOT NULL,
  orders_placed INTEGER NOT NULL,
  seed INTEGER NOT NULL);
)";

// Version 1 to 2: what each blank was placed for, and the archive's due printouts and copies.
constexpr const char* kUpgrade1 = R"(
ALTER TABLE blanks ADD COLUMN order_index INTEGER NOT NULL DEFAULT -1;
ALTER TABLE blanks ADD COLUMN caller TEXT NOT NULL DEFAULT '';
ALTER TABLE blanks ADD COLUMN duplicate_of INTEGER NOT NULL DEFAULT 0;
ALTER TABLE blanks ADD COLUMN wants_copy INTEGER NOT NULL DEFAULT 0;
ALTER TABLE blanks ADD COLUMN print_due INTEGER NOT NULL DEFAULT 0;
CREATE INDEX blanks_by_original ON blanks(duplicate_of) WHERE duplicate_of <> 0;
CREATE INDEX blanks_due ON blanks(id) WHERE print_due <> 0 OR wants_copy <> 0;
)";

// Version 2 to 3: a talk's seconds stored each second in a row of their own, newer than the
// blank's data text while the row is there.
constexpr const char* kUpgrade2 = R"(
CREATE TABLE IF NOT EXISTS talk(
  blank INTEGER PRIMARY KEY REFERENCES blanks(id),
  seconds INTEGER NOT NULL,
  time REAL NOT NULL);
)";

// Twelve columns at fixed indices that BlankOfRow reads by number; the last is NULL when the blank
// has no talk row.
constexpr const char* kColumns =
    "id, status, queue, data, created, updated, order_index, caller, duplicate_of, wants_copy, "
    "print_due, (SELECT seconds FROM talk WHERE talk.blank = blanks.id)";
// Older databases read without upgrading them (read-only) have none of the newer columns or
// tables.
constexpr const char* kColumns1 =
    "id, status, queue, data, created, updated, -1, '', 0, 0, 0, NULL";
// The older column lists keep the same twelve positions by putting constants where a column is
// missing, so BlankOfRow needs no version check.
constexpr const char* kColumns2 =
    "id, status, queue, data, created, updated, order_index, caller, duplicate_of, wants_copy, "
    "print_due, NULL";

// The first column of the first row as an integer, or 0 when the query yields no row.
std::int64_t Pragma(Db& db, const char* sql) {
  Stmt pragma(db, sql);
  return pragma.Step() ? pragma.Int(0) : 0;
}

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

Store::Store(const std::string& path, Db::Access access) : db_(path, access), columns_(kColumns) {
  CheckFile(path);
  if (!db_.ReadOnly()) {
    // A blank is stored every talk second: small pages keep each commit's WAL frame small
    // (takes effect when the database is created), and rarer checkpoints keep their syncs few.
    // The WAL is cut back after each checkpoint, so the room it needs stays what one takes.
    db_.Exec("PRAGMA page_size=1024");
    db_.Exec("PRAGMA journal_mode=WAL");
    db_.Exec("PRAGMA wal_autocheckpoint=8192");
    db_.Exec("PRAGMA journal_size_limit=16777216");
    db_.Exec("PRAGMA synchronous=NORMAL");
    db_.Exec("PRAGMA locking_mode=EXCLUSIVE");
  }
  db_.Exec("PRAGMA foreign_keys=ON");
  CreateSchema();
  // A read-only store prepares none of the write statements; Save and SaveTalk check for the null
  // pointers.
  if (db_.ReadOnly()) return;  // nothing is stored through it
  get_ = std::make_unique<Stmt>(db_, "SELECT status, queue FROM blanks WHERE id = ?1");
  // print_due becomes 1 only when ?6 is set and the row moves into 'archive' from another queue; a
  // blank stored again while already archived keeps its flag.
  update_ = std::make_unique<Stmt>(
      db_,
      "UPDATE blanks SET data = ?2, status = ?3, queue = ?4, updated = ?5, print_due = CASE WHEN "
      "?6 AND ?4 = 'archive' AND queue <> 'archive' THEN 1 ELSE print_due END WHERE id = ?1");
  journal_ = std::make_unique<Stmt>(
      db_, "INSERT INTO journal(blank, time, queue, status, what) VALUES (?1, ?2, ?3, ?4, ?5)");
  talk_ = std::make_unique<Stmt>(db_,
                                 "INSERT INTO talk(blank, seconds, time) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT(blank) DO UPDATE SET seconds = ?2, time = ?3");
  talk_done_ = std::make_unique<Stmt>(db_, "DELETE FROM talk WHERE blank = ?1");
}

Store::~Store() = default;

// Refuses a damaged file and another program's before anything is written to it.
void Store::CheckFile(const std::string& path) {
  const std::string recover = "; keep a copy and recover what it holds with: sqlite3 " + path +
                              " .recover | sqlite3 recovered.db";
  try {
    Stmt check(db_, "PRAGMA quick_check(1)");
    if (!check.Step() || check.Text(0) != "ok")
      throw DbRefused("the database " + path + " is damaged" + recover);
  } catch (const DbError& e) {
    // The low byte of an extended result code is its primary code, so every extended variant of
    // SQLITE_NOTADB lands here.
    if ((e.Code() & 0xFF) == SQLITE_NOTADB)
      throw DbRefused(path + " is not a database of this desk");
    if (e.Corrupt()) throw DbRefused("the database " + path + " is damaged" + recover);
    throw;
  }
  const std::int64_t id = Pragma(db_, "PRAGMA application_id");
  if (id == kApplicationId) return;
  const std::int64_t tables = Pragma(db_, "SELECT count(*) FROM sqlite_master");
  const std::int64_t ours =
      Pragma(db_,
             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
             "('meta', 'blanks', 'journal', 'session')");
  // Id 0 is a new file, or this desk's own from before it stamped its files.
  if (id != 0 || (tables > 0 && ours != 4)) {
    throw DbRefused(path + " is another program's database, not this desk's");
  }
}

void Store::CreateSchema() {
  Stmt schema_table(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
  const bool has_meta = schema_table.Step() && schema_table.Int(0) > 0;
  std::int64_t found = 0;
  if (has_meta) {
    Stmt version(db_, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'schema'");
    found = version.Step() ? version.Int(0) : 0;
  }
  // A meta table without a 'schema' row reads as version 0 and is refused here, just as a version
  // newer than kSchemaVersion is.
  if (found > kSchemaVersion || (has_meta && found <= 0)) {
    throw DbRefused("the database has schema version " + std::to_string(found) +
                    ", this desk reads " + std::to_string(kSchemaVersion));
  }
  if (db_.ReadOnly()) {
    // Without a meta table there is nothing to read, and a read-only store cannot create the
    // schema.
    if (found == 0) throw DbRefused("the database is empty: no day has run on it");
    if (found == 1) columns_ = kColumns1;
    if (found == 2) columns_ = kColumns2;
    has_talk_ = found >= 3;
    return;
  }
  // The write takes the exclusive lock at once: a database held by another desk fails here.
  Transaction tx(db_);
  if (found == 0) {
    db_.Exec("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db_.Exec(kSchema);
    Stmt put(db_, "INSERT INTO meta(key, value) VALUES ('schema', ?1)");
    put.Bind(1, std::to_string(kSchemaVersion)).Run();
  } else if (found < kSchemaVersion) {
    // Each step runs in order: version 1 takes kUpgrade1 and then kUpgrade2, versions 2 and 3 take
    // kUpgrade2 only, and its IF NOT EXISTS makes that a no-op where the talk table is already
    // there.
    if (found == 1) db_.Exec(kUpgrade1);
    db_.Exec(kUpgrade2);
    db_.Exec(
        ("UPDATE meta SET value = '" + std::to_string(kSchemaVersion) + "' WHERE key = 'schema'")
            .c_str());
  }
  // Stamped on every writable open, so a file accepted above with id 0 carries the desk's id from
  // then on.
  db_.Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
  tx.Commit();
}

std::int64_t Store::AddBlank(double now, const Session* session, const OrderOrigin& origin) {
  Transaction tx(db_);
  Stmt insert(db_,
              "INSERT INTO blanks(created, updated, order_index, caller, duplicate_of, wants_copy) "
              "VALUES (?1, ?1, ?2, ?3, ?4, ?5)");
  // Status and queue take their column defaults (-1 and 'open'), and created and updated both get
  // `now` through the shared ?1.
  insert.Bind(1, now)
      .Bind(2, origin.index)
      .Bind(3, origin.caller)
      .Bind(4, origin.duplicate_of)
      .Bind(5, std::int64_t{origin.wants_copy});
  insert.Run();
  // Read on the same connection inside the still-open transaction, so it is this insert's row id.
  const std::int64_t id = sqlite3_last_insert_rowid(db_.Handle());
  // SaveSession's own Transaction is a savepoint of this one, so the blank and the session count
  // commit together or not at all.
  if (session != nullptr) SaveSession(*session);
  tx.Commit();
  return id;
}

void Store::Save(std::int64_t id, std::string_view data, std::int32_t status, Queue queue,
                 double now, std::string_view what, bool print_archived) {
  if (!update_) throw DbRefused("the database is open for reading only");
  Transaction tx(db_);
  get_->Bind(1, id);
  const bool found = get_->Step();
  // A missing row counts as changed. For example, a blank stored as status 5 in 'open' again, with
  // an empty `what`, writes no journal line.
  const bool changed = !found || get_->Int(0) != status || get_->Text(1) != QueueName(queue);
  // Resets the cached statement and clears its bindings, so the next Save binds anew.
  get_->Reset();
  update_->Bind(1, id)
      .BindBlob(2, data)
      .Bind(3, std::int64_t{status})
      .Bind(4, QueueName(queue))
      .Bind(5, now)
      .Bind(6, std::int64_t{print_archived});
  update_->Run();
  // The text holds the talk's seconds now.
  talk_done_->Bind(1, id).Run();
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

void Store::SaveTalk(std::int64_t id, std::int32_t seconds, double now) {
  // SaveTalk opens no Transaction of its own: a lone call commits on its own, and one made inside
  // the caller's transaction becomes part of it.
  if (!talk_) throw DbRefused("the database is open for reading only");
  talk_->Bind(1, id).Bind(2, std::int64_t{seconds}).Bind(3, now).Run();
}

std::string WithTalk(std::string_view data, std::int64_t seconds) {
  DataText text(data);
  text.Set(PT_DATA_KEY_TALK_SECONDS, std::to_string(seconds));
  return text.Join();
}

namespace {

// A blank from a row of the columns above; the talk's seconds stored after its text go into it.
StoredBlank BlankOfRow(Stmt& row) {
  StoredBlank b;
  b.id = row.Int(0);
  b.status = static_cast<std::int32_t>(row.Int(1));
  // A queue name not found in kQueueNames reads as kOpen.
  b.queue = QueueByName(row.Text(2)).value_or(Queue::kOpen);
  b.data = row.Text(3);
  b.created = row.Real(4);
  b.updated = row.Real(5);
  b.order_index = row.Int(6);
  b.caller = row.Text(7);
  b.duplicate_of = row.Int(8);
  b.wants_copy = row.Int(9) != 0;
  b.print_due = row.Int(10) != 0;
  // A talk row is newer than the stored text, so its seconds replace the text's talk seconds.
  if (!row.IsNull(11)) b.data = WithTalk(b.data, row.Int(11));
  return b;
}

}  // namespace

std::vector<StoredBlank> Store::Select(const std::string& where) {
  // `where` is pasted into the SQL as it stands, and columns_ matches the schema version that was
  // found.
  Stmt select(db_, ("SELECT " + columns_ + " FROM blanks " + where).c_str());
  std::vector<StoredBlank> out;
  while (select.Step()) out.push_back(BlankOfRow(select));
  return out;
}

std::optional<StoredBlank> Store::Get(std::int64_t id) {
  Stmt select(db_, ("SELECT " + columns_ + " FROM blanks WHERE id = ?1").c_str());
  select.Bind(1, id);
  if (!select.Step()) return std::nullopt;
  return BlankOfRow(select);
}

std::vector<StoredBlank> Store::All() {
  return Select("ORDER BY id");
}

std::vector<StoredBlank> Store::Active() {
  return Select("WHERE queue IN ('open', 'postponed', 'executing') ORDER BY id");
}

void Store::Delete(std::int64_t id) {
  Transaction tx(db_);
  // Journal and talk rows reference blanks(id) and foreign_keys is on, so they go first; removing
  // the blank first would fail the key check.
  Stmt(db_, "DELETE FROM journal WHERE blank = ?1").Bind(1, id).Run();
  Stmt(db_, "DELETE FROM talk WHERE blank = ?1").Bind(1, id).Run();
  Stmt(db_, "DELETE FROM blanks WHERE id = ?1").Bind(1, id).Run();
  tx.Commit();
}

void Store::MarkPrinted(std::int64_t id) {
  Transaction tx(db_);
  Stmt done(db_, "UPDATE blanks SET print_due = 0 WHERE id = ?1");
  done.Bind(1, id).Run();
  tx.Commit();
}

namespace {

std::vector<std::int64_t> Ids(Db& db, const char* sql) {
  Stmt select(db, sql);
  std::vector<std::int64_t> ids;
  while (select.Step()) ids.push_back(select.Int(0));
  return ids;
}

}  // namespace

std::vector<std::int64_t> Store::DuePrints() {
  // Repeats the condition of the blanks_due partial index so that the index can serve the query;
  // print_due <> 0 then picks the printouts.
  return Ids(db_,
             "SELECT id FROM blanks WHERE (print_due <> 0 OR wants_copy <> 0) AND print_due <> 0 "
             "ORDER BY id");
}

std::vector<std::int64_t> Store::DueCopies() {
  // A blank leaves this list once any row names it in duplicate_of: archived blank 7 with
  // wants_copy is due until a blank with duplicate_of = 7 is added.
  return Ids(
      db_,
      "SELECT id FROM blanks b WHERE (print_due <> 0 OR wants_copy <> 0) AND wants_copy <> 0 "
      "AND queue = 'archive' AND NOT EXISTS (SELECT 1 FROM blanks c WHERE "
      "c.duplicate_of = b.id AND c.duplicate_of <> 0) ORDER BY id");
}

double Store::LastTime() {
  // coalesce turns an empty table's NULL max into 0, so an empty store yields 0; the talk table is
  // read only when the schema has it.
  Stmt last(db_, has_talk_ ? "SELECT max(coalesce((SELECT max(updated) FROM blanks), 0), "
                             "coalesce((SELECT max(time) FROM journal), 0), "
                             "coalesce((SELECT max(time) FROM talk), 0))"
                           : "SELECT max(coalesce((SELECT max(updated) FROM blanks), 0), "
                             "coalesce((SELECT max(time) FROM journal), 0))");
  return last.Step() ? last.Real(0) : 0;
}

std::vector<JournalLine> Store::Journal(std::int64_t id) {
  // Ordered by seq, which is insertion order, so the lines come out in the order they were
  // written.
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
  // The seed is stored as a signed 64-bit integer and cast back, so its bit pattern survives even
  // above INT64_MAX.
  return Session{static_cast<std::int32_t>(select.Int(0)), select.Real(1), select.Int(2),
                 static_cast<std::uint64_t>(select.Int(3))};
}

void Store::SaveSession(const Session& s) {
  Transaction tx(db_);
  // There is at most one session row, because id is fixed to 1 by the table's CHECK, and the
  // upsert overwrites every field of it.
  Stmt put(
      db_,
      "INSERT INTO session(id, operator, started, orders_placed, seed) VALUES (1, ?1, ?2, ?3, ?4) "
      "ON CONFLICT(id) DO UPDATE SET operator = ?1, started = ?2, orders_placed = ?3, seed = ?4");
  put.Bind(1, std::int64_t{s.operator_id})
      .Bind(2, s.started)
      .Bind(3, s.orders_placed)
      .Bind(4, static_cast<std::int64_t>(s.seed));
  put.Run();
  tx.Commit();
}

}  // namespace desk
