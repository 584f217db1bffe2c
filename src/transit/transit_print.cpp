// The transit blank's print operations: its template file and its macro values.
#include "transit/transit_blank.h"

namespace transit {

std::string tTransitMTF::GetDefaultPrintTemplate() {
  return tRMTBlank::GetDefaultPrintTemplate();
}

void tTransitMTF::GetMacroValue(std::int32_t kind_id, std::string_view name,
                                std::string_view format, RecordView area, std::string& text) {
  tRMTBlank::GetMacroValue(kind_id, name, format, area, text);
}

}  // namespace transit
