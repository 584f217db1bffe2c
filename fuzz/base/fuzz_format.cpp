// Any format text with a fixed set of arguments either formats or raises FormatError; any
// date-time pattern formats.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/errors.h"
#include "base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace transit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)Format(text, {42, -7, std::numeric_limits<std::int64_t>::min(), "text", "Москва"_cp, 'A',
                        3, std::uint32_t{0xFFFFFFFF}});
  } catch (const FormatError&) {
  }
  for (TDateTime t : {EncodeDateTime(2013, 4, 7, 9, 5, 3, 45), -1.25, kMinDate, kMaxDate + 0.99,
                      std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    (void)FormatDateTime(text, t);
  }
  return 0;
}
