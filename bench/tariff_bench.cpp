// The limit and order-cost questions the transit form asks on every redraw: answered from the
// session's caches beside the same questions reaching the test tariff engine, and the number
// of tariff requests that 1,000 redraws with unchanged inputs send after the first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "base/cp1251.h"
#include "support/tariff_engine.h"
#include "support/test_blank.h"
#include "tariff/tar_session.h"
#include "transit_host.h"

namespace {

using namespace transit;
using transit::testing::TariffEngine;
using transit::testing::tTestBlank;

TariffEngine* g_engine = nullptr;

PT_Bool PT_CALL EngineHost(int32_t, PT_Handle, int32_t code, PT_MessageRecord* raw, int32_t*) {
  if (g_engine == nullptr || raw == nullptr) return 0;
  const RecordView record = RecordView::OfHost(raw);
  if (code == PT_REQ_TARIFF) return g_engine->AnswerTariff(record) ? 1 : 0;
  if (code == PT_REQ_TARIFF_ERROR_TEXT) return g_engine->AnswerErrorText(record) ? 1 : 0;
  return 0;
}

// The engine behind the host of the started plug-in, and a blank with its session.
struct Setup {
  Setup() { g_engine = &engine; }
  ~Setup() { g_engine = nullptr; }
  TariffEngine engine;
  tTestBlank blank{0x100, 0x200, 0x12, 0x345};
  tTransitBlankTarSession session{blank};
};

// 17 April 2013 10:15:05; redraws move it by up to 49 seconds, inside the same minute.
const TDateTime kOrderTime = EncodeDateTime(2013, 4, 17, 10, 15, 5, 0);
constexpr std::string_view kNumber = "84951234567";

std::string_view Services() {
  return "СРОЧ,УВЕД"_cp;
}

void BM_LimitFromCache(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.session.QueryLimit(12, Services(), kOrderTime, kNumber, 9, 0));
  }
  state.counters["requests"] = static_cast<double>(s.engine.Total());
}
BENCHMARK(BM_LimitFromCache);

// The value alternates, so every question reaches the engine.
void BM_LimitThroughEngine(benchmark::State& state) {
  Setup s;
  std::int32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        s.session.QueryLimit(12, Services(), kOrderTime, kNumber, value ^= 1, 0));
  }
  state.counters["requests"] = static_cast<double>(s.engine.Total());
}
BENCHMARK(BM_LimitThroughEngine);

void BM_OrderCostFromCache(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        s.session.GetOrderCost(12, Services(), kOrderTime, kNumber, 9, 300, 0));
  }
  state.counters["requests"] = static_cast<double>(s.engine.Total());
}
BENCHMARK(BM_OrderCostFromCache);

void BM_OrderCostThroughEngine(benchmark::State& state) {
  Setup s;
  std::int32_t duration = 300;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        s.session.GetOrderCost(12, Services(), kOrderTime, kNumber, 9, duration ^= 1, 0));
  }
  state.counters["requests"] = static_cast<double>(s.engine.Total());
}
BENCHMARK(BM_OrderCostThroughEngine);

// 1,000 redraws of the form with unchanged inputs: each asks the talk limit and the order
// cost, with the order time moving within its minute. Reports the tariff requests sent after
// the first redraw (target 0).
void BM_ThousandRedraws(benchmark::State& state) {
  Setup s;
  std::size_t after_first = 0;
  for (auto _ : state) {
    tTransitBlankTarSession session(s.blank);  // caches empty
    for (int redraw = 0; redraw < 1000; ++redraw) {
      const TDateTime time = kOrderTime + (redraw % 50) / 86400.0;
      benchmark::DoNotOptimize(session.QueryLimit(12, Services(), time, kNumber, 9, 0));
      benchmark::DoNotOptimize(session.GetOrderCost(12, Services(), time, kNumber, 9, 0, 0));
      if (redraw == 0) s.engine.ResetCounts();
    }
    after_first = s.engine.Total();
  }
  state.counters["requests_after_first"] = static_cast<double>(after_first);
}
BENCHMARK(BM_ThousandRedraws);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PT_Initialize(nullptr, nullptr, nullptr, &EngineHost, nullptr);
  benchmark::RunSpecifiedBenchmarks();
  PT_Finalize(nullptr);
  benchmark::Shutdown();
  return 0;
}
