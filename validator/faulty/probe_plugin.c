/* A tiny plug-in of the transit host interface for the validator's own tests: one blank kind
 * with a status, two host tags and a data text. Built once without a fault (it passes every
 * check) and once per fault below, each of a kind the validator must report:
 *   PROBE_FAULT_OVERRUN      the data text's terminator goes one byte past the record
 *   PROBE_FAULT_WRONG_RESULT an unknown property is answered with success and result 3
 *   PROBE_FAULT_NULL_CRASH   a property read dereferences a null record
 *   PROBE_FAULT_HANG         creating a blank retries the order number while the host refuses
 *   PROBE_FAULT_LEAK         a released blank's storage is never freed
 *   PROBE_FAULT_SECOND_INIT  a second PT_Initialize answers success */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "transit_host.h"

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

/* kTypeId is the id PT_Initialize hands back and the type passed on every host request; kMaxBlanks
   caps how many blanks can be live at once; kLeakBytes is the size of each blank's storage block. */
enum { kTypeId = 42, kMaxBlanks = 64, kLeakBytes = 16384 };

/* One slot of the fixed table. The reference is the handle the host later passes back for group-3
   messages and for release. */
typedef struct {
  uint32_t reference; /* 0: a free slot */
  int32_t host_handle;
  int32_t status;
  int32_t tag1, tag2;
  char* storage; /* stands for what a real blank holds */
} Blank;

static PT_HostCallback g_host;
static int g_running;
static int g_in_request;
/* References start at 1 and only count up, so 0 stays reserved for a free slot and a released
   blank's reference is not handed out again. */
static uint32_t g_next_reference = 1;
static Blank g_blanks[kMaxBlanks];

/* Get32 and Put32 go through memcpy, so record offsets need no alignment; values are in the
   machine's own byte order. */
static int32_t Get32(const uint8_t* r, uint32_t at) {
  int32_t v;
  memcpy(&v, r + at, 4);
  return v;
}
static void Put32(uint8_t* r, uint32_t at, int32_t v) {
  memcpy(r + at, &v, 4);
}
/* The first four bytes of every record hold its total size, and every bounds check below compares
   against this value. */
static uint32_t SizeOf(const uint8_t* r) {
  return (uint32_t)Get32(r, 0);
}

static void SetResult(int32_t* result, int32_t code) {
  if (result) *result = code;
}

/* Reference 0 is rejected first because every free slot holds 0 and would otherwise match. */
static Blank* Find(uint32_t reference) {
  int i;
  if (!reference) return NULL;
  for (i = 0; i < kMaxBlanks; ++i) {
    if (g_blanks[i].reference == reference) return &g_blanks[i];
  }
  return NULL;
}

/* Zeroing the slot sets reference to 0, which is what makes Find skip it and Create reuse it. */
static void Destroy(Blank* b) {
#ifndef PROBE_FAULT_LEAK
  free(b->storage);
#endif
  memset(b, 0, sizeof *b);
}

/* One request to the host; false when there is none or it refuses. */
static int Ask(int32_t handle, int32_t code, uint8_t* record) {
  int32_t result = 0;
  PT_Bool ok;
  if (!g_host) return 0;
  /* g_in_request stays above zero while the host runs a callback from this plug-in, so
     PT_Initialize and PT_Finalize can refuse while it is nested inside one. */
  ++g_in_request;
  ok = g_host(kTypeId, (PT_Handle)(intptr_t)handle, code, (PT_MessageRecord*)record, &result);
  --g_in_request;
  return ok != 0;
}

/* Builds a zeroed ask-int record whose size field is filled in, and returns the host's value, or
   -1 when the host refuses or no callback is set. */
static int32_t OrderNumber(int32_t handle) {
  uint8_t rec[PT_ASK_INT_SIZE];
  memset(rec, 0, sizeof rec);
  Put32(rec, 0, PT_ASK_INT_SIZE);
#ifdef PROBE_FAULT_HANG
  while (!Ask(handle, PT_REQ_ORDER_NUMBER, rec)) {
  }
  return Get32(rec, PT_ASK_VALUE);
#else
  return Ask(handle, PT_REQ_ORDER_NUMBER, rec) ? Get32(rec, PT_ASK_VALUE) : -1;
#endif
}

