#include "frame/dial_list.h"

#include <algorithm>
#include <cstring>

namespace transit {

std::int32_t DialAddressEntry::I32(std::size_t at) const {
  std::int32_t v;
  std::memcpy(&v, bytes_.data() + at, sizeof v);
  return v;
}

void DialAddressEntry::SetI32(std::size_t at, std::int32_t v) {
  std::memcpy(bytes_.data() + at, &v, sizeof v);
}

std::string DialAddressEntry::Text(std::size_t at, std::size_t max_chars) const {
  const std::size_t n = std::min<std::size_t>(bytes_[at], max_chars);
  return std::string(reinterpret_cast<const char*>(bytes_.data() + at + 1), n);
}

void DialAddressEntry::SetText(std::size_t at, std::size_t max_chars, std::string_view text) {
  const std::size_t n = std::min(text.size(), max_chars);
  bytes_[at] = static_cast<std::uint8_t>(n);
  std::memset(bytes_.data() + at + 1, 0, max_chars);
  if (n > 0) std::memcpy(bytes_.data() + at + 1, text.data(), n);
}

tRMTDialAddressList::tRMTDialAddressList() = default;

std::optional<DialAddressEntry> tRMTDialAddressList::Entry(int index) const {
  if (index < 0 || index >= count_) return std::nullopt;
  DialAddressEntry::Bytes bytes;
  std::memcpy(bytes.data(),
              area_.data() + static_cast<std::size_t>(index) * DialAddressEntry::kSize,
              DialAddressEntry::kSize);
  return DialAddressEntry(bytes);
}

void tRMTDialAddressList::Add(const DialAddressEntry& entry) {
  if (count_ >= kMaxEntries) return;
  std::memcpy(area_.data() + static_cast<std::size_t>(count_) * DialAddressEntry::kSize,
              entry.Raw().data(), DialAddressEntry::kSize);
  ++count_;
}

void tRMTDialAddressList::WriteTo(std::uint8_t* out) const {
  std::memcpy(out, &count_, sizeof count_);
  std::memcpy(out + sizeof count_, area_.data(), area_.size());
}

}  // namespace transit
