// A started plug-in whose fake host answers tariff requests with the test engine, a blank to
// ask about, a fixed clock, and the tariff records as they went out.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "support/plugin_fixture.h"
#include "support/tariff_engine.h"
#include "tariff/tariff_record.h"

namespace transit::testing {

// A record built field by field from the layout tables, to compare with what was sent.
class Expected {
 public:
  // The head as every request sends it.
  Expected(std::uint32_t size, std::int32_t kind, std::int32_t key_low, std::int32_t key_high)
      : bytes(size, 0) {
    I32(0, static_cast<std::int32_t>(size)).I32(4, kind).I32(12, 0x7FFFFFFF);
    I32(16, key_low).I32(20, key_high).I32(24, 1).I32(28, 3);
  }
  Expected& I32(std::size_t at, std::int32_t v) { return Put(at, &v, 4); }
  Expected& I64(std::size_t at, std::int64_t v) { return Put(at, &v, 8); }
  Expected& F64(std::size_t at, double v) { return Put(at, &v, 8); }
  Expected& U8(std::size_t at, std::uint8_t v) { return Put(at, &v, 1); }
  Expected& Text(std::size_t at, std::string_view text) {
    return Put(at, text.data(), text.size());
  }

  std::vector<std::uint8_t> bytes;

 private:
  Expected& Put(std::size_t at, const void* v, std::size_t n) {
    EXPECT_LE(at + n, bytes.size());
    if (at + n <= bytes.size()) std::memcpy(bytes.data() + at, v, n);
    return *this;
  }
};

// Compares byte by byte and names the first differing offsets.
inline ::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& sent,
                                            const std::vector<std::uint8_t>& expected) {
  if (sent.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "size " << sent.size() << ", expected " << expected.size();
  }
  std::string diffs;
  int shown = 0;
  for (std::size_t i = 0; i < sent.size() && shown < 8; ++i) {
    if (sent[i] != expected[i]) {
      diffs += " @" + std::to_string(i) + ": " + std::to_string(sent[i]) +
               " != " + std::to_string(expected[i]);
      ++shown;
    }
  }
  if (shown == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bytes differ:" << diffs;
}

// The engine's time forms, written as the tables state them.
inline double TableSecond(double t) {
  return std::trunc(t * 86400) / 86400;
}
inline double TableMinuteMiddle(double t) {
  return (std::trunc(t * 1440) + 0.5) / 1440;
}

inline std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

inline double F64At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  double v = 0;
  if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

class TariffTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    SetClock([this] { return now; });
    engine.Install(host);
    host.ClearRequests();
  }
  void TearDown() override {
    SetClock({});
    PluginTest::TearDown();
  }

  // The tariff records sent, of one kind (0: all), without the message around them.
  std::vector<std::vector<std::uint8_t>> Sent(std::int32_t kind = 0) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const FakeHost::Request& r : host.Requests()) {
      if (r.code != PT_REQ_TARIFF || r.bytes.size() < 14 + 48) continue;
      std::int32_t k = 0;
      std::memcpy(&k, r.bytes.data() + 13 + 4, 4);
      if (kind == 0 || k == kind) out.emplace_back(r.bytes.begin() + 13, r.bytes.end() - 1);
    }
    return out;
  }
  std::size_t TariffRequests() const { return host.CountOf(PT_REQ_TARIFF); }

  // 17 April 2013 10:15:20.750.
  TDateTime now = EncodeDateTime(2013, 4, 17, 10, 15, 20, 750);
  TariffEngine engine;
  // Identifier low 0x345, high 0x12 (database index 2).
  tTestBlank blank{0x100, 0x200, 0x12, 0x345};
};

}  // namespace transit::testing
