/* Links the plug-in directly: starts it with a host that refuses every request, asks the blank
 * kinds it serves and stops it. Exits 0 when the plug-in answers as its header says. */
#include <stdio.h>
#include <string.h>

#include "transit_host.h"

static PT_Bool PT_CALL Refuse(int32_t type_id, PT_Handle handle, int32_t code,
                              PT_MessageRecord* record, int32_t* result) {
  (void)type_id;
  (void)handle;
  (void)code;
  (void)record;
  if (result != NULL) *result = PT_RESULT_NOT_HANDLED;
  return 0;
}

int main(void) {
  unsigned char kinds[PT_KINDS_BUFFER + PT_KIND_ID_SIZE] = {0};
  int32_t type_id = 0;
  const char* type_name = NULL;
  int32_t result = -1;
  int32_t size = sizeof kinds;
  int32_t room = PT_KIND_ID_SIZE;
  int32_t kind = 0;

  if (!PT_Initialize(NULL, &type_id, &type_name, Refuse, &result) || type_id != 7) {
    fprintf(stderr, "PT_Initialize failed with result %d\n", (int)result);
    return 1;
  }
  memcpy(kinds + PT_REC_SIZE, &size, sizeof size);
  memcpy(kinds + PT_KINDS_SIZE, &room, sizeof room);
  if (!PT_ProcessMessage(NULL, PT_MSG_BLANK_KINDS, (PT_MessageRecord*)kinds, &result)) {
    fprintf(stderr, "the blank kinds failed with result %d\n", (int)result);
    return 1;
  }
  memcpy(&kind, kinds + PT_KINDS_BUFFER, sizeof kind);
  if (!PT_Finalize(&result) || kind != 1700) {
    fprintf(stderr, "kind %d, result %d\n", (int)kind, (int)result);
    return 1;
  }
  printf("transit type %d serves kind %d\n", (int)type_id, (int)kind);
  return 0;
}
