/*
 * Loads tariff data from an SQLite database and answers binary tariff requests from it. On a
 * writable database the schema is created and, when zones and towns are both empty, seeded from
 * tab-separated files. Load then copies every table except charges into in-memory maps and
 * vectors, converting texts to code page 1251. AnswerTariff dispatches each record by kind to a
 * handler. Identify binds a caller number to the low 32 bits of the blank key, and Create, Start,
 * Report and Close carry a numbered run that Close writes to the charges ledger and debits from
 * the caller's balance.
 */
#include "engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>

namespace desk {

namespace {

// Every statement uses IF NOT EXISTS, so running it on each writable open leaves existing tables
// and rows alone; towns.zone refers to zones, which is why Seed fills zones before towns.
constexpr const char* kTables = R"(
CREATE TABLE IF NOT EXISTS zones(zone INTEGER PRIMARY KEY, name TEXT NOT NULL,
  per_minute INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS towns(code TEXT PRIMARY KEY, names TEXT NOT NULL, list1 TEXT NOT NULL,
  list2 TEXT NOT NULL, list3 TEXT NOT NULL, list4 TEXT NOT NULL,
  zone INTEGER NOT NULL REFERENCES zones(zone), tag INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS services(code INTEGER PRIMARY KEY, key TEXT NOT NULL, name TEXT NOT NULL,
  price INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS forms(prefix TEXT PRIMARY KEY, host TEXT NOT NULL, tariff TEXT NOT NULL,
  spare TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS callers(number TEXT PRIMARY KEY, balance INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS errors(code INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS charges(seq INTEGER PRIMARY KEY, blank INTEGER NOT NULL,
  caller TEXT NOT NULL, seconds INTEGER NOT NULL, amount INTEGER NOT NULL);
)";

// A line of a seed file: its number and its tab-separated fields.
struct SeedRow {
  // One-based line number in the file, counting blank and comment lines, used in error messages
  // through At.
  int line = 0;
  std::vector<std::string> fields;
  // No bounds check: ReadSeed only returns rows with exactly the requested field count, so indices
  // below that count are valid.
  const std::string& operator[](std::size_t i) const { return fields[i]; }
};

// A lead byte 0xC2..0xDF takes one continuation byte, 0xE0..0xEF two, 0xF0..0xF4 three; any other
// byte of 0x80 or above fails at once. Example: "\xC3\xA9" gives (0x03 << 6) | 0x29 = 0xE9,
// accepted. An empty text is valid.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text fails.
      if (i + k >= text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 2 && code < 0x800) || (n == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    // Moves past the lead byte and its n continuation bytes.
    i += n + 1;
  }
  return true;
}

// Builds the "path:line: " prefix of seed errors, e.g. "zones.tsv:4: ".
std::string At(const std::string& path, int line) {
  return path + ":" + std::to_string(line) + ": ";
}

// The lines of a seed file: tab-separated fields, UTF-8 (a byte order mark is passed over);
// '#' starts a comment line.
std::vector<SeedRow> ReadSeed(const std::string& path, std::size_t fields) {
  // Opened in binary mode, so a trailing '\r' stays in each line and is removed by hand below.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw SeedError(path + ": cannot read the seed file");
  std::vector<SeedRow> rows;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    // The byte order mark is looked for only at the start of the first line.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The UTF-8 check comes before the blank and comment skip, so comment lines must be valid
    // UTF-8 too.
    if (!IsUtf8(line)) throw SeedError(At(path, number) + "the line is not UTF-8 text");
    if (line.empty() || line[0] == '#') continue;
    SeedRow row{number, {}};
    // Each tab ends a field: "a\t\tb" yields three fields with an empty middle one, and a trailing
    // tab yields a trailing empty field. With no tab left, substr takes the rest of the line.
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      row.fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (row.fields.size() != fields) {
      throw SeedError(At(path, number) + "expected " + std::to_string(fields) +
                      " tab-separated fields, found " + std::to_string(row.fields.size()));
    }
    rows.push_back(std::move(row));
  }
  // getline stops at end of file as well as on a read error; only bad() marks the error.
  if (file.bad()) throw SeedError(path + ": cannot read the seed file");
  return rows;
}

// The whole field must parse, so "+5", " 5" and "5x" are rejected, as is anything outside the
// 32-bit range such as "3000000000", even though the result is 64-bit.
std::int64_t SeedInt(const std::string& path, const SeedRow& row, std::size_t field) {
  const std::string& text = row[field];
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size() &&
      value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max())
    return value;
  throw SeedError(At(path, row.line) + "\"" + text + "\" is not a whole number");
}

// An amount; a price is never below zero.
Money SeedMoney(const std::string& path, const SeedRow& row, std::size_t field, bool price = true) {
  // With price false (used for caller balances) negative amounts are accepted.
  const std::optional<Money> value = ParseMoney(row[field]);
  if (!value) throw SeedError(At(path, row.line) + "\"" + row[field] + "\" is not an amount");
  if (price && *value < 0)
    throw SeedError(At(path, row.line) + "the price " + row[field] + " is below zero");
  return *value;
}

// Inserts one seed line; a code already there, or a reference to none, is the line's error.
void Put(Stmt& put, const std::string& path, const SeedRow& row) {
  try {
    put.Run();
  } catch (const DbError& e) {
    // The low byte of an extended result code is the primary code; errors other than constraint
    // violations are rethrown unchanged.
    if ((e.Code() & 0xFF) != SQLITE_CONSTRAINT) throw;
    put.Reset();
    // A foreign-key failure is reported as an unknown zone; any other constraint failure as a
    // duplicate code. Column 0 is the key of every seeded table.
    throw SeedError(At(path, row.line) +
                    (e.Code() == SQLITE_CONSTRAINT_FOREIGNKEY ? "refers to no such zone: "
                                                              : "the code is there already: ") +
                    row[0]);
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // An empty prefix never matches, so an empty town code, form prefix or long-distance prefix
  // cannot match every number.
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

namespace {

// Upper case of code page 1251: Latin, Russian а..я and ё, and the other Cyrillic letters of
// the page (Serbian, Macedonian, Ukrainian, Belarusian), as the plug-in compares names.
constexpr std::array<unsigned char, 256> MakeUpper() {
  std::array<unsigned char, 256> t{};
  // Starts from identity, so digits, punctuation and bytes without case map to themselves.
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  // The main Cyrillic block: 0xE0..0xFF map down by 32 to 0xC0..0xDF.
  for (int c = 0xE0; c <= 0xFF; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  // Pairs of lower then upper byte for letters outside the two fixed-offset ranges.
  constexpr std::pair<unsigned char, unsigned char> kOthers[] = {
      {0xB8, 0xA8}, {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C},
      {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3},
      {0xB4, 0xA5}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD}};
  for (const auto& [lower, upper] : kOthers) t[lower] = upper;
  return t;
}
// Built at compile time, so no start-up work is needed.
constexpr std::array<unsigned char, 256> kUpper = MakeUpper();

}  // namespace

// Maps byte by byte through kUpper; the length never changes.
std::string UpperCp1251(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
  return out;
}

// Items are split at commas and trimmed of bytes up to space; a quoted item may hold commas and
// spaces, with "" for a quote. Example: ` A , "B, C" ,D` gives "A", "B, C" and "D". An unclosed
// quote runs to the end.
std::vector<std::string> CommaItems(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          item += text[i];
        }
      }
    } else {
      // An unquoted item also ends at whitespace, so "a b" yields two items, and "a,,b" yields an
      // empty middle item.
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
        item += text[i++];
    }
    items.push_back(item);
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    // A trailing comma adds no empty item: "a," yields only "a".
    if (i < text.size() && text[i] == ',') ++i;
  }
  return items;
}

Engine::Engine(Db& db, const std::string& data_dir) : db_(db) {
  // Read-only, the tables are read as they are.
  if (!db_.ReadOnly()) {
    // The schema must exist before Seed counts its rows.
    db_.Exec(kTables);
    Seed(data_dir);
  }
  Load();
}

void Engine::Seed(const std::string& dir) {
  // Any row in towns or zones skips seeding of all six files.
  Stmt count(db_, "SELECT (SELECT count(*) FROM towns) + (SELECT count(*) FROM zones)");
  if (count.Step() && count.Int(0) > 0) return;
  // Everything or nothing: a bad file leaves the tables empty, to be seeded again.
  Transaction tx(db_);
  const auto file = [&](const char* name) { return dir + "/" + name; };
  {
    const std::string path = file("zones.tsv");
    Stmt put(db_, "INSERT INTO zones(zone, name, per_minute) VALUES (?1, ?2, ?3)");
    // A missing or malformed file throws SeedError out of Seed before Commit.
    for (const SeedRow& row : ReadSeed(path, 3)) {
      // The one statement is reused for every row; each Bind replaces the previous row's value.
      put.Bind(1, SeedInt(path, row, 0)).Bind(2, row[1]).Bind(3, SeedMoney(path, row, 2));
      Put(put, path, row);
    }
  }
  {
    const std::string path = file("towns.tsv");
    Stmt put(db_,
             "INSERT INTO towns(code, names, list1, list2, list3, list4, zone, tag) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const SeedRow& row : ReadSeed(path, 8)) {
      // The six text columns, code through list4, are stored as read; zone and tag are parsed.
      for (int i = 0; i < 6; ++i) put.Bind(i + 1, row[static_cast<std::size_t>(i)]);
      put.Bind(7, SeedInt(path, row, 6)).Bind(8, SeedInt(path, row, 7));
      Put(put, path, row);
    }
  }
  {
    const std::string path = file("services.tsv");
    Stmt put(db_, "INSERT INTO services(code, key, name, price) VALUES (?1, ?2, ?3, ?4)");
    for (const SeedRow& row : ReadSeed(path, 4)) {
      put.Bind(1, SeedInt(path, row, 0))
          .Bind(2, row[1])
          .Bind(3, row[2])
          .Bind(4, SeedMoney(path, row, 3));
      Put(put, path, row);
    }
  }
  {
    const std::string path = file("forms.tsv");
    Stmt put(db_, "INSERT INTO forms(prefix, host, tariff, spare) VALUES (?1, ?2, ?3, ?4)");
    for (const SeedRow& row : ReadSeed(path, 4)) {
      put.Bind(1, row[0]).Bind(2, row[1]).Bind(3, row[2]).Bind(4, row[3]);
      Put(put, path, row);
    }
  }
  {
    const std::string path = file("callers.tsv");
    Stmt put(db_, "INSERT INTO callers(number, balance) VALUES (?1, ?2)");
    for (const SeedRow& row : ReadSeed(path, 2)) {
      put.Bind(1, row[0]).Bind(2, SeedMoney(path, row, 1, false));
      Put(put, path, row);
    }
  }
  {
    const std::string path = file("errors.tsv");
    Stmt put(db_, "INSERT INTO errors(code, text) VALUES (?1, ?2)");
    for (const SeedRow& row : ReadSeed(path, 2)) {
      put.Bind(1, SeedInt(path, row, 0)).Bind(2, row[1]);
      Put(put, path, row);
    }
  }
  // Reached only when all six files loaded without error.
  tx.Commit();
}

// The caches are filled once; rows added to the database later are not seen until a new Engine is
// built. Towns and services are read in code order, which sets the order of directory and list
// answers.
void Engine::Load() {
  Stmt zones(db_, "SELECT zone, per_minute FROM zones");
  while (zones.Step()) zones_[static_cast<std::int32_t>(zones.Int(0))] = zones.Int(1);
  Stmt towns(db_,
             "SELECT code, names, list1, list2, list3, list4, zone, tag FROM towns ORDER BY code");
  while (towns.Step()) {
    Town t;
    t.code = towns.Text(0);
    // Names are upper-cased once here, so Directory only has to upper-case the search mask.
    t.names = UpperCp1251(Utf8ToCp1251(towns.Text(1)));
    // Town codes are not converted, since they are compared with the numbers in requests.
    for (int i = 0; i < PT_TAR_DIR_E_LIST_COUNT; ++i) t.lists[i] = Utf8ToCp1251(towns.Text(2 + i));
    t.zone = static_cast<std::int32_t>(towns.Int(6));
    t.tag = static_cast<std::int32_t>(towns.Int(7));
    towns_.push_back(std::move(t));
  }
  Stmt services(db_, "SELECT code, key, name, price FROM services ORDER BY code");
  while (services.Step()) {
    services_.push_back({static_cast<std::int32_t>(services.Int(0)), Utf8ToCp1251(services.Text(1)),
                         Utf8ToCp1251(services.Text(2)), services.Int(3)});
  }
  Stmt forms(db_, "SELECT prefix, host, tariff, spare FROM forms");
  while (forms.Step())
    forms_.push_back({forms.Text(0), forms.Text(1), forms.Text(2), forms.Text(3)});
  Stmt callers(db_, "SELECT number, balance FROM callers");
  while (callers.Step()) balances_[callers.Text(0)] = callers.Int(1);
  Stmt errors(db_, "SELECT code, text FROM errors");
  while (errors.Step())
    errors_[static_cast<std::int32_t>(errors.Int(0))] = Utf8ToCp1251(errors.Text(1));
}

// Strips the long-distance prefix, or else "+7", then picks the longest town code the rest starts
// with. Example: codes "49" and "495", number "+74951234567" becomes "4951234567", and "495" wins.
// Returns null when no code matches.
const Engine::Town* Engine::TownOfNumber(std::string_view number) const {
  if (StartsWith(number, long_distance_prefix))
    number.remove_prefix(long_distance_prefix.size());
  else if (StartsWith(number, "+7"))
    number.remove_prefix(2);
  const Town* best = nullptr;
  for (const Town& t : towns_) {
    if (StartsWith(number, t.code) && (best == nullptr || t.code.size() > best->code.size()))
      best = &t;
  }
  return best;
}

// Exact match of the code, with or without the long-distance prefix; the first town in code order
// wins, and -1 means none.
std::int32_t Engine::LookupCode(std::string_view text) const {
  for (const Town& t : towns_) {
    if (text == t.code || text == long_distance_prefix + t.code) return t.tag;
  }
  return -1;
}

// Keys match regardless of case in code page 1251. A repeated item is priced each time, so "A,A"
// costs twice A. Unknown items add nothing and only set *unknown to true, never false, so callers
// start it at false.
Money Engine::ServicesCost(std::string_view items, bool* unknown) const {
  Money total = 0;
  for (const std::string& item : CommaItems(items)) {
    const std::string key = UpperCp1251(item);
    const auto it = std::find_if(services_.begin(), services_.end(),
                                 [&](const Service& s) { return UpperCp1251(s.key) == key; });
    if (it != services_.end()) {
      total += it->price;
    } else if (unknown != nullptr) {
      *unknown = true;
    }
  }
  return total;
}

// Minutes are rounded up: 61 seconds bill as 2 minutes, so at 300 per minute the talk costs 600.
// An unknown town, a zone missing from zones_, or no positive duration leaves only the services.
Money Engine::TalkCost(std::string_view number, std::int32_t seconds, std::string_view items,
                       bool* unknown) const {
  Money talk = 0;
  if (const Town* town = TownOfNumber(number); town != nullptr && seconds > 0) {
    const auto zone = zones_.find(town->zone);
    const Money per_minute = zone != zones_.end() ? zone->second : 0;
    talk = per_minute * ((seconds + 59) / 60);
  }
  return talk + ServicesCost(items, unknown);
}

// A caller without a balance row counts as 0.
Money Engine::Balance(std::string_view caller) const {
  const auto it = balances_.find(std::string(caller));
  return it != balances_.end() ? it->second : 0;
}

std::vector<std::string> Engine::CallerNumbers() const {
  std::vector<std::string> numbers;
  for (const auto& [number, balance] : balances_) numbers.push_back(number);
  return numbers;
}

// Gives a full day, 86400, when no limit applies: unidentified blank, caller without a balance,
// unknown town, or a missing or non-positive rate. Otherwise whole minutes left times 60: balance
// 1000, spent 250, rate 300 gives 750 / 300 = 2, so 120 seconds. An overspent balance gives -1.
std::int32_t Engine::RemainingSeconds(std::uint32_t key, std::string_view number,
                                      Money spent) const {
  constexpr std::int32_t kDay = 86400;
  const auto caller = callers_.find(key);
  const Town* town = TownOfNumber(number);
  if (caller == callers_.end() || balances_.count(caller->second) == 0 || town == nullptr)
    return kDay;
  const auto zone = zones_.find(town->zone);
  if (zone == zones_.end() || zone->second <= 0) return kDay;
  const Money left = Balance(caller->second) - spent;
  // Minutes are paid as begun: a balance for n whole minutes pays n * 60 seconds.
  const std::int64_t seconds = left >= 0 ? left / zone->second * 60 : -1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, -kDay, kDay));
}

