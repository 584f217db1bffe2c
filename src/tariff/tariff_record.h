// Tariff records: the packed records that travel to the host's tariff engine in request
// 0x50001, the error-text request 0x50002, and the small utilities all tariff code shares.
//
// A tariff record starts with a 48-byte head (size, kind, key, error code, status); the kind
// decides the rest. Records are built zero-filled with their size set (OwnedRecord), filled,
// and sent:
//
//   OwnedRecord record(PT_TAR_LIMIT_SIZE);
//   record.View().SetI32(PT_TAR_LIMIT_CLASS, tariff_class);
//   std::int32_t error = 0;
//   if (ExecTariffRequest(PT_TAR_KIND_LIMIT, record.View(), key, &error) == 0) { ... }
//
// The layouts are in the host header (PT_TAR_*).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "frame/record.h"

namespace transit {

// The 64-bit tariff key: the low part in bits 0-31, the high part in bits 32-63.
using TariffKey = std::uint64_t;

// The key of a blank without tariffication (both halves -1).
inline constexpr TariffKey kNoTariffKey = ~TariffKey{0};

namespace tariff {

// ---- statuses of ExecTariffRequest besides the engine's own ----
inline constexpr std::int32_t kStatusDone = PT_TAR_STATUS_DONE;
inline constexpr std::int32_t kStatusTooSmall = 1;  // error code 4
inline constexpr std::int32_t kStatusFailed = 3;    // host refused or record unreadable; code 1
// The error codes that go with the plug-in's own refusals.
inline constexpr std::int32_t kErrorTooSmall = 4;
inline constexpr std::int32_t kErrorFailed = 1;

// Writes at most `max_chars` characters of `text` and a zero byte into char[width] at offset.
void PutText(RecordView record, std::size_t offset, std::size_t width, std::size_t max_chars,
             std::string_view text);
// Reads a zero-terminated text of char[width]: at most width - 1 characters, so a field the
// engine left without a terminator still yields no more than the field may hold.
std::string GetText(RecordView record, std::size_t offset, std::size_t width);

}  // namespace tariff

// Zero-fills `size` bytes of the record (never more than it holds) and writes size into its
// first four bytes.
void InitTariffRecord(RecordView record, std::uint32_t size);

// 0 when the record's size field is at least min_size (code 0); 1 when it is smaller or the
// record is absent (code 4); 3 when the size field claims more bytes than the record holds or
// cannot be read (code 1).
std::int32_t CheckTariffRecord(RecordView record, std::uint32_t min_size, std::int32_t* code);

// Low in bits 0-31 and high AND 15 (the database index; 15 = none) in bits 32-35.
TariffKey MakeTariffKey(std::int32_t low, std::int32_t high);
// The low part and the database index in bits 32-35, 15 read as -1.
void SplitTariffKey(TariffKey key, std::int32_t& low, std::int32_t& database_index);
inline std::int32_t KeyLow(TariffKey key) {
  return static_cast<std::int32_t>(key & 0xFFFFFFFFu);
}
inline std::int32_t KeyHigh(TariffKey key) {
  return static_cast<std::int32_t>(key >> 32);
}
inline TariffKey KeyOf(std::int32_t low, std::int32_t high) {
  return (TariffKey{static_cast<std::uint32_t>(high)} << 32) | static_cast<std::uint32_t>(low);
}

// Sends a tariff record of `kind` under `key` to the engine and copies its answer back.
// Returns 0 when the engine did the request (the answer fields are then valid), 1 when the
// record is too small, 3 when the host refused or the record is unreadable, otherwise the
// engine's own status. error_code (optional) receives the engine's error code, or 4 / 1 for
// the plug-in's own refusals. An answer longer than the record is cut to the record.
[[nodiscard]] std::int32_t ExecTariffRequest(std::int32_t kind, RecordView record, TariffKey key,
                                             std::int32_t* error_code = nullptr);

// The engine's text of an error code; empty when the host refuses.
std::string GetTariffErrorText(std::int32_t database_index, std::int32_t error_code);

// Times as the engine takes them: truncated to the whole second, or to the whole minute and
// moved to its middle. The time is first rounded to whole milliseconds, so a time that sits
// on a second is never pulled to the one before by the error of the double. A value that is
// not finite or lies outside the calendar is returned as it is.
TDateTime ToWholeSecond(TDateTime time);
TDateTime ToMinuteMiddle(TDateTime time);

}  // namespace transit
