// Bounds-checked access to the packed little-endian message records.
//
// Every record the host hands over, and every record the plug-in sends, is read and written
// through RecordView. Reads and writes outside [0, Size) raise RecordError; callers that must
// answer a specific result code check with Fits() first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "transit_host.h"

namespace transit {

// A handle as it travels in records: 32 bits, opaque.
using WireHandle = std::uint32_t;

class RecordView {
 public:
  RecordView() = default;
  // A view over `size` bytes at `bytes`, which outlive the view.
  RecordView(std::uint8_t* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}

  // The view of a host record, sized by its own Size field. Null for a null record.
  static RecordView OfHost(PT_MessageRecord* record);

  explicit operator bool() const { return bytes_ != nullptr; }
  std::uint32_t Size() const { return size_; }
  // The record as the exports and the host callback take it.
  PT_MessageRecord* Raw() const { return reinterpret_cast<PT_MessageRecord*>(bytes_); }

  // Whether [offset, offset + length) lies inside the record; negative values never fit.
  [[nodiscard]] bool Fits(std::int64_t offset, std::int64_t length) const {
    return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
  }

  std::uint8_t U8(std::size_t offset) const { return Read<std::uint8_t>(offset); }
  std::uint16_t U16(std::size_t offset) const { return Read<std::uint16_t>(offset); }
  std::int32_t I32(std::size_t offset) const { return Read<std::int32_t>(offset); }
  std::uint32_t U32(std::size_t offset) const { return Read<std::uint32_t>(offset); }
  std::int64_t I64(std::size_t offset) const { return Read<std::int64_t>(offset); }
  std::uint64_t U64(std::size_t offset) const { return Read<std::uint64_t>(offset); }
  double F64(std::size_t offset) const { return Read<double>(offset); }

  void SetU8(std::size_t offset, std::uint8_t v) const { Write(offset, v); }
  void SetU16(std::size_t offset, std::uint16_t v) const { Write(offset, v); }
  void SetI32(std::size_t offset, std::int32_t v) const { Write(offset, v); }
  void SetU32(std::size_t offset, std::uint32_t v) const { Write(offset, v); }
  void SetI64(std::size_t offset, std::int64_t v) const { Write(offset, v); }
  void SetU64(std::size_t offset, std::uint64_t v) const { Write(offset, v); }
  void SetF64(std::size_t offset, double v) const { Write(offset, v); }

  // The bytes [offset, offset + length) as a view of their own, which cannot reach past them.
  RecordView Sub(std::size_t offset, std::size_t length) const;
  std::span<std::uint8_t> Bytes(std::size_t offset, std::size_t length) const;
  void CopyIn(std::size_t offset, const void* source, std::size_t length) const;
  // Copies the whole of `source` to offset; the two may overlap.
  void CopyIn(std::size_t offset, RecordView source) const;
  void Fill(std::size_t offset, std::size_t length, std::uint8_t value) const;

  // Zero-terminated text in char[width]: the bytes up to the first zero, never beyond width.
  std::string FixedText(std::size_t offset, std::size_t width) const;
  // Writes at most width - 1 characters and a zero byte; the rest of the field is zeroed.
  void SetFixedText(std::size_t offset, std::size_t width, std::string_view text) const;
  // Short text: a length byte, then `max_chars` bytes; the length is capped at max_chars.
  std::string ShortText(std::size_t offset, std::size_t max_chars) const;
  // Writes at most max_chars characters (and 255) after their length; the rest of the field
  // is zeroed.
  void SetShortText(std::size_t offset, std::size_t max_chars, std::string_view text) const;

 private:
  void Check(std::size_t offset, std::size_t length) const;

  template <typename T>
  T Read(std::size_t offset) const {
    Check(offset, sizeof(T));
    T v;
    std::memcpy(&v, bytes_ + offset, sizeof(T));
    return v;
  }
  template <typename T>
  void Write(std::size_t offset, T v) const {
    Check(offset, sizeof(T));
    std::memcpy(bytes_ + offset, &v, sizeof(T));
  }

  std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
};

// A record the plug-in builds for a request: zero-filled, Size set.
class OwnedRecord {
 public:
  explicit OwnedRecord(std::uint32_t size) : OwnedRecord(size, size) {}
  // A record whose Size field says `size` inside a larger allocation that the host may fill
  // up to `allocated` bytes (the call information reply).
  OwnedRecord(std::uint32_t size, std::uint32_t allocated);
  RecordView View() { return RecordView(bytes_.data(), static_cast<std::uint32_t>(bytes_.size())); }
  PT_MessageRecord* Raw() { return View().Raw(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// ---- Record routines --------------------------------------------------------------------

// Writes code through result when result is not null.
void SetResult(std::int32_t* result, std::int32_t code);

// Writes size into the record's Size field.
void InitRecord(RecordView record, std::uint32_t size);

// Null record: result 2; Size below minimum: result 7; otherwise result 0.
[[nodiscard]] bool CheckSize(RecordView record, std::uint32_t minimum, std::int32_t* result);

// Value-buffer replies with the capacity at +13 and the buffer offset at +17 (property reads).
// The capacity field always receives the reply's length. A reply that does not fit the
// declared capacity, or whose buffer would leave the record, gives result 7 and writes nothing.
[[nodiscard]] bool WriteFixed(RecordView record, const void* bytes, std::int32_t length,
                              std::int32_t* result);
[[nodiscard]] bool WriteInt(RecordView record, std::int32_t value, std::int32_t* result);
[[nodiscard]] bool WriteDouble(RecordView record, double value, std::int32_t* result);
// The text and a zero byte; the capacity field receives the length without the zero.
[[nodiscard]] bool WriteText(RecordView record, std::string_view text, std::int32_t* result);

// A binary macro value that does not fit the host's area (the host gets result 7).
class ValueTooSmallError : public RecordError {
 public:
  ValueTooSmallError() : RecordError("the value area is too small") {}
};

// The typed value area of a macro reply: byte type, uint16 capacity (in) / length (out), data;
// `area` is the view of the area alone. A text is cut to what fits. A binary value (int32,
// date-time) goes only whole: when it does not fit, the length field receives the length it
// needs, no data byte is written, and ValueTooSmallError is raised.
void WriteMacroValue(RecordView area, std::uint8_t type, const void* source, std::size_t length);

}  // namespace transit
