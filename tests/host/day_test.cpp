// A whole working day of 500 orders with a fixed seed: the summary's totals are the sums over
// the stored blanks' data texts, and every amount and talk the plug-in fixed is what the tariff
// engine charged.
#include "day.h"
#include "desk_fixture.h"

namespace desk::testing {
namespace {

TEST(Day, FiveHundredOrdersAgreeWithTheStoredBlanks) {
  TempDir dir;
  Desk desk(TestConfig(dir));
  DayOptions options;
  options.orders = 500;
  options.seed = 2026;
  options.quiet = true;
  const DayReport report = RunDay(desk, options);
  desk.Quit();
  EXPECT_EQ(report.placed, 500);
  EXPECT_TRUE(report.skipped.empty());

  const DayTotals totals = ComputeTotals(desk.Storage());
  EXPECT_GT(report.duplicated, 0);
  EXPECT_EQ(totals.blanks, 500 + report.duplicated);
  EXPECT_EQ(totals.by_queue.count("open") + totals.by_queue.count("executing"), 0u);
  EXPECT_GT(totals.by_queue.at("archive"), 400);
  EXPECT_GT(totals.by_queue.at("annulled"), 0);

  // The sums over the stored data texts, counted here independently of the summary.
  std::int64_t seconds = 0;
  Money amounts = 0;
  std::int64_t archived = 0;
  for (const StoredBlank& row : desk.Storage().All()) {
    const DataText text(row.data);
    const std::int32_t talk = text.Get("22").empty() ? 0 : std::stoi(text.Get("22"));
    const Money fixed = ParseMoney(text.Get("23")).value_or(0);
    seconds += talk;
    amounts += fixed;
    archived += row.queue == Queue::kArchive;
    // Per blank: what the plug-in fixed is what the engine charged.
    const auto key = static_cast<std::uint32_t>(row.id);
    EXPECT_EQ(fixed, desk.Tariff().Charged(key)) << "blank " << row.id;
    EXPECT_EQ(talk, desk.Tariff().ChargedSeconds(key)) << "blank " << row.id;
    if (row.queue == Queue::kArchive) {
      EXPECT_EQ(text.Get("99.-1"), "5");
    }
  }
  EXPECT_EQ(totals.talk_seconds, seconds);
  EXPECT_EQ(totals.final_amounts, amounts);
  EXPECT_EQ(totals.charged, amounts);
  EXPECT_EQ(totals.charged_seconds, seconds);
  EXPECT_GT(seconds, 500 * 60);
  EXPECT_EQ(report.printed, archived);

  const std::string summary = FormatSummary(totals, report, desk);
  EXPECT_NE(summary.find("totals agree                       yes"), std::string::npos) << summary;
  EXPECT_NE(summary.find(FormatMoney(amounts)), std::string::npos) << summary;
}

}  // namespace
}  // namespace desk::testing
