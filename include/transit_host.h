/*
 * transit_host.h: the contract between a workstation host and the transit plug-in.
 *
 * The plug-in is a shared library with three exports. The host calls PT_Initialize once, then
 * PT_ProcessMessage any number of times, then PT_Finalize once, all from its user-interface
 * thread. The plug-in asks the host for everything else through the PT_HostCallback given to
 * PT_Initialize.
 *
 * Every message and request carries a PT_MessageRecord: a packed little-endian byte record
 *
 *   offset 0  uint32 Size        total length in bytes, header included; written by the sender
 *   offset 4  int32  ResultCode  written by the receiver (PT_RESULT_*)
 *   offset 8  uint8  Success     1 when the message was carried out; written by the receiver
 *   offset 9  payload            layout per code; offsets below count from the record's start
 *
 * No field is aligned. Texts are code page 1251. A fixed text char[N] holds at most N-1
 * characters and a zero byte; a short text of N characters is a length byte and N bytes.
 * Handles are 32-bit on the wire. A value buffer is a pair (capacity, offset) of int32 fields;
 * the buffer lies inside the same record at that offset. Every request and tariff record the
 * plug-in sends is zero-filled before its fields are written.
 *
 * Names: PT_MSG_* are host-to-plug-in codes, PT_REQ_* plug-in-to-host codes, PT_TAR_* the
 * tariff records; the other enums give each record's offsets (from the record's first byte),
 * sizes (_SIZE: bytes, _CHARS: characters of a text) and the values its fields carry.
 *
 * Event loop: the plug-in's form runs on the host's user-interface thread, in the host's loop
 * (a QApplication's exec, or a GLib main loop); see "The shared form's window" below.
 *
 * Compiles as C99 and as C++.
 */
#ifndef TRANSIT_HOST_H
#define TRANSIT_HOST_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define PT_CALL __stdcall
#else
#define PT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One byte: 0 false, 1 true. */
typedef unsigned char PT_Bool;
/* A host or plug-in object, opaque to the other side; pointer-sized in calls. */
typedef void* PT_Handle;
/* A byte record as laid out above; hosts cast their buffers to it. */
typedef struct PT_MessageRecord PT_MessageRecord;

/* The host's callback: answers the plug-in's request `code` about `handle`. `record` may be
 * null for requests without a record; `result` may be null. The first argument is the plug-in's
 * type id. The host may call PT_ProcessMessage before it returns. */
typedef PT_Bool(PT_CALL* PT_HostCallback)(int32_t type_id, PT_Handle handle, int32_t code,
                                          PT_MessageRecord* record, int32_t* result);

/* Starts the plug-in. Writes its type id and a static zero-terminated type name (valid while
 * the library is loaded), stores the callback. False with result 2 when no blank kind is
 * registered, result 1 when start-up failed. A failed start may be retried. False with result 2,
 * nothing changed, when the plug-in runs already (a second call without PT_Finalize) or when
 * called inside a request or while one of the plug-in's modal windows is open. */
typedef PT_Bool(PT_CALL* PT_InitializeFn)(PT_Handle main_window, int32_t* type_id,
                                          const char** type_name, PT_HostCallback callback,
                                          int32_t* result);
/* Delivers one message. `record` and `result` may be null. The answer and the result code are
 * also written into the record's Success and ResultCode when the record passed its size check. */
typedef PT_Bool(PT_CALL* PT_ProcessMessageFn)(PT_Handle handle, int32_t code,
                                              PT_MessageRecord* record, int32_t* result);
/* Shuts the plug-in down: no request reaches the host afterwards, every blank still registered
 * is destroyed. Inside a request or while one of the plug-in's modal windows is open it answers
 * false with result 2 and changes nothing; call it again once they have returned. */
typedef PT_Bool(PT_CALL* PT_FinalizeFn)(int32_t* result);

#define PT_INITIALIZE_NAME "PT_Initialize"
#define PT_PROCESS_MESSAGE_NAME "PT_ProcessMessage"
#define PT_FINALIZE_NAME "PT_Finalize"

/* ---- Result codes ---------------------------------------------------------------------- */
enum {
  PT_RESULT_DONE = 0,
  PT_RESULT_ERROR = 1,       /* an error inside a routine */
  PT_RESULT_FAILED = 2,      /* record missing, handling failed */
  PT_RESULT_NOT_HANDLED = 3, /* unknown code */
  PT_RESULT_NO_OBJECT = 4,   /* unknown blank reference, no blank class */
  PT_RESULT_NO_PROPERTY = 6, /* property code not offered */
  PT_RESULT_TOO_SMALL = 7,   /* record or buffer too small; capacity tells what is needed */
  PT_RESULT_NO_HOST = 10,    /* a request without a host callback */
  PT_RESULT_SHOW_FAILED = 101,
  PT_RESULT_HIDE_FAILED = 102,
  PT_RESULT_BLANK_NOT_CREATED = 201,
  PT_RESULT_MACRO_FAILED = 601
};

/* ---- Record header --------------------------------------------------------------------- */
enum {
  PT_REC_SIZE = 0,
  PT_REC_RESULT = 4,
  PT_REC_SUCCESS = 8,
  PT_REC_PAYLOAD = 9,
  PT_REC_HEADER_SIZE = 9
};

/* Side letters: the calling side A and the called side B of a blank. */
enum { PT_SIDE_A = 'A', PT_SIDE_B = 'B' };

/* ---- Message families ------------------------------------------------------------------
 * A code's upper 16 bits name its family: class messages and requests without an object (0),
 * a blank's messages and requests (handle = the blank), form messages and tariff requests. */
enum { PT_FAMILY_CLASS = 0, PT_FAMILY_BLANK = 0x30000, PT_FAMILY_FORM = 0x50000 };
#define PT_FAMILY_OF(code) ((code) & ~0xFFFF)

/* A blank kind's id, as PT_MSG_BLANK_KINDS answers it and PT_REQ_PRINT carries it. */
#define PT_KIND_ID(type_id) ((type_id)*100 + 1000)

/* A blank's status (PT_PROP_STATUS, data-text key PT_DATA_KEY_STATUS). A data text without
 * the key reads as PT_STATUS_IN_SERVICE; a new blank has PT_STATUS_NONE. */
enum {
  PT_STATUS_NONE = -1,
  PT_STATUS_POSTPONED = 1,
  PT_STATUS_IN_SERVICE = 2,
  PT_STATUS_ARCHIVED = 5,
  PT_STATUS_ANNULLED = 6
};

/* Keys of a blank's data text (lines key=value) that a host reads: the status (decimal), the
 * talk's seconds (decimal), the amount fixed at archiving and the amount accumulated so far
 * (money, four decimals). */
#define PT_DATA_KEY_STATUS "99.-1"
#define PT_DATA_KEY_TALK_SECONDS "22"
#define PT_DATA_KEY_FINAL_COST "23"
#define PT_DATA_KEY_ACCUM_COST "25"

/* ---- Host to plug-in: class messages (handle as noted) ---------------------------------- */
enum {
  PT_MSG_RELEASE_BLANK = 1, /* handle = blank reference; no record needed */
  PT_MSG_CREATE_BLANK = 2,
  PT_MSG_MACRO_VALUE = 3,
  PT_MSG_BLANK_KINDS = 4,
  PT_MSG_MACRO_HELP = 5,
  PT_MSG_CLASS_PARAM = 6
};

/* PT_MSG_CREATE_BLANK. Data text: length and offset both > 0, else none. Id -1/-1 is refused.
 * Reply: the blank reference at +33 (0 on failure); result 201 on failure. */
enum {
  PT_CREATE_HOST_HANDLE = 9,
  PT_CREATE_SESSION = 13,
  PT_CREATE_ID_LOW = 17,
  PT_CREATE_ID_HIGH = 21,
  PT_CREATE_TEXT_LENGTH = 25,
  PT_CREATE_TEXT_OFFSET = 29,
  PT_CREATE_REFERENCE = 33,
  PT_CREATE_MIN_SIZE = 37
};