Money Engine::Charged(std::uint32_t key) const {
  // Sums the ledger in the database on each call; the in-memory caches hold no charges.
  Stmt sum(db_, "SELECT coalesce(sum(amount), 0) FROM charges WHERE blank = ?1");
  sum.Bind(1, std::int64_t{key});
  return sum.Step() ? sum.Int(0) : 0;
}

std::int32_t Engine::ChargedSeconds(std::uint32_t key) const {
  Stmt sum(db_, "SELECT coalesce(sum(seconds), 0) FROM charges WHERE blank = ?1");
  sum.Bind(1, std::int64_t{key});
  // The sum is narrowed to 32 bits.
  return sum.Step() ? static_cast<std::int32_t>(sum.Int(0)) : 0;
}

// Callers are keyed by the low 32 bits of the blank key and modes by the full 64-bit key, so every
// mode whose low half equals key is removed.
void Engine::ForgetBlank(std::uint32_t key) {
  callers_.erase(key);
  std::erase_if(modes_,
                [key](const auto& mode) { return static_cast<std::uint32_t>(mode.first) == key; });
}

// Returns false only when the header does not fit or its length is below the header size;
// otherwise the record's error and status fields carry the outcome. The length is capped at the
// bytes actually present, and a kind without a handler, or a record shorter than its kind's size,
// fails with kErrBadRecord.
bool Engine::AnswerTariff(Rec message) {
  if (!message.Fits(PT_TAR_MSG_RECORD, PT_TAR_HEAD_SIZE)) return false;
  const std::int32_t length = message.I32(PT_TAR_MSG_LENGTH);
  if (length < PT_TAR_HEAD_SIZE) return false;
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(length), message.Size() - PT_TAR_MSG_RECORD);
  const Rec r = message.Sub(PT_TAR_MSG_RECORD, n);
  const std::int32_t kind = r.I32(PT_TAR_KIND);
  // Every kind is counted, known or not.
  ++kinds_[kind];
  const KindAnswer answer = AnswerOf(kind);
  const Asked asked{r, r.U32(PT_TAR_KEY_LOW),
                    (std::uint64_t{r.U32(PT_TAR_KEY_HIGH)} << 32) | r.U32(PT_TAR_KEY_LOW)};
  const Answered done =
      answer == nullptr || PT_TarRecordSize(kind) == 0 || n < PT_TarRecordSize(kind)
          ? Answered(Fail(kErrBadRecord))
          : (this->*answer)(asked);
  // Status 1 marks a failure, with its code in the error field.
  r.SetI32(PT_TAR_ERROR, done ? 0 : done.Error());
  r.SetI32(PT_TAR_STATUS, done ? PT_TAR_STATUS_DONE : 1);
  return true;
}

