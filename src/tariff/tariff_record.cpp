/*
 * Packs tariff records for the host's tariff engine and reads the engine's answers back.
 * CheckTariffRecord validates a record's size field first. ExecTariffRequest then stamps the head,
 * copies the record into a larger owned message behind a length field, hands it to CallHost, and
 * copies the answer back within the original size. Keys are split into a low half and a masked
 * database index. Two helpers snap times to whole seconds or to a minute's middle after rounding
 * to milliseconds.
 */
#include "tariff/tariff_record.h"

#include <algorithm>
#include <cmath>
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
  // The last byte is left for the terminator; a width of 0 would wrap around in width - 1, so it
  // yields an empty text instead.
  return width == 0 ? std::string() : record.FixedText(offset, width - 1);
}

}  // namespace tariff

void InitTariffRecord(RecordView record, std::uint32_t size) {
  if (!record) return;
  // The fill stops at the view's end even when size claims more bytes than the record holds.
  record.Fill(0, std::min(size, record.Size()), 0);
  if (record.Fits(PT_TAR_SIZE, sizeof size)) record.SetU32(PT_TAR_SIZE, size);
}

std::int32_t CheckTariffRecord(RecordView record, std::uint32_t min_size, std::int32_t* code) {
  if (!record) {
    SetResult(code, tariff::kErrorTooSmall);
    return tariff::kStatusTooSmall;
  }
  if (!record.Fits(PT_TAR_SIZE, sizeof(std::int32_t))) {
    SetResult(code, tariff::kErrorFailed);
    return tariff::kStatusFailed;
  }
  const std::int32_t size = record.I32(PT_TAR_SIZE);
  // A negative size is rejected before the unsigned cast, which would otherwise turn it into a
  // huge value that passes the minimum.
  if (size < 0 || static_cast<std::uint32_t>(size) < min_size) {
    SetResult(code, tariff::kErrorTooSmall);
    return tariff::kStatusTooSmall;
  }
  // With the size bounded by the view, later reads of Sub(0, size) stay inside the record.
  if (static_cast<std::uint32_t>(size) > record.Size()) {
    SetResult(code, tariff::kErrorFailed);
    return tariff::kStatusFailed;
  }
  SetResult(code, 0);
  return tariff::kStatusDone;
}

TariffKey MakeTariffKey(std::int32_t low, std::int32_t high) {
  // Only the database-index bits of high survive; any bits above the mask are dropped.
  return KeyOf(low, high & PT_TAR_DB_MASK);
}

void SplitTariffKey(TariffKey key, std::int32_t& low, std::int32_t& database_index) {
  low = KeyLow(key);
  const auto index = static_cast<std::int32_t>((key >> 32) & PT_TAR_DB_MASK);
  database_index = index == PT_TAR_DB_NONE ? -1 : index;
}

std::int32_t ExecTariffRequest(std::int32_t kind, RecordView record, TariffKey key,
                               std::int32_t* error_code) {
  std::int32_t code = 0;
  const std::int32_t check = CheckTariffRecord(record, PT_TAR_HEAD_SIZE, &code);
  if (check != tariff::kStatusDone) {
    SetResult(error_code, code);
    return check;
  }
  // After the check, n lies between PT_TAR_HEAD_SIZE and record.Size().
  const std::uint32_t n = record.U32(PT_TAR_SIZE);
  record.SetI32(PT_TAR_KIND, kind);
  record.SetI32(PT_TAR_MAX, PT_TAR_MAX_VALUE);
  record.SetI32(PT_TAR_KEY_LOW, KeyLow(key));
  record.SetI32(PT_TAR_KEY_HIGH, KeyHigh(key));
  record.SetI32(PT_TAR_ERROR, PT_TAR_ERROR_IN);
  record.SetI32(PT_TAR_STATUS, PT_TAR_STATUS_IN);

  // The sum is taken in 64 bits so that n plus the overhead cannot wrap before the allocation.
  if (std::uint64_t{n} + PT_TAR_MSG_OVERHEAD > std::numeric_limits<std::uint32_t>::max()) {
    SetResult(error_code, tariff::kErrorFailed);
    return tariff::kStatusFailed;
  }
  OwnedRecord message(n + PT_TAR_MSG_OVERHEAD);
  RecordView view = message.View();
  view.SetU32(PT_TAR_MSG_LENGTH, n);
  // The whole record, head included, goes after the length field, so the host sees the stamped
  // kind and key.
  view.CopyIn(PT_TAR_MSG_RECORD, record.Sub(0, n));

  if (!CallHost(0, PT_REQ_TARIFF, view, nullptr)) {
    SetResult(error_code, tariff::kErrorFailed);
    return tariff::kStatusFailed;
  }
  // The host names the length of its answer; it never reaches past the record that was sent.
  const std::int32_t answered = view.I32(PT_TAR_MSG_LENGTH);
  // Worked example: with n 120, an answer of 200 copies 120 bytes. An answer of -5 copies nothing,
  // so the head keeps its stamped IN error and status, and those are what get returned.
  const std::uint32_t length =
      answered <= 0 ? 0 : std::min(static_cast<std::uint32_t>(answered), n);
  record.CopyIn(0, view.Sub(PT_TAR_MSG_RECORD, length));
  SetResult(error_code, record.I32(PT_TAR_ERROR));
  return record.I32(PT_TAR_STATUS);
}

std::string GetTariffErrorText(std::int32_t database_index, std::int32_t error_code) {
  OwnedRecord message(PT_TAR_ERRTEXT_SIZE);
  RecordView view = message.View();
  view.SetI32(PT_TAR_ERRTEXT_INDEX, database_index);
  view.SetI32(PT_TAR_ERRTEXT_CODE, error_code);
  if (!CallHost(0, PT_REQ_TARIFF_ERROR_TEXT, view, nullptr)) return {};
  return tariff::GetText(view, PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE);
}

namespace {

constexpr double kMsPerDay = 86400000.0;

// Whole milliseconds of a time, or nothing when it cannot be counted.
bool ToMilliseconds(TDateTime time, std::int64_t& ms) {
  const double scaled = std::round(time * kMsPerDay);
  // The bound keeps the later cast well inside the int64 range.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e18) return false;
  ms = static_cast<std::int64_t>(scaled);
  return true;
}

}  // namespace

TDateTime ToWholeSecond(TDateTime time) {
  std::int64_t ms = 0;
  if (!ToMilliseconds(time, ms)) return time;
  // Worked example: 1.5 days gives 129,600,000 ms, then 129,600 s, then 1.5 again. A negative time
  // moves up toward zero, not down.
  return static_cast<double>(ms / 1000) / 86400.0;  // integer division truncates toward zero
}

TDateTime ToMinuteMiddle(TDateTime time) {
  std::int64_t ms = 0;
  if (!ToMilliseconds(time, ms)) return time;
  // Worked example: 90,000 ms is minute 1, so the result is 1.5/1440 of a day, the minute's
  // midpoint.
  return (static_cast<double>(ms / 60000) + 0.5) / 1440.0;
}

}  // namespace transit
