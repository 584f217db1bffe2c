// Small RAII wrappers over libpq: a connection to a PostgreSQL server, its results, and the
// statements it has prepared (each text once per connection, run with bound parameters only).
// Failures raise DbError with the server's SQLSTATE. A password in the connection URL is never
// part of a message.
#pragma once

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_error.h"

namespace desk::pg {

// True for a URL this layer connects to: postgresql://... or postgres://...
bool IsUrl(std::string_view database);
// The URL as it may be shown: its password, in the user part or as a parameter, is "***".
std::string Masked(std::string_view url);

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A parameter as libpq sends it: text, or bytes (for a bytea column); none is NULL.
struct Param {
  std::optional<std::string> value;
  bool binary = false;
};

class Connection {
 public:
  // Connects; raises DbError naming the masked URL.
  explicit Connection(const std::string& url);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs statements without parameters (the schema); their last result is dropped.
  void Exec(const char* sql);
  // Runs `sql` (with $1.. placeholders), prepared once per connection.
  Result Run(const std::string& sql, const std::vector<Param>& params);
  bool InTransaction() const;
  PGconn* Handle() const { return conn_; }
  [[noreturn]] void Fail(const std::string& doing, const PGresult* result = nullptr) const;

 private:
  PGconn* conn_ = nullptr;
  std::map<std::string, std::string> prepared_;  // text -> statement name
};

// A statement's text with SQLite's ?N placeholders written as $N (outside quoted text).
std::string Placeholders(std::string_view sql);

}  // namespace desk::pg
