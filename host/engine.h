// The directory and tariff engine of the desk: towns with their codes, names and service number
// lists, number forms, services and service notes with prices, tariff zones with a price per
// minute, callers with balances and the engine's error texts, in tables of the store's database
// seeded from the files of the data folder on first run. It answers the tariff records (request
// 0x50001) and the error texts (request 0x50002).
//
// Prices: a talk costs its zone's price for every minute begun; services cost what the table
// says; everything is summed in ten-thousandths. A closed talk is paid from the caller's
// balance and written to the charges ledger in one transaction. Balances and the running tariff
// services live in the database, not here: desks sharing it see each other's charges.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "sqlite.h"
#include "text.h"
#include "wire.h"

namespace desk {

// A seed file that cannot be read: "file:line: why".
class SeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Engine {
 public:
  struct Town {
    std::string code;   // without the long-distance prefix
    std::string names;  // comma-separated, upper case, code page 1251
    std::string lists[PT_TAR_DIR_E_LIST_COUNT];
    std::int32_t zone = 0;
    std::int32_t tag = 0;
  };
  struct Service {
    std::int32_t code = 0;  // 16-999 services, 1000-1999 service notes
    std::string key;        // code page 1251
    std::string name;
    Money price = 0;
  };
  struct Form {
    std::string prefix, host, tariff, spare;
  };

  static constexpr std::int32_t kErrUnknownCaller = 101;
  static constexpr std::int32_t kErrUnknownService = 102;
  static constexpr std::int32_t kErrNoPoint = 103;
  static constexpr std::int32_t kErrBadRecord = 104;
  static constexpr std::int32_t kErrNoMoney = 105;

  // Creates the tables when missing and fills empty ones from the seed files in `data_dir`
  // (towns.tsv, zones.tsv, services.tsv, forms.tsv, callers.tsv, errors.tsv), then loads them.
  // `desk` marks the tariff services this desk runs; those it left running when it stopped are
  // voided here.
  Engine(Db& db, const std::string& data_dir, std::int32_t desk = 0);

  // Forgets what the engine keeps of a blank for its talks (its caller and tariff mode), when
  // the blank has left the desk; the ledger stays.
  void ForgetBlank(std::uint32_t key);
  // Request 0x50001 as the host receives it (the whole message). False refuses the request.
  bool AnswerTariff(Rec message);
  // Request 0x50002.
  bool AnswerErrorText(Rec message);
  // Request 12: the host's code of a dialling code (the town's tag), -1 when it is no code.
  std::int32_t LookupCode(std::string_view text) const;

  const std::vector<Town>& Towns() const { return towns_; }
  const std::vector<Service>& Services() const { return services_; }
  const Town* TownOfNumber(std::string_view number) const;
  // A talk of `seconds` to `number` with the services in `items` (a comma list).
  Money TalkCost(std::string_view number, std::int32_t seconds, std::string_view items,
                 bool* unknown = nullptr) const;
  Money ServicesCost(std::string_view items, bool* unknown = nullptr) const;
  Money Balance(std::string_view caller) const;
  std::vector<std::string> CallerNumbers() const;

  // What the engine charged a blank (by its key's low part), summed over the ledger table; the
  // tariff records by kind.
  Money Charged(std::uint32_t key) const;
  std::int32_t ChargedSeconds(std::uint32_t key) const;
  const std::map<std::int32_t, std::uint64_t>& Kinds() const { return kinds_; }
  std::string long_distance_prefix = "8";
  std::int32_t report_period = 30;

 private:
  // A running tariff service, as its row in the runs table holds it.
  struct Run {
    std::int32_t id = 0;
    std::uint32_t key = 0;
    std::string caller;
    std::string number;
    std::string items;
  };
  // One tariff record as asked, with the key of the blank it is about.
  struct Asked {
    Rec r;
    std::uint32_t key = 0;  // the key's low part
    std::uint64_t full_key = 0;
    std::string Number(std::size_t at) const { return r.Text(at, PT_TAR_NUMBER_SIZE); }
    std::string Items(std::size_t at) const { return r.Text(at, PT_TAR_SERVICE_SIZE); }
  };
  // A record answered, or the engine's error code for it.
  using Answered = Result<Done, std::int32_t>;
  using KindAnswer = Answered (Engine::*)(const Asked&);
  static KindAnswer AnswerOf(std::int32_t kind);

  Answered Identify(const Asked& a);
  Answered Open(const Asked& a);
  Answered Session(const Asked& a);
  Answered Forms(const Asked& a);
  Answered Create(const Asked& a);
  Answered PriceServices(const Asked& a);
  Answered Start(const Asked& a);
  Answered Report(const Asked& a);
  Answered Close(const Asked& a);
  Answered List(const Asked& a);
  Answered Limit(const Asked& a);
  Answered Cost(const Asked& a);
  Answered Parts(const Asked& a);
  Answered Directory(const Asked& a);
  // The talk a start, report or close record names by its service id at `id_at`.
  Result<Run, std::int32_t> RunOf(const Asked& a, std::size_t id_at);
  void UpdateRun(const Run& run);
  std::optional<Money> BalanceOf(std::string_view caller) const;
  std::string CallerOf(std::uint32_t key) const;
  // Writes a closed talk into the ledger and takes its cost from the caller's balance.
  void Charge(const Run& run, std::int32_t seconds, Money cost);
  std::int32_t RemainingSeconds(const std::string& caller, std::string_view number,
                                Money spent) const;
  void Load();
  void Seed(const std::string& data_dir);

  Db& db_;
  std::vector<Town> towns_;
  std::vector<Service> services_;
  std::vector<Form> forms_;
  std::map<std::int32_t, Money> zones_;
  std::map<std::int32_t, std::string> errors_;
  std::map<std::uint32_t, std::string> callers_;  // blank key -> calling number
  std::map<std::uint64_t, std::int32_t> modes_;
  std::int32_t desk_ = 0;
  std::map<std::int32_t, std::uint64_t> kinds_;
};

// Upper case by the code page 1251 rules (Latin and Cyrillic).
std::string UpperCp1251(std::string_view text);
// The items of a comma list: commas and blanks separate, double quotes group.
std::vector<std::string> CommaItems(std::string_view text);

}  // namespace desk
