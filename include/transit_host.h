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
 * the buffer lies inside the same record at that offset.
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
 * registered, result 1 when start-up failed. */
typedef PT_Bool(PT_CALL* PT_InitializeFn)(PT_Handle main_window, int32_t* type_id,
                                          const char** type_name, PT_HostCallback callback,
                                          int32_t* result);
/* Delivers one message. `record` and `result` may be null. The answer and the result code are
 * also written into the record's Success and ResultCode when the record passed its size check. */
typedef PT_Bool(PT_CALL* PT_ProcessMessageFn)(PT_Handle handle, int32_t code,
                                              PT_MessageRecord* record, int32_t* result);
/* Shuts the plug-in down: no request reaches the host afterwards, every blank still registered
 * is destroyed. */
typedef PT_Bool(PT_CALL* PT_FinalizeFn)(int32_t* result);

#define PT_INITIALIZE_NAME "PT_Initialize"
#define PT_PROCESS_MESSAGE_NAME "PT_ProcessMessage"
#define PT_FINALIZE_NAME "PT_Finalize"

/* ---- Result codes ---------------------------------------------------------------------- */
enum {
  PT_RESULT_DONE = 0,
  PT_RESULT_ERROR = 1,            /* an error inside a routine */
  PT_RESULT_FAILED = 2,           /* record missing, handling failed */
  PT_RESULT_NOT_HANDLED = 3,      /* unknown code */
  PT_RESULT_NO_OBJECT = 4,        /* unknown blank reference, no blank class */
  PT_RESULT_NO_PROPERTY = 6,      /* property code not offered */
  PT_RESULT_TOO_SMALL = 7,        /* record or buffer too small; capacity tells what is needed */
  PT_RESULT_NO_HOST = 10,         /* a request without a host callback */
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

/* PT_MSG_MACRO_VALUE: the typed value area at the offset is a byte type (1 text, 2 int32,
 * 5 date-time double), a uint16 capacity (in) / length (out), then the data. */
enum {
  PT_MACRO_BLANK = 9,
  PT_MACRO_NAME = 13, /* char[33] */
  PT_MACRO_NAME_SIZE = 33,
  PT_MACRO_AREA_SIZE = 54,
  PT_MACRO_AREA_OFFSET = 58,
  PT_MACRO_KIND_ID = 62,
  PT_MACRO_MIN_SIZE = 66,
  PT_VALUE_TYPE_TEXT = 1,
  PT_VALUE_TYPE_INT = 2,
  PT_VALUE_TYPE_DATETIME = 5,
  PT_VALUE_AREA_HEADER = 3
};

/* PT_MSG_BLANK_KINDS: +9 buffer size in bytes (in) / bytes written (out); kind ids at +13. */
enum { PT_KINDS_SIZE = 9, PT_KINDS_BUFFER = 13, PT_KINDS_MIN_SIZE = 14 };

/* PT_MSG_MACRO_HELP: the text goes to the offset, at most capacity characters and a zero. */
enum {
  PT_HELP_KIND_ID = 9,
  PT_HELP_CAPACITY = 13,
  PT_HELP_OFFSET = 17,
  PT_HELP_MIN_SIZE = 21
};

/* PT_MSG_CLASS_PARAM: int32 reply at +9. */
enum { PT_CLASS_PARAM_VALUE = 9, PT_CLASS_PARAM_MIN_SIZE = 13 };

/* ---- Host to plug-in: form messages (handle ignored) ------------------------------------ */
enum {
  PT_MSG_FORM_PREVIEW = 0x50001, /* +13 text length, +17 text offset; reply +9 window handle */
  PT_MSG_FORM_HIDE = 0x50002,
  PT_MSG_FORM_ORIGIN = 0x50003,     /* reply +9 x, +13 y */
  PT_MSG_FORM_SHORT_INFO = 0x50004  /* +1038 length, +1042 offset; reply +9 char[1025] */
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
  PT_MSG_DATA_TEXT = 0x30001,        /* +9 capacity (in) / length (out); text at +13 */
  PT_MSG_GET_PROPERTY = 0x30002,     /* property record below */
  PT_MSG_SET_PROPERTY = 0x30003,
  PT_MSG_CAN_DIAL = 0x3000f,         /* reply flag +9 */
  PT_MSG_CAN_DIAL_SIDE = 0x30010,    /* +9 side letter; reply flag +9 */
  PT_MSG_HAS_CALL = 0x30011,         /* +9 side letter; reply flag +9 */
  PT_MSG_RESOLVE_NUMBER = 0x30012,   /* +9 short text 64; reply +74, +139 short texts 64 */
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
  PT_MSG_CAN_TARIFICATE = 0x30024,   /* reply flag +9 */
  PT_MSG_START_TARIFICATION = 0x30025,
  PT_MSG_CONTINUE_TARIFICATION = 0x30026, /* +9 byte */
  PT_MSG_TALK_TIME = 0x30027,        /* +9 int32, +13 byte */
  PT_MSG_SHOW_FORM = 0x30028,        /* +9 show mode; reply +9 window handle or 0 */
  PT_MSG_RELEASE_FORM = 0x30029,
  PT_MSG_TITLE_TEXT = 0x3002a,       /* +9 kind; reply +13 short text 100 */
  PT_MSG_SIDE_INFO_TEXT = 0x3002b,   /* +9 kind, +13 side letter; reply +14 short text 100 */
  PT_MSG_HOST_NOTIFY = 0x3002c,
  PT_MSG_CALL_NOTIFY2 = 0x3002d,     /* +9 call handle */
  PT_MSG_AUX_VALUE = 0x3002e,        /* reply +9 int32 */
  PT_MSG_CAN_ARCHIVE = 0x30033,      /* reply flag +9 */
  PT_MSG_CAN_ANNUL = 0x30034,
  PT_MSG_CAN_POSTPONE = 0x30035,
  PT_MSG_ARCHIVE = 0x3003d,          /* check, then do; reply flag +9 */
  PT_MSG_ANNUL = 0x3003e,
  PT_MSG_POSTPONE = 0x3003f,
  PT_MSG_HOST_INT_ARRAY = 0x30040,   /* +9 int32, +13 byte, +14 count n, +18 n int32 */
  PT_MSG_AUX_VALUE2 = 0x30041,       /* reply +9 int32 */
  PT_MSG_CAN_ACCEPT_CALL = 0x30042   /* +9 call handle; reply flag +9 */
};

/* Minimum sizes and offsets of blank messages. */
enum {
  PT_BLANK_ARG = 9,          /* the first argument or the reply of most blank messages */
  PT_BLANK_ARG2 = 13,
  PT_BLANK_FLAG_MIN_SIZE = 13,
  PT_DATA_TEXT_CAPACITY = 9,
  PT_DATA_TEXT_BUFFER = 13,
  PT_DATA_TEXT_MIN_SIZE = 14,
  PT_RESOLVE_NUMBER = 9,
  PT_RESOLVE_FIRST = 74,
  PT_RESOLVE_SECOND = 139,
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
 * the needed length in the capacity field. */
enum {
  PT_PROP_CODE = 9,
  PT_PROP_CAPACITY = 13,
  PT_PROP_OFFSET = 17,
  PT_PROP_MIN_SIZE = 21
};
enum {
  PT_PROP_ORDER_TIME = 2,       /* double */
  PT_PROP_PAYM_TYPE = 3,        /* int32 */
  PT_PROP_TALK_SECONDS = 4,     /* int32, also written */
  PT_PROP_TALK_LIMIT = 5,       /* int32 */
  PT_PROP_SHOWN = 6,            /* int32 0/1 */
  PT_PROP_SIDES = 7,            /* text */
  PT_PROP_HOST_TAG1 = 8,        /* int32, also written */
  PT_PROP_HOST_TAG2 = 9,        /* int32, also written */
  PT_PROP_SESSION = 10,         /* written only: a session handle */
  PT_PROP_DEST_NUMBER = 11,     /* text */
  PT_PROP_SOURCE_NUMBER = 12,   /* text */
  PT_PROP_COST = 13,            /* double, currency units */
  PT_PROP_STATUS = 14,          /* int32 */
  PT_PROP_ORDERED_DURATION = 15,/* int32 seconds */
  PT_PROP_EXEC_TIME = 16,       /* double */
  PT_PROP_SIDE_VALUE = 17,      /* int32 then side letter; also written */
  PT_PROP_SIDE_VALUE2 = 18
};

/* Dial address entry: 401 bytes; a list is a count and 11 entries (4415 bytes). */
enum {
  PT_DIAL_ENTRY_SIZE = 401,
  PT_DIAL_ENTRY_CHANNEL = 0,
  PT_DIAL_ENTRY_VALUE1 = 4,
  PT_DIAL_ENTRY_VALUE2 = 8,
  PT_DIAL_ENTRY_NUMBER = 12,    /* short text 32 */
  PT_DIAL_ENTRY_KIND = 45,
  PT_DIAL_ENTRY_DISPLAY = 46,   /* short text 100 */
  PT_DIAL_ENTRY_PLACE = 147,    /* short text 50 */
  PT_DIAL_ENTRY_DISPLAY2 = 198, /* short text 50 */
  PT_DIAL_ENTRY_NAME = 249,     /* short text 50 */
  PT_DIAL_LIST_CAPACITY = 11,
  PT_DIAL_LIST_MAX_ENTRIES = 10
};

/* ---- Plug-in to host: requests ---------------------------------------------------------- */
/* Requests without an object (handle null). */
enum {
  PT_REQ_FORWARD_KEY = 1,       /* 16: +9 uint16 key, +11 int32 shift; reply +9 key, +15 byte */
  PT_REQ_ACTIVATION_REFUSED = 2,/* 13: reply +9 int32 */
  PT_REQ_CURRENT_SESSION = 3,   /* 13: reply +9 session handle */
  PT_REQ_HOST_PARAM = 5,        /* int: 21, +9 id, +13 4, reply +17; text: 32790, +13 32768 */
  PT_REQ_FORM_SHOWN = 6,        /* no record */
  PT_REQ_FORM_HIDDEN = 7,       /* no record */
  PT_REQ_PRINT = 8,             /* 17: +9 blank reference, +13 kind id */
  PT_REQ_PRINT_AS = 11,         /* 17: +9 blank reference, +13 value */
  PT_REQ_LOOKUP_CODE = 12,      /* 78: +9 char[65]; reply +74 int32 */
  PT_REQ_TARIFF = 0x50001,
  PT_REQ_TARIFF_ERROR_TEXT = 0x50002
};

/* Requests of a blank (handle = the blank's host handle). */
enum {
  PT_REQ_ORDER_NUMBER = 0x30001,   /* 13: reply +9 int32 */
  PT_REQ_CREATE_TIME = 0x30002,    /* 17: reply +9 double */
  PT_REQ_HOST_CHANGED = 0x30003,   /* no record */
  PT_REQ_RELOAD = 0x30004,         /* 8206: +9 2, +13 8192 bytes; reply +9 length, +13 text */
  PT_REQ_SHOW_TEXT = 0x3000a,      /* 274: +9 length+1 (<= 256), +13 text, +270 0 */
  PT_REQ_GET_CALL = 0x3000e,       /* 14: +9 side letter; reply +10 call handle */
  PT_REQ_GET_CONN = 0x3000f,       /* 13: reply +9 connection handle */
  PT_REQ_ARCHIVE = 0x30015,        /* no record */
  PT_REQ_ANNUL = 0x30016,          /* no record */
  PT_REQ_POSTPONE = 0x30017,       /* no record */
  PT_REQ_DUPLICATE = 0x30018,      /* 13: reply +9 new blank reference */
  PT_REQ_EXECUTE = 0x30019,        /* no record */
  PT_REQ_TAR_CODE = 0x3001a,       /* 13: reply +9 int32 */
  PT_REQ_TAR_NUMBER = 0x3001b,     /* 13: reply +9 int32 */
  PT_REQ_TAR_TEXT = 0x3001c,       /* 82: +9 64; reply +13 char[65] */
  PT_REQ_HOST_DATETIME = 0x3001d,  /* 17: reply +9 double */
  PT_REQ_BLANK_ID = 0x3001e        /* 25: +9 8, +13 -1, +17 -1; reply +13 low, +17 high */
};

/* Requests of a session (handle = the session). */
enum {
  PT_REQ_SESSION_RELEASED = 0x10001,  /* no record */
  PT_REQ_SESSION_CALL = 0x10005,      /* 13: reply +9 call handle */
  PT_REQ_PASS_CALL = 0x10006,         /* 13: +9 call handle */
  PT_REQ_OPEN_BRACKET = 0x10007,      /* no record */
  PT_REQ_CLOSE_BRACKET = 0x10008,     /* no record */
  PT_REQ_RETURN_TO_QUEUE = 0x1000b,   /* no record */
  PT_REQ_ATTACH_CALL = 0x1000c,       /* 14: +9 side letter, +10 call handle */
  PT_REQ_SESSION_CONN = 0x1000f,      /* no record */
  PT_REQ_SELECTED_CALL = 0x1001f      /* 13: reply +9 call handle */
};

/* Requests of a call (handle = the call). Text replies: 146-byte records, +9 capacity 128,
 * +13 zero-terminated text. */
enum {
  PT_REQ_CALL_TYPE = 0x20003,
  PT_REQ_CALL_STATE = 0x20004,
  PT_REQ_CALL_FLAG = 0x20005,
  PT_REQ_CALL_SIDE = 0x20006,
  PT_REQ_CALL_VALUE_B = 0x2000b,
  PT_REQ_CALL_TIME = 0x2000c,
  PT_REQ_CALL_CHANNEL = 0x2000d,
  PT_REQ_CALL_NUMBER = 0x2000e,
  PT_REQ_CALL_VALUE_E = 0x2000f,
  PT_REQ_CALL_VALUE_F = 0x20010,
  PT_REQ_SET_CALL_VALUE = 0x20014,
  PT_REQ_GET_ADDRESS = 0x20015,       /* 411: reply +9 byte 0 when present, +10 entry */
  PT_REQ_SET_ADDRESS = 0x20016,       /* 411: +9 byte 1 when none, +10 entry */
  PT_REQ_SET_CALL_OPTION = 0x20018,
  PT_REQ_CALL_READY = 0x20019,
  PT_REQ_SET_CALL_MODE = 0x2001d,
  PT_REQ_RELEASE_CALL = 0x2001e,
  PT_REQ_RESET_CALL = 0x2001f,
  PT_REQ_CALL_TEXT = 0x20022,
  PT_REQ_CALL_VALUE_A = 0x20023,
  PT_REQ_CALLER_NUMBER = 0x20024,
  PT_REQ_CALL_TAR_VALUES = 0x20025,   /* 33: +9, +13 int32, +17, +25 8 bytes */
  PT_REQ_CALL_INFO = 0x20026          /* 32782: +9 capacity 32769 / length, +13 text */
};

/* Requests of a connection (handle = the connection). */
enum {
  PT_REQ_CONN_STATE = 0x40002,        /* 13: reply +9 int32, 1 talk in progress */
  PT_REQ_TALK_WARNING = 0x40008,      /* 13: +9 0/1 */
  PT_REQ_RELEASE_CONN = 0x4000e       /* no record */
};

/* Host parameters read with PT_REQ_HOST_PARAM. */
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
/* Shift flags of PT_REQ_FORWARD_KEY. */
enum {
  PT_SHIFT_SHIFT = 1,
  PT_SHIFT_ALT = 2,
  PT_SHIFT_CTRL = 4,
  PT_SHIFT_LEFT_BUTTON = 8,
  PT_SHIFT_RIGHT_BUTTON = 16,
  PT_SHIFT_MIDDLE_BUTTON = 32,
  PT_SHIFT_DOUBLE_CLICK = 64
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
