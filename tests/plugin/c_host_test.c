/* A workstation host in plain C99 that knows the plug-in only through its header: it loads the
 * library (by path with dlopen; on Windows transit.dll from beside itself by name), starts it,
 * creates a transit blank from a data text, reads a property, the data text and a macro value
 * back, releases the blank and stops the plug-in. The requests it receives are answered from a
 * small table; everything else is refused.
 *
 * "c_host_test --time N" then times N property reads against N exported calls that do nothing,
 * side by side in one loop, and prints both and their ratio. */
#ifdef _WIN32
#include <windows.h>
#else
#define _POSIX_C_SOURCE 199309L
#include <dlfcn.h>
#include <time.h>
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "transit_host.h"

static const char* phase = "";

#define StartPhase(name) (phase = (name))

#define CheckCondition(cond)                                                \
  do {                                                                      \
    if (!(cond)) {                                                          \
      fprintf(stderr, "%s:%d: %s: %s\n", __FILE__, __LINE__, phase, #cond); \
      abort();                                                              \
    }                                                                       \
  } while (0)

/* ---- little-endian fields of a record ---- */

static void PutI32(unsigned char* record, size_t at, int32_t value) {
  uint32_t bits = (uint32_t)value;
  record[at] = (unsigned char)(bits & 0xFF);
  record[at + 1] = (unsigned char)((bits >> 8) & 0xFF);
  record[at + 2] = (unsigned char)((bits >> 16) & 0xFF);
  record[at + 3] = (unsigned char)((bits >> 24) & 0xFF);
}

static int32_t GetI32(const unsigned char* record, size_t at) {
  uint32_t bits = (uint32_t)record[at] | ((uint32_t)record[at + 1] << 8) |
                  ((uint32_t)record[at + 2] << 16) | ((uint32_t)record[at + 3] << 24);
  return (int32_t)bits;
}

static uint16_t GetU16(const unsigned char* record, size_t at) {
  return (uint16_t)(record[at] | (record[at + 1] << 8));
}

/* A zero-filled record of `size` bytes with its Size field set. */
static unsigned char* NewRecord(size_t size) {
  unsigned char* record = (unsigned char*)calloc(size, 1);
  CheckCondition(record != NULL);
  PutI32(record, PT_REC_SIZE, (int32_t)size);
  return record;
}

/* ---- the host's answers ---- */

/* One reply field: for request `code` (and host parameter `param` when the code is
 * PT_REQ_HOST_PARAM), an int32 `value` at `offset`, or the text `text` there. A request is
 * answered when at least one row fills a field of its record. */
struct Answer {
  int32_t code;
  int32_t param;
  size_t offset;
  int32_t value;
  const char* text;
};

enum { kOrderNumber = 4217, kOperator = 12 };

static const struct Answer kAnswers[] = {
    {PT_REQ_ORDER_NUMBER, 0, PT_ASK_VALUE, kOrderNumber, NULL},
    {PT_REQ_HOST_PARAM, PT_PARAM_OPERATOR, PT_HPARAM_VALUE, kOperator, NULL},
    {PT_REQ_HOST_PARAM, PT_PARAM_LONG_DISTANCE_PREFIX, PT_HPARAM_VALUE, 0, "8"},
    {PT_REQ_BLANK_ID, 0, PT_BLANK_ID_LOW, 5, NULL},
    {PT_REQ_BLANK_ID, 0, PT_BLANK_ID_HIGH, 16, NULL},
};

static int requests_seen = 0;
static int requests_answered = 0;

static PT_Bool PT_CALL Host(int32_t type_id, PT_Handle handle, int32_t code, PT_MessageRecord* raw,
                            int32_t* result) {
  unsigned char* record = (unsigned char*)raw;
  size_t size = record != NULL ? (size_t)(uint32_t)GetI32(record, PT_REC_SIZE) : 0;
  size_t i;
  int answered = 0;
  (void)handle;
  ++requests_seen;
  CheckCondition(type_id == 7);
  for (i = 0; i < sizeof kAnswers / sizeof kAnswers[0]; ++i) {
    const struct Answer* a = &kAnswers[i];
    if (a->code != code || record == NULL) continue;
    if (code == PT_REQ_HOST_PARAM && GetI32(record, PT_HPARAM_ID) != a->param) continue;
    if (a->text != NULL) {
      size_t n = strlen(a->text);
      if (a->offset + n + 1 > size) continue;
      memcpy(record + a->offset, a->text, n + 1);
    } else {
      if (a->offset + 4 > size) continue;
      PutI32(record, a->offset, a->value);
    }
    answered = 1;
  }
  requests_answered += answered;
  if (result != NULL) *result = answered ? PT_RESULT_DONE : PT_RESULT_NOT_HANDLED;
  return (PT_Bool)answered;
}

/* ---- the plug-in ---- */

struct Plugin {
#ifdef _WIN32
  HMODULE library;
#else
  void* library;
#endif
  PT_InitializeFn initialize;
  PT_ProcessMessageFn process;
  PT_FinalizeFn finalize;
};

static PT_Handle AsHandle(int32_t reference) {
  return (PT_Handle)(uintptr_t)(uint32_t)reference;
}

#ifdef _WIN32

/* A FARPROC converted to the entry point's type by copying its bits. */
static void Entry(struct Plugin* plugin, const char* name, void* out, size_t size) {
  FARPROC symbol = GetProcAddress(plugin->library, name);
  CheckCondition(symbol != NULL);
  CheckCondition(size == sizeof symbol);
  memcpy(out, &symbol, sizeof symbol);
}

static void Load(struct Plugin* plugin) {
  StartPhase("load");
  /* The application's folder: the DLL beside this program, never one in the current folder;
   * the DLL's own imports (the forms' USER32 and GDI32) come from the system folder. */
  plugin->library = LoadLibraryExW(
      L"transit.dll", NULL, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  CheckCondition(plugin->library != NULL);
  Entry(plugin, PT_INITIALIZE_NAME, &plugin->initialize, sizeof plugin->initialize);
  Entry(plugin, PT_PROCESS_MESSAGE_NAME, &plugin->process, sizeof plugin->process);
  Entry(plugin, PT_FINALIZE_NAME, &plugin->finalize, sizeof plugin->finalize);
}

static void Unload(struct Plugin* plugin) {
  CheckCondition(FreeLibrary(plugin->library));
}

/* Seconds on a steady clock. */
static double Seconds(void) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

#else

static void Load(struct Plugin* plugin) {
  void* symbol;
  StartPhase("load");
  plugin->library = dlopen(TRANSIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  CheckCondition(plugin->library != NULL);
  /* A data pointer converted to a function pointer, as POSIX allows for dlsym. */
  symbol = dlsym(plugin->library, PT_INITIALIZE_NAME);
  CheckCondition(symbol != NULL);
  memcpy(&plugin->initialize, &symbol, sizeof symbol);
  symbol = dlsym(plugin->library, PT_PROCESS_MESSAGE_NAME);
  CheckCondition(symbol != NULL);
  memcpy(&plugin->process, &symbol, sizeof symbol);
  symbol = dlsym(plugin->library, PT_FINALIZE_NAME);
  CheckCondition(symbol != NULL);
  memcpy(&plugin->finalize, &symbol, sizeof symbol);
}

static void Unload(struct Plugin* plugin) {
  CheckCondition(dlclose(plugin->library) == 0);
}

static double Seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

#endif

/* Creates a blank from `text` and answers its reference. */
static int32_t CreateBlank(struct Plugin* plugin, const char* text) {
  size_t length = strlen(text);
  unsigned char* record = NewRecord(PT_CREATE_MIN_SIZE + length);
  int32_t result = -1;
  int32_t reference;
  PutI32(record, PT_CREATE_HOST_HANDLE, 0x100);
  PutI32(record, PT_CREATE_SESSION, 0);
  PutI32(record, PT_CREATE_ID_LOW, 5);
  PutI32(record, PT_CREATE_ID_HIGH, 16);
  PutI32(record, PT_CREATE_TEXT_LENGTH, (int32_t)length);
  PutI32(record, PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
  memcpy(record + PT_CREATE_MIN_SIZE, text, length);
  CheckCondition(plugin->process(NULL, PT_MSG_CREATE_BLANK, (PT_MessageRecord*)record, &result));
  CheckCondition(result == PT_RESULT_DONE);
  CheckCondition(GetI32(record, PT_REC_RESULT) == PT_RESULT_DONE);
  CheckCondition(record[PT_REC_SUCCESS] == 1);
  reference = GetI32(record, PT_CREATE_REFERENCE);
  free(record);
  return reference;
}

/* A text property of the blank, into `out` of `room` bytes. */
static void ReadTextProperty(struct Plugin* plugin, int32_t blank, int32_t code, char* out,
                             size_t room) {
  const size_t capacity = 64;
  unsigned char* record = NewRecord(PT_PROP_MIN_SIZE + capacity);
  int32_t result = -1;
  PutI32(record, PT_PROP_CODE, code);
  PutI32(record, PT_PROP_CAPACITY, (int32_t)capacity);
  PutI32(record, PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  CheckCondition(
      plugin->process(AsHandle(blank), PT_MSG_GET_PROPERTY, (PT_MessageRecord*)record, &result));
  CheckCondition(result == PT_RESULT_DONE);
  CheckCondition((size_t)GetI32(record, PT_PROP_CAPACITY) < room);
  memcpy(out, record + PT_PROP_MIN_SIZE, (size_t)GetI32(record, PT_PROP_CAPACITY) + 1);
  free(record);
}

/* The blank's data text, zero-terminated; the caller frees it. A first try with no room
 * tells the length. */
static char* ReadDataText(struct Plugin* plugin, int32_t blank) {
  unsigned char* record = NewRecord(PT_DATA_TEXT_MIN_SIZE);
  int32_t result = -1;
  int32_t length;
  char* text;
  PutI32(record, PT_DATA_TEXT_CAPACITY, 0);
  CheckCondition(
      !plugin->process(AsHandle(blank), PT_MSG_DATA_TEXT, (PT_MessageRecord*)record, &result));
  CheckCondition(result == PT_RESULT_TOO_SMALL);
  length = GetI32(record, PT_DATA_TEXT_CAPACITY);
  CheckCondition(length > 0);
  free(record);

  record = NewRecord(PT_DATA_TEXT_BUFFER + (size_t)length);
  PutI32(record, PT_DATA_TEXT_CAPACITY, length);
  CheckCondition(
      plugin->process(AsHandle(blank), PT_MSG_DATA_TEXT, (PT_MessageRecord*)record, &result));
  CheckCondition(GetI32(record, PT_DATA_TEXT_CAPACITY) == length);
  text = (char*)malloc((size_t)length + 1);
  CheckCondition(text != NULL);
  memcpy(text, record + PT_DATA_TEXT_BUFFER, (size_t)length);
  text[length] = '\0';
  free(record);
  return text;
}

/* Asks one macro value of the blank; answers its type and copies its data into `out`. */
static int AskMacro(struct Plugin* plugin, int32_t blank, const char* name, unsigned char* out,
                    size_t* length) {
  const uint16_t capacity = 32;
  const size_t area = PT_MACRO_MIN_SIZE;
  unsigned char* record = NewRecord(area + PT_VALUE_AREA_HEADER + capacity);
  int32_t result = -1;
  int type;
  PutI32(record, PT_MACRO_BLANK, blank);
  strncpy((char*)record + PT_MACRO_NAME, name, PT_MACRO_NAME_SIZE - 1);
  PutI32(record, PT_MACRO_AREA_SIZE, PT_VALUE_AREA_HEADER + capacity);
  PutI32(record, PT_MACRO_AREA_OFFSET, (int32_t)area);
  PutI32(record, PT_MACRO_KIND_ID, 1700);
  record[area + PT_VALUE_AREA_LENGTH] = (unsigned char)(capacity & 0xFF);
  record[area + PT_VALUE_AREA_LENGTH + 1] = (unsigned char)(capacity >> 8);
  CheckCondition(plugin->process(NULL, PT_MSG_MACRO_VALUE, (PT_MessageRecord*)record, &result));
  CheckCondition(result == PT_RESULT_DONE);
  type = record[area + PT_VALUE_AREA_TYPE];
  *length = GetU16(record, area + PT_VALUE_AREA_LENGTH);
  CheckCondition(*length <= capacity);
  memcpy(out, record + area + PT_VALUE_AREA_HEADER, *length);
  free(record);
  return type;
}

/* N property reads (the payment type, an int32) against N exported calls that are refused at
 * once (no record, a code of no group), in rounds of both, on a started plug-in with one blank. */
static void TimeCalls(struct Plugin* plugin, int32_t blank, long count) {
  unsigned char* record = NewRecord(40);
  int32_t result = -1;
  double property_seconds = 0, noop_seconds = 0;
  const long round = 1000;
  long done;
  PutI32(record, PT_PROP_CODE, PT_PROP_PAYM_TYPE);
  PutI32(record, PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  for (done = 0; done < count; done += round) {
    long i;
    double start = Seconds();
    for (i = 0; i < round; ++i) {
      PutI32(record, PT_PROP_CAPACITY, 4);
      plugin->process(AsHandle(blank), PT_MSG_GET_PROPERTY, (PT_MessageRecord*)record, &result);
    }
    property_seconds += Seconds() - start;
    start = Seconds();
    for (i = 0; i < round; ++i) plugin->process(NULL, 0x20000, NULL, &result);
    noop_seconds += Seconds() - start;
  }
  CheckCondition(result == PT_RESULT_NOT_HANDLED);
  printf("property read   %8.1f ns\n", property_seconds * 1e9 / (double)done);
  printf("no-op call      %8.1f ns\n", noop_seconds * 1e9 / (double)done);
  printf("ratio           %8.2f\n", property_seconds / noop_seconds);
  free(record);
}

int main(int argc, char** argv) {
  struct Plugin plugin;
  long time_count = 0;
  double load_start, load_seconds;
  int32_t type_id = 0;
  const char* type_name = NULL;
  int32_t result = -1;
  int32_t blank;
  char text[64];
  char* data_text;
  unsigned char value[32];
  size_t length = 0;

  if (argc == 3 && strcmp(argv[1], "--time") == 0) time_count = strtol(argv[2], NULL, 10);

  load_start = Seconds();
  Load(&plugin);

  StartPhase("initialize");
  CheckCondition(plugin.initialize(NULL, &type_id, &type_name, Host, &result));
  load_seconds = Seconds() - load_start;
  CheckCondition(result == PT_RESULT_DONE);
  CheckCondition(type_id == 7);
  CheckCondition(type_name != NULL && strlen(type_name) == 7);

  StartPhase("create");
  blank = CreateBlank(&plugin, "4=0\r\n10=495\r\n12=1234567,7654321\r\n14=600\r\n");
  CheckCondition(blank != 0);

  StartPhase("property");
  ReadTextProperty(&plugin, blank, PT_PROP_DEST_NUMBER, text, sizeof text);
  CheckCondition(strcmp(text, "84951234567") == 0);
  ReadTextProperty(&plugin, blank, PT_PROP_SIDES, text, sizeof text);
  CheckCondition(strcmp(text, "AB") == 0);

  StartPhase("data text");
  data_text = ReadDataText(&plugin, blank);
  CheckCondition(strstr(data_text, "10=495\r\n") != NULL);
  CheckCondition(strstr(data_text, "12=1234567,7654321\r\n") != NULL);
  free(data_text);

  StartPhase("macro");
  CheckCondition(AskMacro(&plugin, blank, "DESTCODE", value, &length) == PT_VALUE_TYPE_TEXT);
  CheckCondition(length == 3 && memcmp(value, "495", 3) == 0);
  CheckCondition(AskMacro(&plugin, blank, "NORDER", value, &length) == PT_VALUE_TYPE_INT);
  CheckCondition(length == 4 && GetI32(value, 0) == kOrderNumber);

  if (time_count > 0) {
    StartPhase("time");
    printf("load and start  %8.3f ms\n", load_seconds * 1e3);
    TimeCalls(&plugin, blank, time_count);
  }

  StartPhase("release");
  CheckCondition(plugin.process(AsHandle(blank), PT_MSG_RELEASE_BLANK, NULL, &result));
  CheckCondition(!plugin.process(AsHandle(blank), PT_MSG_CAN_DIAL, NULL, &result));
  CheckCondition(result == PT_RESULT_NO_OBJECT);

  StartPhase("finalize");
  CheckCondition(plugin.finalize(&result));
  CheckCondition(result == PT_RESULT_DONE);
  CheckCondition(requests_seen > requests_answered && requests_answered > 0);
  Unload(&plugin);

  fprintf(stderr, "PASS\n");
  return 0;
}