// False when the text field does not fit in the message or the code has no text.
bool Engine::AnswerErrorText(Rec message) {
  if (!message.Fits(PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE)) return false;
  const auto it = errors_.find(message.I32(PT_TAR_ERRTEXT_CODE));
  if (it == errors_.end()) return false;
  message.SetText(PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE, it->second);
  return true;
}

Engine::KindAnswer Engine::AnswerOf(std::int32_t kind) {
  // Built once on first call; kinds missing from it get a null handler.
  static const std::map<std::int32_t, KindAnswer> kAnswers = {
      {PT_TAR_KIND_IDENTIFY, &Engine::Identify},
      {PT_TAR_KIND_OPEN, &Engine::Open},
      {PT_TAR_KIND_SESSION, &Engine::Session},
      {PT_TAR_KIND_FORMS, &Engine::Forms},
      {PT_TAR_KIND_CREATE, &Engine::Create},
      {PT_TAR_KIND_SERVICES_COST, &Engine::PriceServices},
      {PT_TAR_KIND_START, &Engine::Start},
      {PT_TAR_KIND_REPORT, &Engine::Report},
      {PT_TAR_KIND_CLOSE, &Engine::Close},
      {PT_TAR_KIND_LIST, &Engine::List},
      {PT_TAR_KIND_LIMIT, &Engine::Limit},
      {PT_TAR_KIND_COST, &Engine::Cost},
      {PT_TAR_KIND_PARTS, &Engine::Parts},
      {PT_TAR_KIND_DIRECTORY, &Engine::Directory},
  };
  const auto it = kAnswers.find(kind);
  return it == kAnswers.end() ? nullptr : it->second;
}

