// Small RAII wrappers over the store's two engines: a connection, a prepared statement with
// bound parameters, and a transaction that rolls back unless committed. The database is an
// embedded SQLite file (or ":memory:"), or a PostgreSQL server named by a postgresql:// URL;
// statements are written once, with ?N placeholders, and run on either. Failures raise DbError
// with the engine's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db_error.h"
#include "pg.h"

namespace desk {

class Db {
 public:
  enum class Access {
    kCreate,    // read and write; the file is made (owner only) when missing
    kWrite,     // read and write an existing file
    kReadOnly,  // never writes; read as immutable when neither the folder nor a WAL is there
  };
  // Opens the database; ":memory:" is an in-memory one, a postgresql:// URL a server's. A file
  // made here, and one found wider, is readable by its owner only.
  Db(const std::string& path, Access access);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();
  void Exec(const char* sql);
  // Runs one statement without a result, prepared once per text: a day begins and commits a
  // transaction for every step, and parsing its few words each time shows.
  void Run(const char* sql);
  sqlite3* Handle() const { return db_; }
  // The server's connection; null for SQLite.
  pg::Connection* Server() const { return pg_.get(); }
  bool ReadOnly() const { return access_ == Access::kReadOnly; }
  bool InTransaction() const;
  // Inside a transaction: waits until no other desk changes the schema or its seed (a server's
  // advisory lock, released at commit). SQLite's file is the desk's alone already.
  void LockSchema();
  [[noreturn]] void Fail(const std::string& doing) const;

 private:
  friend class Transaction;
  // Runs a rollback, which has nothing to report when it fails.
  void Quietly(const char* sql) noexcept;

  sqlite3* db_ = nullptr;
  std::unique_ptr<pg::Connection> pg_;
  Access access_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> prepared_;
};

class Stmt {
 public:
  Stmt(const Db& db, const char* sql);
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& Bind(int index, std::int64_t value);
  Stmt& Bind(int index, double value);
  Stmt& Bind(int index, std::string_view text);  // as TEXT
  Stmt& BindBlob(int index, std::string_view bytes);
  // Steps once: true while a row is there. Run() steps to the end and resets.
  bool Step();
  void Run();
  void Reset();
  std::int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;  // TEXT or BLOB bytes
  bool IsNull(int column) const;

 private:
  void Param(int index, std::string value, bool binary);
  const char* Value(int column) const;

  const Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
  // On a server: the statement's text, its parameters, and its rows once run.
  std::string sql_;
  std::vector<pg::Param> params_;
  pg::Result result_;
  int row_ = -1;
};

// A transaction; inside another one it is a savepoint of it, so that a step made of smaller
// stores commits once, as a whole.
//
// For crash tests only: when TRANSIT_DESK_CRASH_AT_COMMIT=N is set, the process stops dead
// (SIGKILL) just before its N-th commit, as a kill at that point would.
class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();
  // The transactions the process has committed (savepoints not counted).
  static std::uint64_t Committed() { return committed_; }

 private:
  static std::uint64_t committed_;
  Db& db_;
  bool nested_ = false;
  bool open_ = true;
};

}  // namespace desk
