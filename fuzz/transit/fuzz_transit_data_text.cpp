// A transit blank reads any data text without a fault, and a text it could read writes back in
// a form that reads to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "transit/transit_blank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace transit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tTransitMTF blank(0, 0, -1, -1);
  try {
    blank.SetDataText(text);
  } catch (const ConversionError&) {
    return 0;  // no category, or an impossible history header
  }
  const std::string written = blank.GetDataText();
  tTransitMTF copy(0, 0, -1, -1);
  copy.SetDataText(written);
  if (copy.GetDataText() != written) std::abort();
  TransitBlankClass().GetShortInfo(text);
  return 0;
}