Result<Engine::Runs::iterator, std::int32_t> Engine::RunOf(const Asked& a, std::size_t id_at) {
  // An unknown run id is reported with the same code as an unknown service.
  const auto run = runs_.find(a.r.I32(id_at));
  if (run == runs_.end()) return Fail(kErrUnknownService);
  return run;
}

Engine::Answered Engine::Identify(const Asked& a) {
  const std::string caller = a.r.Text(PT_TAR_IDENT_NUMBER, PT_TAR_IDENT_NUMBER_SIZE);
  const Town* town = TownOfNumber(caller);
  // A failed lookup leaves an earlier binding of this blank unchanged.
  if (town == nullptr) return Fail(kErrUnknownCaller);
  // Later handlers find the caller's balance through this binding; without it RemainingSeconds
  // gives a full day.
  callers_[a.key] = caller;
  a.r.SetI32(PT_TAR_IDENT_TAR_NUMBER, town->tag);
  a.r.SetText(PT_TAR_IDENT_CODE, PT_TAR_IDENT_CODE_SIZE, town->code);
  return Done{};
}

Engine::Answered Engine::Open(const Asked& a) {
  // A later Open for the same blank overwrites the mode.
  modes_[a.full_key] = a.r.I32(PT_TAR_OPEN_MODE);
  return Done{};
}