/* PT_MSG_MACRO_VALUE: the host gives a typed value area inside its record; the plug-in writes
 * the value type, the value's length and the value. A text is cut to the capacity; an int32 or
 * date-time is written whole or not at all: when it does not fit, false with result 7 and the
 * length it needs in the length field. Result 7 also when the area's size or offset is 0 or
 * less. */
enum {
  PT_MACRO_BLANK = 9, /* the blank reference */
  PT_MACRO_NAME = 13, /* char[33] */
  PT_MACRO_NAME_SIZE = 33,
  PT_MACRO_AREA_SIZE = 54,
  PT_MACRO_AREA_OFFSET = 58,
  PT_MACRO_KIND_ID = 62,
  PT_MACRO_MIN_SIZE = 66
};

/* Typed value area, counted from its own start: byte type, uint16 capacity (in) / length
 * (out), then the data. */
enum {
  PT_VALUE_AREA_TYPE = 0,
  PT_VALUE_AREA_LENGTH = 1,
  PT_VALUE_AREA_HEADER = 3, /* the data start here */
  PT_VALUE_TYPE_TEXT = 1,
  PT_VALUE_TYPE_INT = 2,     /* int32 */
  PT_VALUE_TYPE_DATETIME = 5 /* double */
};

/* PT_MSG_BLANK_KINDS: +9 buffer size in bytes (in) / bytes written (out); int32 kind ids at
 * +13. Result 2 when the kinds do not fit. */
enum { PT_KINDS_SIZE = 9, PT_KINDS_BUFFER = 13, PT_KINDS_MIN_SIZE = 14, PT_KIND_ID_SIZE = 4 };

/* PT_MSG_MACRO_HELP: the text goes to the offset, at most capacity characters and a zero; the
 * capacity field receives the text's length when it is shorter. */
enum { PT_HELP_KIND_ID = 9, PT_HELP_CAPACITY = 13, PT_HELP_OFFSET = 17, PT_HELP_MIN_SIZE = 21 };

/* PT_MSG_CLASS_PARAM: int32 reply at +9. */
enum { PT_CLASS_PARAM_VALUE = 9, PT_CLASS_PARAM_MIN_SIZE = 13 };

/* ---- Host to plug-in: form messages (handle ignored) ------------------------------------ */
enum {
  PT_MSG_FORM_PREVIEW = 0x50001, /* +13 text length, +17 text offset; reply +9 window handle */
  PT_MSG_FORM_HIDE = 0x50002,
  PT_MSG_FORM_ORIGIN = 0x50003,    /* reply +9 x, +13 y */
  PT_MSG_FORM_SHORT_INFO = 0x50004 /* +1038 length, +1042 offset; reply +9 char[1025] */
};
enum {
  PT_PREVIEW_WINDOW = 9,
  PT_PREVIEW_TEXT_LENGTH = 13,
  PT_PREVIEW_TEXT_OFFSET = 17,
  PT_PREVIEW_MIN_SIZE = 21,
  PT_ORIGIN_X = 9,
  PT_ORIGIN_Y = 13,
  PT_ORIGIN_MIN_SIZE = 17,
  PT_SHORT_INFO_TEXT = 9,
  PT_SHORT_INFO_TEXT_SIZE = 1025,
  PT_SHORT_INFO_LENGTH = 1038,
  PT_SHORT_INFO_OFFSET = 1042,
  PT_SHORT_INFO_MIN_SIZE = 1046
};

/* ---- Host to plug-in: blank messages (handle = blank reference) ------------------------- */
enum {
  PT_MSG_DATA_TEXT = 0x30001,    /* +9 capacity (in) / length (out); text at +13 */
  PT_MSG_GET_PROPERTY = 0x30002, /* property record below */
  PT_MSG_SET_PROPERTY = 0x30003,
  PT_MSG_CAN_DIAL = 0x3000f,       /* reply flag +9 */
  PT_MSG_CAN_DIAL_SIDE = 0x30010,  /* +9 side letter; reply flag +9 */
  PT_MSG_HAS_CALL = 0x30011,       /* +9 side letter; reply flag +9 */
  PT_MSG_RESOLVE_NUMBER = 0x30012, /* +9 short text 64; reply +74, +139 short texts 64 */
  PT_MSG_UPDATE_FORM_STATE = 0x30014,
  PT_MSG_NOTIFY_CHANGED = 0x30015,
  PT_MSG_TICK = 0x30016,
  PT_MSG_HOST_VALUE = 0x30017,       /* +9 int32 */
  PT_MSG_ATTACH_CALL = 0x30018,      /* +9 call handle */
  PT_MSG_DETACH_CALL = 0x30019,      /* +9 call handle */
  PT_MSG_CALL_EVENT = 0x3001a,       /* +9 call handle, +13 int32 */
  PT_MSG_CALL_UPDATED = 0x3001b,     /* +9 call handle */
  PT_MSG_CALL_STATE = 0x3001c,       /* +9 call handle */
  PT_MSG_CALL_NOTIFY = 0x3001d,      /* +9 call handle */
  PT_MSG_CAN_CONNECT_CALL = 0x3001e, /* +9 call handle; reply flag +9 */
  PT_MSG_DIAL_ADDRESSES = 0x3001f,   /* +9 side letter; reply +10 the 4415-byte list */
  PT_MSG_BEFORE_CONNECT = 0x30020,   /* reply flag +9 */
  PT_MSG_CONN_START = 0x30021,
  PT_MSG_CHECK_TALK_LIMIT = 0x30022, /* reply flag +9 */
  PT_MSG_CONN_END = 0x30023,
  PT_MSG_CAN_TARIFICATE = 0x30024, /* reply flag +9 */
  PT_MSG_START_TARIFICATION = 0x30025,
  PT_MSG_CONTINUE_TARIFICATION = 0x30026, /* +9 byte */
  PT_MSG_TALK_TIME = 0x30027,             /* +9 int32, +13 byte */
  PT_MSG_SHOW_FORM = 0x30028,             /* +9 show mode; reply +9 window handle or 0 */
  PT_MSG_RELEASE_FORM = 0x30029,
  PT_MSG_TITLE_TEXT = 0x3002a,     /* +9 kind; reply +13 short text 100 */
  PT_MSG_SIDE_INFO_TEXT = 0x3002b, /* +9 kind, +13 side letter; reply +14 short text 100 */
  PT_MSG_HOST_NOTIFY = 0x3002c,
  PT_MSG_CALL_NOTIFY2 = 0x3002d, /* +9 call handle */
  PT_MSG_AUX_VALUE = 0x3002e,    /* reply +9 int32 */
  PT_MSG_CAN_ARCHIVE = 0x30033,  /* reply flag +9 */
  PT_MSG_CAN_ANNUL = 0x30034,
  PT_MSG_CAN_POSTPONE = 0x30035,
  PT_MSG_ARCHIVE = 0x3003d, /* check, then do; reply flag +9 */
  PT_MSG_ANNUL = 0x3003e,
  PT_MSG_POSTPONE = 0x3003f,
  PT_MSG_HOST_INT_ARRAY = 0x30040, /* +9 int32, +13 byte, +14 count n, +18 n int32 */
  PT_MSG_AUX_VALUE2 = 0x30041,     /* reply +9 int32 */
  PT_MSG_CAN_ACCEPT_CALL = 0x30042 /* +9 call handle; reply flag +9 */
};

