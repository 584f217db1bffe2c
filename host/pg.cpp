/*
 * Helpers and a connection class over libpq that keep server failure text on one line, hide
 * passwords in PostgreSQL URLs, and turn SQLite-style ?N placeholders into $N. Connection prepares
 * each distinct statement text once under a generated name and reuses it on later calls. Every
 * failed call ends in Fail, which throws DbError with the SQLSTATE from the result, or "08006"
 * when the link itself broke.
 */
#include "pg.h"

#include <cstring>

namespace desk::pg {

namespace {

// The server's words for a failure, on one line.
std::string OneLine(const char* message) {
  // Trailing newlines and spaces go first. Then each run of newlines and tabs becomes one space,
  // and leading ones are dropped. For example, "ERROR:  x\n\tDETAIL: y\n" becomes "ERROR:  x
  // DETAIL: y".
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string out;
  for (const char c : text) {
    const bool blank = c == '\n' || c == '\t';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

}  // namespace

bool IsUrl(std::string_view database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string Masked(std::string_view url) {
  std::string out(url);
  // user:password@ in the authority
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = out.find_first_of("/?", start);
    // Only an '@' before the first '/' or '?' counts, so an '@' in the path or the query is not
    // taken for the end of the user part.
    const std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      // Only the text between the first ':' after the scheme and the '@' is replaced. A
      // "user@host" without a colon keeps its text.
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // password=... among the parameters
  for (std::size_t at = out.find('?'); at != std::string::npos;) {
    const std::size_t name = at + 1;
    const std::size_t next = out.find('&', name);
    const std::size_t end = next == std::string::npos ? out.size() : next;
    if (out.compare(name, 9, "password=") == 0 && end >= name + 9) {
      out.replace(name + 9, end - name - 9, "***");
      // The search restarts after the name, because the replacement changed the string's length
      // and `next` is stale.
      at = out.find('&', name);
    } else {
      at = next;
    }
  }
  return out;
}

Connection::Connection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (conn_ == nullptr) throw DbError("cannot connect to " + Masked(url) + ": out of memory", 0);
  if (PQstatus(conn_) != CONNECTION_OK) {
    // libpq names the server and the user, never the password.
    const std::string why = OneLine(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw DbError("cannot connect to " + Masked(url) + ": " + why, 0, why, "08001");
  }
  // Server notices are dropped instead of going to libpq's default printer on stderr.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
  PQfinish(conn_);
}

void Connection::Fail(const std::string& doing, const PGresult* result) const {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string why =
      OneLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  // A connection that broke has no SQLSTATE from the server.
  throw DbError(doing + ": " + why, 0, why,
                state != nullptr ? state : (PQstatus(conn_) == CONNECTION_BAD ? "08006" : ""));
}

void Connection::Exec(const char* sql) {
  const Result result(PQexec(conn_, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(sql, result.get());
}

Result Connection::Run(const std::string& sql, const std::vector<Param>& params) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    // Names run s1, s2, and so on by map size. A failed prepare throws before the entry is added,
    // so the next attempt reuses the same name.
    const std::string name = "s" + std::to_string(prepared_.size() + 1);
    const Result made(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) Fail(sql, made.get());
    found = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size());
  std::vector<int> formats(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // A parameter without a value leaves its pointer null, which libpq sends as SQL NULL. Lengths
    // matter only for binary parameters.
    if (params[i].value) {
      values[i] = params[i].value->data();
      lengths[i] = static_cast<int>(params[i].value->size());
    }
    formats[i] = params[i].binary ? 1 : 0;
  }
  Result result(PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(params.size()),
                               values.data(), lengths.data(), formats.data(), 0));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(sql, result.get());
  return result;
}

bool Connection::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  // A transaction that failed (INERROR) still counts, since it stays open until it is rolled back.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

std::string Placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    // Each quote flips the state, so a doubled '' inside a literal flips twice and leaves it
    // quoted.
    if (c == '\'') quoted = !quoted;
    // Only '?' followed by a digit is rewritten. For example, "a = ?1 AND b = '?2'" becomes "a =
    // $1 AND b = '?2'", and a bare '?' is kept.
    if (!quoted && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += '$';
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace desk::pg
