// What the desk's tests share: a fresh folder per test, a desk configuration on it with the
// built plug-in and the project's seed files, and an order composed from a plan.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "desk.h"
#include "orders.h"
#include "text.h"

namespace desk::testing {

class TempDir {
 public:
  explicit TempDir(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("desk-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()) + suffix);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline DeskConfig TestConfig(const TempDir& dir, const std::string& database = "desk.db") {
  DeskConfig config;
  config.library = TRANSIT_LIBRARY_PATH;
  config.database = database == ":memory:" || pg::IsUrl(database) ? database : dir / database;
  config.data_dir = TRANSIT_DATA_DIR;
  config.print_dir = dir / "printouts";
  config.start_time = EncodeDateTime(2026, 12, 16, 8, 0, 0);
  return config;
}

// A plan for one order from Тверь to Москва 495, the outcome and talk as given.
inline Plan MoscowPlan(Outcome outcome, std::int32_t talk = 75) {
  Plan plan;
  plan.outcome = outcome;
  plan.phones = {"1234567", "7654321"};
  plan.name = Utf8ToCp1251("Петров");
  plan.ordered = outcome == Outcome::kCutAtLimit ? 90 : 600;
  plan.talk = outcome == Outcome::kCutAtLimit ? plan.ordered + 30 : talk;
  plan.notes = outcome == Outcome::kBusyAnnul ? Utf8ToCp1251("ЗАНЯТ") : "";
  plan.source_oper = 7;
  plan.source_order = 115;
  plan.ring = 10;
  return plan;
}

// Places the plan's order at the desk, from the caller 84822345120 (Тверь) to Москва 495.
inline Handle PlaceOrder(Desk& desk, Plan& plan, std::string* caller = nullptr) {
  const std::vector<std::string> callers = desk.Tariff().CallerNumbers();
  plan.caller = static_cast<std::size_t>(std::find(callers.begin(), callers.end(), "84822345120") -
                                         callers.begin());
  const auto& towns = desk.Tariff().Towns();
  plan.dest = static_cast<std::size_t>(
      std::find_if(towns.begin(), towns.end(), [](const auto& t) { return t.code == "495"; }) -
      towns.begin());
  if (caller != nullptr) *caller = callers.at(plan.caller);
  OrderOrigin origin;
  origin.caller = callers.at(plan.caller);
  return desk.NewBlank(ComposeOrder(plan, desk.Tariff(), callers, desk.Sw().Now(), 12), nullptr,
                       origin);
}

inline DataText Stored(Desk& desk, std::int64_t id) {
  const std::optional<StoredBlank> row = desk.Storage().Get(id);
  return DataText(row ? row->data : std::string());
}

}  // namespace desk::testing