/* Minimum sizes and offsets of blank messages. A flag reply is an int32 0 or 1. */
enum {
  PT_BLANK_ARG = 9, /* the first argument or the reply of most blank messages */
  PT_BLANK_ARG2 = 13,
  PT_BLANK_FLAG_MIN_SIZE = 13,
  PT_DATA_TEXT_CAPACITY = 9,
  PT_DATA_TEXT_BUFFER = 13,
  PT_DATA_TEXT_MIN_SIZE = 14,
  PT_RESOLVE_NUMBER = 9,
  PT_RESOLVE_TARIFF_FORM = 74, /* first text: the number as the tariff engine takes it */
  PT_RESOLVE_HOST_FORM = 139,  /* second text: the engine's host form of the number */
  PT_RESOLVE_TEXT_WIDTH = 64,
  PT_RESOLVE_MIN_SIZE = 204,
  PT_CALL_EVENT_MIN_SIZE = 17,
  PT_DIAL_LIST = 10,
  PT_DIAL_LIST_SIZE = 4415,
  PT_DIAL_MIN_SIZE = 4425,
  PT_TALK_TIME_MIN_SIZE = 14,
  PT_TITLE_TEXT = 13,
  PT_TITLE_MIN_SIZE = 114,
  PT_SIDE_INFO_SIDE = 13,
  PT_SIDE_INFO_TEXT = 14,
  PT_SIDE_INFO_MIN_SIZE = 119,
  PT_SHORT_TEXT_100 = 100,
  PT_INT_ARRAY_BYTE = 13,
  PT_INT_ARRAY_COUNT = 14,
  PT_INT_ARRAY_VALUES = 18,
  PT_INT_ARRAY_MIN_SIZE = 22
};

/* Property record (PT_MSG_GET_PROPERTY, PT_MSG_SET_PROPERTY): +9 code, +13 capacity (read:
 * in, the value's length out), +17 buffer offset. A read that does not fit gives result 7 and
 * the needed length in the capacity field; a write without an offset gives result 2. */
enum {
  PT_PROP_CODE = 9,
  PT_PROP_CAPACITY = 13,
  PT_PROP_OFFSET = 17,
  PT_PROP_MIN_SIZE = 21,
  PT_PROP_SIDE_LETTER = 4,    /* per-side values: the side letter's place in the buffer */
  PT_PROP_SIDE_VALUE_SIZE = 5 /* per-side values: int32 value and side letter */
};
enum {
  PT_PROP_ORDER_TIME = 2,        /* double */
  PT_PROP_PAYM_TYPE = 3,         /* int32 */
  PT_PROP_TALK_SECONDS = 4,      /* int32, also written */
  PT_PROP_TALK_LIMIT = 5,        /* int32 */
  PT_PROP_SHOWN = 6,             /* int32 0/1 */
  PT_PROP_SIDES = 7,             /* text */
  PT_PROP_HOST_TAG1 = 8,         /* int32, also written */
  PT_PROP_HOST_TAG2 = 9,         /* int32, also written */
  PT_PROP_SESSION = 10,          /* written only: a session handle */
  PT_PROP_DEST_NUMBER = 11,      /* text */
  PT_PROP_SOURCE_NUMBER = 12,    /* text */
  PT_PROP_COST = 13,             /* double, currency units */
  PT_PROP_STATUS = 14,           /* int32 */
  PT_PROP_ORDERED_DURATION = 15, /* int32 seconds */
  PT_PROP_EXEC_TIME = 16,        /* double */
  PT_PROP_SIDE_VALUE = 17,       /* int32 then side letter; also written */
  PT_PROP_SIDE_VALUE2 = 18
};

/* ---- Dial address entry and list -------------------------------------------------------- */
/* A dial address entry is 401 bytes; its texts are short texts (a length byte, then the
 * characters). The plug-in fills entries for the dial list of a side (PT_MSG_DIAL_ADDRESSES)
 * and for a call's address (PT_REQ_SET_ADDRESS); the host returns one with
 * PT_REQ_GET_ADDRESS. */
enum {
  PT_DIAL_ENTRY_SIZE = 401,
  PT_DIAL_ENTRY_CHANNEL = 0,        /* int32: channel of the call the address is for, or -1 */
  PT_DIAL_ENTRY_CALLER_VALUE_E = 4, /* int32, first dial value: value E of side A's call */
  PT_DIAL_ENTRY_CALLER_VALUE_F = 8, /* int32, second dial value: value F of side A's call */
  PT_DIAL_ENTRY_NUMBER = 12,        /* short text 32: the number to dial */
  PT_DIAL_ENTRY_KIND = 45,          /* byte: PT_DIAL_KIND_* */
  PT_DIAL_ENTRY_DISPLAY = 46,       /* short text 100 */
  PT_DIAL_ENTRY_PLACE = 147,        /* short text 50 */
  PT_DIAL_ENTRY_DISPLAY2 = 198,     /* short text 50: the second display text */
  PT_DIAL_ENTRY_NAME = 249,         /* short text 50 */
  PT_DIAL_ENTRY_RESERVED = 300,     /* 101 bytes, zero */
  PT_DIAL_NUMBER_CHARS = 32,
  PT_DIAL_DISPLAY_CHARS = 100,
  PT_DIAL_PLACE_CHARS = 50,
  PT_DIAL_DISPLAY2_CHARS = 50,
  PT_DIAL_NAME_CHARS = 50,
  PT_DIAL_RESERVED_SIZE = 101,
  PT_DIAL_NO_CHANNEL = -1,
  PT_DIAL_NO_CALLER_VALUE = -2, /* the dial values when side A has no ready call */
  PT_DIAL_KIND_PHONE = 0,       /* a phone of the called subscriber */
  PT_DIAL_KIND_SERVICE = 1      /* a service number of the called point */
};
/* A dial address list: int32 count (0 to 10) at +0, then 11 entries back to back at +4
 * (4415 bytes). Entries at and beyond the count have no meaning. */
enum {
  PT_DIAL_LIST_COUNT = 0,
  PT_DIAL_LIST_ENTRIES = 4,
  PT_DIAL_LIST_CAPACITY = 11,
  PT_DIAL_LIST_MAX_ENTRIES = 10
};

/* ---- Plug-in to host: requests ---------------------------------------------------------- */
/* The host answers a request by returning true and writing the reply fields; false (or no
 * reply) makes the plug-in use the request's fixed value on failure. Record sizes below are
 * the Size the plug-in sends. */

/* Requests without an object (handle null). */
enum {
  PT_REQ_FORWARD_KEY = 1,        /* 16: +9 uint16 key, +11 int32 shift; reply +9 key, +15 byte */
  PT_REQ_ACTIVATION_REFUSED = 2, /* 13: reply +9 int32 */
  PT_REQ_CURRENT_SESSION = 3,    /* 13: reply +9 session handle */
  PT_REQ_HOST_PARAM = 5,         /* int: 21, +9 id, +13 4, reply +17; text: 32790, +13 32768 */
  PT_REQ_FORM_SHOWN = 6,         /* no record */
  PT_REQ_FORM_HIDDEN = 7,        /* no record */
  PT_REQ_PRINT = 8,              /* 17: +9 blank reference, +13 kind id */
  PT_REQ_PRINT_AS = 11,          /* 17: +9 blank reference, +13 value */
  PT_REQ_LOOKUP_CODE = 12,       /* 78: +9 char[65]; reply +74 int32 */
  PT_REQ_TARIFF = 0x50001,
  PT_REQ_TARIFF_ERROR_TEXT = 0x50002
};

