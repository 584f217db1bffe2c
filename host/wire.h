// Byte records of the plug-in protocol as the desk reads and writes them: a bounds-checked view
// over (bytes, Size) and an owning buffer. A read outside the record gives zero or an empty
// text; a write outside it is dropped, so a short record from the plug-in never corrupts memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "transit_host.h"

namespace desk {

// A 32-bit handle on the wire; pointer-sized only in the exports' arguments.
using Handle = std::uint32_t;

inline PT_Handle ToPtHandle(Handle h) {
  return reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(h));
}
inline Handle FromPtHandle(PT_Handle h) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(h));
}

class Rec {
 public:
  Rec() = default;
  Rec(std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  // The record the plug-in sent: its Size field says how long it is.
  static Rec OfPlugin(PT_MessageRecord* raw) {
    if (raw == nullptr) return {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(raw);
    std::uint32_t size = 0;
    std::memcpy(&size, bytes, sizeof size);
    return size < PT_REC_HEADER_SIZE ? Rec() : Rec(bytes, size);
  }

  explicit operator bool() const { return bytes_ != nullptr; }
  std::size_t Size() const { return size_; }
  bool Fits(std::int64_t at, std::int64_t width) const {
    return at >= 0 && width >= 0 && at + width <= static_cast<std::int64_t>(size_);
  }
  Rec Sub(std::size_t at, std::size_t width) const {
    return Fits(static_cast<std::int64_t>(at), static_cast<std::int64_t>(width))
               ? Rec(bytes_ + at, width)
               : Rec();
  }

  template <typename T>
  T Get(std::size_t at) const {
    T value{};
    if (Fits(static_cast<std::int64_t>(at), sizeof(T))) std::memcpy(&value, bytes_ + at, sizeof(T));
    return value;
  }
  template <typename T>
  void Put(std::size_t at, T value) const {
    if (Fits(static_cast<std::int64_t>(at), sizeof(T))) std::memcpy(bytes_ + at, &value, sizeof(T));
  }
  std::int32_t I32(std::size_t at) const { return Get<std::int32_t>(at); }
  std::uint32_t U32(std::size_t at) const { return Get<std::uint32_t>(at); }
  std::uint8_t U8(std::size_t at) const { return Get<std::uint8_t>(at); }
  std::int64_t I64(std::size_t at) const { return Get<std::int64_t>(at); }
  double F64(std::size_t at) const { return Get<double>(at); }
  void SetI32(std::size_t at, std::int32_t v) const { Put(at, v); }
  void SetU32(std::size_t at, std::uint32_t v) const { Put(at, v); }
  void SetU8(std::size_t at, std::uint8_t v) const { Put(at, v); }
  void SetU16(std::size_t at, std::uint16_t v) const { Put(at, v); }
  void SetI64(std::size_t at, std::int64_t v) const { Put(at, v); }
  void SetF64(std::size_t at, double v) const { Put(at, v); }

  // A zero-terminated text in a char[width] field (cut at the field's end).
  std::string Text(std::size_t at, std::size_t width) const {
    std::string out;
    for (std::size_t i = 0; i < width && Fits(static_cast<std::int64_t>(at + i), 1); ++i) {
      const char c = static_cast<char>(bytes_[at + i]);
      if (c == '\0') break;
      out += c;
    }
    return out;
  }
  // Writes at most width-1 characters and a zero.
  void SetText(std::size_t at, std::size_t width, std::string_view text) const {
    if (width == 0 || !Fits(static_cast<std::int64_t>(at), static_cast<std::int64_t>(width)))
      return;
    std::memset(bytes_ + at, 0, width);
    std::memcpy(bytes_ + at, text.data(), std::min(text.size(), width - 1));
  }
  // A short text: a length byte, then at most `chars` characters.
  std::string ShortText(std::size_t at, std::size_t chars) const {
    const std::size_t n = std::min<std::size_t>(U8(at), chars);
    return Fits(static_cast<std::int64_t>(at + 1), static_cast<std::int64_t>(n))
               ? std::string(reinterpret_cast<const char*>(bytes_ + at + 1), n)
               : std::string();
  }
  void SetShortText(std::size_t at, std::size_t chars, std::string_view text) const {
    const std::size_t n = std::min(text.size(), chars);
    if (!Fits(static_cast<std::int64_t>(at), static_cast<std::int64_t>(n + 1))) return;
    bytes_[at] = static_cast<std::uint8_t>(n);
    std::memcpy(bytes_ + at + 1, text.data(), n);
  }
  std::string Bytes(std::size_t at, std::size_t n) const {
    return Fits(static_cast<std::int64_t>(at), static_cast<std::int64_t>(n))
               ? std::string(reinterpret_cast<const char*>(bytes_ + at), n)
               : std::string();
  }
  void SetBytes(std::size_t at, std::string_view data) const {
    if (Fits(static_cast<std::int64_t>(at), static_cast<std::int64_t>(data.size())))
      std::memcpy(bytes_ + at, data.data(), data.size());
  }
  PT_MessageRecord* Raw() const { return reinterpret_cast<PT_MessageRecord*>(bytes_); }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// A zero-filled record of `size` bytes with its Size field written, as the host sends them.
class Buffer {
 public:
  explicit Buffer(std::size_t size) : bytes_(size, 0) {
    Rec(bytes_.data(), size).SetU32(PT_REC_SIZE, static_cast<std::uint32_t>(size));
  }
  Rec View() { return {bytes_.data(), bytes_.size()}; }
  PT_MessageRecord* Raw() { return View().Raw(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace desk
