// Cost of the data text of a fully filled transit blank with 100 history entries: writing it,
// and creating a blank from it through the creation message, each beside the cost of copying
// as many bytes in the same run. The counter "x_copy" is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "transit/transit_blank.h"
#include "transit_host.h"

namespace {

using namespace transit;

PT_Bool PT_CALL RefusingHost(int32_t, PT_Handle, int32_t, PT_MessageRecord*, int32_t*) {
  return 0;
}

void Fill(tTransitMTF& blank) {
  blank.SetCategType(2);
  blank.SetSourceCode("495");
  blank.SetSourcePlace("Москва"_cp);
  blank.SetSourceOper("Иванова"_cp);
  blank.SetSourceNOrder("1234");
  blank.SetDestCode("4822");
  blank.SetDestPlace("Тверь"_cp);
  blank.SetDestPhones("123456,654321,112233");
  blank.SetDestName("Петров"_cp);
  blank.SetDestOper("Сидорова"_cp);
  blank.SetDestNOrder("42");
  blank.SetServNotes("Срочно,Уведомление"_cp);
  blank.SetServices("Вызов по паролю"_cp);
  blank.SetNotes("Абонент просил звонить после 18:00\r\nповторить заказ\r\n"_cp);
  blank.SetTarActivated(true);
  blank.SetTarNumberText("84822123456");
  blank.SetOrderedDuration(300);
  const TDateTime start = EncodeDateTime(2013, 3, 5, 14, 7, 9, 0);
  blank.SetTalkStart(start);
  blank.SetTalkEnd(start + 300 / 86400.0);
  blank.SetTalkSeconds(300);
  blank.SetFinalCost(Money::FromUnits(123.45));
  blank.SetAccumCost(Money::FromUnits(23.4));
  blank.SetCodeTag(7);
  for (int i = 0; i < 100; ++i) {
    blank.History().AddEntry("Присоединен вызов [Канал=12,АОН=4951234567]"_cp,
                             start + i * 17.0 / 1440);
  }
}

std::string FilledText() {
  PT_Initialize(nullptr, nullptr, nullptr, &RefusingHost, nullptr);
  tTransitMTF blank(0, 0, -1, -1);
  Fill(blank);
  return blank.GetDataText();
}

// Nanoseconds of one copy of `size` bytes, measured here so both sides share the run.
double CopyNanos(std::size_t size) {
  std::vector<char> from(size, 'x');
  std::vector<char> to(size);
  constexpr int kRounds = 200000;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
  return spent.count() / kRounds;
}

template <typename Body>
void Measure(benchmark::State& state, std::size_t bytes, Body body) {
  // The copy is timed before and after the body, so that a machine whose speed drifts during
  // the run weighs on both sides alike.
  double copy = CopyNanos(bytes);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
  copy = (copy + CopyNanos(bytes)) / 2;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["copy_ns"] = copy;
  state.counters["x_copy"] = spent.count() / static_cast<double>(state.iterations()) / copy;
}

void BM_CopyDataTextBytes(benchmark::State& state) {
  const std::string text = FilledText();
  std::vector<char> to(text.size());
  for (auto _ : state) {
    std::memcpy(to.data(), text.data(), text.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  PT_Finalize(nullptr);
}

void BM_WriteDataText(benchmark::State& state) {
  PT_Initialize(nullptr, nullptr, nullptr, &RefusingHost, nullptr);
  tTransitMTF blank(0, 0, -1, -1);
  Fill(blank);
  const std::size_t bytes = blank.GetDataText().size();
  std::vector<std::uint8_t> buffer(bytes);
  const RecordView view(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  Measure(state, bytes, [&] {
    std::int32_t length = 0;
    benchmark::DoNotOptimize(blank.WriteDataText(view, length, nullptr));
  });
  PT_Finalize(nullptr);
}

void CreateFrom(benchmark::State& state, const std::string& text) {
  std::vector<std::uint8_t> record(PT_CREATE_MIN_SIZE + text.size());
  auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(record.data() + at, &v, 4); };
  put(PT_REC_SIZE, static_cast<std::int32_t>(record.size()));
  put(PT_CREATE_HOST_HANDLE, 0x100);
  put(PT_CREATE_ID_LOW, 5);
  put(PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text.size()));
  put(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
  std::memcpy(record.data() + PT_CREATE_MIN_SIZE, text.data(), text.size());
  auto* raw = reinterpret_cast<PT_MessageRecord*>(record.data());
  Measure(state, text.size(), [&] {
    if (!PT_ProcessMessage(nullptr, PT_MSG_CREATE_BLANK, raw, nullptr)) std::abort();
    std::uint32_t reference = 0;
    std::memcpy(&reference, record.data() + PT_CREATE_REFERENCE, 4);
    PT_ProcessMessage(reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(reference)),
                      PT_MSG_RELEASE_BLANK, nullptr, nullptr);
  });
  PT_Finalize(nullptr);
}

void BM_CreateFromDataText(benchmark::State& state) {
  CreateFrom(state, FilledText());
}

// The fixed cost of a creation, for comparison: a text with the category alone.
void BM_CreateFromMinimalText(benchmark::State& state) {
  PT_Initialize(nullptr, nullptr, nullptr, &RefusingHost, nullptr);
  CreateFrom(state, "4=0\r\n");
}

BENCHMARK(BM_CopyDataTextBytes);
BENCHMARK(BM_WriteDataText);
BENCHMARK(BM_CreateFromDataText);
BENCHMARK(BM_CreateFromMinimalText);

}  // namespace

BENCHMARK_MAIN();