// The engine's record of the blank: its mode and its caller's money.
Engine::Answered Engine::Session(const Asked& a) {
  const auto mode = modes_.find(a.full_key);
  // -1 when no Open was seen; the balance follows at offset 4 and is 0 for an unidentified blank.
  a.r.SetI32(PT_TAR_HEAD_SIZE, mode == modes_.end() ? -1 : mode->second);
  const auto caller = callers_.find(a.key);
  a.r.SetI64(PT_TAR_HEAD_SIZE + 4, caller == callers_.end() ? 0 : Balance(caller->second));
  return Done{};
}

Engine::Answered Engine::Forms(const Asked& a) {
  const std::string text = a.Number(PT_TAR_FORMS_NUMBER);
  const Form* best = nullptr;
  // Longest matching prefix; with no match the output fields are left as they were, yet the
  // request still succeeds.
  for (const Form& f : forms_) {
    if (StartsWith(text, f.prefix) && (best == nullptr || f.prefix.size() > best->prefix.size()))
      best = &f;
  }
  if (best != nullptr) {
    a.r.SetText(PT_TAR_FORMS_MATCHED, PT_TAR_NUMBER_SIZE, best->prefix);
    a.r.SetText(PT_TAR_FORMS_HOST_PREFIX, PT_TAR_NUMBER_SIZE, best->host);
    a.r.SetText(PT_TAR_FORMS_TARIFF_PREFIX, PT_TAR_NUMBER_SIZE, best->tariff);
    a.r.SetText(PT_TAR_FORMS_SPARE_PREFIX, PT_TAR_NUMBER_SIZE, best->spare);
  }
  return Done{};
}

