/* The host header compiles as C99 and gives a host what it needs to talk to the plug-in. */
#include "transit_host.h"

#include <stddef.h>

static PT_Bool PT_CALL host_callback(int32_t type_id, PT_Handle handle, int32_t code,
                                     PT_MessageRecord* record, int32_t* result) {
  (void)type_id;
  (void)handle;
  (void)code;
  (void)record;
  if (result != NULL) *result = PT_RESULT_NOT_HANDLED;
  return 0;
}

int main(void) {
  PT_HostCallback callback = host_callback;
  PT_InitializeFn initialize = NULL;
  int codes_are_distinct = PT_MSG_CREATE_BLANK != PT_MSG_RELEASE_BLANK &&
                           PT_MSG_DATA_TEXT == 0x30001 && PT_DIAL_LIST_SIZE == 4 + 11 * 401;
  (void)initialize;
  return callback != NULL && codes_are_distinct ? 0 : 1;
}