/* The data text: "99.-1=S\r\n8=T\r\n9=U\r\n". */
static int WriteText(const Blank* b, char* out, size_t cap) {
  return snprintf(out, cap, "99.-1=%d\r\n8=%d\r\n9=%d\r\n", (int)b->status, (int)b->tag1,
                  (int)b->tag2);
}

/* The text is copied into a terminated local buffer of at most 255 bytes for sscanf. Status
   defaults to 2 and the tags to 0, so a text that gives only the status leaves both tags at 0. */
static void ReadText(Blank* b, const char* text, int32_t length) {
  char copy[256];
  int status = 2, tag1 = 0, tag2 = 0;
  size_t n = length < 0 ? 0 : (size_t)length;
  if (n >= sizeof copy) n = sizeof copy - 1;
  memcpy(copy, text, n);
  copy[n] = 0;
  if (sscanf(copy, "99.-1=%d\r\n8=%d\r\n9=%d", &status, &tag1, &tag2) < 1) status = 2;
  b->status = status;
  b->tag1 = tag1;
  b->tag2 = tag2;
}

static PT_Bool Create(uint8_t* r, uint32_t size, int32_t* result) {
  int i;
  int32_t length = Get32(r, PT_CREATE_TEXT_LENGTH), offset = Get32(r, PT_CREATE_TEXT_OFFSET);
  Blank* b = NULL;
  /* The reference and result are preset to "not created", so every early return below leaves the
     record saying so. */
  Put32(r, PT_CREATE_REFERENCE, 0);
  SetResult(result, PT_RESULT_BLANK_NOT_CREATED);
  if (Get32(r, PT_CREATE_ID_LOW) == -1 && Get32(r, PT_CREATE_ID_HIGH) == -1) return 0;
  for (i = 0; i < kMaxBlanks && !b; ++i) {
    if (!g_blanks[i].reference) b = &g_blanks[i];
  }
  if (!b) return 0;
  b->host_handle = Get32(r, PT_CREATE_HOST_HANDLE);
  b->status = 2;
  b->tag1 = b->tag2 = 0;
  /* Text is read only when both length and offset are positive and the text lies inside the
     record. For example, offset 40 with length 30 needs a record size of at least 70. */
  if (length > 0 && offset > 0) {
    if ((uint64_t)offset + (uint64_t)length > size) return 0;
    ReadText(b, (const char*)r + offset, length);
  }
  (void)OrderNumber(b->host_handle);
  b->storage = (char*)malloc(kLeakBytes);
  if (!b->storage) return 0;
  memset(b->storage, 1, kLeakBytes);
  /* The reference is set only after the storage is allocated. Until then the slot still reads as
     free, so the returns above leave nothing for Find to reach. */
  b->reference = g_next_reference++;
  Put32(r, PT_CREATE_REFERENCE, (int32_t)b->reference);
  SetResult(result, PT_RESULT_DONE);
  return 1;
}

/* Tag1 and tag2 can be read and written, while status can only be read. The value is a 4-byte
   field at the offset the record names, so offset 60 needs a record size of at least 64. */
static PT_Bool Property(Blank* b, int32_t code, uint8_t* r, int32_t* result) {
  uint32_t size = SizeOf(r);
  int32_t prop = Get32(r, PT_PROP_CODE), cap = Get32(r, PT_PROP_CAPACITY);
  int32_t offset = Get32(r, PT_PROP_OFFSET);
  int32_t* field = prop == PT_PROP_HOST_TAG1   ? &b->tag1
                   : prop == PT_PROP_HOST_TAG2 ? &b->tag2
                   : prop == PT_PROP_STATUS    ? &b->status
                                               : NULL;
  if (!field) {
#ifdef PROBE_FAULT_WRONG_RESULT
    SetResult(result, PT_RESULT_NOT_HANDLED);
    return 1;
#else
    SetResult(result, PT_RESULT_NO_PROPERTY);
    return 0;
#endif
  }
  if (offset <= 0 || (uint64_t)offset + 4 > size) {
    /* A bad offset is reported as failed for a set and as too small for a get. */
    SetResult(result, code == PT_MSG_SET_PROPERTY ? PT_RESULT_FAILED : PT_RESULT_TOO_SMALL);
    return 0;
  }
  if (code == PT_MSG_SET_PROPERTY) {
    if (prop == PT_PROP_STATUS) {
      SetResult(result, PT_RESULT_NO_PROPERTY);
      return 0;
    }
    *field = Get32(r, (uint32_t)offset);
  } else {
    /* A get with too little capacity writes back the 4 bytes it needs, so the host can retry with
       a larger capacity. */
    if (cap < 4) {
      Put32(r, PT_PROP_CAPACITY, 4);
      SetResult(result, PT_RESULT_TOO_SMALL);
      return 0;
    }
    Put32(r, (uint32_t)offset, *field);
    Put32(r, PT_PROP_CAPACITY, 4);
  }
  SetResult(result, PT_RESULT_DONE);
  return 1;
}

