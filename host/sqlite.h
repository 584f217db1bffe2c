// Small RAII wrappers over sqlite3: a connection, a prepared statement with bound parameters,
// and a transaction that rolls back unless committed. Failures raise DbError with SQLite's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desk {

class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, int code, std::string reason = {})
      : std::runtime_error(what), code_(code), reason_(std::move(reason)) {}
  int Code() const { return code_; }
  // SQLite's own words for what went wrong, without the statement that failed.
  const std::string& Reason() const { return reason_; }
  bool Busy() const { return (code_ & 0xFF) == SQLITE_BUSY || (code_ & 0xFF) == SQLITE_LOCKED; }
  bool Corrupt() const {
    return (code_ & 0xFF) == SQLITE_CORRUPT || (code_ & 0xFF) == SQLITE_NOTADB;
  }
  bool Full() const { return (code_ & 0xFF) == SQLITE_FULL; }

 private:
  int code_;
  std::string reason_;
};

// A database the desk refuses to use (damaged, another program's, a newer schema), said in one
// plain line for the user.
class DbRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Db {
 public:
  enum class Access {
    kCreate,    // read and write; the file is made (owner only) when missing
    kWrite,     // read and write an existing file
    kReadOnly,  // never writes; read as immutable when neither the folder nor a WAL is there
  };
  // Opens the database; ":memory:" is an in-memory one. A file made here, and one found wider,
  // is readable by its owner only.
  Db(const std::string& path, Access access);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();
  void Exec(const char* sql);
  // Runs one statement without a result, prepared once per text: a day begins and commits a
  // transaction for every step, and parsing its few words each time shows.
  void Run(const char* sql);
  sqlite3* Handle() const { return db_; }
  bool ReadOnly() const { return access_ == Access::kReadOnly; }
  [[noreturn]] void Fail(const std::string& doing) const;

 private:
  sqlite3* db_ = nullptr;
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
  const Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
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

 private:
  Db& db_;
  bool nested_ = false;
  bool open_ = true;
};

}  // namespace desk
