/* A host that runs only a GLib main loop, as GTK programs do: it loads the plug-in, shows a new
 * transit blank, and expects a real X key (F2, typed through the X server) to reach it through
 * the form's key handling, with no Qt event loop of its own. Run under an X server. */
#include <dlfcn.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "transit_host.h"

static GMainLoop* loop;
static int f2_seen;
static uint32_t window_id;

static void Put32(unsigned char* record, size_t at, uint32_t value) {
  memcpy(record + at, &value, 4);
}
static uint32_t Get32(const unsigned char* record, size_t at) {
  uint32_t value;
  memcpy(&value, record + at, 4);
  return value;
}

static PT_Bool PT_CALL Host(int32_t type_id, PT_Handle handle, int32_t code,
                            PT_MessageRecord* record, int32_t* result) {
  (void)type_id;
  (void)handle;
  if (result != NULL) *result = PT_RESULT_NOT_HANDLED;
  if (code == PT_REQ_FORWARD_KEY && record != NULL) {
    uint16_t key;
    memcpy(&key, (unsigned char*)record + 9, 2);
    if (key == PT_VK_F1 + 1) {
      f2_seen = 1;
      ((unsigned char*)record)[15] = 1; /* handled */
      g_main_loop_quit(loop);
      if (result != NULL) *result = PT_RESULT_DONE;
      return 1;
    }
  }
  return 0;
}

/* The operator presses F2 on the form: focus its window, then type through XTEST. */
static gboolean PressF2(gpointer data) {
  char command[128];
  (void)data;
  snprintf(command, sizeof command, "xdotool windowfocus --sync %u key F2", window_id);
  if (system(command) != 0) fprintf(stderr, "xdotool failed\n");
  return G_SOURCE_REMOVE;
}

static gboolean GiveUp(gpointer data) {
  (void)data;
  fprintf(stderr, "no key reached the host\n");
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  void* library;
  PT_InitializeFn initialize;
  PT_ProcessMessageFn process;
  PT_FinalizeFn finalize;
  int32_t type_id = 0, result = 0;
  const char* type_name = NULL;
  unsigned char create[PT_CREATE_MIN_SIZE] = {0};
  unsigned char show[PT_BLANK_FLAG_MIN_SIZE] = {0};
  uint32_t reference;

  if (argc < 2) return 2;
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  initialize = (PT_InitializeFn)dlsym(library, PT_INITIALIZE_NAME);
  process = (PT_ProcessMessageFn)dlsym(library, PT_PROCESS_MESSAGE_NAME);
  finalize = (PT_FinalizeFn)dlsym(library, PT_FINALIZE_NAME);
  if (!initialize || !process || !finalize) return 2;
  if (!initialize(NULL, &type_id, &type_name, Host, &result)) return 3;

  Put32(create, PT_REC_SIZE, sizeof create);
  Put32(create, PT_CREATE_HOST_HANDLE, 0x101);
  Put32(create, PT_CREATE_ID_LOW, 5);
  Put32(create, PT_CREATE_ID_HIGH, 16);
  if (!process(NULL, PT_MSG_CREATE_BLANK, (PT_MessageRecord*)create, &result)) return 4;
  reference = Get32(create, PT_CREATE_REFERENCE);
  Put32(show, PT_REC_SIZE, sizeof show);
  if (!process((PT_Handle)(uintptr_t)reference, PT_MSG_SHOW_FORM, (PT_MessageRecord*)show,
               &result)) {
    return 5;
  }
  window_id = Get32(show, PT_BLANK_ARG);
  if (window_id == 0) return 6;

  loop = g_main_loop_new(NULL, FALSE);
  g_timeout_add(500, PressF2, NULL);
  g_timeout_add(15000, GiveUp, NULL);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  process((PT_Handle)(uintptr_t)reference, PT_MSG_RELEASE_BLANK, NULL, &result);
  finalize(&result);
  dlclose(library);
  if (!f2_seen) return 1;
  printf("F2 reached the host through the GLib main loop\n");
  return 0;
}
