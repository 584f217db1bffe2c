#include "tariff/tariff_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/host.h"

namespace transit {

namespace tariff {

void PutText(RecordView record, std::size_t offset, std::size_t width, std::size_t max_chars,
             std::string_view text) {
  // An empty view may carry no pointer at all; the record's writer wants one.
  if (text.empty()) text = "";
  record.SetFixedText(offset, width, text.substr(0, std::min(text.size(), max_chars)));
}

std::string GetText(RecordView record, std::size_t offset, std::size_t width) {
  return width == 0 ? std::string() : record.FixedText(offset, width - 1);
}

}  // namespace tariff

void InitTariffRecord(RecordView record, std::uint32_t size) {
  if (!record) return;
  std::memset(record.Data(), 0, std::min(size, record.Size()));
  if (record.Fits(0, 4)) record.SetU32(0, size);
}

std::int32_t CheckTariffRecord(RecordView record, std::uint32_t min_size, std::int32_t* code) {
  if (!record) {
    SetResult(code, 4);
    return tariff::kStatusTooSmall;
  }
  if (!record.Fits(0, 4)) {
    SetResult(code, 1);
    return tariff::kStatusFailed;
  }
  const std::int32_t size = record.I32(0);
  if (size < 0 || static_cast<std::uint32_t>(size) < min_size) {
    SetResult(code, 4);
    return tariff::kStatusTooSmall;
  }
  if (static_cast<std::uint32_t>(size) > record.Size()) {
    SetResult(code, 1);
    return tariff::kStatusFailed;
  }
  SetResult(code, 0);
  return tariff::kStatusDone;
}

TariffKey MakeTariffKey(std::int32_t low, std::int32_t high) {
  return KeyOf(low, high & 15);
}

void SplitTariffKey(TariffKey key, std::int32_t& low, std::int32_t& database_index) {
  low = KeyLow(key);
  const auto index = static_cast<std::int32_t>((key >> 32) & 15);
  database_index = index == 15 ? -1 : index;
}

std::int32_t ExecTariffRequest(std::int32_t kind, RecordView record, TariffKey key,
                               std::int32_t* error_code) {
  std::int32_t code = 0;
  const std::int32_t check = CheckTariffRecord(record, tariff::kHeadSize, &code);
  if (check != tariff::kStatusDone) {
    SetResult(error_code, code);
    return check;
  }
  const std::uint32_t n = record.U32(tariff::kHeadSizeField);
  record.SetI32(tariff::kHeadKind, kind);
  record.SetI32(tariff::kHeadMaxValue, std::numeric_limits<std::int32_t>::max());
  record.SetI32(tariff::kHeadKeyLow, KeyLow(key));
  record.SetI32(tariff::kHeadKeyHigh, KeyHigh(key));
  record.SetI32(tariff::kHeadErrorCode, 1);
  record.SetI32(tariff::kHeadStatus, 3);

  if (std::uint64_t{n} + tariff::kMessageOverhead > std::numeric_limits<std::uint32_t>::max()) {
    SetResult(error_code, 1);
    return tariff::kStatusFailed;
  }
  OwnedRecord message(n + tariff::kMessageOverhead);
  RecordView view = message.View();
  view.SetU32(tariff::kMessageLength, n);
  view.CopyIn(tariff::kMessageRecord, record.Data(), n);

  if (!CallHost(0, PT_REQ_TARIFF, view, nullptr)) {
    SetResult(error_code, 1);
    return tariff::kStatusFailed;
  }
  // The host names the length of its answer; it never reaches past the record that was sent.
  const std::int32_t answered = view.I32(tariff::kMessageLength);
  const std::uint32_t length =
      answered <= 0 ? 0 : std::min(static_cast<std::uint32_t>(answered), n);
  std::memcpy(record.Data(), view.Data() + tariff::kMessageRecord, length);
  SetResult(error_code, record.I32(tariff::kHeadErrorCode));
  return record.I32(tariff::kHeadStatus);
}

std::string GetTariffErrorText(std::int32_t database_index, std::int32_t error_code) {
  OwnedRecord message(tariff::kErrorTextSize);
  RecordView view = message.View();
  view.SetI32(tariff::kErrorTextIndex, database_index);
  view.SetI32(tariff::kErrorTextCode, error_code);
  if (!CallHost(0, PT_REQ_TARIFF_ERROR_TEXT, view, nullptr)) return {};
  return tariff::GetText(view, tariff::kErrorTextText, tariff::kErrorTextWidth);
}

namespace {

constexpr double kMsPerDay = 86400000.0;

// Whole milliseconds of a time, or nothing when it cannot be counted.
bool ToMilliseconds(TDateTime time, std::int64_t& ms) {
  const double scaled = std::round(time * kMsPerDay);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e18) return false;
  ms = static_cast<std::int64_t>(scaled);
  return true;
}

}  // namespace

TDateTime ToWholeSecond(TDateTime time) {
  std::int64_t ms = 0;
  if (!ToMilliseconds(time, ms)) return time;
  return static_cast<double>(ms / 1000) / 86400.0;  // integer division truncates toward zero
}

TDateTime ToMinuteMiddle(TDateTime time) {
  std::int64_t ms = 0;
  if (!ToMilliseconds(time, ms)) return time;
  return (static_cast<double>(ms / 60000) + 0.5) / 1440.0;
}

}  // namespace transit
