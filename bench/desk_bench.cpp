// The desk's working day on a file database beside the same day in memory, in one run: orders
// per second for both, their ratio, and the host and tariff requests per order. A scripted run,
// not a timed test: `build/default/bench/desk_bench [orders]` (10000 by default).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "day.h"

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
  std::filesystem::remove_all(dir);
  return file.agree && memory.agree ? 0 : 1;
}