Engine::Answered Engine::Create(const Asked& a) {
  Run run{a.key, a.Number(PT_TAR_CREATE_NUMBER), a.Items(PT_TAR_CREATE_SERVICE)};
  bool unknown = false;
  const Money services = ServicesCost(run.items, &unknown);
  // Fails before an id is taken, so a rejected Create uses up no run id.
  if (unknown) return Fail(kErrUnknownService);
  const std::int32_t id = next_run_++;
  a.r.SetI32(PT_TAR_CREATE_SERVICE_ID, id);
  a.r.SetI32(PT_TAR_CREATE_REPORT_PERIOD, report_period);
  // The class and channel are echoed back.
  a.r.SetI32(PT_TAR_CREATE_VALUE3, a.r.I32(PT_TAR_CREATE_CLASS));
  a.r.SetI32(PT_TAR_CREATE_VALUE4, a.r.I32(PT_TAR_CREATE_CHANNEL));
  // Remaining time already deducts the price of the requested services.
  a.r.SetI32(PT_TAR_CREATE_REMAINING, RemainingSeconds(a.key, run.number, services));
  runs_[id] = std::move(run);
  return Done{};
}

Engine::Answered Engine::PriceServices(const Asked& a) {
  bool unknown = false;
  const Money cost = ServicesCost(a.Items(PT_TAR_SVCCOST_SERVICE), &unknown);
  if (unknown) return Fail(kErrUnknownService);
  a.r.SetI64(PT_TAR_SVCCOST_COST, cost);
  return Done{};
}

Engine::Answered Engine::Start(const Asked& a) {
  const auto found = RunOf(a, PT_TAR_START_SERVICE_ID);
  if (!found) return Fail(found.Error());
  Run& run = (*found)->second;
  run.items = a.Items(PT_TAR_START_SERVICE);
  // An empty number keeps the one given at Create.
  if (const std::string n = a.Number(PT_TAR_START_NUMBER); !n.empty()) run.number = n;
  a.r.SetI32(PT_TAR_START_VALUE3, 0);
  a.r.SetI32(PT_TAR_START_VALUE4, a.r.I32(PT_TAR_START_CHANNEL));
  a.r.SetI32(PT_TAR_START_REMAINING, RemainingSeconds(a.key, run.number, ServicesCost(run.items)));
  return Done{};
}

Engine::Answered Engine::Report(const Asked& a) {
  const auto found = RunOf(a, PT_TAR_REPORT_SERVICE_ID);
  if (!found) return Fail(found.Error());
  Run& run = (*found)->second;
  run.items = a.Items(PT_TAR_REPORT_SERVICE);
  // Only priced here: nothing is charged until Close.
  const Money cost = TalkCost(run.number, a.r.I32(PT_TAR_REPORT_DURATION), run.items);
  a.r.SetI32(PT_TAR_REPORT_VALUE3, 0);
  a.r.SetI32(PT_TAR_REPORT_VALUE4, 0);
  // Uses the key stored at Create, not the key in this record.
  a.r.SetI32(PT_TAR_REPORT_REMAINING, RemainingSeconds(run.key, run.number, cost));
  a.r.SetI64(PT_TAR_REPORT_COST, cost);
  // Echoes the final flag as the result.
  a.r.SetI32(PT_TAR_REPORT_RESULT, a.r.U8(PT_TAR_REPORT_FINAL));
  return Done{};
}

