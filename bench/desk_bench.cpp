// The desk's working day on a file database beside the same day in memory, in one run: orders
// per second for both, their ratio, and the host and tariff requests per order. Then one order
// of each kind (archived with a talk, annulled, postponed and taken up, duplicated), with the
// messages and the requests they caused by code, per stored blank and per talk second. A
// scripted run, not a timed test: `build/default/bench/desk_bench [orders]` (10000 by default).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "day.h"
#include "orders.h"
#include "text.h"

namespace {

struct Run {
  double orders_per_second = 0;
  double requests_per_order = 0;
  double tariff_per_order = 0;
  bool agree = false;
};

Run Day(const std::string& database, std::int64_t orders, const std::string& prints) {
  desk::DeskConfig config;
  config.library = TRANSIT_LIBRARY_PATH;
  config.database = database;
  config.data_dir = TRANSIT_DATA_DIR;
  config.print_dir = prints;
  config.start_time = desk::EncodeDateTime(2026, 12, 16, 8, 0, 0);
  desk::Desk desk(config);
  desk::DayOptions options;
  options.orders = orders;
  options.seed = 2026;
  options.quiet = true;
  options.print_archived = false;  // the same work on both stores: the store is what differs
  const desk::DayReport report = desk::RunDay(desk, options);
  desk.Quit();
  const desk::DayTotals totals = desk::ComputeTotals(desk.Storage());
  const double n = static_cast<double>(report.placed + report.resumed + report.duplicated);
  return {n / report.seconds, static_cast<double>(report.requests) / n,
          static_cast<double>(report.tariff_requests) / n,
          totals.final_amounts == totals.charged && totals.talk_seconds == totals.charged_seconds};
}

// One order of each kind on a desk of its own, each with what the host was asked for it.
void OrdersOfEachKind(const std::string& prints) {
  desk::DeskConfig config;
  config.library = TRANSIT_LIBRARY_PATH;
  config.database = ":memory:";
  config.data_dir = TRANSIT_DATA_DIR;
  config.print_dir = prints;
  config.start_time = desk::EncodeDateTime(2026, 12, 16, 8, 0, 0);
  desk::Desk desk(config);
  desk::Orders orders(desk, false);
  const std::vector<std::string> callers = desk.Tariff().CallerNumbers();
  const auto& towns = desk.Tariff().Towns();
  const auto plan_of = [&](desk::Outcome outcome, bool again) {
    desk::Plan plan;
    plan.outcome = outcome;
    plan.phones = {"1234567", "7654321"};
    plan.name = desk::Utf8ToCp1251("Петров");
    plan.ordered = 600;
    plan.talk = 75;
    plan.notes = outcome == desk::Outcome::kBusyAnnul ? desk::Utf8ToCp1251("ЗАНЯТ") : "";
    plan.ring = 10;
    plan.again = again;
    plan.caller = 0;
    plan.dest = static_cast<std::size_t>(
        std::find_if(towns.begin(), towns.end(), [](const auto& t) { return t.code == "495"; }) -
        towns.begin());
    return plan;
  };
  struct Kind {
    const char* name;
    desk::Outcome outcome;
    bool again;
    bool resume;
  };
  const Kind kinds[] = {
      {"archived with a talk", desk::Outcome::kTalk, false, false},
      {"annulled", desk::Outcome::kBusyAnnul, false, false},
      {"postponed and taken up", desk::Outcome::kNoAnswer, false, true},
      {"duplicated (the original and its copy)", desk::Outcome::kTalk, true, false}};
  for (const Kind& kind : kinds) {
    const std::int64_t first_id = [&] {
      const std::vector<desk::StoredBlank> all = desk.Storage().All();
      return all.empty() ? 1 : all.back().id + 1;
    }();
    const desk::PluginHost::Traffic before = desk.Host().Counts();
    desk::Plan plan = plan_of(kind.outcome, kind.again);
    desk::OrderOrigin origin;
    origin.caller = callers.at(plan.caller);
    const desk::Handle blank = desk.NewBlank(
        desk::ComposeOrder(plan, desk.Tariff(), callers, desk.Sw().Now(), 12), nullptr, origin);
    orders.Play(blank, plan, origin.caller);
    if (kind.resume) orders.Resume(blank, 75);
    for (const auto& [handle, live] : std::map(desk.LiveBlanks())) desk.Release(handle);
    const desk::PluginHost::Traffic traffic = desk.Host().Counts().Since(before);
    std::int64_t blanks = 0, seconds = 0;
    for (const desk::StoredBlank& row : desk.Storage().All()) {
      if (row.id < first_id) continue;
      ++blanks;
      seconds += std::atoll(desk::DataText(row.data).Get(PT_DATA_KEY_TALK_SECONDS).c_str());
    }
    std::printf("\nOne order %s:%s", kind.name,
                desk::FormatTraffic(traffic, blanks, seconds).c_str());
  }
  desk.Quit();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_LOGGING_RULES", "default.warning=false",
           0);  // the offscreen form's raise() warnings
  const std::int64_t orders = argc > 1 ? std::atoll(argv[1]) : 10000;
  const auto dir = std::filesystem::temp_directory_path() / "desk-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const Run file = Day((dir / "day.db").string(), orders, (dir / "prints").string());
  const Run memory = Day(":memory:", orders, (dir / "prints").string());
  std::printf("%lld orders a day, same seed\n", static_cast<long long>(orders));
  std::printf("  %-10s %12s %18s %18s %8s\n", "store", "orders/s", "requests/order",
              "tariff req/order", "agree");
  for (const auto& [name, run] : {std::pair{"file", file}, std::pair{"memory", memory}}) {
    std::printf("  %-10s %12.1f %18.1f %18.1f %8s\n", name, run.orders_per_second,
                run.requests_per_order, run.tariff_per_order, run.agree ? "yes" : "NO");
  }
  std::printf("  the file store costs %.2fx the day in memory\n",
              memory.orders_per_second / file.orders_per_second);
  OrdersOfEachKind((dir / "prints").string());
  std::filesystem::remove_all(dir);
  return file.agree && memory.agree ? 0 : 1;
}