/* Requests of a blank (handle = the blank's host handle). */
enum {
  PT_REQ_ORDER_NUMBER = 0x30001,  /* 13: reply +9 int32 */
  PT_REQ_CREATE_TIME = 0x30002,   /* 17: reply +9 double */
  PT_REQ_HOST_CHANGED = 0x30003,  /* no record */
  PT_REQ_RELOAD = 0x30004,        /* 8206: +9 2, +13 8192 bytes; reply +9 length, +13 text */
  PT_REQ_SHOW_TEXT = 0x3000a,     /* 274: +9 length+1 (<= 256), +13 text, +270 0 */
  PT_REQ_GET_CALL = 0x3000e,      /* 14: +9 side letter; reply +10 call handle */
  PT_REQ_GET_CONN = 0x3000f,      /* 13: reply +9 connection handle */
  PT_REQ_ARCHIVE = 0x30015,       /* no record */
  PT_REQ_ANNUL = 0x30016,         /* no record */
  PT_REQ_POSTPONE = 0x30017,      /* no record */
  PT_REQ_DUPLICATE = 0x30018,     /* 13: reply +9 new blank reference */
  PT_REQ_EXECUTE = 0x30019,       /* no record */
  PT_REQ_TAR_CODE = 0x3001a,      /* 13: reply +9 int32 */
  PT_REQ_TAR_NUMBER = 0x3001b,    /* 13: reply +9 int32 */
  PT_REQ_TAR_TEXT = 0x3001c,      /* 82: +9 64; reply +13 char[65] */
  PT_REQ_HOST_DATETIME = 0x3001d, /* 17: reply +9 double */
  PT_REQ_BLANK_ID = 0x3001e       /* 25: +9 8, +13 -1, +17 -1; reply +13 low, +17 high */
};

/* Requests of a session (handle = the session). */
enum {
  PT_REQ_SESSION_RELEASED = 0x10001, /* no record */
  PT_REQ_SESSION_CALL = 0x10005,     /* 13: reply +9 call handle */
  PT_REQ_PASS_CALL = 0x10006,        /* 13: +9 call handle */
  PT_REQ_OPEN_BRACKET = 0x10007,     /* no record */
  PT_REQ_CLOSE_BRACKET = 0x10008,    /* no record */
  PT_REQ_RETURN_TO_QUEUE = 0x1000b,  /* no record */
  PT_REQ_ATTACH_CALL = 0x1000c,      /* 14: +9 side letter, +10 call handle */
  PT_REQ_SESSION_CONN = 0x1000f,     /* no record */
  PT_REQ_SELECTED_CALL = 0x1001f     /* 13: reply +9 call handle */
};

/* Requests of a call (handle = the call). Text replies: 146-byte records, +9 capacity 128,
 * +13 zero-terminated text. */
enum {
  PT_REQ_CALL_TYPE = 0x20003,       /* 13: reply +9 int32; 0 on failure */
  PT_REQ_CALL_STATE = 0x20004,      /* 13: reply +9 byte PT_CALL_STATE_*; 0 on failure */
  PT_REQ_CALL_FLAG = 0x20005,       /* 13: reply +9 byte */
  PT_REQ_CALL_SIDE = 0x20006,       /* 13: reply +9 side letter; a blank on failure */
  PT_REQ_CALL_VALUE_B = 0x2000b,    /* 13: reply +9 int32; -1 on failure */
  PT_REQ_CALL_TIME = 0x2000c,       /* 17: reply +9 double; -1.0 on failure */
  PT_REQ_CALL_CHANNEL = 0x2000d,    /* 13: reply +9 int32; -1 on failure */
  PT_REQ_CALL_NUMBER = 0x2000e,     /* text reply */
  PT_REQ_CALL_VALUE_E = 0x2000f,    /* 13: reply +9 int32; -1 on failure */
  PT_REQ_CALL_VALUE_F = 0x20010,    /* 13: reply +9 int32; -1 on failure */
  PT_REQ_SET_CALL_VALUE = 0x20014,  /* 13: +9 int32 */
  PT_REQ_GET_ADDRESS = 0x20015,     /* 411: reply +9 byte 0 when present, +10 entry */
  PT_REQ_SET_ADDRESS = 0x20016,     /* 411: +9 byte 1 when none, +10 entry */
  PT_REQ_SET_CALL_OPTION = 0x20018, /* 13: +9 int32 holding a byte */
  PT_REQ_CALL_READY = 0x20019,      /* 13: reply +9 int32, its low byte a truth value */
  PT_REQ_SET_CALL_MODE = 0x2001d,   /* 13: +9 int32 holding a byte */
  PT_REQ_RELEASE_CALL = 0x2001e,    /* no record */
  PT_REQ_RESET_CALL = 0x2001f,      /* no record */
  PT_REQ_CALL_TEXT = 0x20022,       /* text reply */
  PT_REQ_CALL_VALUE_A = 0x20023,    /* 13: reply +9 int32; -1 on failure */
  PT_REQ_CALLER_NUMBER = 0x20024,   /* text reply: the calling number */
  PT_REQ_CALL_TAR_VALUES = 0x20025, /* 33: the call's tariff values below; all 0 on failure */
  PT_REQ_CALL_INFO = 0x20026        /* 14 (32782 allocated): +9 capacity 32769 / length */
};

/* Requests of a connection (handle = the connection). */
enum {
  PT_REQ_CONN_STATE = 0x40002,   /* 13: reply +9 int32 PT_CONN_STATE_*; -1 on failure */
  PT_REQ_TALK_WARNING = 0x40008, /* 13: +9 0/1 */
  PT_REQ_RELEASE_CONN = 0x4000e  /* no record */
};

/* States of a call (PT_REQ_CALL_STATE) and of a connection (PT_REQ_CONN_STATE). */
enum {
  PT_CALL_STATE_RELEASED = 0,
  PT_CALL_STATE_CONNECTED = 2, /* the party is connected */
  PT_CONN_STATE_IDLE = 0,
  PT_CONN_STATE_TALKING = 1 /* the talk is in progress */
};

/* ---- Request records -------------------------------------------------------------------- */
/* The common shapes: one value at +9 in a 13-byte record (int32, handle or byte, sent or
 * replied), or a double at +9 in a 17-byte record. */
enum { PT_ASK_VALUE = 9, PT_ASK_INT_SIZE = 13, PT_ASK_DOUBLE_SIZE = 17 };

/* PT_REQ_FORWARD_KEY: the host may write another key code back; +15 is 1 when it handled
 * the key. The key codes are the Windows virtual-key codes. */
enum {
  PT_KEY_SIZE = 16,
  PT_KEY_CODE = 9,     /* uint16 */
  PT_KEY_SHIFT = 11,   /* int32 PT_SHIFT_* flags */
  PT_KEY_HANDLED = 15, /* byte, written by the host */
  PT_SHIFT_SHIFT = 1,
  PT_SHIFT_ALT = 2,
  PT_SHIFT_CTRL = 4,
  PT_SHIFT_LEFT_BUTTON = 8,
  PT_SHIFT_RIGHT_BUTTON = 16,
  PT_SHIFT_MIDDLE_BUTTON = 32,
  PT_SHIFT_DOUBLE_CLICK = 64
};

/* PT_REQ_HOST_PARAM. An int parameter: 21 bytes, +13 = 4, the host writes the int32 at +17.
 * A text parameter: 32790 bytes, +13 = the capacity 32768, the host writes a zero-terminated
 * text at +17; the plug-in keeps the record's last four bytes zero. */
enum {
  PT_HPARAM_ID = 9,
  PT_HPARAM_WIDTH = 13,
  PT_HPARAM_VALUE = 17,
  PT_HPARAM_INT_SIZE = 21,
  PT_HPARAM_INT_WIDTH = 4,
  PT_HPARAM_TEXT_SIZE = 32790,
  PT_HPARAM_TEXT_CAPACITY = 32768,
  PT_HPARAM_TEXT_TAIL = 4
};

/* PT_REQ_PRINT and PT_REQ_PRINT_AS: the blank's own reference and the kind id (print) or
 * the caller's value (print as). */
enum { PT_PRINT_SIZE = 17, PT_PRINT_BLANK = 9, PT_PRINT_VALUE = 13 };

