// Small RAII wrappers over sqlite3: a connection, a prepared statement with bound parameters,
// and a transaction that rolls back unless committed. Failures raise DbError with SQLite's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace desk {

class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int Code() const { return code_; }
  bool Busy() const { return (code_ & 0xFF) == SQLITE_BUSY || (code_ & 0xFF) == SQLITE_LOCKED; }

 private:
  int code_;
};

class Db {
 public:
  // Opens (creating when asked) the database; ":memory:" is an in-memory one.
  Db(const std::string& path, bool create);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();
  void Exec(const char* sql);
  sqlite3* Handle() const { return db_; }
  [[noreturn]] void Fail(const std::string& doing) const;

 private:
  sqlite3* db_ = nullptr;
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

class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();

 private:
  Db& db_;
  bool open_ = true;
};

}  // namespace desk
