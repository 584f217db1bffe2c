/*
 * Bounds-checked reading and writing of host message records, and the reply writers built on top
 * of them. Every accessor runs Check first, so a null view or a range past Size raises RecordError
 * instead of touching memory. The property writers test Fits instead and report done, too small or
 * failed through an optional result pointer. On every path they write the needed length back into
 * the capacity field.
 */
#include "frame/record.h"

#include <algorithm>
#include <limits>

#include "base/errors.h"

namespace transit {

// The record's first four bytes give its size, read unaligned. Every later access through the view
// is bounded by that figure.
RecordView RecordView::OfHost(PT_MessageRecord* record) {
  if (record == nullptr) return {};
  auto* bytes = reinterpret_cast<std::uint8_t*>(record);
  std::uint32_t size;
  std::memcpy(&size, bytes, sizeof size);
  return RecordView(bytes, size);
}

void RecordView::Check(std::size_t offset, std::size_t length) const {
  // Comparing offset with size_ first keeps size_ - offset from wrapping: size 10, offset 8 and
  // length 4 test 4 > 2 and throw. A null view throws even for length 0.
  if (bytes_ == nullptr || offset > size_ || length > size_ - offset) {
    throw RecordError("record field outside the record");
  }
}

RecordView RecordView::Sub(std::size_t offset, std::size_t length) const {
  Check(offset, length);
  return RecordView(bytes_ + offset, static_cast<std::uint32_t>(length));
}

std::span<std::uint8_t> RecordView::Bytes(std::size_t offset, std::size_t length) const {
  Check(offset, length);
  return {bytes_ + offset, length};
}

void RecordView::CopyIn(std::size_t offset, const void* source, std::size_t length) const {
  Check(offset, length);
  if (length > 0) std::memcpy(bytes_ + offset, source, length);
}

void RecordView::CopyIn(std::size_t offset, RecordView source) const {
  Check(offset, source.size_);
  // memmove, since source may lie in this same record.
  if (source.size_ > 0) std::memmove(bytes_ + offset, source.bytes_, source.size_);
}

void RecordView::Fill(std::size_t offset, std::size_t length, std::uint8_t value) const {
  Check(offset, length);
  if (length > 0) std::memset(bytes_ + offset, value, length);
}

std::string RecordView::FixedText(std::size_t offset, std::size_t width) const {
  Check(offset, width);
  const auto* begin = reinterpret_cast<const char*>(bytes_ + offset);
  const auto* end = std::find(begin, begin + width, '\0');
  return std::string(begin, end);
}

void RecordView::SetFixedText(std::size_t offset, std::size_t width, std::string_view text) const {
  Check(offset, width);
  if (width == 0) return;
  // Keeping n at most width - 1 leaves a zero after the memset: width 4 with "hello" stores "hel"
  // and a zero.
  const std::size_t n = std::min(text.size(), width - 1);
  std::memset(bytes_ + offset, 0, width);
  if (n > 0) std::memcpy(bytes_ + offset, text.data(), n);
}

std::string RecordView::ShortText(std::size_t offset, std::size_t max_chars) const {
  Check(offset, max_chars + 1);
  // The length byte is capped, so a byte of 200 with max_chars 31 returns 31 characters and never
  // reads past the field.
  const std::size_t n = std::min<std::size_t>(bytes_[offset], max_chars);
  return std::string(reinterpret_cast<const char*>(bytes_ + offset + 1), n);
}

void RecordView::SetShortText(std::size_t offset, std::size_t max_chars,
                              std::string_view text) const {
  Check(offset, max_chars + 1);
  // 255 is what one length byte holds. Since n never exceeds max_chars, the zeroing below cannot
  // wrap.
  const std::size_t n = std::min({text.size(), max_chars, std::size_t{255}});
  bytes_[offset] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(bytes_ + offset + 1, text.data(), n);
  std::memset(bytes_ + offset + 1 + n, 0, max_chars - n);
}

OwnedRecord::OwnedRecord(std::uint32_t size, std::uint32_t allocated)
    : bytes_(std::max({size, allocated, std::uint32_t{PT_REC_HEADER_SIZE}}), 0) {
  InitRecord(View(), size);
}

void SetResult(std::int32_t* result, std::int32_t code) {
  if (result != nullptr) *result = code;
}

void InitRecord(RecordView record, std::uint32_t size) {
  if (record) record.SetU32(PT_REC_SIZE, size);
}

bool CheckSize(RecordView record, std::uint32_t minimum, std::int32_t* result) {
  if (!record) {
    SetResult(result, PT_RESULT_FAILED);
    return false;
  }
  if (minimum > record.Size()) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

namespace {

// Capacity and offset of the value buffer of a property record.
struct ValueBuffer {
  std::int32_t capacity;
  std::int32_t offset;
};

ValueBuffer ReadValueBuffer(RecordView record) {
  return {record.I32(PT_PROP_CAPACITY), record.I32(PT_PROP_OFFSET)};
}

}  // namespace

bool WriteFixed(RecordView record, const void* bytes, std::int32_t length, std::int32_t* result) {
  const ValueBuffer buffer = ReadValueBuffer(record);
  bool ok = false;
  if (buffer.capacity < length) {
    SetResult(result, PT_RESULT_TOO_SMALL);
  } else if (length > 0 && buffer.offset > 0 && !record.Fits(buffer.offset, length)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
  } else {
    // An offset of 0 or below writes no data, yet the reply still counts as done.
    if (length > 0 && buffer.offset > 0) {
      record.CopyIn(static_cast<std::size_t>(buffer.offset), bytes,
                    static_cast<std::size_t>(length));
    }
    SetResult(result, PT_RESULT_DONE);
    ok = true;
  }
  // Written on every path: a capacity of 2 for a 4-byte int ends with result too small and
  // capacity 4, the length the host has to offer.
  record.SetI32(PT_PROP_CAPACITY, length);
  return ok;
}

bool WriteInt(RecordView record, std::int32_t value, std::int32_t* result) {
  return WriteFixed(record, &value, sizeof value, result);
}

bool WriteDouble(RecordView record, double value, std::int32_t* result) {
  return WriteFixed(record, &value, sizeof value, result);
}

bool WriteText(RecordView record, std::string_view text, std::int32_t* result) {
  const ValueBuffer buffer = ReadValueBuffer(record);
  const auto length = static_cast<std::int64_t>(text.size());
  bool ok = false;
  // Using <= leaves room for the zero byte, so "hello" needs capacity 6.
  if (buffer.capacity <= length) {
    SetResult(result, PT_RESULT_TOO_SMALL);
  } else if (buffer.offset > 0 && !record.Fits(buffer.offset, length + 1)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
  } else {
    if (buffer.offset > 0) {
      const auto at = static_cast<std::size_t>(buffer.offset);
      record.CopyIn(at, text.data(), text.size());
      record.SetU8(at + text.size(), 0);
    }
    SetResult(result, PT_RESULT_DONE);
    ok = true;
  }
  record.SetI32(PT_PROP_CAPACITY, static_cast<std::int32_t>(std::min<std::int64_t>(
                                      length, std::numeric_limits<std::int32_t>::max())));
  return ok;
}

void WriteMacroValue(RecordView area, std::uint8_t type, const void* source, std::size_t length) {
  if (!area) return;
  bool cut = false;
  try {
    area.SetU8(PT_VALUE_AREA_TYPE, type);
    std::size_t n = 0;
    if (source != nullptr) {
      const std::size_t room =
          area.Size() >= PT_VALUE_AREA_HEADER ? area.Size() - PT_VALUE_AREA_HEADER : 0;
      // n is the least of three figures: the data length, the capacity the host put in the length
      // field, and the bytes after the header (0 when the view is shorter than the header).
      n = std::min<std::size_t>({length, area.U16(PT_VALUE_AREA_LENGTH), room});
      // Part of a number or a date-time is garbage to the host: it gets the length it needs.
      cut = type != PT_VALUE_TYPE_TEXT && n < length;
      if (cut) n = length;
      // Example: an int32 (length 4) into capacity 2 writes no data, stores length 4 below and
      // throws.
      if (!cut) area.CopyIn(PT_VALUE_AREA_HEADER, source, n);
    }
    area.SetU16(PT_VALUE_AREA_LENGTH, static_cast<std::uint16_t>(n));
  } catch (const RecordError&) {
    // An area cut by the record's end takes what fits and leaves the rest.
  }
  // Thrown outside the try, so the catch for its base RecordError cannot swallow it. An area too
  // short for its header fields ends the call quietly instead.
  if (cut) throw ValueTooSmallError();
}

}  // namespace transit