/* PT_REQ_LOOKUP_CODE: the text (at most 64 characters) in; the host's code at +74, -1 on
 * failure. */
enum { PT_LOOKUP_SIZE = 78, PT_LOOKUP_TEXT = 9, PT_LOOKUP_TEXT_SIZE = 65, PT_LOOKUP_ANSWER = 74 };

/* PT_REQ_RELOAD: +9 is 2 on the way in; the host writes the text's length there and the
 * text (no terminator) at +13. */
enum {
  PT_RELOAD_SIZE = 8206,
  PT_RELOAD_LENGTH = 9,
  PT_RELOAD_TEXT = 13,
  PT_RELOAD_TEXT_SIZE = 8192,
  PT_RELOAD_ASK = 2
};

/* PT_REQ_SHOW_TEXT: at most 256 characters and a zero; +9 holds the length + 1, at most 256. */
enum {
  PT_SHOW_TEXT_SIZE = 274,
  PT_SHOW_TEXT_LENGTH = 9,
  PT_SHOW_TEXT_TEXT = 13,
  PT_SHOW_TEXT_MAX_CHARS = 256,
  PT_SHOW_TEXT_END = 270 /* int32 0 */
};

/* PT_REQ_GET_CALL: side letter in, the side's call handle (0: none) out. */
enum { PT_GET_CALL_SIZE = 14, PT_GET_CALL_SIDE = 9, PT_GET_CALL_HANDLE = 10 };

/* PT_REQ_TAR_TEXT: +9 = 64; the host writes char[65] at +13. */
enum {
  PT_TARTEXT_SIZE = 82,
  PT_TARTEXT_CAPACITY = 9,
  PT_TARTEXT_TEXT = 13,
  PT_TARTEXT_TEXT_SIZE = 65,
  PT_TARTEXT_CHARS = 64
};

/* PT_REQ_BLANK_ID: +9 = 8, +13 = +17 = -1 on the way in; the host writes the 64-bit
 * identifier's low and high parts. */
enum {
  PT_BLANK_ID_SIZE = 25,
  PT_BLANK_ID_WIDTH = 9,
  PT_BLANK_ID_LOW = 13,
  PT_BLANK_ID_HIGH = 17,
  PT_BLANK_ID_VALUE_WIDTH = 8
};

/* PT_REQ_ATTACH_CALL: a side letter and a call handle. */
enum { PT_ATTACH_SIZE = 14, PT_ATTACH_SIDE = 9, PT_ATTACH_CALL = 10 };

/* Call text replies (PT_REQ_CALL_NUMBER, PT_REQ_CALL_TEXT, PT_REQ_CALLER_NUMBER): the host
 * writes at most 128 characters and a zero at +13. */
enum {
  PT_CALL_TEXT_SIZE = 146,
  PT_CALL_TEXT_CAPACITY = 9,
  PT_CALL_TEXT_TEXT = 13,
  PT_CALL_TEXT_MAX_CHARS = 128
};

/* PT_REQ_GET_ADDRESS and PT_REQ_SET_ADDRESS: +9 is 0 when an entry follows at +10, 1 when
 * there is none. A sent entry carries the call's channel, or -1 for call types 0, 11 and 12. */
enum { PT_ADDRESS_SIZE = 411, PT_ADDRESS_ABSENT = 9, PT_ADDRESS_ENTRY = 10 };

/* PT_REQ_CALL_TAR_VALUES: the four tariff values of a call, written by the host. */
enum {
  PT_CALL_TAR_SIZE = 33,
  PT_CALL_TAR_IDENT_VALUE = 9,  /* int32, value A */
  PT_CALL_TAR_CLOSE_VALUE = 13, /* int32, value B: sent on when the talk's service closes */
  PT_CALL_TAR_CALL_TIME = 17,   /* double, value C: the call's date-time */
  PT_CALL_TAR_CLOSE_DATA = 25   /* 8 bytes, value D: sent on unread when the service closes */
};

/* PT_REQ_CALL_INFO: the record says 14 bytes but the plug-in allocates 32782 and offers
 * 32769 at +9; the host writes the length at +9 and the text at +13 (up to its first zero). */
enum {
  PT_CALL_INFO_SIZE = 14,
  PT_CALL_INFO_LENGTH = 9,
  PT_CALL_INFO_TEXT = 13,
  PT_CALL_INFO_CAPACITY = 32769,
  PT_CALL_INFO_ALLOCATED = 32782
};

/* ---- Tariff engine ---------------------------------------------------------------------- */
/* PT_REQ_TARIFF carries one tariff record of n bytes to the host's tariff engine and back:
 * message Size = n + 14, +9 = n (the host may write the answer's length), the record at +13,
 * one spare byte. The plug-in copies back at most n bytes. */
enum { PT_TAR_MSG_LENGTH = 9, PT_TAR_MSG_RECORD = 13, PT_TAR_MSG_OVERHEAD = 14 };

/* Head of every tariff record (48 bytes). Every other byte the plug-in does not name is sent
 * zero. Texts are zero-terminated char[N] fields. The engine writes the error code and the
 * status; status 0 means done, and only then are the answer fields read. */
enum {
  PT_TAR_SIZE = 0, /* int32 n, at least 48 */
  PT_TAR_KIND = 4, /* PT_TAR_KIND_* */
  PT_TAR_MAX = 12, /* always PT_TAR_MAX_VALUE */
  PT_TAR_KEY_LOW = 16,
  PT_TAR_KEY_HIGH = 20, /* its low 4 bits: the database index, 15 for none */
  PT_TAR_ERROR = 24,    /* in PT_TAR_ERROR_IN; out: the engine's error code */
  PT_TAR_STATUS = 28,   /* in PT_TAR_STATUS_IN; out: PT_TAR_STATUS_DONE or failed */
  PT_TAR_HEAD_SIZE = 48,
  PT_TAR_MAX_VALUE = 0x7FFFFFFF,
  PT_TAR_ERROR_IN = 1,
  PT_TAR_STATUS_IN = 3,
  PT_TAR_STATUS_DONE = 0,
  PT_TAR_DB_MASK = 15,
  PT_TAR_DB_NONE = 15
};

/* Record kinds and their sizes n. */
enum {
  PT_TAR_KIND_IDENTIFY = 5,       /* identify the calling side of a call */
  PT_TAR_KIND_OPEN = 20,          /* register the blank's tariff mode */
  PT_TAR_KIND_SESSION = 21,       /* the engine's per-blank record; the whole record answers */
  PT_TAR_KIND_FORMS = 25,         /* prefix forms of a number */
  PT_TAR_KIND_CREATE = 30,        /* open a paid-service tariffication for a talk */
  PT_TAR_KIND_SERVICES_COST = 31, /* price of a service list */
  PT_TAR_KIND_START = 40,         /* start the service */
  PT_TAR_KIND_REPORT = 50,        /* report progress or the end of the talk */
  PT_TAR_KIND_CLOSE = 60,         /* close the service */
  PT_TAR_KIND_LIST = 70,          /* the services on offer */
  PT_TAR_KIND_LIMIT = 71,         /* the talk limit of an order */
  PT_TAR_KIND_COST = 72,          /* the cost of an order */
  PT_TAR_KIND_PARTS = 80,         /* an answer for up to two number/service pairs */
  PT_TAR_KIND_DIRECTORY = 300,    /* points by code or by name */
  PT_TAR_IDENTIFY_SIZE = 263,
  PT_TAR_OPEN_SIZE = 137,
  PT_TAR_SESSION_SIZE = 109,
  PT_TAR_FORMS_SIZE = 401,
  PT_TAR_CREATE_SIZE = 1328,
  PT_TAR_SERVICES_COST_SIZE = 1190,
  PT_TAR_START_SIZE = 1194,
  PT_TAR_REPORT_SIZE = 1146,
  PT_TAR_CLOSE_SIZE = 1270,
  PT_TAR_LIST_SIZE = 7660,
  PT_TAR_LIMIT_SIZE = 1174,
  PT_TAR_COST_SIZE = 1206,
  PT_TAR_PARTS_SIZE = 2300,
  PT_TAR_DIRECTORY_HEAD_SIZE = 193 /* the entries follow */
};

