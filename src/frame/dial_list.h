// Dial address entries and the per-side dial address list of a blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/record.h"
#include "transit_host.h"

namespace transit {

// One 401-byte dial address entry in the host's layout, read and written through a record view.
class DialAddressEntry {
 public:
  static constexpr std::size_t kSize = PT_DIAL_ENTRY_SIZE;

  DialAddressEntry() = default;
  // A copy of the entry in the first kSize bytes of `source`; RecordError when it is shorter.
  static DialAddressEntry From(RecordView source);
  // Copies the entry to the start of `target`; RecordError when it is shorter.
  void WriteTo(RecordView target) const;

  // The channel of the call the address belongs to, or PT_DIAL_NO_CHANNEL.
  std::int32_t Channel() const { return View().I32(PT_DIAL_ENTRY_CHANNEL); }
  void SetChannel(std::int32_t v) { View().SetI32(PT_DIAL_ENTRY_CHANNEL, v); }
  // The first and second dial values: values E and F of side A's call.
  std::int32_t CallerValueE() const { return View().I32(PT_DIAL_ENTRY_CALLER_VALUE_E); }
  void SetCallerValueE(std::int32_t v) { View().SetI32(PT_DIAL_ENTRY_CALLER_VALUE_E, v); }
  std::int32_t CallerValueF() const { return View().I32(PT_DIAL_ENTRY_CALLER_VALUE_F); }
  void SetCallerValueF(std::int32_t v) { View().SetI32(PT_DIAL_ENTRY_CALLER_VALUE_F, v); }
  // PT_DIAL_KIND_PHONE or PT_DIAL_KIND_SERVICE.
  std::uint8_t Kind() const { return View().U8(PT_DIAL_ENTRY_KIND); }
  void SetKind(std::uint8_t v) { View().SetU8(PT_DIAL_ENTRY_KIND, v); }

  std::string Number() const { return Text(PT_DIAL_ENTRY_NUMBER, PT_DIAL_NUMBER_CHARS); }
  void SetNumber(std::string_view t) { SetText(PT_DIAL_ENTRY_NUMBER, PT_DIAL_NUMBER_CHARS, t); }
  std::string Display() const { return Text(PT_DIAL_ENTRY_DISPLAY, PT_DIAL_DISPLAY_CHARS); }
  void SetDisplay(std::string_view t) { SetText(PT_DIAL_ENTRY_DISPLAY, PT_DIAL_DISPLAY_CHARS, t); }
  std::string Place() const { return Text(PT_DIAL_ENTRY_PLACE, PT_DIAL_PLACE_CHARS); }
  void SetPlace(std::string_view t) { SetText(PT_DIAL_ENTRY_PLACE, PT_DIAL_PLACE_CHARS, t); }
  std::string Display2() const { return Text(PT_DIAL_ENTRY_DISPLAY2, PT_DIAL_DISPLAY2_CHARS); }
  void SetDisplay2(std::string_view t) {
    SetText(PT_DIAL_ENTRY_DISPLAY2, PT_DIAL_DISPLAY2_CHARS, t);
  }
  std::string Name() const { return Text(PT_DIAL_ENTRY_NAME, PT_DIAL_NAME_CHARS); }
  void SetName(std::string_view t) { SetText(PT_DIAL_ENTRY_NAME, PT_DIAL_NAME_CHARS, t); }

 private:
  // The entry's bytes; const accessors only read through it.
  RecordView View() const { return RecordView(const_cast<std::uint8_t*>(bytes_.data()), kSize); }
  std::string Text(std::size_t at, std::size_t max_chars) const {
    return View().ShortText(at, max_chars);
  }
  void SetText(std::size_t at, std::size_t max_chars, std::string_view text) {
    View().SetShortText(at, max_chars, text);
  }

  std::array<std::uint8_t, kSize> bytes_{};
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
  // The 4415 wire bytes into `out`: count, then the eleven-entry area as held.
  void WriteTo(RecordView out) const;

 private:
  RecordView Area() const {
    return RecordView(const_cast<std::uint8_t*>(area_.data()),
                      static_cast<std::uint32_t>(area_.size()));
  }
  RecordView Slot(int index) const {
    return Area().Sub(static_cast<std::size_t>(index) * DialAddressEntry::kSize,
                      DialAddressEntry::kSize);
  }

  std::int32_t count_ = 0;
  std::array<std::uint8_t, PT_DIAL_LIST_CAPACITY * DialAddressEntry::kSize> area_{};
};

}  // namespace transit
