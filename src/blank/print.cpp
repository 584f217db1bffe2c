// The base blank's print operations: the default template and the base macro values.
#include "blank/blank.h"

namespace transit {

std::string tRMTBlank::GetDefaultPrintTemplate() {
  return {};
}

void tRMTBlank::GetMacroValue(std::int32_t, std::string_view, std::string_view, RecordView,
                              std::string& text) {
  text.clear();
}

}  // namespace transit
