// What the three message groups share: reading the handle and a text the host placed in its
// record.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "frame/record.h"
#include "transit_host.h"

namespace transit::dispatch_detail {

// A pointer-sized handle that names a 32-bit reference; wider values name nothing.
inline std::optional<WireHandle> WireOf(PT_Handle handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value > std::numeric_limits<WireHandle>::max()) return std::nullopt;
  return static_cast<WireHandle>(value);
}

// The bytes [offset, offset + length) of the record as a text, when both are above 0 and the
// range lies inside the record. `outside` is set when the host gave a range beyond the record.
inline std::optional<std::string_view> TextIn(RecordView record, std::int32_t length,
                                              std::int32_t offset, bool& outside) {
  outside = false;
  if (length <= 0 || offset <= 0) return std::nullopt;
  if (!record.Fits(offset, length)) {
    outside = true;
    return std::nullopt;
  }
  const auto bytes =
      record.Bytes(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace transit::dispatch_detail