/* The size of the tariff record of a kind (for the directory, its head); 0 for another kind. */
/* clang-format off */
static inline uint32_t PT_TarRecordSize(int32_t kind) {
  switch (kind) {
    case PT_TAR_KIND_IDENTIFY: return PT_TAR_IDENTIFY_SIZE;
    case PT_TAR_KIND_OPEN: return PT_TAR_OPEN_SIZE;
    case PT_TAR_KIND_SESSION: return PT_TAR_SESSION_SIZE;
    case PT_TAR_KIND_FORMS: return PT_TAR_FORMS_SIZE;
    case PT_TAR_KIND_CREATE: return PT_TAR_CREATE_SIZE;
    case PT_TAR_KIND_SERVICES_COST: return PT_TAR_SERVICES_COST_SIZE;
    case PT_TAR_KIND_START: return PT_TAR_START_SIZE;
    case PT_TAR_KIND_REPORT: return PT_TAR_REPORT_SIZE;
    case PT_TAR_KIND_CLOSE: return PT_TAR_CLOSE_SIZE;
    case PT_TAR_KIND_LIST: return PT_TAR_LIST_SIZE;
    case PT_TAR_KIND_LIMIT: return PT_TAR_LIMIT_SIZE;
    case PT_TAR_KIND_COST: return PT_TAR_COST_SIZE;
    case PT_TAR_KIND_PARTS: return PT_TAR_PARTS_SIZE;
    case PT_TAR_KIND_DIRECTORY: return PT_TAR_DIRECTORY_HEAD_SIZE;
    default: return 0;
  }
}
/* clang-format on */

/* Texts of many kinds: a number text char[69] of at most 64 characters and a service text
 * char[1025] of at most 1024. Money amounts are int64 counts of ten-thousandths. Times marked
 * "second" are cut to the whole second, "minute" to the middle of their minute. */
enum {
  PT_TAR_NUMBER_SIZE = 69,
  PT_TAR_NUMBER_CHARS = 64,
  PT_TAR_SERVICE_SIZE = 1025,
  PT_TAR_SERVICE_CHARS = 1024
};

/* Kind 5, identify caller. */
enum {
  PT_TAR_IDENT_TIME = 48,    /* double: the call's time, now when it has none */
  PT_TAR_IDENT_VALUE_A = 56, /* int32: the call's value A (PT_REQ_CALL_VALUE_A) */
  PT_TAR_IDENT_CHANNEL = 60,
  PT_TAR_IDENT_NUMBER = 64, /* char[33]: the calling number */
  PT_TAR_IDENT_NUMBER_SIZE = 33,
  PT_TAR_IDENT_WORKSTATION = 101, /* int32: host parameter PT_PARAM_WORKSTATION */
  PT_TAR_IDENT_VALUE_B = 105,     /* int32: the call's value B (PT_REQ_CALL_VALUE_B) */
  PT_TAR_IDENT_TEXT = 109,        /* char[65]: the call's text */
  PT_TAR_IDENT_TEXT_SIZE = 65,
  PT_TAR_IDENT_ZERO = 178,
  PT_TAR_IDENT_TAR_NUMBER = 182, /* out int32: the calling point's tariff number */
  PT_TAR_IDENT_CODE = 190,       /* out char[65]: the calling point's dialling code */
  PT_TAR_IDENT_CODE_SIZE = 65
};

/* Kind 20, open. */
enum {
  PT_TAR_OPEN_TIME = 48, /* double: now */
  PT_TAR_OPEN_MODE = 56, /* int32: PT_TAR_OPEN_VIEWING set, or clear for active work */
  PT_TAR_OPEN_TYPE_ID = 60,
  PT_TAR_OPEN_FLAG = 64,         /* byte 0 */
  PT_TAR_OPEN_ZERO = 97,         /* int32 0 */
  PT_TAR_OPEN_ITEM_SIZE1 = 109,  /* int32 4 */
  PT_TAR_OPEN_ITEM_SIZE2 = 113,  /* int32 4 */
  PT_TAR_OPEN_ITEM_OFFSET = 117, /* int32: PT_TAR_OPEN_ITEM */
  PT_TAR_OPEN_ITEM = 133,        /* a 4-byte item, sent zero */
  PT_TAR_OPEN_ITEM_WIDTH = 4,
  PT_TAR_OPEN_VIEWING = 1
};

/* Kind 25, number forms: the engine matches a prefix at the start of the number and gives
 * three replacements for it. The plug-in sends all four answers empty. */
enum {
  PT_TAR_FORMS_TAR_NUMBER = 48, /* int32: the calling point's tariff number */
  PT_TAR_FORMS_ZERO = 52,
  PT_TAR_FORMS_NUMBER = 56,         /* number text */
  PT_TAR_FORMS_MATCHED = 125,       /* out number text: the matched prefix */
  PT_TAR_FORMS_HOST_PREFIX = 194,   /* out number text, replacement prefix 1: the host form */
  PT_TAR_FORMS_TARIFF_PREFIX = 263, /* out number text, replacement prefix 2: the tariff form */
  PT_TAR_FORMS_SPARE_PREFIX = 332   /* out number text, replacement prefix 3: kept, not sent */
};

/* Kind 30, create a service. Out: the five service values. */
enum {
  PT_TAR_CREATE_VALUE = 48,
  PT_TAR_CREATE_CLASS = 52,           /* int32: the tariff class */
  PT_TAR_CREATE_START = 56,           /* double: start time, second */
  PT_TAR_CREATE_NUMBER = 64,          /* number text */
  PT_TAR_CREATE_SERVICE = 133,        /* service text */
  PT_TAR_CREATE_CHANNEL = 1162,       /* int32: the called side's channel */
  PT_TAR_CREATE_SERVICE_ID = 1166,    /* out, value 1: names the service later */
  PT_TAR_CREATE_REPORT_PERIOD = 1170, /* out, value 2: talk seconds between reports */
  PT_TAR_CREATE_VALUE3 = 1174,        /* out, value 3 */
  PT_TAR_CREATE_VALUE4 = 1178,        /* out, value 4 */
  PT_TAR_CREATE_REMAINING = 1182,     /* out, value 5: talk seconds the money pays */
  PT_TAR_CREATE_CALL_NUMBER = 1190    /* number text: the called call's own number */
};

/* Kind 31, services cost. */
enum {
  PT_TAR_SVCCOST_KEY_LOW = 48,
  PT_TAR_SVCCOST_CLASS = 52,
  PT_TAR_SVCCOST_TIME = 56, /* double, minute */
  PT_TAR_SVCCOST_NUMBER = 64,
  PT_TAR_SVCCOST_SERVICE = 133,
  PT_TAR_SVCCOST_VALUE2 = 1162,
  PT_TAR_SVCCOST_VALUE1 = 1166,
  PT_TAR_SVCCOST_COST = 1178 /* out money */
};

/* Kind 40, start a service. */
enum {
  PT_TAR_START_SERVICE_ID = 48,
  PT_TAR_START_NOW = 52, /* double: now, second; -1.0 when no current time is sent */
  PT_TAR_START_CHANNEL = 60,
  PT_TAR_START_ZERO = 64,
  PT_TAR_START_TIME = 68, /* double: start time, second */
  PT_TAR_START_VALUE = 76,
  PT_TAR_START_NUMBER = 80,
  PT_TAR_START_SERVICE = 149,
  PT_TAR_START_VALUE3 = 1178,   /* out */
  PT_TAR_START_VALUE4 = 1182,   /* out */
  PT_TAR_START_REMAINING = 1186 /* out */
};

