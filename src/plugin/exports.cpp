// The library's whole interface: three C entry points.
#include "frame/entry.h"
#include "transit_export.h"
#include "transit_host.h"

// Each export gets C linkage, so its symbol name is not mangled, and the library's export
// attribute.
#define PT_EXPORT extern "C" TRANSIT_EXPORT

PT_EXPORT PT_Bool PT_CALL PT_Initialize(PT_Handle main_window, int32_t* type_id,
                                        const char** type_name, PT_HostCallback callback,
                                        int32_t* result) {
  // The C++ bool becomes the C-side PT_Bool as exactly 1 or 0. The result code goes back through
  // the caller's pointer.
  return transit::Initialize(main_window, type_id, type_name, callback, result) ? 1 : 0;
}

PT_EXPORT PT_Bool PT_CALL PT_ProcessMessage(PT_Handle handle, int32_t code,
                                            PT_MessageRecord* record, int32_t* result) {
  return transit::ProcessMessage(handle, code, record, result) ? 1 : 0;
}

PT_EXPORT PT_Bool PT_CALL PT_Finalize(int32_t* result) {
  return transit::Finalize(result) ? 1 : 0;
}