Engine::Answered Engine::Close(const Asked& a) {
  const auto found = RunOf(a, PT_TAR_CLOSE_SERVICE_ID);
  if (!found) return Fail(found.Error());
  // A negative duration is billed as zero seconds.
  const std::int32_t seconds = std::max(a.r.I32(PT_TAR_CLOSE_DURATION), 0);
  // Prices the services named in the Close record, not the run's stored items.
  const Money cost = TalkCost((*found)->second.number, seconds, a.Items(PT_TAR_CLOSE_SERVICE));
  Charge((*found)->second, seconds, cost);
  // Charge takes the run by reference, so it has to finish before the run is erased.
  runs_.erase(*found);
  a.r.SetI64(PT_TAR_CLOSE_COST, cost);
  a.r.SetI32(PT_TAR_CLOSE_RESULT, a.r.I32(PT_TAR_CLOSE_CODE));
  return Done{};
}

void Engine::Charge(const Run& run, std::int32_t seconds, Money cost) {
  const auto caller = callers_.find(run.key);
  // An unidentified blank is still written to the ledger, under an empty caller.
  const std::string who = caller != callers_.end() ? caller->second : std::string();
  {
    Transaction tx(db_);
    Stmt ledger(db_, "INSERT INTO charges(blank, caller, seconds, amount) VALUES (?1, ?2, ?3, ?4)");
    ledger.Bind(1, std::int64_t{run.key}).Bind(2, who).Bind(3, std::int64_t{seconds}).Bind(4, cost);
    ledger.Run();
    if (balances_.count(who) != 0) {
      Stmt pay(db_, "UPDATE callers SET balance = balance - ?2 WHERE number = ?1");
      pay.Bind(1, who).Bind(2, cost).Run();
    }
    tx.Commit();
  }
  // The map is changed only after the commit, so a throw inside the block leaves it matching the
  // database.
  if (balances_.count(who) != 0) balances_[who] -= cost;
}

Engine::Answered Engine::List(const Asked& a) {
  const std::int32_t first = a.r.I32(PT_TAR_LIST_FIRST);
  const std::int32_t capacity = a.r.I32(PT_TAR_LIST_COUNT);
  std::int32_t count = 0;
  for (const Service& s : services_) {
    // Entries are laid out from offset first, one per fixed-size slot.
    const std::int64_t at = first + std::int64_t{count} * PT_TAR_LIST_ENTRY_SIZE;
    // Stops at the requested count or at the first slot past the record's end.
    if (count >= capacity || !a.r.Fits(at, PT_TAR_LIST_ENTRY_SIZE)) break;
    const Rec entry = a.r.Sub(static_cast<std::size_t>(at), PT_TAR_LIST_ENTRY_SIZE);
    // Codes above 65535 are cut to 16 bits; key and name are cut to their field sizes.
    entry.SetU16(PT_TAR_LIST_E_CODE, static_cast<std::uint16_t>(s.code));
    entry.SetBytes(PT_TAR_LIST_E_KEY, s.key.substr(0, PT_TAR_LIST_E_KEY_SIZE));
    entry.SetBytes(PT_TAR_LIST_E_NAME, s.name.substr(0, PT_TAR_LIST_E_NAME_SIZE));
    ++count;
  }
  // The count field held the capacity on entry and holds the number written on return.
  a.r.SetI32(PT_TAR_LIST_COUNT, count);
  return Done{};
}

Engine::Answered Engine::Limit(const Asked& a) {
  const std::int32_t seconds = RemainingSeconds(a.key, a.Number(PT_TAR_LIMIT_NUMBER),
                                                ServicesCost(a.Items(PT_TAR_LIMIT_SERVICE)));
  // An overspent balance is reported as 0 seconds.
  a.r.SetI32(PT_TAR_LIMIT_ANSWER, std::max(seconds, 0));
  return Done{};
}