/* Kind 50, progress report. */
enum {
  PT_TAR_REPORT_SERVICE_ID = 48,
  PT_TAR_REPORT_DURATION = 52, /* int32 talk seconds */
  PT_TAR_REPORT_NOW = 56,      /* double, second */
  PT_TAR_REPORT_FINAL = 64,    /* byte: 1 when the talk ended */
  PT_TAR_REPORT_PREVIOUS = 65, /* double: the previous report's time, or the start time */
  PT_TAR_REPORT_SERVICE = 73,
  PT_TAR_REPORT_VALUE = 1102,
  PT_TAR_REPORT_VALUE3 = 1110,    /* out */
  PT_TAR_REPORT_VALUE4 = 1114,    /* out */
  PT_TAR_REPORT_REMAINING = 1118, /* out */
  PT_TAR_REPORT_COST = 1126,      /* out money */
  PT_TAR_REPORT_RESULT = 1134,    /* out int32 */
  PT_TAR_REPORT_ZERO = 1138
};

/* Kind 60, close a service. */
enum {
  PT_TAR_CLOSE_SERVICE_ID = 48,
  PT_TAR_CLOSE_DURATION = 52,
  PT_TAR_CLOSE_TIME = 56, /* double: the last report's time for the same duration */
  PT_TAR_CLOSE_CODE = 64, /* int32 PT_TAR_CLOSE_CODE_*, plus ..._BY_CALL_EVENT */
  PT_TAR_CLOSE_VALUE = 68,
  PT_TAR_CLOSE_SERVICE = 72,
  PT_TAR_CLOSE_COST = 1105,   /* out money */
  PT_TAR_CLOSE_RESULT = 1113, /* out int32 */
  PT_TAR_CLOSE_ZERO = 1121,
  PT_TAR_CLOSE_CALL_DATA = 1129,  /* 8 bytes: the call's value D */
  PT_TAR_CLOSE_CALL_TIME = 1137,  /* double: the call's value C, now when it is zero */
  PT_TAR_CLOSE_CALL_VALUE = 1145, /* int32: the call's value B */
  PT_TAR_CLOSE_TAIL = 1149,       /* 16 bytes, zero */
  PT_TAR_CLOSE_TAIL_SIZE = 16
};
/* The transit blank's close codes: how far the talk got. */
enum {
  PT_TAR_CLOSE_CODE_NOT_STARTED = 0,    /* tariffication never started */
  PT_TAR_CLOSE_CODE_TALK_TIME = 8,      /* the host reported the talk's time */
  PT_TAR_CLOSE_CODE_STARTED = 9,        /* tariffication started */
  PT_TAR_CLOSE_CODE_BY_CALL_EVENT = 501 /* added when a call event closes the service */
};

/* Kind 70, service list: up to 100 entries of 76 bytes, each sent with its size. */
enum {
  PT_TAR_LIST_REQUEST = 48, /* int32: the blank's type id */
  PT_TAR_LIST_COUNT = 52,   /* in: the capacity; out: entries returned */
  PT_TAR_LIST_FIRST = 56,   /* int32: offset of the first entry */
  PT_TAR_LIST_ENTRIES = 60,
  PT_TAR_LIST_CAPACITY = 100,
  PT_TAR_LIST_ENTRY_SIZE = 76,
  PT_TAR_LIST_E_SIZE = 0, /* entry offsets: int32 entry size */
  PT_TAR_LIST_E_CODE = 4, /* out uint16: the service code */
  PT_TAR_LIST_E_KEY = 8,  /* out char[12], no terminator needed */
  PT_TAR_LIST_E_KEY_SIZE = 12,
  PT_TAR_LIST_E_NAME = 24, /* out char[48] with markers, no terminator needed */
  PT_TAR_LIST_E_NAME_SIZE = 48
};

/* Kind 71, limit. A positive answer means no limit; 0 or less is the limit. */
enum {
  PT_TAR_LIMIT_CLASS = 48,
  PT_TAR_LIMIT_TIME = 52, /* double: order time, minute */
  PT_TAR_LIMIT_SERVICE = 60,
  PT_TAR_LIMIT_NUMBER = 1089,
  PT_TAR_LIMIT_MODE = 1158,   /* int32 PT_TAR_MODE_* */
  PT_TAR_LIMIT_ANSWER = 1162, /* out int32 */
  PT_TAR_LIMIT_VALUE = 1170   /* int32: the called side's channel */
};

/* Kind 72, order cost. The three fields from +1186 on are named by their offsets at +1174. */
enum {
  PT_TAR_COST_CLASS = 48,
  PT_TAR_COST_MODE = 52, /* int32 PT_TAR_MODE_* */
  PT_TAR_COST_NUMBER = 56,
  PT_TAR_COST_SERVICE = 125,
  PT_TAR_COST_ONE1 = 1162,  /* int32 1 */
  PT_TAR_COST_ONE2 = 1166,  /* int32 1 */
  PT_TAR_COST_VALUE = 1170, /* int32: the called side's channel */
  PT_TAR_COST_TIME_OFFSET = 1174,
  PT_TAR_COST_DURATION_OFFSET = 1178,
  PT_TAR_COST_COST_OFFSET = 1182,
  PT_TAR_COST_TIME = 1186,     /* double: order time, minute */
  PT_TAR_COST_DURATION = 1194, /* int32: ordered seconds, negative sent as 0 */
  PT_TAR_COST_COST = 1198,     /* money: in PT_TAR_COST_NONE, out the cost */
  PT_TAR_COST_NONE = -10000    /* minus one currency unit: no tariff applies */
};
/* Modes of limit and cost questions. */
enum { PT_TAR_MODE_INACTIVE = 0, PT_TAR_MODE_ACTIVE = 2 };

/* Kind 80, two parts: up to two parts of 1110 bytes, packed from the first slot. */
enum {
  PT_TAR_PARTS_KEY_LOW = 48,
  PT_TAR_PARTS_CLASS = 52,
  PT_TAR_PARTS_TIME = 56,   /* double, minute */
  PT_TAR_PARTS_ANSWER = 64, /* out int32 */
  PT_TAR_PARTS_COUNT = 72,  /* int32 1 or 2 */
  PT_TAR_PARTS_FIRST = 76,  /* int32: offset of the first part */
  PT_TAR_PARTS_SLOTS = 80,
  PT_TAR_PARTS_MAX = 2,
  PT_TAR_PART_SIZE = 1110,
  PT_TAR_PART_P_SIZE = 0, /* part offsets: int32 part size */
  PT_TAR_PART_NUMBER = 4,
  PT_TAR_PART_SERVICE = 73,
  PT_TAR_PART_VALUE2 = 1102,
  PT_TAR_PART_VALUE1 = 1106
};

/* Kind 300, directory: n = 193 + the entry slots, each sent with its size. By code the
 * plug-in asks with 506-byte entries, by name with 101 slots of 158 bytes (capacity 100). */
