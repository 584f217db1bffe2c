// Cost of a property read through PT_ProcessMessage with 10 and 10,000 registered objects,
// beside an exported call that does nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "transit_host.h"

namespace {

PT_Bool PT_CALL RefusingHost(int32_t, PT_Handle, int32_t, PT_MessageRecord*, int32_t*) {
  return 0;
}

struct Record {
  explicit Record(std::uint32_t size) : bytes(size, 0) { std::memcpy(bytes.data(), &size, 4); }
  void Put(std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  std::int32_t Get(std::size_t at) const {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  PT_MessageRecord* Raw() { return reinterpret_cast<PT_MessageRecord*>(bytes.data()); }
  std::vector<std::uint8_t> bytes;
};

// Starts the plug-in with `objects` registered blanks; answers the reference of one of them.
PT_Handle StartWithBlanks(int objects) {
  PT_Initialize(nullptr, nullptr, nullptr, &RefusingHost, nullptr);
  PT_Handle chosen = nullptr;
  for (int i = 0; i < objects; ++i) {
    Record create(PT_CREATE_MIN_SIZE);
    create.Put(PT_CREATE_HOST_HANDLE, 0x1000 + i);
    create.Put(PT_CREATE_ID_LOW, i);
    PT_ProcessMessage(nullptr, PT_MSG_CREATE_BLANK, create.Raw(), nullptr);
    const auto reference = static_cast<std::uintptr_t>(create.Get(PT_CREATE_REFERENCE));
    if (i == objects / 2) chosen = reinterpret_cast<PT_Handle>(reference);
  }
  return chosen;
}

void BM_PropertyRead(benchmark::State& state) {
  const PT_Handle blank = StartWithBlanks(static_cast<int>(state.range(0)));
  Record read(40);
  read.Put(PT_PROP_CODE, PT_PROP_PAYM_TYPE);
  read.Put(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  for (auto _ : state) {
    read.Put(PT_PROP_CAPACITY, 4);
    benchmark::DoNotOptimize(PT_ProcessMessage(blank, PT_MSG_GET_PROPERTY, read.Raw(), nullptr));
  }
  PT_Finalize(nullptr);
}
BENCHMARK(BM_PropertyRead)->Arg(10)->Arg(10000);

// The baseline: an exported call that is refused at once (no record, unknown group).
void BM_NoOpExportedCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PT_ProcessMessage(nullptr, 0x20000, nullptr, nullptr));
  }
}
BENCHMARK(BM_NoOpExportedCall);

}  // namespace

BENCHMARK_MAIN();