/* Archive, annul or postpone: allowed from "in service"; the host decides. */
static PT_Bool StatusOp(Blank* b, int32_t code, uint8_t* r, int32_t* result) {
  int32_t request = code == PT_MSG_ARCHIVE ? PT_REQ_ARCHIVE
                    : code == PT_MSG_ANNUL ? PT_REQ_ANNUL
                                           : PT_REQ_POSTPONE;
  /* Archive moves the blank to 5, annul to 6 and postpone to 1, but only from status 2 or 1. */
  int32_t next = code == PT_MSG_ARCHIVE ? 5 : code == PT_MSG_ANNUL ? 6 : 1;
  int32_t done = 0;
  if (b->status == 2 || b->status == 1) {
    /* The handle and reference are copied before the request, because a release during the
       callback zeroes the slot that b points to. */
    int32_t handle = b->host_handle;
    uint32_t reference = b->reference;
    done = Ask(handle, request, NULL);
    b = Find(reference); /* the host may have released it meanwhile */
    if (done && b) b->status = next;
  }
  /* The outcome goes into the flag as 1 or 0, while the message itself always reports done. A
     disallowed or refused operation therefore still succeeds, with flag 0. */
  Put32(r, PT_BLANK_ARG, done ? 1 : 0);
  SetResult(result, PT_RESULT_DONE);
  return 1;
}

static PT_Bool BlankMessage(uint32_t reference, int32_t code, uint8_t* r, int32_t* result) {
  Blank* b = Find(reference);
  uint32_t size;
  /* An unknown reference is answered before the record is looked at. Each case below has its own
     minimum size, and a record under it drops to the too-small result after the switch. */
  if (!b) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return 0;
  }
#ifdef PROBE_FAULT_NULL_CRASH
  if (code == PT_MSG_GET_PROPERTY) return Property(b, code, r, result);
#endif
  if (!r) {
    SetResult(result, PT_RESULT_FAILED);
    return 0;
  }
  size = SizeOf(r);
  switch (code) {
    case PT_MSG_DATA_TEXT: {
      char text[128];
      int32_t cap = Get32(r, PT_DATA_TEXT_CAPACITY);
      /* n is the text's full length. For example, status 2 with both tags 0 gives
         "99.-1=2\r\n8=0\r\n9=0\r\n", which is 19 bytes. */
      int n = WriteText(b, text, sizeof text);
      if (size < PT_DATA_TEXT_MIN_SIZE) break;
      /* The text must fit both the declared capacity and the record's real size. No terminator is
         written, and the capacity field ends up holding n on both paths. */
      if (cap < n || (uint64_t)PT_DATA_TEXT_BUFFER + (uint64_t)n > size) {
        Put32(r, PT_DATA_TEXT_CAPACITY, n);
        SetResult(result, PT_RESULT_TOO_SMALL);
        return 0;
      }
      memcpy(r + PT_DATA_TEXT_BUFFER, text, (size_t)n);
#ifdef PROBE_FAULT_OVERRUN
      r[size] = 0;
#endif
      Put32(r, PT_DATA_TEXT_CAPACITY, n);
      SetResult(result, PT_RESULT_DONE);
      return 1;
    }
    case PT_MSG_GET_PROPERTY:
    case PT_MSG_SET_PROPERTY:
      if (size < PT_PROP_MIN_SIZE) break;
      return Property(b, code, r, result);
    case PT_MSG_ARCHIVE:
    case PT_MSG_ANNUL:
    case PT_MSG_POSTPONE:
      if (size < PT_BLANK_FLAG_MIN_SIZE) break;
      return StatusOp(b, code, r, result);
    default:
      SetResult(result, PT_RESULT_NOT_HANDLED);
      return 0;
  }
  SetResult(result, PT_RESULT_TOO_SMALL);
  return 0;
}

