// A small tariff engine for tests, answering the two tariff requests of the host protocol:
// 0x50001 (a tariff record of any kind, filled in and returned) and 0x50002 (an error text).
//
// It is simple but consistent: a directory of points (codes, names, detail texts, tariff
// numbers), number prefix rules, services with codes, markers and prices, one price per talk
// second and one balance that each closed talk draws down. It counts the requests it gets by
// kind and can refuse any kind, as the engine (a status and an error code) or as the host (a
// false answer). It reads and writes the records by their offsets on the wire only.
//
//   FakeHost host;
//   TariffEngine engine;
//   engine.Install(host);
//   engine.Refuse(71, TariffEngine::kErrRefused);  // every limit question now fails
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/money.h"
#include "frame/record.h"

namespace transit::testing {

class FakeHost;

class TariffEngine {
 public:
  struct Point {
    // Without the long-distance prefix ("495"). The directory answers it with the prefix;
    // a number belongs to the point whose code starts it, with or without the prefix.
    std::string code;
    std::string names;  // comma-separated, as the directory keeps them
    std::array<std::string, 4> details;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t tar_number = 0;  // the point's tariff number, answered to caller identification
  };
  struct Service {
    std::uint16_t code = 0;  // 16-999 services, 1000-1999 service notes
    std::string key;         // up to 12 characters
    std::string name;        // up to 48 characters, markers first ("@", "^", "~", "!nn")
    Money price;
  };
  struct PrefixRule {
    std::string matched;
    std::array<std::string, 3> replacements;
  };

  // Engine error codes; each has a text in error_texts.
  static constexpr std::int32_t kErrUnknownCaller = 101;
  static constexpr std::int32_t kErrUnknownService = 102;
  static constexpr std::int32_t kErrNoPoint = 103;
  static constexpr std::int32_t kErrBadRecord = 104;
  static constexpr std::int32_t kErrRefused = 199;
  // Refuse(kAnyKind, ...) refuses every kind.
  static constexpr std::int32_t kAnyKind = 0;

  // An engine with sample points, rules and services, a price of 0.05 a second and a
  // balance of 100.
  TariffEngine();

  // Answers requests 0x50001 and 0x50002 of the fake host.
  void Install(FakeHost& host);

  // The requests as the host receives them: the whole message record. False refuses.
  bool AnswerTariff(RecordView message);
  bool AnswerErrorText(RecordView message);

  // The engine refuses `kind` with status 1 and `error_code`, or the host answers false.
  void Refuse(std::int32_t kind, std::int32_t error_code = kErrRefused);
  void RefuseByHost(std::int32_t kind);
  void Accept(std::int32_t kind);
  void AcceptAll() { refusals_.clear(); }

  std::size_t Count(std::int32_t kind) const;
  std::size_t Total() const { return total_; }
  std::size_t ErrorTextRequests() const { return error_text_requests_; }
  void ResetCounts();

  // What a service list, a talk of `seconds` and a balance come to.
  Money ServicesCost(std::string_view service_text, bool* unknown = nullptr) const;
  Money TalkCost(std::int32_t seconds, std::string_view service_text) const;
  // Talk seconds the balance pays after `spent`; negative once it does not cover it.
  std::int32_t RemainingSeconds(Money spent) const;

  std::vector<Point> points;
  std::vector<PrefixRule> rules;
  std::vector<Service> services;
  std::map<std::int32_t, std::string> error_texts;  // CP1251
  std::string long_distance_prefix = "8";
  Money price_per_second = Money::FromRaw(500);
  Money balance = Money::FromUnits(100);
  std::int32_t report_period = 10;

 private:
  struct Run {
    std::string number;
    std::string service_text;
    bool started = false;
  };
  struct Refusal {
    bool by_host = false;
    std::int32_t error_code = 0;
  };

  // Fills the answer of `record`; false when the engine refuses it (the error code then set).
  bool Answer(std::int32_t kind, RecordView record, std::int32_t& error_code);
  bool AnswerDirectory(RecordView record, std::int32_t& error_code);
  const Point* PointForNumber(std::string_view number) const;

  std::map<std::int32_t, std::size_t> counts_;
  std::size_t total_ = 0;
  std::size_t error_text_requests_ = 0;
  std::map<std::int32_t, Refusal> refusals_;
  std::map<std::int32_t, Run> runs_;
  std::map<std::uint64_t, std::int32_t> open_modes_;
  std::int32_t next_service_id_ = 1;
};

}  // namespace transit::testing
