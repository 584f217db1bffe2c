// A working day at the desk, headless: orders are placed, their callers attached, side B
// dialled, talks held on the simulated clock, and the orders archived (and printed), annulled or
// postponed and resumed. The day is resumable: a killed day goes on from the stored blanks and
// the session's count of placed orders.
//
// Simulation shortcuts, since no operator sits at a form:
//  - a new order is created from a data text the desk composes (so the plug-in writes
//    "Взят оператором" in its history rather than "Создан оператором"); this ties the desk to
//    the blank's private key format;
//  - the operator's "execute" is the desk dialling side B itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "desk.h"

namespace desk {

struct DayOptions {
  std::int64_t orders = 200;
  std::uint64_t seed = 1;
  bool progress_bar = false;  // a bar on a terminal; plain lines otherwise
  bool quiet = false;
  bool print_archived = true;
  std::int32_t max_talk = 0;  // every talk at most this many seconds; 0 as planned
};

// What a day comes to, from the stored blanks and the engine's ledger.
struct DayTotals {
  std::map<std::string, std::int64_t> by_queue;  // final queue name -> orders
  std::int64_t talk_seconds = 0;                 // over the stored data texts
  Money final_amounts = 0;                       // FinalCost over the stored data texts
  Money accumulated = 0;                         // AccumCost over the stored data texts
  std::int64_t charged_seconds = 0;              // the engine's ledger
  Money charged = 0;
  std::int64_t blanks = 0;
};
DayTotals ComputeTotals(Store& store);

struct DayReport {
  std::int64_t placed = 0;      // orders placed in this run
  std::int64_t resumed = 0;     // stored orders carried on in this run
  std::int64_t duplicated = 0;  // orders duplicated for another talk
  double seconds = 0;           // wall time of this run
  std::uint64_t requests = 0;
  std::uint64_t tariff_requests = 0;
  PluginHost::Traffic traffic;       // the messages of this run and the requests they caused
  std::int64_t printed = 0;          // orders printed
  std::string last_printout;         // its path; empty when none
  std::vector<std::string> skipped;  // stored orders left alone, with why
};

// Runs (or resumes) the day on `desk`. `after_order` is called after each order (for tests).
DayReport RunDay(Desk& desk, const DayOptions& options,
                 const std::function<void(std::int64_t placed)>& after_order = {});

// The stored blanks' talk seconds and final amounts are what the engine's ledger charged.
bool TotalsAgree(const DayTotals& totals);
// A centre's summary: `desks` desks, `orders` orders of the day of which `once` are stored once.
std::string FormatCentre(const DayTotals& totals, std::int64_t desks, std::int64_t orders,
                         std::int64_t once, double seconds);

// The summary table.
std::string FormatSummary(const DayTotals& totals, const DayReport& report, const Desk& desk);
// The messages sent and the requests answered, by code, per stored blank and per talk second;
// each request under the outermost message that caused it.
std::string FormatTraffic(const PluginHost::Traffic& traffic, std::int64_t blanks,
                          std::int64_t talk_seconds);

}  // namespace desk