Engine::Answered Engine::Cost(const Asked& a) {
  const std::string called = a.Number(PT_TAR_COST_NUMBER);
  if (TownOfNumber(called) == nullptr) return Done{};  // no tariff: the preset stays
  // The record holds the offsets of its duration and cost fields; this reads the offset stored at
  // a given field.
  const auto field = [&a](std::size_t named) { return static_cast<std::size_t>(a.r.I32(named)); };
  // A negative duration counts as zero.
  const std::int32_t seconds = std::max(a.r.I32(field(PT_TAR_COST_DURATION_OFFSET)), 0);
  bool unknown = false;
  const Money cost = TalkCost(called, seconds, a.Items(PT_TAR_COST_SERVICE), &unknown);
  if (unknown) return Fail(kErrUnknownService);
  a.r.SetI64(field(PT_TAR_COST_COST_OFFSET), cost);
  return Done{};
}

Engine::Answered Engine::Parts(const Asked& a) {
  Money total = 0;
  // The part count is clamped to 0..PT_TAR_PARTS_MAX; unknown services in a part add nothing and
  // are not reported.
  const std::int32_t parts =
      std::clamp<std::int32_t>(a.r.I32(PT_TAR_PARTS_COUNT), 0, PT_TAR_PARTS_MAX);
  for (std::int32_t i = 0; i < parts; ++i) {
    const Rec part = a.r.Sub(PT_TAR_PARTS_SLOTS + static_cast<std::size_t>(i) * PT_TAR_PART_SIZE,
                             PT_TAR_PART_SIZE);
    total += ServicesCost(part.Text(PT_TAR_PART_SERVICE, PT_TAR_SERVICE_SIZE));
  }
  // The total is narrowed to 32 bits.
  a.r.SetI32(PT_TAR_PARTS_ANSWER, static_cast<std::int32_t>(total));
  return Done{};
}

Engine::Answered Engine::Directory(const Asked& a) {
  const Rec& r = a.r;
  const std::string text = r.Text(PT_TAR_DIR_TEXT, PT_TAR_DIR_TEXT_SIZE);
  // By name, any '%' in the mask matches every town, an empty mask matches none, and otherwise a
  // town matches when one of its comma-separated names starts with the upper-cased mask.
  const bool by_name = r.I32(PT_TAR_DIR_MODE) == PT_TAR_DIR_BY_NAME;
  const std::int32_t capacity = r.I32(PT_TAR_DIR_COUNT);
  std::int64_t at = r.I32(PT_TAR_DIR_FIRST);
  std::int32_t count = 0;
  const std::string mask = UpperCp1251(text);
  for (const Town& t : towns_) {
    bool match = false;
    if (by_name) {
      if (mask.find('%') != std::string::npos) {
        match = true;
      } else if (!mask.empty()) {
        for (const std::string& name : CommaItems(t.names)) match = match || StartsWith(name, mask);
      }
    } else {
      // By code, the text is compared exactly and without case folding, with or without the
      // long-distance prefix.
      match = text == long_distance_prefix + t.code || text == t.code;
    }
    if (!match) continue;
    if (count >= capacity || !r.Fits(at, PT_TAR_DIR_POINT_SIZE)) break;
    // Each entry's size is read from the entry already in the record, so entries may differ in
    // size; any size other than the two known ones ends the list.
    const std::int32_t size = r.I32(static_cast<std::size_t>(at) + PT_TAR_DIR_E_SIZE);
    if (size != PT_TAR_DIR_POINT_SIZE && size != PT_TAR_DIR_DETAIL_SIZE) break;
    if (!r.Fits(at, size)) break;
    const Rec entry = r.Sub(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
    // The code is always written with the long-distance prefix.
    entry.SetText(PT_TAR_DIR_E_CODE, PT_TAR_DIR_E_CODE_SIZE, long_distance_prefix + t.code);
    entry.SetText(PT_TAR_DIR_E_NAMES, PT_TAR_DIR_E_NAMES_SIZE, t.names);
    // Only the larger entry size has room for the lists, zone and tag.
    if (size == PT_TAR_DIR_DETAIL_SIZE) {
      for (std::size_t i = 0; i < PT_TAR_DIR_E_LIST_COUNT; ++i) {
        entry.SetText(PT_TAR_DIR_E_LISTS + PT_TAR_DIR_E_LIST_STEP * i, PT_TAR_DIR_E_LIST_SIZE,
                      t.lists[i]);
      }
      entry.SetI32(PT_TAR_DIR_E_EXTRA_VALUE, t.zone);
      entry.SetI32(PT_TAR_DIR_E_CODE_TAG, t.tag);
    }
    at += size;
    ++count;
  }
  r.SetI32(PT_TAR_DIR_COUNT, count);
  // The count is written even when nothing matched, before failing with kErrNoPoint.
  if (count == 0) return Fail(kErrNoPoint);
  return Done{};
}

}  // namespace desk
