#include "sqlite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace desk {

namespace {

// Makes `path` readable by its owner only: created so when missing (never through a link),
// tightened when found wider. The WAL and shared-memory files SQLite makes take its mode.
void MakePrivate(const std::string& path, bool create) {
  if (create) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // whatever the umask took away
      ::close(fd);
      return;
    }
    if (errno != EEXIST) return;  // SQLite says why when it opens
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    const std::string file = path + suffix;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(file.c_str(), st.st_mode & 0700);
  }
}

// The crash point of the crash tests: the commit at which the process stops, 0 for none.
long CrashAtCommit() {
  static const long at = [] {
    const char* value = std::getenv("TRANSIT_DESK_CRASH_AT_COMMIT");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  return at;
}

}  // namespace

Db::Db(const std::string& path, Access access) : access_(access) {
  if (pg::IsUrl(path)) {
    pg_ = std::make_unique<pg::Connection>(path);
    if (access == Access::kReadOnly) pg_->Exec("SET default_transaction_read_only = on");
    return;
  }
  const bool memory = path == ":memory:";
  int flags = SQLITE_OPEN_URI;
  std::string name = path;
  if (access == Access::kReadOnly) {
    flags |= SQLITE_OPEN_READONLY;
    // Without a WAL of commits beside it the file holds them all: it is read as immutable, so
    // no WAL or index file is made beside it (nor needed where the folder cannot be written).
    // The WAL of a desk that was stopped is read the ordinary way, through SQLite's index file.
    struct stat wal {};
    const bool commits_in_wal = ::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
    if (!memory && !commits_in_wal && path.find_first_of("?#%") == std::string::npos) {
      char* uri = sqlite3_mprintf("file:%q?immutable=1", path.c_str());
      if (uri != nullptr) name = uri;
      sqlite3_free(uri);
    }
  } else {
    flags |= SQLITE_OPEN_READWRITE | (access == Access::kCreate ? SQLITE_OPEN_CREATE : 0);
    if (!memory) MakePrivate(path, access == Access::kCreate);
  }
  // A plain path is never read as a URI unless it was made one above.
  if (name == path) flags &= ~SQLITE_OPEN_URI;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open " + path + ": " + why, code, why);
  }
  sqlite3_extended_result_codes(db_, 1);
}

Db::~Db() {
  for (const auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Db::Fail(const std::string& doing) const {
  if (pg_) pg_->Fail(doing);
  const std::string why = sqlite3_errmsg(db_);
  throw DbError(doing + ": " + why, sqlite3_extended_errcode(db_), why);
}

void Db::Exec(const char* sql) {
  if (pg_) return pg_->Exec(sql);
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

void Db::Run(const char* sql) {
  if (pg_) {
    pg_->Run(pg::Placeholders(sql), {});
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  for (const auto& [text, prepared] : prepared_) {
    if (text == sql) stmt = prepared;
  }
  if (stmt == nullptr) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      Fail(sql);
    prepared_.emplace_back(sql, stmt);
  }
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    const std::string why = sqlite3_errmsg(db_);
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt);
    throw DbError(std::string(sql) + ": " + why, code, why);
  }
  sqlite3_reset(stmt);
}

bool Db::InTransaction() const {
  return pg_ ? pg_->InTransaction() : sqlite3_get_autocommit(db_) == 0;
}

void Db::LockSchema() {
  // Any constant both sides agree on: the desk's application id.
  if (pg_) pg_->Run("SELECT pg_advisory_xact_lock(1413761841)", {});
}

void Db::Quietly(const char* sql) noexcept {
  if (pg_) {
    const pg::Result dropped(PQexec(pg_->Handle(), sql));
  } else {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  }
}

Stmt::Stmt(const Db& db, const char* sql) : db_(db) {
  if (db.Server() != nullptr) {
    sql_ = pg::Placeholders(sql);
    return;
  }
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) db.Fail(sql);
}

Stmt::~Stmt() {
  sqlite3_finalize(stmt_);
}