enum {
  PT_TAR_DIR_TEXT = 48, /* char[129]: a code (16 characters) or a name mask (128) */
  PT_TAR_DIR_TEXT_SIZE = 129,
  PT_TAR_DIR_CODE_CHARS = 16,
  PT_TAR_DIR_MASK_CHARS = 128,
  PT_TAR_DIR_ZERO = 177,
  PT_TAR_DIR_MODE = 181,  /* int32 PT_TAR_DIR_BY_* */
  PT_TAR_DIR_COUNT = 185, /* in: the capacity; out: entries returned */
  PT_TAR_DIR_FIRST = 189, /* int32: offset of the first entry */
  PT_TAR_DIR_ENTRIES = 193,
  PT_TAR_DIR_BY_CODE = 0,
  PT_TAR_DIR_BY_NAME = 1,
  PT_TAR_DIR_POINT_SIZE = 158,
  PT_TAR_DIR_DETAIL_SIZE = 506,
  PT_TAR_DIR_NAME_CAPACITY = 100,
  PT_TAR_DIR_NAME_SLOTS = 101,
  PT_TAR_DIR_E_SIZE = 0, /* entry offsets: int32 entry size */
  PT_TAR_DIR_E_CODE = 4, /* out char[17]: the point's code */
  PT_TAR_DIR_E_CODE_SIZE = 17,
  PT_TAR_DIR_E_NAMES = 25, /* out char[129]: the point's names, comma-separated */
  PT_TAR_DIR_E_NAMES_SIZE = 129,
  PT_TAR_DIR_E_LISTS = 158, /* out, detail texts 1-4: four char[81] service number lists */
  PT_TAR_DIR_E_LIST_STEP = 85,
  PT_TAR_DIR_E_LIST_SIZE = 81,
  PT_TAR_DIR_E_LIST_COUNT = 4,
  PT_TAR_DIR_E_EXTRA_VALUE = 498, /* out int32, detail value 1: not used by the plug-in */
  PT_TAR_DIR_E_CODE_TAG = 502     /* out int32, detail value 2: the code's tag for the host */
};

/* PT_REQ_TARIFF_ERROR_TEXT: the database index and the error code in; the host writes the
 * error text. */
enum {
  PT_TAR_ERRTEXT_SIZE = 1046,
  PT_TAR_ERRTEXT_INDEX = 9,
  PT_TAR_ERRTEXT_CODE = 13,
  PT_TAR_ERRTEXT_TEXT = 17, /* char[1025] */
  PT_TAR_ERRTEXT_TEXT_SIZE = 1025,
  PT_TAR_ERRTEXT_ZERO = 1042
};

/* Host parameters read with PT_REQ_HOST_PARAM, and what the plug-in takes when the host refuses:
 * the operator's id (-1); parameter 3 (-1); the workstation value handed to caller
 * identification (0); the seconds before the talk limit at which to warn (30); the value given
 * to the called party's call when the connection starts (-1: none); 1 to archive the blank
 * when the caller hangs up after a talk (0); the long-distance prefix, a text ("8"). */
enum {
  PT_PARAM_OPERATOR = 1,
  PT_PARAM_3 = 3,
  PT_PARAM_WORKSTATION = 4,
  PT_PARAM_WARNING_SECONDS = 101,
  PT_PARAM_CALLED_VALUE = 103,
  PT_PARAM_ARCHIVE_ON_HANGUP = 104,
  PT_PARAM_LONG_DISTANCE_PREFIX = 111
};

/* ---- The shared form's window ----------------------------------------------------------
 * The window handle in the replies to PT_MSG_SHOW_FORM and PT_MSG_FORM_PREVIEW is the form's
 * native window id (an X11 window id on Linux; it fits the 32 bits). A host that holds only that
 * id turns the form's page with an X11 ClientMessage to it: message_type the atom named
 * PT_PAGE_MESSAGE_ATOM, format 32, data.l[0] PT_PAGE_NEXT for the next page, any other value for
 * the previous one; both wrap around. (A Windows host posts window message PT_WM_PAGE, the
 * direction in wParam.)
 *
 * Event loop. The form lives on the host's user-interface thread and its events run in the
 * host's loop: a Qt host runs its own QApplication (the plug-in then uses it); any other host
 * lets the plug-in create one at PT_Initialize and runs either QApplication::exec or a GLib main
 * loop on the default main context (GTK programs), which Qt's GLib dispatcher serves. Modal
 * dialogs and pick lists run a nested loop; while one is open, and inside every request the
 * plug-in sends, the host may deliver messages again (release a blank, hide the form, show
 * another blank, tick): the plug-in never touches a blank released meanwhile. */
#define PT_PAGE_MESSAGE_ATOM "_TRANSIT_FORM_PAGE"
enum { PT_WM_PAGE = 2024, PT_PAGE_NEXT = 0 };

/* ---- Keys of PT_REQ_FORWARD_KEY ----------------------------------------------------------
 * Key codes are Windows virtual-key codes: digits and Latin letters are their ASCII capitals
 * ('0'..'9', 'A'..'Z'); a Cyrillic letter is the code of the key that carries it on the standard
 * Russian layout (Й = 'Q', Х = PT_VK_OEM_4, Ж = PT_VK_OEM_1, Б = PT_VK_OEM_COMMA, ...). */
enum {
  PT_VK_BACK = 0x08,
  PT_VK_TAB = 0x09,
  PT_VK_CLEAR = 0x0C,
  PT_VK_RETURN = 0x0D,
  PT_VK_SHIFT = 0x10,
  PT_VK_CONTROL = 0x11,
  PT_VK_MENU = 0x12, /* Alt */
  PT_VK_PAUSE = 0x13,
  PT_VK_CAPITAL = 0x14,
  PT_VK_ESCAPE = 0x1B,
  PT_VK_SPACE = 0x20,
  PT_VK_PRIOR = 0x21, /* Page Up */
  PT_VK_NEXT = 0x22,  /* Page Down */
  PT_VK_END = 0x23,
  PT_VK_HOME = 0x24,
  PT_VK_LEFT = 0x25,
  PT_VK_UP = 0x26,
  PT_VK_RIGHT = 0x27,
  PT_VK_DOWN = 0x28,
  PT_VK_SNAPSHOT = 0x2C,
  PT_VK_INSERT = 0x2D,
  PT_VK_DELETE = 0x2E,
  PT_VK_HELP = 0x2F,
  PT_VK_0 = 0x30, /* ..PT_VK_0 + 9 */
  PT_VK_A = 0x41, /* ..PT_VK_A + 25 */
  PT_VK_LWIN = 0x5B,
  PT_VK_RWIN = 0x5C,
  PT_VK_APPS = 0x5D,    /* the context-menu key */
  PT_VK_NUMPAD0 = 0x60, /* ..PT_VK_NUMPAD0 + 9 */
  PT_VK_MULTIPLY = 0x6A,
  PT_VK_ADD = 0x6B,
  PT_VK_SUBTRACT = 0x6D,
  PT_VK_DECIMAL = 0x6E,
  PT_VK_DIVIDE = 0x6F,
  PT_VK_F1 = 0x70, /* ..PT_VK_F24 */
  PT_VK_F24 = 0x87,
  PT_VK_NUMLOCK = 0x90,
  PT_VK_SCROLL = 0x91,
  PT_VK_OEM_1 = 0xBA,      /* ; : */
  PT_VK_OEM_PLUS = 0xBB,   /* = + */
  PT_VK_OEM_COMMA = 0xBC,  /* , < */
  PT_VK_OEM_MINUS = 0xBD,  /* - _ */
  PT_VK_OEM_PERIOD = 0xBE, /* . > */
  PT_VK_OEM_2 = 0xBF,      /* / ? */
  PT_VK_OEM_3 = 0xC0,      /* ` ~ */
  PT_VK_OEM_4 = 0xDB,      /* [ { */
  PT_VK_OEM_5 = 0xDC,      /* \ | */
  PT_VK_OEM_6 = 0xDD,      /* ] } */
  PT_VK_OEM_7 = 0xDE       /* ' " */
};

/* The exports, for hosts that link the library directly instead of loading it by name. */
PT_Bool PT_CALL PT_Initialize(PT_Handle main_window, int32_t* type_id, const char** type_name,
                              PT_HostCallback callback, int32_t* result);
PT_Bool PT_CALL PT_ProcessMessage(PT_Handle handle, int32_t code, PT_MessageRecord* record,
                                  int32_t* result);
PT_Bool PT_CALL PT_Finalize(int32_t* result);

#ifdef __cplusplus
}
#endif

#endif /* TRANSIT_HOST_H */
