// The compact history form: any lines load without a fault, and what is loaded saves to lines
// that load back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "blank/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace transit;
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  tBlankHistory history;
  try {
    history.LoadFromLines(lines);
  } catch (const ConversionError&) {
    // An impossible header; what was read before it stays and must save as well.
  }
  std::vector<std::string> saved;
  history.SaveToLines(saved);
  tBlankHistory again;
  again.LoadFromLines(saved);
  std::vector<std::string> resaved;
  again.SaveToLines(resaved);
  if (saved != resaved) std::abort();
  return 0;
}
