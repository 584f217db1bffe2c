// The store's failures, whichever database engine runs under it.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace desk {

class DbError : public std::runtime_error {
 public:
  // `code` is SQLite's extended result code; a server's failure carries its SQLSTATE instead.
  DbError(const std::string& what, int code, std::string reason = {}, std::string sqlstate = {})
      : std::runtime_error(what),
        code_(code),
        reason_(std::move(reason)),
        sqlstate_(std::move(sqlstate)) {}
  int Code() const { return code_; }
  // The engine's own words for what went wrong, without the statement that failed.
  const std::string& Reason() const { return reason_; }
  const std::string& SqlState() const { return sqlstate_; }
  bool Busy() const {
    return (code_ & 0xFF) == SQLITE_BUSY || (code_ & 0xFF) == SQLITE_LOCKED ||
           sqlstate_ == "55P03" || sqlstate_ == "40001" || sqlstate_ == "40P01";
  }
  bool Corrupt() const {
    return (code_ & 0xFF) == SQLITE_CORRUPT || (code_ & 0xFF) == SQLITE_NOTADB ||
           sqlstate_ == "XX001" || sqlstate_ == "XX002";
  }
  bool Full() const { return (code_ & 0xFF) == SQLITE_FULL || sqlstate_ == "53100"; }

 private:
  int code_;
  std::string reason_;
  std::string sqlstate_;
};

// A database the desk refuses to use (damaged, another program's, a newer schema), said in one
// plain line for the user.
class DbRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace desk