void Stmt::Param(int index, std::string value, bool binary) {
  const auto at = static_cast<std::size_t>(index - 1);
  if (params_.size() <= at) params_.resize(at + 1);
  params_[at] = pg::Param{std::move(value), binary};
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
  if (stmt_ == nullptr) {
    Param(index, std::to_string(value), false);
    return *this;
  }
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.Fail("bind");
  return *this;
}
Stmt& Stmt::Bind(int index, double value) {
  if (stmt_ == nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    Param(index, text, false);
    return *this;
  }
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) db_.Fail("bind");
  return *this;
}
Stmt& Stmt::Bind(int index, std::string_view text) {
  // An empty view may have no data: bind an empty text, never NULL.
  const char* data = text.data() != nullptr ? text.data() : "";
  if (stmt_ == nullptr) {
    Param(index, std::string(data, text.size()), false);
    return *this;
  }
  if (sqlite3_bind_text(stmt_, index, data, static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    db_.Fail("bind");
  return *this;
}
Stmt& Stmt::BindBlob(int index, std::string_view bytes) {
  const char* data = bytes.data() != nullptr ? bytes.data() : "";
  if (stmt_ == nullptr) {
    Param(index, std::string(data, bytes.size()), true);
    return *this;
  }
  if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    db_.Fail("bind");
  return *this;
}

bool Stmt::Step() {
  if (stmt_ == nullptr) {
    if (!result_) {
      result_ = db_.Server()->Run(sql_, params_);
      row_ = -1;
    }
    return ++row_ < PQntuples(result_.get());
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  db_.Fail(sqlite3_sql(stmt_));
}

void Stmt::Run() {
  while (Step()) {
  }
  Reset();
}

void Stmt::Reset() {
  if (stmt_ == nullptr) {
    result_.reset();
    params_.clear();
    row_ = -1;
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

const char* Stmt::Value(int column) const {
  return PQgetvalue(result_.get(), row_, column);
}

std::int64_t Stmt::Int(int column) const {
  if (stmt_ == nullptr) return std::strtoll(Value(column), nullptr, 10);
  return sqlite3_column_int64(stmt_, column);
}
double Stmt::Real(int column) const {
  if (stmt_ == nullptr) return std::strtod(Value(column), nullptr);
  return sqlite3_column_double(stmt_, column);
}
std::string Stmt::Text(int column) const {
  if (stmt_ == nullptr) {
    constexpr Oid kBytea = 17;
    if (PQftype(result_.get(), column) != kBytea)
      return std::string(Value(column),
                         static_cast<std::size_t>(PQgetlength(result_.get(), row_, column)));
    std::size_t n = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(Value(column)), &n);
    if (bytes == nullptr) throw DbError("out of memory reading a blank", 0);
    std::string out(reinterpret_cast<const char*>(bytes), n);
    PQfreemem(bytes);
    return out;
  }
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return data != nullptr ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}
bool Stmt::IsNull(int column) const {
  if (stmt_ == nullptr) return PQgetisnull(result_.get(), row_, column) != 0;
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Db& db) : db_(db), nested_(db.InTransaction()) {
  // SQLite takes its write lock at once; a server locks rows as they are written.
  db_.Run(nested_ ? "SAVEPOINT step" : db_.Server() != nullptr ? "BEGIN" : "BEGIN IMMEDIATE");
}

std::uint64_t Transaction::committed_ = 0;

Transaction::~Transaction() {
  if (!open_) return;
  db_.Quietly(nested_ ? "ROLLBACK TO step; RELEASE step" : "ROLLBACK");
}

void Transaction::Commit() {
  if (nested_) {
    db_.Run("RELEASE step");
  } else {
    static long commits = 0;
    if (CrashAtCommit() > 0 && ++commits == CrashAtCommit()) ::raise(SIGKILL);
    db_.Run("COMMIT");
    ++committed_;
  }
  open_ = false;
}

}  // namespace desk
