// Dial address entries and the per-side dial address list of a blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transit_host.h"

namespace transit {

// One 401-byte dial address entry in the host's layout.
class DialAddressEntry {
 public:
  static constexpr std::size_t kSize = PT_DIAL_ENTRY_SIZE;
  using Bytes = std::array<std::uint8_t, kSize>;

  DialAddressEntry() { bytes_.fill(0); }
  explicit DialAddressEntry(const Bytes& bytes) : bytes_(bytes) {}

  const Bytes& Raw() const { return bytes_; }
  Bytes& Raw() { return bytes_; }

  std::int32_t Channel() const { return I32(PT_DIAL_ENTRY_CHANNEL); }
  void SetChannel(std::int32_t v) { SetI32(PT_DIAL_ENTRY_CHANNEL, v); }
  std::int32_t Value1() const { return I32(PT_DIAL_ENTRY_VALUE1); }
  void SetValue1(std::int32_t v) { SetI32(PT_DIAL_ENTRY_VALUE1, v); }
  std::int32_t Value2() const { return I32(PT_DIAL_ENTRY_VALUE2); }
  void SetValue2(std::int32_t v) { SetI32(PT_DIAL_ENTRY_VALUE2, v); }
  std::uint8_t Kind() const { return bytes_[PT_DIAL_ENTRY_KIND]; }
  void SetKind(std::uint8_t v) { bytes_[PT_DIAL_ENTRY_KIND] = v; }

  std::string Number() const { return Text(PT_DIAL_ENTRY_NUMBER, 32); }
  void SetNumber(std::string_view t) { SetText(PT_DIAL_ENTRY_NUMBER, 32, t); }
  std::string Display() const { return Text(PT_DIAL_ENTRY_DISPLAY, 100); }
  void SetDisplay(std::string_view t) { SetText(PT_DIAL_ENTRY_DISPLAY, 100, t); }
  std::string Place() const { return Text(PT_DIAL_ENTRY_PLACE, 50); }
  void SetPlace(std::string_view t) { SetText(PT_DIAL_ENTRY_PLACE, 50, t); }
  std::string Display2() const { return Text(PT_DIAL_ENTRY_DISPLAY2, 50); }
  void SetDisplay2(std::string_view t) { SetText(PT_DIAL_ENTRY_DISPLAY2, 50, t); }
  std::string Name() const { return Text(PT_DIAL_ENTRY_NAME, 50); }
  void SetName(std::string_view t) { SetText(PT_DIAL_ENTRY_NAME, 50, t); }

 private:
  std::int32_t I32(std::size_t at) const;
  void SetI32(std::size_t at, std::int32_t v);
  std::string Text(std::size_t at, std::size_t max_chars) const;
  void SetText(std::size_t at, std::size_t max_chars, std::string_view text);

  Bytes bytes_;
};

// Up to ten entries; travels to the host as the count and the whole area of eleven entries.
class tRMTDialAddressList {
 public:
  static constexpr int kMaxEntries = PT_DIAL_LIST_MAX_ENTRIES;
  static constexpr std::size_t kWireSize = PT_DIAL_LIST_SIZE;

  tRMTDialAddressList();

  int Count() const { return count_; }
  // The entry at index, or none outside [0, Count()).
  std::optional<DialAddressEntry> Entry(int index) const;
  // Count := 0; the area keeps its bytes.
  void Clear() { count_ = 0; }
  // Appends while fewer than ten entries are held; a full list ignores the entry.
  void Add(const DialAddressEntry& entry);
  // The 4415 wire bytes: count, then the eleven-entry area as held.
  void WriteTo(std::uint8_t* out) const;

 private:
  std::int32_t count_ = 0;
  std::array<std::uint8_t, PT_DIAL_LIST_CAPACITY * DialAddressEntry::kSize> area_{};
};

}  // namespace transit
