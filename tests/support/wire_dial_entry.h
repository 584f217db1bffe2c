// A dial address entry as the test host reads it: every field taken at the offset the entry's
// layout table gives, written here as numbers and not taken from the host header, so a wrong
// constant in the header shows as a wrong field.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "frame/record.h"

namespace transit::testing {

struct WireDialEntry {
  static constexpr std::uint32_t kSize = 401;

  // The entry at `at` of `record`.
  static WireDialEntry Read(RecordView record, std::size_t at) {
    const RecordView e = record.Sub(at, kSize);
    WireDialEntry entry;
    RecordView(entry.bytes.data(), kSize).CopyIn(0, e);
    entry.channel = e.I32(0);
    entry.value_e = e.I32(4);
    entry.value_f = e.I32(8);
    entry.number = Short(e, 12, 32);
    entry.kind = e.U8(45);
    entry.display = Short(e, 46, 100);
    entry.place = Short(e, 147, 50);
    entry.display2 = Short(e, 198, 50);
    entry.name = Short(e, 249, 50);
    entry.reserved_zero = std::all_of(entry.bytes.begin() + 300, entry.bytes.end(),
                                      [](std::uint8_t b) { return b == 0; });
    return entry;
  }
  // Puts the entry's bytes, as read, at `at` of `record`.
  void Write(RecordView record, std::size_t at) const {
    std::array<std::uint8_t, kSize> copy = bytes;
    record.CopyIn(at, RecordView(copy.data(), kSize));
  }

  std::array<std::uint8_t, kSize> bytes{};
  std::int32_t channel = 0;
  std::int32_t value_e = 0;
  std::int32_t value_f = 0;
  std::string number;
  std::uint8_t kind = 0;
  std::string display;
  std::string place;
  std::string display2;
  std::string name;
  bool reserved_zero = false;

 private:
  // A length byte and up to `max_chars` characters.
  static std::string Short(RecordView e, std::size_t at, std::size_t max_chars) {
    const std::size_t n = std::min<std::size_t>(e.U8(at), max_chars);
    const auto chars = e.Bytes(at + 1, n);
    return std::string(chars.begin(), chars.end());
  }
};

}  // namespace transit::testing