static PT_Bool Dispatch(uintptr_t handle, int32_t code, uint8_t* r, int32_t* result) {
  /* The group is the high 16 bits of the code; in group 3 the handle is a blank reference rather
     than a host handle. */
  int group = (int)((uint32_t)code >> 16);
  uint32_t size = r ? SizeOf(r) : 0;
  /* Release reports done even for an unknown handle, but its return value is false in that case. */
  if (code == PT_MSG_RELEASE_BLANK) {
    Blank* b = Find((uint32_t)handle);
    if (b) Destroy(b);
    SetResult(result, PT_RESULT_DONE);
    return b != NULL;
  }
  if (group == 3) return BlankMessage((uint32_t)handle, code, r, result);
  if (code == PT_MSG_CREATE_BLANK || code == PT_MSG_BLANK_KINDS || code == PT_MSG_CLASS_PARAM) {
    uint32_t min = code == PT_MSG_CREATE_BLANK  ? PT_CREATE_MIN_SIZE
                   : code == PT_MSG_BLANK_KINDS ? PT_KINDS_MIN_SIZE
                                                : PT_CLASS_PARAM_MIN_SIZE;
    if (!r) {
      SetResult(result, PT_RESULT_FAILED);
      return 0;
    }
    if (size < min) {
      SetResult(result, PT_RESULT_TOO_SMALL);
      return 0;
    }
    if (code == PT_MSG_CREATE_BLANK) return Create(r, size, result);
    if (code == PT_MSG_CLASS_PARAM) {
      /* The class parameter is always answered with 0. */
      Put32(r, PT_CLASS_PARAM_VALUE, 0);
      SetResult(result, PT_RESULT_DONE);
      return 1;
    }
    /* One kind, 4200. */
    if (Get32(r, PT_KINDS_SIZE) < 4 || size < PT_KINDS_BUFFER + 4) {
      Put32(r, PT_KINDS_SIZE, 4);
      SetResult(result, PT_RESULT_FAILED);
      return 0;
    }
    Put32(r, PT_KINDS_BUFFER, kTypeId * 100);
    Put32(r, PT_KINDS_SIZE, 4);
    SetResult(result, PT_RESULT_DONE);
    return 1;
  }
  SetResult(result, PT_RESULT_NOT_HANDLED);
  return 0;
}

PROBE_EXPORT PT_Bool PT_CALL PT_Initialize(PT_Handle main_window, int32_t* type_id,
                                           const char** type_name, PT_HostCallback callback,
                                           int32_t* result) {
  (void)main_window;
#ifndef PROBE_FAULT_SECOND_INIT
  /* A second call is refused while running or inside a request. After PT_Finalize clears
     g_running, initializing works again. */
  if (g_running || g_in_request) {
    SetResult(result, PT_RESULT_FAILED);
    return 0;
  }
#endif
  *type_id = kTypeId;
  *type_name = "Probe";
  g_host = callback;
  g_running = 1;
  SetResult(result, PT_RESULT_DONE);
  return 1;
}

PROBE_EXPORT PT_Bool PT_CALL PT_ProcessMessage(PT_Handle handle, int32_t code,
                                               PT_MessageRecord* record, int32_t* result) {
  uint8_t* r = (uint8_t*)record;
  PT_Bool ok;
  int32_t code_out = PT_RESULT_NOT_HANDLED;
  /* A null record passes through to Dispatch, whose handlers check for it themselves. */
  if (r && SizeOf(r) < PT_REC_HEADER_SIZE) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return 0;
  }
  ok = Dispatch((uintptr_t)handle, code, r, &code_out);
  /* The result code is mirrored into the record header and the out pointer, and the success flag
     is stored as a single byte. */
  if (r) {
    Put32(r, PT_REC_RESULT, code_out);
    r[PT_REC_SUCCESS] = ok;
  }
  SetResult(result, code_out);
  return ok;
}

PROBE_EXPORT PT_Bool PT_CALL PT_Finalize(int32_t* result) {
  int i;
  if (g_in_request) {
    SetResult(result, PT_RESULT_FAILED);
    return 0;
  }
  /* Clearing g_host makes any later Ask return false. Every live blank is destroyed here, so its
     references stop resolving. */
  g_host = NULL;
  g_running = 0;
  for (i = 0; i < kMaxBlanks; ++i) {
    if (g_blanks[i].reference) Destroy(&g_blanks[i]);
  }
  SetResult(result, PT_RESULT_DONE);
  return 1;
}
