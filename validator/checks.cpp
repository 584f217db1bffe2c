/*
 * Runs a suite of conformance checks against a plug-in library that exports PT_Initialize,
 * PT_ProcessMessage and PT_Finalize, with this code acting as the plug-in's host. Each test loads
 * the library into the process-wide Plugin g and starts it. It then drives the plug-in through
 * Send and the blank helpers, and writes failures, skips and notes to the Report that RunInChild
 * installs in g_report. Every record handed over is a Record with canary bytes around it, so
 * writes outside the declared Size are caught after each call. The plug-in's requests come back
 * through HostCallback, which logs them in the shared HostState host and then answers from a
 * table, refuses, returns random bytes or re-enters the plug-in, as the current test set its mode.
 * AllTests lists the tests, and RunInChild turns one report into an exit code.
 */
#include "checks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform.h"
#include "transit_host.h"

namespace validate {

// Sets the contract or robustness flag from the tag, so that RunInChild can rank the outcome
// later, and prints the failure indented under the test's name.
void Report::Fail(Tag tag, const std::string& what) {
  (tag == Tag::kContract ? failed_contract : failed_robustness) = true;
  std::printf("  %s: %s\n", tag == Tag::kContract ? "contract" : "robustness", what.c_str());
}

// Marks the whole test as skipped; RunInChild gives a skip precedence over any failure recorded in
// the same report.
void Report::Skip(const std::string& reason) {
  skipped = true;
  std::printf("  skip: %s\n", reason.c_str());
}

// Only prints: a note sets no flag and never changes the exit code.
void Report::Note(const std::string& what) {
  std::printf("  note: %s\n", what.c_str());
}

namespace {

// Short aliases for the two tags passed to every Fail call below.
constexpr Tag kC = Tag::kContract;
constexpr Tag kR = Tag::kRobustness;

// Formats a message or request code as uppercase hexadecimal of its 32-bit pattern, so negative
// codes print in full: -1 gives 0xFFFFFFFF.
std::string Hex(int32_t code) {
  // Sixteen bytes hold "0x", at most eight hex digits and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, static_cast<uint32_t>(code));
  return text;
}

// ---- Records with canaries -----------------------------------------------------------------

constexpr size_t kGuard = 64;
// The fill value of every byte a record does not own; Damage reports any such byte that no longer
// holds it.
constexpr uint8_t kCanary = 0xA5;

// A message record handed to the plug-in. Around it, and between its Size and the bytes
// actually given, lie canary bytes: any byte the plug-in writes there is found afterwards.
class Record {
 public:
  // given_ is the number of bytes the plug-in can reach past the leading guard, never less than
  // Size or 4, so the Size field always fits. For example, Record(0, 12) owns 4 zeroed bytes and
  // leaves 8 canary bytes that the plug-in may not touch. The buffer is kGuard canaries, then
  // given_ bytes, then kGuard canaries.
  explicit Record(uint32_t size, uint32_t given = 0)
      : size_(size),
        given_(std::max({given, size, 4u})),
        bytes_(kGuard + given_ + kGuard, kCanary) {
    // The Size field is always there, even in a record said to be shorter.
    std::memset(data(), 0, std::max<uint32_t>(size, 4));
    // Size is stored even when it is 0; the memset above already turned the first four bytes into
    // record data rather than canaries.
    I32(PT_REC_SIZE, static_cast<int32_t>(size));
  }
  // Points past the leading guard, so offset 0 is the record's first byte.
  uint8_t* data() { return bytes_.data() + kGuard; }
  // The plug-in receives a pointer into this buffer; the bytes are reinterpreted in place.
  PT_MessageRecord* get() { return reinterpret_cast<PT_MessageRecord*>(data()); }
  // The Size written at construction, not given_: these are the only bytes the plug-in may write.
  uint32_t size() const { return size_; }

  // Field access goes through memcpy, so offsets need no alignment; both overloads move four bytes
  // at a record offset.
  void I32(uint32_t at, int32_t v) { std::memcpy(data() + at, &v, 4); }
  int32_t I32(uint32_t at) {
    int32_t v;
    std::memcpy(&v, data() + at, 4);
    return v;
  }
  // Single-byte accessors, used for flag and side arguments and for the header's success byte.
  void U8(uint32_t at, uint8_t v) { data()[at] = v; }
  uint8_t U8(uint32_t at) { return data()[at]; }
  // Copies raw bytes with no length prefix or terminator; callers set any length field themselves.
  void Bytes(uint32_t at, const std::string& text) {
    std::memcpy(data() + at, text.data(), text.size());
  }
  // Reads a length-prefixed text: the byte at `at` gives the count, and the text follows it.
  std::string ShortText(uint32_t at) {
    return std::string(data() + at + 1, data() + at + 1 + U8(at));
  }

  // Where the first byte outside [0, Size) was written, or nothing.
  std::optional<std::string> Damage() const {
    // Walks the whole buffer, guards included, and stops at the first canary that changed.
    for (size_t i = 0; i < bytes_.size(); ++i) {
      // Owned bytes run from offset 0 up to Size, or up to 4 when Size is smaller, because the
      // Size field always belongs to the record.
      bool inside = i >= kGuard && i < kGuard + std::max<uint32_t>(size_, 4);
      if (!inside && bytes_[i] != kCanary) {
        // Offsets are reported relative to the record's start, so a write into the leading guard
        // shows as a negative byte number.
        long offset = static_cast<long>(i) - static_cast<long>(kGuard);
        return "byte " + std::to_string(offset) + " written outside the record of Size " +
               std::to_string(size_);
      }
    }
    return std::nullopt;
  }

 private:
  uint32_t size_;
  uint32_t given_;
  // Leading guard, given_ bytes, trailing guard; the vector holds the memory, so a Record must
  // outlive every call that received its pointer.
  std::vector<uint8_t> bytes_;
};

// ---- The library under test and the host's side ------------------------------------------

Report* g_report = nullptr;

// The loaded library, its three entry points and what PT_Initialize returned; running tells
// HostCallback whether the type id is known yet.
struct Plugin {
  Library library;
  PT_InitializeFn initialize = nullptr;
  PT_ProcessMessageFn process = nullptr;
  PT_FinalizeFn finalize = nullptr;
  int32_t type_id = 0;
  std::string type_name;
  // Set by a successful start and cleared by Stop, and also by Reenter when a PT_Finalize inside a
  // request succeeds.
  bool running = false;
};
// One plug-in per process: every test, helper and the host callback share this instance.
Plugin g;

// The host's callback answers from a table and records the requests: all of them are counted,
// the first kLogLimit kept, so that a plug-in asking in an endless loop ends at the test's time
// limit rather than by exhausting a 32-bit host's memory.
constexpr std::size_t kLogLimit = std::size_t{1} << 20;
// One logged request, with the plug-in's handle kept as an integer.
struct Request {
  int32_t code;
  uintptr_t handle;
  // The record's own Size field, as the callback read it.
  int64_t size;  // -1 without a record
};

// State the host callback reads on each request; tests set the mode fields before a workload and
// reset them afterwards.
struct HostState {
  // kAnswer uses the table in Answer1, kRefuseAll refuses everything, kRefuseOne refuses only
  // refuse_code, and kGarbage overwrites the record past its header with random bytes.
  enum Mode { kAnswer, kRefuseAll, kRefuseOne, kGarbage } mode = kAnswer;
  int32_t refuse_code = 0;
  // The table's answer to archive, annul, postpone and execute requests.
  bool accept_status = true;
  // What the outermost request does before it answers: nothing, a nested blank session, a
  // PT_Finalize or a PT_Initialize.
  enum Reentry { kNone, kProcess, kFinalize, kInitialize } reentry = kNone;
  uint32_t release_ref = 0;  // released at the first request about release_handle
  // Compared with the handle of each outermost request; once it matches, release_ref is cleared,
  // so the release happens only once.
  uintptr_t release_handle = 0;
  std::vector<Request> log;  // the first kLogLimit requests
  // Counts every request, including those past the log's limit.
  std::uint64_t requests = 0;
  // Nesting depth of callback calls. Re-entry and release act only at depth 1, so the requests
  // caused by the host's own nested calls do not trigger them again.
  int depth = 0;
  // Seeded with 1 unless TestGarbage reseeds it from the options, so garbage answers repeat from
  // run to run.
  std::mt19937_64 rng{1};
  // Limits the type-id mismatch to one failure per run.
  bool type_reported = false;
  // Counts the outermost requests that went through Reenter.
  int reentries = 0;
};
HostState host;

PT_Bool PT_CALL HostCallback(int32_t type_id, PT_Handle handle, int32_t code,
                             PT_MessageRecord* record, int32_t* result);

// Host handles for new blanks are taken by pre-increment, so the first fresh blank gets 0x1001 and
// no two blanks in one process share a handle.
uint32_t g_next_host_handle = 0x1000;

constexpr double kFixedDate = 46000.5;  // the host's "now" and creation time

// Loads the library and finds the three exports; false with the reason reported.
bool Load(const Options& options, Report& r) {
  // Opens the library named in the options; if that fails, the loader's message goes into the
  // report.
  std::string error;
  if (!g.library.Open(options.library, error)) {
    r.Fail(kC, "the library does not load: " + error);
    return false;
  }
  g.initialize = reinterpret_cast<PT_InitializeFn>(g.library.Symbol(PT_INITIALIZE_NAME));
  g.process = reinterpret_cast<PT_ProcessMessageFn>(g.library.Symbol(PT_PROCESS_MESSAGE_NAME));
  g.finalize = reinterpret_cast<PT_FinalizeFn>(g.library.Symbol(PT_FINALIZE_NAME));
  // Each missing export is reported, not only the first, before Load answers false.
  bool all = true;
  for (auto [fn, name] :
       {std::pair<void*, const char*>{reinterpret_cast<void*>(g.initialize), PT_INITIALIZE_NAME},
        {reinterpret_cast<void*>(g.process), PT_PROCESS_MESSAGE_NAME},
        {reinterpret_cast<void*>(g.finalize), PT_FINALIZE_NAME}}) {
    if (!fn) {
      r.Fail(kC, std::string("export ") + name + " not found by its plain name");
      all = false;
    }
  }
  return all;
}

// The window handle passed to PT_Initialize; it stays 0 except after TestForms has created a host
// window.
uintptr_t g_main_window = 0;

bool Start(Report& r) {
  // The outputs start at a value the plug-in must overwrite. Only answer 1 with result 0 and a
  // non-null name counts as a start.
  int32_t type_id = -12345, result = -12345;
  const char* name = nullptr;
  PT_Bool ok = g.initialize(reinterpret_cast<PT_Handle>(g_main_window), &type_id, &name,
                            HostCallback, &result);
  if (ok != 1 || result != PT_RESULT_DONE) {
    r.Fail(kC, "PT_Initialize answered " + std::to_string(ok) + " with result " +
                   std::to_string(result) + ", not 1 with 0");
    return false;
  }
  if (!name) {
    r.Fail(kC, "PT_Initialize wrote no type name");
    return false;
  }
  // The name is copied into a std::string at once, so the plug-in's storage is not relied on after
  // this call.
  g.type_id = type_id;
  g.type_name = name;
  g.running = true;
  return true;
}

bool Stop(Report& r) {
  int32_t result = -12345;
  PT_Bool ok = g.finalize(&result);
  // running is cleared before the outcome is checked, so after a failed PT_Finalize the host still
  // treats the plug-in as stopped.
  g.running = false;
  if (ok != 1 || result != PT_RESULT_DONE) {
    r.Fail(kC, "PT_Finalize answered " + std::to_string(ok) + " with result " +
                   std::to_string(result) + ", not 1 with 0");
    return false;
  }
  return true;
}

// Load and start: the common opening of every test after the loading group.
bool Open(const Options& options, Report& r) {
  // Start runs only if Load succeeded.
  return Load(options, r) && Start(r);
}

// The result codes any answer may carry; Send reports every other value as a failure.
const std::set<int32_t> kResultCodes = {PT_RESULT_DONE,
                                        PT_RESULT_ERROR,
                                        PT_RESULT_FAILED,
                                        PT_RESULT_NOT_HANDLED,
                                        PT_RESULT_NO_OBJECT,
                                        PT_RESULT_NO_PROPERTY,
                                        PT_RESULT_TOO_SMALL,
                                        PT_RESULT_NO_HOST,
                                        PT_RESULT_SHOW_FAILED,
                                        PT_RESULT_HIDE_FAILED,
                                        PT_RESULT_BLANK_NOT_CREATED,
                                        PT_RESULT_MACRO_FAILED};

// The answer byte as a bool, and the result the plug-in wrote.
struct Answer {
  bool ok = false;
  int32_t result = 0;
};

// Sends one message and checks what holds for every answer: a known result code, success only
// with result 0, the answer copied into the record, nothing written outside the record.
Answer Send(uintptr_t handle, int32_t code, Record* record) {
  // The report comes from g_report, so Send and every helper below need RunInChild to have
  // installed one.
  Report& r = *g_report;
  // Preset so that a plug-in which never writes the result leaves this recognisable value for the
  // checks below.
  int32_t result = 0x7EADBEEF;
  PT_Bool ok = g.process(reinterpret_cast<PT_Handle>(handle), code,
                         record ? record->get() : nullptr, &result);
  // ok becomes a bool here, but the raw byte is still checked next: a byte of 2 counts as success
  // and also fails the 0-or-1 check.
  Answer a{ok != 0, result};
  std::string what = "message " + Hex(code);
  if (ok > 1) r.Fail(kC, what + ": answer byte " + std::to_string(ok) + " is neither 0 nor 1");
  // An unknown code is reported on its own; success with a nonzero result is checked only when the
  // code is known.
  if (!kResultCodes.count(result)) {
    r.Fail(kC, what + ": result " + std::to_string(result) + " is not a result code");
  } else if (a.ok && result != PT_RESULT_DONE) {
    r.Fail(kC, what + ": answered success with result " + std::to_string(result));
  }
  if (record) {
    if (auto damage = record->Damage()) r.Fail(kC, what + ": " + *damage);
    // The result and success fields lie in the header, so they are compared only when Size covers
    // the header.
    if (record->size() >= PT_REC_HEADER_SIZE) {
      int32_t in_record = record->I32(PT_REC_RESULT);
      uint8_t success = record->U8(PT_REC_SUCCESS);
      // The record must mirror the answer: answer 0 with result 2 needs 2 in the result field and
      // 0 in the success byte.
      if (in_record != result || success != (a.ok ? 1 : 0)) {
        r.Fail(kC, what + ": record holds result " + std::to_string(in_record) + " and success " +
                       std::to_string(success) + ", the answer was " + std::to_string(a.ok) +
                       " with " + std::to_string(result));
      }
    }
  }
  return a;
}

// For messages that take no record; only the answer's form is checked.
Answer SendNull(uintptr_t handle, int32_t code) {
  return Send(handle, code, nullptr);
}

// ---- Blank helpers ----------------------------------------------------------------------

uint32_t Create(uintptr_t host_handle, const std::string& text = {}, Answer* answer = nullptr,
                int32_t id_low = 0, int32_t id_high = 0) {
  // The record is sized for the fixed fields plus the text, which goes right after them. With no
  // text, the length and offset fields keep the zeros set by the Record constructor.
  Record rec(PT_CREATE_MIN_SIZE + static_cast<uint32_t>(text.size()));
  rec.I32(PT_CREATE_HOST_HANDLE, static_cast<int32_t>(host_handle));
  rec.I32(PT_CREATE_ID_LOW, id_low);
  rec.I32(PT_CREATE_ID_HIGH, id_high);
  if (!text.empty()) {
    rec.I32(PT_CREATE_TEXT_LENGTH, static_cast<int32_t>(text.size()));
    rec.I32(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
    rec.Bytes(PT_CREATE_MIN_SIZE, text);
  }
  // Creation is sent with handle 0; the host handle travels inside the record.
  Answer a = Send(0, PT_MSG_CREATE_BLANK, &rec);
  if (answer) *answer = a;
  // The reference is read even on failure, but it is returned only after success, so a failed
  // creation yields 0.
  uint32_t ref = static_cast<uint32_t>(rec.I32(PT_CREATE_REFERENCE));
  if (a.ok && ref == 0) g_report->Fail(kC, "a created blank has reference 0");
  // A refused creation must carry PT_RESULT_BLANK_NOT_CREATED, which the message text calls 201.
  if (!a.ok && a.result != PT_RESULT_BLANK_NOT_CREATED) {
    g_report->Fail(kC, "a failed creation gave result " + std::to_string(a.result) + ", not 201");
  }
  return a.ok ? ref : 0;
}

uint32_t CreateFresh(const std::string& text = {}) {
  // Each call takes a new host handle, so the table's per-handle answers differ between blanks;
  // the order number is one of them.
  return Create(++g_next_host_handle, text);
}

bool Release(uint32_t ref) {
  // Release takes no record; its answer byte is the whole result.
  return SendNull(ref, PT_MSG_RELEASE_BLANK).ok;
}

std::optional<std::string> DataText(uint32_t ref, int32_t capacity = 16384) {
  // The capacity field holds the buffer size going in, and after the call it holds the length of
  // the text the plug-in wrote.
  Record rec(PT_DATA_TEXT_BUFFER + static_cast<uint32_t>(capacity));
  rec.I32(PT_DATA_TEXT_CAPACITY, capacity);
  Answer a = Send(ref, PT_MSG_DATA_TEXT, &rec);
  if (!a.ok) return std::nullopt;
  int32_t length = rec.I32(PT_DATA_TEXT_CAPACITY);
  // A length outside 0..capacity is a contract failure and gives no text, so callers never read
  // past the buffer.
  if (length < 0 || length > capacity) {
    g_report->Fail(kC, "data text length " + std::to_string(length) + " beyond capacity " +
                           std::to_string(capacity));
    return std::nullopt;
  }
  // The text is taken by its length; no terminator is expected.
  return std::string(reinterpret_cast<char*>(rec.data() + PT_DATA_TEXT_BUFFER),
                     static_cast<size_t>(length));
}

std::optional<std::vector<uint8_t>> GetProperty(uint32_t ref, int32_t code,
                                                Answer* answer = nullptr, int32_t capacity = 256) {
  // Same pattern as DataText: the capacity field returns the value's length, and the value sits at
  // PT_PROP_OFFSET, right after the fixed fields.
  Record rec(PT_PROP_MIN_SIZE + static_cast<uint32_t>(capacity));
  rec.I32(PT_PROP_CODE, code);
  rec.I32(PT_PROP_CAPACITY, capacity);
  rec.I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  Answer a = Send(ref, PT_MSG_GET_PROPERTY, &rec);
  // The answer is handed out before the value check, so callers can inspect the result code of a
  // refused read.
  if (answer) *answer = a;
  if (!a.ok) return std::nullopt;
  int32_t length = rec.I32(PT_PROP_CAPACITY);
  if (length < 0 || length > capacity) {
    g_report->Fail(kC, "property " + std::to_string(code) + " has length " +
                           std::to_string(length) + " beyond capacity " + std::to_string(capacity));
    return std::nullopt;
  }
  return std::vector<uint8_t>(rec.data() + PT_PROP_MIN_SIZE,
                              rec.data() + PT_PROP_MIN_SIZE + length);
}

std::optional<int32_t> GetIntProperty(uint32_t ref, int32_t code) {
  auto value = GetProperty(ref, code);
  // A value shorter than four bytes gives nothing rather than a partial integer.
  if (!value || value->size() < 4) return std::nullopt;
  int32_t v;
  std::memcpy(&v, value->data(), 4);
  return v;
}

Answer SetIntProperty(uint32_t ref, int32_t code, int32_t value) {
  // A four-byte value right after the fixed fields, with capacity 4 and the offset pointing at it.
  Record rec(PT_PROP_MIN_SIZE + 4);
  rec.I32(PT_PROP_CODE, code);
  rec.I32(PT_PROP_CAPACITY, 4);
  rec.I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  rec.I32(PT_PROP_MIN_SIZE, value);
  return Send(ref, PT_MSG_SET_PROPERTY, &rec);
}

// The value of `key` in a data text of "key=value" lines.
std::optional<std::string> TextValue(const std::string& text, const std::string& key) {
  // Scans line by line and drops a trailing carriage return first. The key must be followed by
  // '=', so key "1" does not match a line "14=3". The first matching line wins, and a missing key
  // gives nothing.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    // end + 1 steps past the newline; on the last line it passes the text's end, which ends the
    // loop.
    at = end + 1;
  }
  return std::nullopt;
}

// ---- The host's callback --------------------------------------------------------------------

void WriteI32(PT_MessageRecord* record, uint32_t at, int32_t v) {
  // The callback's accessors work on raw offsets with memcpy, like Record's do, because the
  // plug-in's own records have no canary wrapper.
  std::memcpy(reinterpret_cast<uint8_t*>(record) + at, &v, 4);
}
int32_t ReadI32(const PT_MessageRecord* record, uint32_t at) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(record) + at, 4);
  return v;
}
void WriteDouble(PT_MessageRecord* record, uint32_t at, double v) {
  std::memcpy(reinterpret_cast<uint8_t*>(record) + at, &v, 8);
}

// The table's answer; false refuses.
bool Answer1(uintptr_t handle, int32_t code, PT_MessageRecord* record, uint32_t size) {
  // Each case first checks that a record exists and is large enough for the value; a missing or
  // too small record refuses the request.
  switch (code) {
    case PT_REQ_ORDER_NUMBER:
      if (!record || size < PT_ASK_INT_SIZE) return false;
      // The order number comes from the handle's low 16 bits: handle 0x1001 gives 4097 + 1000 =
      // 5097.
      WriteI32(record, PT_ASK_VALUE, static_cast<int32_t>(handle & 0xFFFF) + 1000);
      return true;
    case PT_REQ_CREATE_TIME:
    case PT_REQ_HOST_DATETIME:
      if (!record || size < PT_ASK_DOUBLE_SIZE) return false;
      // Both dates have the same fixed value, so data texts made at different moments still
      // compare equal.
      WriteDouble(record, PT_ASK_VALUE, kFixedDate);
      return true;
    case PT_REQ_HOST_PARAM: {
      if (!record || size < PT_HPARAM_INT_SIZE) return false;
      int32_t id = ReadI32(record, PT_HPARAM_ID);
      int32_t width = ReadI32(record, PT_HPARAM_WIDTH);
      // An integer parameter is answered only for ids in this table. Any other id, and any text
      // parameter other than the long-distance prefix, is refused.
      if (width == PT_HPARAM_INT_WIDTH) {
        static const std::map<int32_t, int32_t> ints = {
            {PT_PARAM_OPERATOR, 12},     {PT_PARAM_3, -1},
            {PT_PARAM_WORKSTATION, 0},   {PT_PARAM_WARNING_SECONDS, 30},
            {PT_PARAM_CALLED_VALUE, -1}, {PT_PARAM_ARCHIVE_ON_HANGUP, 0}};
        auto it = ints.find(id);
        if (it == ints.end()) return false;
        WriteI32(record, PT_HPARAM_VALUE, it->second);
        return true;
      }
      // The prefix is a text of two bytes, the character and its terminator, written only when the
      // declared width and the Size both leave room for it.
      if (id == PT_PARAM_LONG_DISTANCE_PREFIX && width > 2 &&
          size >= static_cast<uint32_t>(PT_HPARAM_VALUE + 2)) {
        std::memcpy(reinterpret_cast<uint8_t*>(record) + PT_HPARAM_VALUE, "8", 2);
        return true;
      }
      return false;
    }
    case PT_REQ_BLANK_ID:
      // The identifier is the handle itself in the low half, with zero in the high half.
      if (!record || size < PT_BLANK_ID_SIZE) return false;
      WriteI32(record, PT_BLANK_ID_LOW, static_cast<int32_t>(handle));
      WriteI32(record, PT_BLANK_ID_HIGH, 0);
      return true;
    case PT_REQ_ACTIVATION_REFUSED:
      if (!record || size < PT_ASK_INT_SIZE) return false;
      WriteI32(record, PT_ASK_VALUE, 0);
      return true;
    // Notifications need no data back and are always accepted.
    case PT_REQ_FORM_SHOWN:
    case PT_REQ_FORM_HIDDEN:
    case PT_REQ_HOST_CHANGED:
    case PT_REQ_SHOW_TEXT:
      return true;
    // Status requests follow host.accept_status, so a test can make the host refuse them.
    case PT_REQ_ARCHIVE:
    case PT_REQ_ANNUL:
    case PT_REQ_POSTPONE:
    case PT_REQ_EXECUTE:
      return host.accept_status;
    // Unknown codes are refused, the tariff request among them.
    default:
      return false;
  }
}

// What the host does from inside a request when a re-entry test asks for it.
void Reenter() {
  // Called only from the outermost request, so the nested calls it makes do not re-enter a second
  // time.
  Report& r = *g_report;
  ++host.reentries;
  switch (host.reentry) {
    case HostState::kNone:
      break;
    case HostState::kProcess: {
      // A whole blank's life inside the request.
      uint32_t ref = CreateFresh();
      // A whole blank session in the middle of a request: create, read the status and the data
      // text, release, then hide forms. Every answer still passes through Send's checks.
      if (ref) {
        GetIntProperty(ref, PT_PROP_STATUS);
        DataText(ref);
        Release(ref);
      }
      SendNull(0, PT_MSG_FORM_HIDE);
      break;
    }
    case HostState::kFinalize: {
      int32_t result = -1;
      // A PT_Finalize while a request runs must be refused with result 2. If it succeeds anyway,
      // running is cleared so that the test can start the plug-in again.
      PT_Bool ok = g.finalize(&result);
      if (ok || result != PT_RESULT_FAILED) {
        r.Fail(kR, "PT_Finalize inside a request answered " + std::to_string(ok) + " with result " +
                       std::to_string(result) + ", not 0 with 2");
        if (ok) g.running = false;
      }
      break;
    }
    case HostState::kInitialize: {
      int32_t type_id = -1, result = -1;
      const char* name = nullptr;
      // A nested PT_Initialize must likewise be refused with result 2; failures here are tagged as
      // robustness failures.
      PT_Bool ok = g.initialize(nullptr, &type_id, &name, HostCallback, &result);
      if (ok || result != PT_RESULT_FAILED) {
        r.Fail(kR, "PT_Initialize inside a request answered " + std::to_string(ok) +
                       " with result " + std::to_string(result) + ", not 0 with 2");
      }
      break;
    }
  }
}

PT_Bool PT_CALL HostCallback(int32_t type_id, PT_Handle handle, int32_t code,
                             PT_MessageRecord* record, int32_t* result) {
  Report& r = *g_report;
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  uint32_t size = 0;
  // Size is the record's first four bytes; with no record it stays 0 and the log stores -1
  // instead.
  if (record) std::memcpy(&size, record, 4);
  // Every request is counted before any check, so tests can tell whether a message raised requests
  // at all.
  ++host.requests;
  if (host.log.size() < kLogLimit) {
    host.log.push_back({code, h, record ? static_cast<int64_t>(size) : -1});
  }
  // Requests made while PT_Initialize runs come before the type id is known.
  if (g.running && type_id != g.type_id && !host.type_reported) {
    host.type_reported = true;
    r.Fail(kC, "request " + Hex(code) + " carries type id " + std::to_string(type_id) +
                   ", the plug-in's is " + std::to_string(g.type_id));
  }
  // A record too short for the header cannot carry a result, so it is refused with 7 before any
  // mode applies.
  if (record && size < PT_REC_HEADER_SIZE) {
    r.Fail(kC, "request " + Hex(code) + " sent a record of Size " + std::to_string(size));
    if (result) *result = PT_RESULT_TOO_SMALL;
    return 0;
  }
  // depth rises before re-entry and release run, so the requests they cause arrive at depth 2 and
  // skip this block.
  ++host.depth;
  if (host.depth == 1) {
    if (host.reentry != HostState::kNone) Reenter();
    // The release fires on the first outermost request about the blank's host handle. Clearing
    // release_ref first keeps it from firing twice and tells the test that it happened.
    if (host.release_ref && h == host.release_handle) {
      uint32_t ref = host.release_ref;
      host.release_ref = 0;
      if (!Release(ref)) r.Fail(kC, "releasing a blank inside its own request answered false");
    }
  }
  bool answered = false;
  // The mode decides the answer; in every mode a refusal reports result 2.
  switch (host.mode) {
    case HostState::kAnswer:
      answered = Answer1(h, code, record, size);
      break;
    case HostState::kRefuseAll:
      break;
    case HostState::kRefuseOne:
      // Answers as the table does, except for the one code under test.
      answered = code != host.refuse_code && Answer1(h, code, record, size);
      break;
    case HostState::kGarbage:
      if (record) {
        auto* bytes = reinterpret_cast<uint8_t*>(record);
        // Random bytes fill only the part past the header; Size and the result fields keep what
        // the plug-in wrote.
        for (uint32_t i = PT_REC_HEADER_SIZE; i < size; ++i) {
          bytes[i] = static_cast<uint8_t>(host.rng());
        }
      }
      // On average three of four garbage requests claim success, since the low two bits are both
      // zero one time in four.
      answered = (host.rng() & 3) != 0;
      break;
  }
  --host.depth;
  // result is written only if the plug-in passed a pointer for it.
  if (result) *result = answered ? PT_RESULT_DONE : PT_RESULT_FAILED;
  return answered ? 1 : 0;
}

// ---- The messages ---------------------------------------------------------------------------

struct MessageShape {
  // One message the host knows: its code, its smallest record size, whether its handle is a blank,
  // and whether it opens a window.
  int32_t code;
  uint32_t min;  // 0: the message needs no record
  bool blank;    // the handle is a blank reference
  bool shows;    // shows a window: left to the forms test
};

const std::vector<MessageShape>& Messages() {
  // Built once on first use; tests send the messages in this order.
  static const std::vector<MessageShape> all = {
      {PT_MSG_RELEASE_BLANK, 0, true, false},
      {PT_MSG_CREATE_BLANK, PT_CREATE_MIN_SIZE, false, false},
      {PT_MSG_MACRO_VALUE, PT_MACRO_MIN_SIZE, false, false},
      {PT_MSG_BLANK_KINDS, PT_KINDS_MIN_SIZE, false, false},
      {PT_MSG_MACRO_HELP, PT_HELP_MIN_SIZE, false, false},
      {PT_MSG_CLASS_PARAM, PT_CLASS_PARAM_MIN_SIZE, false, false},
      {PT_MSG_FORM_PREVIEW, PT_PREVIEW_MIN_SIZE, false, true},
      {PT_MSG_FORM_HIDE, 0, false, false},
      {PT_MSG_FORM_ORIGIN, PT_ORIGIN_MIN_SIZE, false, false},
      {PT_MSG_FORM_SHORT_INFO, PT_SHORT_INFO_MIN_SIZE, false, false},
      {PT_MSG_DATA_TEXT, PT_DATA_TEXT_MIN_SIZE, true, false},
      {PT_MSG_GET_PROPERTY, PT_PROP_MIN_SIZE, true, false},
      {PT_MSG_SET_PROPERTY, PT_PROP_MIN_SIZE, true, false},
      {PT_MSG_CAN_DIAL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_DIAL_SIDE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_HAS_CALL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_RESOLVE_NUMBER, PT_RESOLVE_MIN_SIZE, true, false},
      {PT_MSG_UPDATE_FORM_STATE, 0, true, false},
      {PT_MSG_NOTIFY_CHANGED, 0, true, false},
      {PT_MSG_TICK, 0, true, false},
      {PT_MSG_HOST_VALUE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_ATTACH_CALL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_DETACH_CALL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CALL_EVENT, PT_CALL_EVENT_MIN_SIZE, true, false},
      {PT_MSG_CALL_UPDATED, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CALL_STATE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CALL_NOTIFY, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_CONNECT_CALL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_DIAL_ADDRESSES, PT_DIAL_MIN_SIZE, true, false},
      {PT_MSG_BEFORE_CONNECT, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CONN_START, 0, true, false},
      {PT_MSG_CHECK_TALK_LIMIT, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CONN_END, 0, true, false},
      {PT_MSG_CAN_TARIFICATE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_START_TARIFICATION, 0, true, false},
      {PT_MSG_CONTINUE_TARIFICATION, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_TALK_TIME, PT_TALK_TIME_MIN_SIZE, true, false},
      {PT_MSG_SHOW_FORM, PT_BLANK_FLAG_MIN_SIZE, true, true},
      {PT_MSG_RELEASE_FORM, 0, true, false},
      {PT_MSG_TITLE_TEXT, PT_TITLE_MIN_SIZE, true, false},
      {PT_MSG_SIDE_INFO_TEXT, PT_SIDE_INFO_MIN_SIZE, true, false},
      {PT_MSG_HOST_NOTIFY, 0, true, false},
      {PT_MSG_CALL_NOTIFY2, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_AUX_VALUE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_ARCHIVE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_ANNUL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_POSTPONE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_ARCHIVE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_ANNUL, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_POSTPONE, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_HOST_INT_ARRAY, PT_INT_ARRAY_MIN_SIZE, true, false},
      {PT_MSG_AUX_VALUE2, PT_BLANK_FLAG_MIN_SIZE, true, false},
      {PT_MSG_CAN_ACCEPT_CALL, PT_BLANK_FLAG_MIN_SIZE, true, false},
  };
  return all;
}

// A valid record of the message's smallest size, with `extra` bytes more, for blank `ref`.
Record ValidRecord(const MessageShape& m, uint32_t ref, uint32_t extra = 0) {
  // Header-only messages get a header-sized record, and extra bytes go after the minimum. The
  // switch fills the fields a message needs to be valid; all other bytes stay zero.
  uint32_t size = (m.min ? m.min : uint32_t{PT_REC_HEADER_SIZE}) + extra;
  Record rec(size);
  switch (m.code) {
    case PT_MSG_CREATE_BLANK:
      // Each valid creation record takes a new host handle, even when the caller then skips the
      // record.
      rec.I32(PT_CREATE_HOST_HANDLE, static_cast<int32_t>(++g_next_host_handle));
      break;
    case PT_MSG_MACRO_VALUE:
      rec.I32(PT_MACRO_BLANK, static_cast<int32_t>(ref));
      rec.Bytes(PT_MACRO_NAME, "DATE");
      // The kind id is derived from the plug-in's type id by PT_KIND_ID.
      rec.I32(PT_MACRO_KIND_ID, PT_KIND_ID(g.type_id));
      // With at least 8 extra bytes, a value area follows the fixed fields: its size and offset
      // are set, and its length byte gets the area size minus PT_VALUE_AREA_HEADER.
      if (extra >= 8) {
        rec.I32(PT_MACRO_AREA_SIZE, static_cast<int32_t>(extra));
        rec.I32(PT_MACRO_AREA_OFFSET, PT_MACRO_MIN_SIZE);
        rec.data()[int{PT_MACRO_MIN_SIZE} + int{PT_VALUE_AREA_LENGTH}] =
            static_cast<uint8_t>(extra - PT_VALUE_AREA_HEADER);
      }
      break;
    case PT_MSG_BLANK_KINDS:
      // The buffer size is what Size leaves past the buffer's offset: with extra 1024 it is
      // PT_KINDS_MIN_SIZE + 1024 - PT_KINDS_BUFFER.
      rec.I32(PT_KINDS_SIZE, static_cast<int32_t>(size - PT_KINDS_BUFFER));
      break;
    case PT_MSG_MACRO_HELP:
      rec.I32(PT_HELP_KIND_ID, PT_KIND_ID(g.type_id));
      // Help text needs room: the capacity is extra - 1 and the offset points just past the fixed
      // fields. With extra 0 or 1, both stay zero.
      if (extra > 1) {
        rec.I32(PT_HELP_CAPACITY, static_cast<int32_t>(extra - 1));
        rec.I32(PT_HELP_OFFSET, PT_HELP_MIN_SIZE);
      }
      break;
    case PT_MSG_DATA_TEXT:
      rec.I32(PT_DATA_TEXT_CAPACITY, static_cast<int32_t>(size - PT_DATA_TEXT_BUFFER));
      break;
    case PT_MSG_GET_PROPERTY:
    case PT_MSG_SET_PROPERTY:
      rec.I32(PT_PROP_CODE, PT_PROP_HOST_TAG1);
      rec.I32(PT_PROP_CAPACITY, static_cast<int32_t>(size - PT_PROP_MIN_SIZE));
      // The offset is 0 when fewer than four value bytes fit, as in the minimum record with no
      // extra bytes.
      rec.I32(PT_PROP_OFFSET, size >= PT_PROP_MIN_SIZE + 4 ? PT_PROP_MIN_SIZE : 0);
      break;
    case PT_MSG_CAN_DIAL_SIDE:
    case PT_MSG_HAS_CALL:
    case PT_MSG_DIAL_ADDRESSES:
      rec.U8(PT_BLANK_ARG, PT_SIDE_A);
      break;
    case PT_MSG_SIDE_INFO_TEXT:
      rec.U8(PT_SIDE_INFO_SIDE, PT_SIDE_B);
      break;
    case PT_MSG_RESOLVE_NUMBER:
      // A length-prefixed number: the count byte 7, followed by seven digits.
      rec.U8(PT_RESOLVE_NUMBER, 7);
      rec.Bytes(PT_RESOLVE_NUMBER + 1, "4951234");
      break;
    case PT_MSG_ATTACH_CALL:
    case PT_MSG_DETACH_CALL:
    case PT_MSG_CALL_EVENT:
    case PT_MSG_CALL_UPDATED:
    case PT_MSG_CALL_STATE:
    case PT_MSG_CALL_NOTIFY:
    case PT_MSG_CAN_CONNECT_CALL:
    case PT_MSG_CALL_NOTIFY2:
    case PT_MSG_CAN_ACCEPT_CALL:
      // All call messages get the same nonzero value in the argument slot.
      rec.I32(PT_BLANK_ARG, 0x5101);
      break;
    case PT_MSG_TALK_TIME:
      // A talk time of 30 in the argument slot.
      rec.I32(PT_BLANK_ARG, 30);
      break;
    default:
      break;
  }
  return rec;
}

// Blank messages go to the reference; class and form messages go to handle 0.
uintptr_t HandleFor(const MessageShape& m, uint32_t ref) {
  return m.blank ? ref : 0;
}

// ---- Loading --------------------------------------------------------------------------------

#if defined(_WIN32) && !defined(_WIN64)
// Calls PT_ProcessMessage with an unknown code and no record, and returns the bytes of
// arguments left on the stack afterwards: 0 when the callee popped them, as __stdcall does.
int StackBytesLeft(void* process) {
  // ESI holds the stack pointer across the call while four arguments, 16 bytes, are pushed.
  // Afterwards ESI minus ESP is what the callee left behind: 16 for caller-pops and 0 for
  // callee-pops. ESP is restored from ESI in either case.
  int left;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl $0\n\t"          /* result */
      "pushl $0\n\t"          /* record */
      "pushl $0x7FFF0000\n\t" /* code */
      "pushl $0\n\t"          /* handle */
      "call *%%ebx\n\t"
      "movl %%esi, %%ecx\n\t"
      "subl %%esp, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=c"(left)
      : "b"(process)
      : "eax", "edx", "esi", "memory", "cc");
  return left;
}
#endif

void TestExports(const Options& o, Report& r) {
  // Load alone reports every missing export. The stack check runs only when all three were found,
  // and only in 32-bit Windows builds.
  if (!Load(o, r)) return;
#if defined(_WIN32) && !defined(_WIN64)
  int left = StackBytesLeft(reinterpret_cast<void*>(g.process));
  if (left != 0) {
    r.Fail(kC, "PT_ProcessMessage left " + std::to_string(left) +
                   " bytes of arguments on the stack: not callee-pops (__stdcall)");
  }
#endif
}

void TestInitialize(const Options& o, Report& r) {
  if (!Load(o, r)) return;
  int32_t result = -12345, type_id = -12345;
  const char* name = nullptr;
  // A null result pointer is accepted.
  PT_Bool ok = g.initialize(nullptr, &type_id, &name, HostCallback, nullptr);
  if (ok != 1) {
    r.Fail(kC, "PT_Initialize with a null result pointer answered " + std::to_string(ok));
    return;
  }
  // running is set so that the callback checks the type ids of requests from here on. A null or
  // empty name is a failure, but the test still stops the plug-in.
  g.type_id = type_id;
  g.running = true;
  if (!name || !*name) r.Fail(kC, "PT_Initialize wrote no type name");
  ok = g.finalize(&result);
  if (ok != 1 || result != PT_RESULT_DONE) {
    r.Fail(kC,
           "PT_Finalize answered " + std::to_string(ok) + " with result " + std::to_string(result));
  }
}

void TestSecondInitialize(const Options& o, Report& r) {
  // A blank is made first, so the test can see whether the refused second start disturbed the
  // running plug-in's objects.
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  int32_t type_id = -1, result = -1;
  const char* name = nullptr;
  PT_Bool ok = g.initialize(nullptr, &type_id, &name, HostCallback, &result);
  if (ok || result != PT_RESULT_FAILED) {
    r.Fail(kR, "a second PT_Initialize answered " + std::to_string(ok) + " with result " +
                   std::to_string(result) + ", not 0 with 2");
  }
  // Checked only when the blank was created: its status must still be readable.
  if (ref && !GetProperty(ref, PT_PROP_STATUS)) {
    r.Fail(kR, "a blank created before a second PT_Initialize is gone after it");
  }
  Stop(r);
}

void TestRestart(const Options& o, Report& r) {
  // After a stop and a new start, a reference from the earlier start must no longer answer, and
  // new blanks must still work.
  if (!Open(o, r)) return;
  uint32_t before = CreateFresh();
  if (!Stop(r)) return;
  if (!Start(r)) return;
  if (before && GetProperty(before, PT_PROP_STATUS)) {
    r.Fail(kC, "a blank of the previous start still answers after PT_Finalize");
  }
  uint32_t ref = CreateFresh();
  if (!ref) r.Fail(kC, "no blank can be created after PT_Finalize and PT_Initialize");
  if (ref) Release(ref);
  Stop(r);
}

void TestReload(const Options& o, Report& r) {
  // The library is closed between two full start-stop runs, so any process-wide state it keeps
  // must be rebuilt by the second load.
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();  // left for PT_Finalize to destroy
  (void)ref;
  if (!Stop(r)) return;
  g.library.Close();
  if (!Open(o, r)) return;
  uint32_t again = CreateFresh();
  if (!again) r.Fail(kC, "no blank can be created after unloading and loading again");
  if (again) Release(again);
  Stop(r);
  g.library.Close();
}

// ---- Description ---------------------------------------------------------------------------

void TestType(const Options& o, Report& r) {
  // Compares the id and name across two starts; only the name's length is printed.
  if (!Open(o, r)) return;
  std::string first = g.type_name;
  int32_t first_id = g.type_id;
  r.Note("type id " + std::to_string(g.type_id) + ", type name of " + std::to_string(first.size()) +
         " bytes");
  if (first.empty()) r.Fail(kC, "the type name is empty");
  if (!Stop(r) || !Start(r)) return;
  if (g.type_id != first_id || g.type_name != first) {
    r.Fail(kC, "a second start gives another type id or name");
  }
  Stop(r);
}

void TestClassMessages(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // Each class message is sent twice with a 1024-byte area. The two records, each with the answer
  // byte appended, must match byte for byte.
  for (int32_t code : {PT_MSG_BLANK_KINDS, PT_MSG_MACRO_HELP, PT_MSG_CLASS_PARAM}) {
    const MessageShape* m = nullptr;
    for (auto& s : Messages()) {
      if (s.code == code) m = &s;
    }
    std::vector<uint8_t> answers[2];
    for (auto& answer : answers) {
      Record rec = ValidRecord(*m, 0, 1024);
      Answer a = Send(0, code, &rec);
      answer.assign(rec.data(), rec.data() + rec.size());
      answer.push_back(a.ok);
    }
    if (answers[0] != answers[1]) r.Fail(kC, "message " + Hex(code) + " answers differently twice");
  }
  // The kinds: a buffer one kind too small is refused with result 2.
  Record rec(PT_KINDS_BUFFER + 4096);
  // 4096 buffer bytes; on success the field returns the bytes used, which must be a whole number
  // of kind ids.
  rec.I32(PT_KINDS_SIZE, 4096);
  Answer a = Send(0, PT_MSG_BLANK_KINDS, &rec);
  if (a.ok) {
    int32_t bytes = rec.I32(PT_KINDS_SIZE);
    if (bytes < 0 || bytes % PT_KIND_ID_SIZE || bytes > 4096) {
      r.Fail(kC, "the kinds' byte count " + std::to_string(bytes) + " is not a count of kind ids");
    } else if (bytes > 0) {
      // The call is repeated with room for one byte less than was used: if the first call used 12
      // bytes, the retry offers 11 and must be refused.
      Record small(PT_KINDS_BUFFER + static_cast<uint32_t>(bytes));
      small.I32(PT_KINDS_SIZE, bytes - 1);
      Answer s = Send(0, PT_MSG_BLANK_KINDS, &small);
      if (s.ok || s.result != PT_RESULT_FAILED) {
        r.Fail(kC, "the kinds in a buffer one byte short: answer " + std::to_string(s.ok) +
                       " with result " + std::to_string(s.result) + ", not 0 with 2");
      }
    }
  }
  Stop(r);
}

// ---- Records ---------------------------------------------------------------------------------

// Probes which messages the plug-in handles at all: the others answer 3 for a full record, and
// their short records may be answered 3 as well.
std::set<int32_t> Unhandled(uint32_t ref) {
  // Sends each non-window message that takes a record once, with its valid minimum record, and
  // keeps the codes refused with NOT_HANDLED. Creation is skipped, so no blank is made.
  std::set<int32_t> out;
  for (auto& m : Messages()) {
    if (m.shows || !m.min) continue;
    Record rec = ValidRecord(m, ref, 0);
    if (m.code == PT_MSG_CREATE_BLANK) continue;
    Answer a = Send(HandleFor(m, ref), m.code, &rec);
    if (!a.ok && a.result == PT_RESULT_NOT_HANDLED) out.insert(m.code);
  }
  return out;
}

void TestNullRecords(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  // Release is skipped, so the blank stays alive for every other message.
  for (auto& m : Messages()) {
    if (m.code == PT_MSG_RELEASE_BLANK) continue;
    // Null record and null result pointer: no crash is the whole check.
    g.process(reinterpret_cast<PT_Handle>(HandleFor(m, ref)), m.code, nullptr, nullptr);
    // Messages that take no record may answer anything; all others must refuse a null record.
    if (!m.min) continue;
    Answer a = SendNull(HandleFor(m, ref), m.code);
    // Both FAILED and NOT_HANDLED are accepted.
    if (a.ok || (a.result != PT_RESULT_FAILED && a.result != PT_RESULT_NOT_HANDLED)) {
      r.Fail(kC, "message " + Hex(m.code) + " without a record: answer " + std::to_string(a.ok) +
                     " with result " + std::to_string(a.result) + ", not 0 with 2");
    }
  }
  Release(ref);
  Stop(r);
}

void TestShortRecords(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  // Probed first, while the blank is alive, so the one-byte-short check knows which messages may
  // answer 3.
  std::set<int32_t> unhandled = Unhandled(ref);
  for (auto& m : Messages()) {
    // Shorter than the header: refused with 7, the record left as it was.
    for (uint32_t size : {0u, 4u, 8u}) {
      // The record says Size 0, 4 or 8, but header-size bytes are given, so a plug-in that writes
      // its result into the header lands in canaries.
      Record rec(size, PT_REC_HEADER_SIZE);
      int32_t result = -1;
      PT_Bool ok =
          g.process(reinterpret_cast<PT_Handle>(HandleFor(m, ref)), m.code, rec.get(), &result);
      if (ok || result != PT_RESULT_TOO_SMALL) {
        r.Fail(kC, "message " + Hex(m.code) + " with Size " + std::to_string(size) + ": answer " +
                       std::to_string(ok) + " with result " + std::to_string(result) +
                       ", not 0 with 7");
      }
      // The bytes past Size are canaries and must stay so.
      if (auto damage = rec.Damage()) r.Fail(kC, "message " + Hex(m.code) + ": " + *damage);
    }
    // Header-only messages have no shorter valid record to try.
    if (m.min <= PT_REC_HEADER_SIZE) continue;
    // One byte short of its minimum.
    Record rec = ValidRecord(m, ref, 0);
    // Size is one below the minimum while min bytes are reachable, so the last reachable byte is a
    // canary.
    Record short_rec(m.min - 1, m.min);
    // Copies the valid fields after Size, less the byte that was cut: with min 20, bytes 4 through
    // 18.
    std::memcpy(short_rec.data() + 4, rec.data() + 4, m.min - 5);
    Answer a = Send(HandleFor(m, ref), m.code, &short_rec);
    // Messages that show a window are not probed; they may be unhandled too.
    bool handled = !unhandled.count(m.code) && !m.shows;
    // Result 7 always passes; result 3 passes only for messages that Unhandled found unhandled or
    // that show a window.
    if (a.ok ||
        (a.result != PT_RESULT_TOO_SMALL && (handled || a.result != PT_RESULT_NOT_HANDLED))) {
      r.Fail(kC, "message " + Hex(m.code) + " one byte short: answer " + std::to_string(a.ok) +
                     " with result " + std::to_string(a.result) + ", not 0 with 7");
    }
  }
  Release(ref);
  Stop(r);
}

// Every message with its smallest and its largest record, the bytes past Size watched.
void TestLargestRecords(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  // Creation is included; window messages and release are left out, so the blank survives the
  // loop.
  for (auto& m : Messages()) {
    if (m.shows || m.code == PT_MSG_RELEASE_BLANK) continue;
    // Extras of 0, 1024 and 40000 bytes, each with 512 more bytes given than Size. Send's damage
    // check covers both the guards and those 512 bytes.
    for (uint32_t extra : {0u, 1024u, 40000u}) {
      Record valid = ValidRecord(m, ref, extra);
      // The host hands over more bytes than Size says: none of them may change.
      Record rec(valid.size(), valid.size() + 512);
      // Only the valid record's Size bytes are copied; the extra 512 stay canaries.
      std::memcpy(rec.data(), valid.data(), valid.size());
      Answer a = Send(HandleFor(m, ref), m.code, &rec);
      (void)a;
    }
  }
  Release(ref);
  Stop(r);
}

// Capacities, counts and offsets that point past Size: the plug-in may refuse them or cut them
// to Size, but writes nothing outside the record.
void TestPastSize(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  struct Case {
    const char* what;
    int32_t code;
    uint32_t size;
    std::vector<std::pair<uint32_t, int32_t>> fields;
    bool blank;
  };
  // Each case gives a Size, field values that point beyond it, and whether the handle is the
  // blank. In the first case, for example, Size is 20 but the data text capacity is 4096.
  const std::vector<Case> cases = {
      {"data text capacity past Size", PT_MSG_DATA_TEXT, 20, {{PT_DATA_TEXT_CAPACITY, 4096}}, true},
      {"property capacity past Size",
       PT_MSG_GET_PROPERTY,
       23,
       {{PT_PROP_CODE, PT_PROP_STATUS}, {PT_PROP_CAPACITY, 64}, {PT_PROP_OFFSET, 21}},
       true},
      {"property offset past Size",
       PT_MSG_GET_PROPERTY,
       40,
       {{PT_PROP_CODE, PT_PROP_HOST_TAG1}, {PT_PROP_CAPACITY, 8}, {PT_PROP_OFFSET, 38}},
       true},
      {"property text offset far past Size",
       PT_MSG_GET_PROPERTY,
       40,
       {{PT_PROP_CODE, PT_PROP_SIDES}, {PT_PROP_CAPACITY, 8}, {PT_PROP_OFFSET, 100000}},
       true},
      {"kinds buffer past Size", PT_MSG_BLANK_KINDS, 14, {{PT_KINDS_SIZE, 4096}}, false},
      {"help text past Size",
       PT_MSG_MACRO_HELP,
       21,
       {{PT_HELP_KIND_ID, PT_KIND_ID(g.type_id)}, {PT_HELP_CAPACITY, 4096}, {PT_HELP_OFFSET, 21}},
       false},
      {"help offset inside the header",
       PT_MSG_MACRO_HELP,
       200,
       {{PT_HELP_KIND_ID, PT_KIND_ID(g.type_id)}, {PT_HELP_CAPACITY, 100}, {PT_HELP_OFFSET, 2}},
       false},
      {"macro area past Size",
       PT_MSG_MACRO_VALUE,
       70,
       {{PT_MACRO_BLANK, static_cast<int32_t>(ref)},
        {PT_MACRO_AREA_SIZE, 1000},
        {PT_MACRO_AREA_OFFSET, 66}},
       false},
      {"int array count past Size",
       PT_MSG_HOST_INT_ARRAY,
       22,
       {{PT_INT_ARRAY_COUNT, 1000000}},
       true},
      {"preview text past Size",
       PT_MSG_FORM_SHORT_INFO,
       PT_SHORT_INFO_MIN_SIZE,
       {{PT_SHORT_INFO_LENGTH, 100000}, {PT_SHORT_INFO_OFFSET, PT_SHORT_INFO_MIN_SIZE - 4}},
       false},
  };
  for (auto& c : cases) {
    // 4096 more bytes are given than Size, so an overrun shows up as damage rather than as a write
    // past the buffer.
    Record rec(c.size, c.size + 4096);
    for (auto [at, v] : c.fields) rec.I32(at, v);
    // The macro case needs a name to form a real request.
    if (c.code == PT_MSG_MACRO_VALUE) rec.Bytes(PT_MACRO_NAME, "DATE");
    int32_t result = 0;
    // Called directly instead of through Send, so unknown result codes are not checked here; only
    // the canaries and success with a nonzero result are.
    PT_Bool ok =
        g.process(reinterpret_cast<PT_Handle>(c.blank ? ref : 0), c.code, rec.get(), &result);
    // Damage here is tagged robustness, unlike in Send.
    if (auto damage = rec.Damage()) r.Fail(kR, std::string(c.what) + ": " + *damage);
    if (ok && result != PT_RESULT_DONE) {
      r.Fail(kC, std::string(c.what) + ": success with result " + std::to_string(result));
    }
  }
  Release(ref);
  Stop(r);
}

// ---- Objects --------------------------------------------------------------------------------

void TestLifecycle(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  if (!DataText(ref)) r.Fail(kC, "a new blank gives no data text");
  if (!GetProperty(ref, PT_PROP_STATUS)) r.Fail(kC, "a new blank gives no status (property 14)");
  // The read-back of tag 8 is checked only if the write succeeded.
  Answer set = SetIntProperty(ref, PT_PROP_HOST_TAG1, 77);
  auto tag = GetIntProperty(ref, PT_PROP_HOST_TAG1);
  if (set.ok && tag != 77) r.Fail(kC, "property 8 written 77 reads back otherwise");
  Answer unknown;
  // An unknown property code must be refused with result 6.
  GetProperty(ref, 100000, &unknown);
  if (unknown.ok || unknown.result != PT_RESULT_NO_PROPERTY) {
    r.Fail(kC, "property 100000 read: answer " + std::to_string(unknown.ok) + " with result " +
                   std::to_string(unknown.result) + ", not 0 with 6");
  }
  uint32_t other = CreateFresh();
  if (other == ref) r.Fail(kC, "two live blanks have the same reference");
  if (!Release(ref)) r.Fail(kC, "releasing a live blank answered false");
  // A second release of the same reference must fail.
  if (Release(ref)) r.Fail(kC, "releasing a blank twice answered true the second time");
  Answer stale;
  GetProperty(ref, PT_PROP_STATUS, &stale);
  if (stale.ok || stale.result != PT_RESULT_NO_OBJECT) {
    r.Fail(kC, "a released blank's property: answer " + std::to_string(stale.ok) + " with result " +
                   std::to_string(stale.result) + ", not 0 with 4");
  }
  uint32_t third = CreateFresh();
  // The released reference must not be reused for the next blank.
  if (third == ref) r.Fail(kC, "a released blank's reference was given to a new blank");
  // References that were never handed out: 0, 1, the two top values and one well past ref. Any
  // value that equals a live blank is skipped.
  for (uint32_t unknown_ref : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, ref + 1000}) {
    if (unknown_ref == other || unknown_ref == third) continue;
    Answer a = SendNull(unknown_ref, PT_MSG_TICK);
    Record rec(PT_BLANK_FLAG_MIN_SIZE);
    Answer b = Send(unknown_ref, PT_MSG_CAN_ARCHIVE, &rec);
    // Both the recordless message and the one with a record must answer result 4.
    if (a.ok || a.result != PT_RESULT_NO_OBJECT || b.ok || b.result != PT_RESULT_NO_OBJECT) {
      r.Fail(kC, "unknown reference " + std::to_string(unknown_ref) + " not answered with 4");
    }
  }
  Answer refused;
  // A creation with both identifier halves at -1 must fail; Create also checks that the result is
  // 201.
  Create(++g_next_host_handle, {}, &refused, -1, -1);
  if (refused.ok) r.Fail(kC, "a blank with identifier -1/-1 was created");
  Release(other);
  Release(third);
  Stop(r);
}

// Splits each line at its first '=', drops lines without one, and keeps the last value of a
// repeated key; "a=b=c" maps a to "b=c".
std::map<std::string, std::string> TextLines(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return out;
}

// A blank made from a data text writes it back; a blank made from that text writes the same
// again, but for the keys that the first round trip already changed (a line a blank adds each
// time it is taken, say).
void TestDataTextFixedPoint(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // The same host handle throughout, so that the host answers each blank alike.
  uintptr_t handle = ++g_next_host_handle;
  // The first blank has no text; each later one is made from the previous blank's data text.
  uint32_t first = Create(handle);
  auto t1 = first ? DataText(first) : std::nullopt;
  if (!t1) {
    r.Fail(kC, "no data text from a new blank");
    return;
  }
  // A second read must succeed and give the same text.
  if (DataText(first) != t1) r.Fail(kC, "a blank's data text read twice differs");
  uint32_t second = Create(handle, *t1);
  auto t2 = second ? DataText(second) : std::nullopt;
  uint32_t third = t2 ? Create(handle, *t2) : 0;
  auto t3 = third ? DataText(third) : std::nullopt;
  if (!t2 || !t3) {
    r.Fail(kC, "a blank created from a data text gives none back");
  } else {
    auto k1 = TextLines(*t1), k2 = TextLines(*t2), k3 = TextLines(*t3);
    int moving = 0;
    // Keys whose value differs between the first two texts, or that appear only in the second,
    // count as moving and are not checked in the third.
    for (auto& [key, value] : k2) {
      auto before = k1.find(key);
      if (before == k1.end() || before->second != value) {
        ++moving;
        continue;
      }
      auto after = k3.find(key);
      if (after == k3.end()) {
        r.Fail(kC, "key " + key + " is lost in a second round trip");
      } else if (after->second != value) {
        r.Fail(kC, "key " + key + " is \"" + value + "\", then \"" + after->second + "\"");
      }
    }
    // Every key of the first text must survive into the second.
    for (auto& [key, value] : k1) {
      if (!k2.count(key)) r.Fail(kC, "key " + key + " is lost in a round trip");
    }
    r.Note(std::to_string(k2.size()) + " keys, " + std::to_string(moving) +
           " changed by being taken");
  }
  // A blank that was never made is released as reference 0.
  for (uint32_t ref : {first, second, third}) Release(ref);
  Stop(r);
}

void TestReleaseInRequest(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  int requests = 0;
  for (auto& m : Messages()) {
    if (!m.blank || m.shows || m.code == PT_MSG_RELEASE_BLANK) continue;
    // A separate host handle per message lets the callback recognise requests about this blank.
    uintptr_t handle = ++g_next_host_handle;
    uint32_t ref = Create(handle);
    if (!ref) continue;
    host.release_ref = ref;
    host.release_handle = handle;
    // Records whether the message raised any request at all, apart from whether the release fired.
    const std::uint64_t before = host.requests;
    Record rec = ValidRecord(m, ref, 64);
    Send(ref, m.code, &rec);
    if (host.requests > before) ++requests;
    // The callback cleared release_ref if the release happened.
    bool released = host.release_ref == 0;
    host.release_ref = 0;
    if (released) {
      Answer a;
      // After a release inside the request, the blank must be gone once the message returns.
      GetProperty(ref, PT_PROP_STATUS, &a);
      if (a.ok)
        r.Fail(kR, "a blank released inside a request of " + Hex(m.code) + " still answers");
    } else {
      // Otherwise the test releases the blank itself.
      Release(ref);
    }
  }
  r.Note(std::to_string(requests) + " messages sent requests about their blank");
  Stop(r);
}

// ---- Requests ---------------------------------------------------------------------------------

// A working session through most messages; what it proves is that nothing crashes and every
// answer is well-formed (Send checks that).
void Workload() {
  // A fresh blank; then each property code in range, both tags written, each blank message with 64
  // extra bytes, each class message on handle 0 with 1100 extra bytes, and a copy made from the
  // final data text.
  uint32_t ref = CreateFresh();
  if (!ref) return;
  DataText(ref);
  // Property codes from PT_PROP_ORDER_TIME to PT_PROP_SIDE_VALUE2 inclusive, each read once.
  for (int32_t code = PT_PROP_ORDER_TIME; code <= PT_PROP_SIDE_VALUE2; ++code) {
    GetProperty(ref, code);
  }
  SetIntProperty(ref, PT_PROP_HOST_TAG1, 5);
  SetIntProperty(ref, PT_PROP_HOST_TAG2, 6);
  for (auto& m : Messages()) {
    if (!m.blank || m.shows || m.code == PT_MSG_RELEASE_BLANK) continue;
    Record rec = ValidRecord(m, ref, 64);
    Send(ref, m.code, &rec);
  }
  for (auto& m : Messages()) {
    // Non-blank messages, except windows and creation, go to handle 0.
    if (m.blank || m.shows || m.code == PT_MSG_CREATE_BLANK) continue;
    Record rec = ValidRecord(m, ref, 1100);
    Send(0, m.code, &rec);
  }
  auto text = DataText(ref);
  if (text) {
    uint32_t copy = CreateFresh(*text);
    if (copy) Release(copy);
  }
  Release(ref);
}

void TestRefused(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // The mode stays kRefuseAll through Stop, so the requests PT_Finalize makes are refused as well.
  host.mode = HostState::kRefuseAll;
  Workload();
  Stop(r);
}

void TestRefusedEach(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // A normal run first fills the log; each code logged so far is then refused on its own through a
  // full workload.
  Workload();
  std::set<int32_t> codes;
  for (auto& q : host.log) codes.insert(q.code);
  r.Note(std::to_string(codes.size()) + " request codes seen");
  host.mode = HostState::kRefuseOne;
  for (int32_t code : codes) {
    host.refuse_code = code;
    Workload();
  }
  Stop(r);
}

void TestGarbage(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  host.mode = HostState::kGarbage;
  // Reseeded from the options, so a failure can be reproduced with the same seed.
  host.rng.seed(o.seed);
  int rounds = o.level >= 9 ? 20 : 5;
  for (int i = 0; i < rounds; ++i) Workload();
  // Back to table answers before PT_Finalize.
  host.mode = HostState::kAnswer;
  Stop(r);
}

// ---- Sequences --------------------------------------------------------------------------------

void TestSequences(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // A generator separate from the host's, seeded the same way, picks the actions, blanks and
  // values.
  std::mt19937_64 rng(o.seed);
  // pick(n) gives 0..n-1 by modulo.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<uint32_t> live;
  std::vector<std::string> texts;
  int steps = o.level >= 9 ? 3000 : 600;
  int failures = 0;
  bool host_refusal_noted = false;
  // Only the first 10 failures are reported; later ones are still counted.
  auto fail = [&](int step, const std::string& what) {
    if (++failures <= 10) r.Fail(kC, "step " + std::to_string(step) + ": " + what);
  };
  for (int step = 0; step < steps; ++step) {
    // With no live blank the step always creates. Otherwise the action is 0 through 8, and 6, 7
    // and 8 fall to the default case.
    size_t action = live.empty() ? 0 : pick(9);
    uint32_t ref = live.empty() ? 0 : live[pick(live.size())];
    switch (action) {
      case 0: {  // create, from a text seen earlier now and then
        // When texts exist, half the time the blank is created from a saved data text.
        std::string text = !texts.empty() && pick(2) ? texts[pick(texts.size())] : std::string();
        uint32_t created = CreateFresh(text);
        if (!created) {
          fail(step, text.empty() ? "creating a blank failed"
                                  : "creating a blank from its own data text failed");
        } else if (live.size() < 6) {
          // At most six blanks stay live; any further blank is created and released at once, which
          // still exercises creation.
          live.push_back(created);
        } else {
          Release(created);
        }
        break;
      }
      case 1: {  // release
        if (!Release(ref)) fail(step, "releasing a live blank answered false");
        // ref was taken from live, so find always locates it.
        live.erase(std::find(live.begin(), live.end(), ref));
        break;
      }
      case 2:
      case 3: {  // host tags read back what was written
        int32_t code = pick(2) ? PT_PROP_HOST_TAG1 : PT_PROP_HOST_TAG2;
        // Any 32-bit value, negatives included, must read back unchanged.
        int32_t value = static_cast<int32_t>(rng());
        Answer a = SetIntProperty(ref, code, value);
        if (!a.ok) {
          fail(step, "writing property " + std::to_string(code) + " answered false");
          break;
        }
        auto back = GetIntProperty(ref, code);
        if (back != value) {
          fail(step, "property " + std::to_string(code) + " written " + std::to_string(value) +
                         " reads back " + (back ? std::to_string(*back) : "nothing"));
        }
        break;
      }
      case 4: {  // the status in the data text, and after a round trip
        auto status = GetIntProperty(ref, PT_PROP_STATUS);
        auto text = DataText(ref);
        if (!status || !text) {
          fail(step, "no status or no data text");
          break;
        }
        // If the data text has a status line, it must equal property 14 written in decimal.
        auto in_text = TextValue(*text, PT_DATA_KEY_STATUS);
        if (in_text && *in_text != std::to_string(*status)) {
          fail(step,
               "property 14 is " + std::to_string(*status) + ", the data text says " + *in_text);
        }
        // Up to eight texts are kept for later creations.
        if (texts.size() < 8) texts.push_back(*text);
        uint32_t copy = CreateFresh(*text);
        if (!copy) {
          fail(step, "a blank's own data text is refused");
          break;
        }
        auto copied = GetIntProperty(copy, PT_PROP_STATUS);
        auto copied_text = DataText(copy);
        auto copied_key = copied_text ? TextValue(*copied_text, PT_DATA_KEY_STATUS) : std::nullopt;
        // The copy's text must carry the same status line, and the copy's property must match it.
        if (in_text && copied_key != in_text) {
          fail(step, "after a round trip the data text's status is " +
                         copied_key.value_or("missing") + ", not " + *in_text);
        }
        if (copied && in_text && std::to_string(*copied) != *in_text) {
          fail(step, "after a round trip property 14 is " + std::to_string(*copied) + ", not " +
                         *in_text);
        }
        Release(copy);
        break;
      }
      case 5: {  // a status message the host refuses leaves the status alone
        static const int32_t ops[] = {PT_MSG_ARCHIVE, PT_MSG_ANNUL, PT_MSG_POSTPONE};
        // One of archive, annul or postpone; the host accepts the status request one time in
        // three.
        int32_t op = ops[pick(3)];
        bool accept = pick(3) == 0;
        host.accept_status = accept;
        auto before = GetIntProperty(ref, PT_PROP_STATUS);
        Record rec(PT_BLANK_FLAG_MIN_SIZE);
        // The log position before the message, so that only the requests it raised are scanned.
        size_t first = host.log.size();
        Answer a = Send(ref, op, &rec);
        bool asked = false;
        for (size_t i = first; i < host.log.size(); ++i) {
          int32_t c = host.log[i].code;
          asked = asked || c == PT_REQ_ARCHIVE || c == PT_REQ_ANNUL || c == PT_REQ_POSTPONE;
        }
        auto after = GetIntProperty(ref, PT_PROP_STATUS);
        // Refused means answer 0, or a zero in the record's argument slot.
        bool refused = !a.ok || rec.I32(PT_BLANK_ARG) == 0;
        // A status change without any status request to the host is a failure; a change after the
        // host refused is only noted, and only once.
        if (refused && !asked && before != after) {
          // Refused by the plug-in itself, before telling the host.
          fail(step, "message " + Hex(op) + " refused changed property 14 from " +
                         std::to_string(before.value_or(-99)) + " to " +
                         std::to_string(after.value_or(-99)));
        } else if (refused && asked && !accept && before != after && !host_refusal_noted) {
          // The interface leaves open whether a status the host refused is rolled back.
          host_refusal_noted = true;
          r.Note("message " + Hex(op) + " whose request the host refused still changed " +
                 "property 14 from " + std::to_string(before.value_or(-99)) + " to " +
                 std::to_string(after.value_or(-99)));
        }
        // Reset so that later steps see the host accepting.
        host.accept_status = true;
        break;
      }
      default: {  // any other message without a window
        const auto& all = Messages();
        // Any entry of the table. For windows, release and creation the step does nothing.
        const MessageShape& m = all[pick(all.size())];
        if (m.shows || m.code == PT_MSG_RELEASE_BLANK || m.code == PT_MSG_CREATE_BLANK) break;
        // Extra bytes of 0, 600 or 1200.
        Record rec = ValidRecord(m, ref, static_cast<uint32_t>(pick(3) * 600));
        Send(HandleFor(m, ref), m.code, &rec);
        break;
      }
    }
  }
  r.Note(std::to_string(steps) + " steps, " + std::to_string(host.requests) + " requests");
  // Blanks still live at the end are released before the stop.
  for (uint32_t ref : live) Release(ref);
  Stop(r);
}

// ---- Re-entry ----------------------------------------------------------------------------------

void TestReenterProcess(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // Each outermost request during the workload runs a blank session through the plug-in before the
  // host answers it.
  host.reentry = HostState::kProcess;
  Workload();
  host.reentry = HostState::kNone;
  r.Note(std::to_string(host.reentries) + " requests re-entered");
  Stop(r);
}

void TestReenterStartStop(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // PT_Finalize first, then PT_Initialize, each from inside every outermost request. If a finalize
  // succeeded, the plug-in is started again before the next mode.
  for (auto mode : {HostState::kFinalize, HostState::kInitialize}) {
    host.reentry = mode;
    Workload();
    host.reentry = HostState::kNone;
    if (!g.running) {
      r.Note("the plug-in stopped inside a request; started again");
      // A failed restart ends the test.
      if (!Start(r)) return;
    }
  }
  Stop(r);
}

// ---- Resources --------------------------------------------------------------------------------

void TestResources(const Options& o, Report& r) {
  if (!Open(o, r)) return;
  // One round is create, read and release; it answers whether the release succeeded.
  auto round = [] {
    uint32_t ref = CreateFresh();
    if (!ref) return false;
    DataText(ref);
    GetProperty(ref, PT_PROP_STATUS);
    return Release(ref);
  };
  // 200 unmeasured rounds first, so one-time allocations are not counted as growth.
  for (int i = 0; i < 200; ++i) round();  // caches and pools settle
  Resources before = ReadResources();
  int failed = 0;
  for (int i = 0; i < 1000; ++i) failed += round() ? 0 : 1;
  Resources after = ReadResources();
  if (failed) r.Fail(kC, std::to_string(failed) + " of 1000 create-read-release rounds failed");
  // A few hundred kilobytes come and go with the allocator; a blank kept per round is more.
  constexpr int64_t kMemorySlack = 2 << 20;
  // A reading below zero means the platform gave none, and that check is skipped. Memory may grow
  // by 2 MiB, handles and windows by 10 each.
  if (before.memory_bytes >= 0 && after.memory_bytes - before.memory_bytes > kMemorySlack) {
    // Shifting right by 10 turns bytes into KiB.
    r.Fail(kC, "memory grew by " +
                   std::to_string((after.memory_bytes - before.memory_bytes) >> 10) +
                   " KiB over 1000 rounds");
  }
  if (before.handles >= 0 && after.handles - before.handles > 10) {
    r.Fail(kC, "handles grew from " + std::to_string(before.handles) + " to " +
                   std::to_string(after.handles) + " over 1000 rounds");
  }
  if (before.windows >= 0 && after.windows - before.windows > 10) {
    r.Fail(kC, "windows grew from " + std::to_string(before.windows) + " to " +
                   std::to_string(after.windows) + " over 1000 rounds");
  }
  r.Note("memory " + std::to_string(before.memory_bytes >> 10) + " -> " +
         std::to_string(after.memory_bytes >> 10) + " KiB, handles " +
         std::to_string(before.handles) + " -> " + std::to_string(after.handles));
  Stop(r);
}

// ---- Forms
// ---------------------------------------------------------------------------------------

void TestForms(const Options& o, Report& r) {
  std::string reason;
  // Without a display the whole test is a skip.
  if (!DisplayAvailable(reason)) {
    r.Skip(reason);
    return;
  }
  // The host window exists before Open, so PT_Initialize receives it through g_main_window.
  g_main_window = CreateHostWindow();
  if (!Open(o, r)) return;
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  Record show(PT_BLANK_FLAG_MIN_SIZE);
  // The window handle comes back in the record's argument slot and is read as an unsigned 32-bit
  // value.
  Answer a = Send(ref, PT_MSG_SHOW_FORM, &show);
  uintptr_t window = static_cast<uint32_t>(show.I32(PT_BLANK_ARG));
  // Events are pumped so the window can appear before it is checked.
  PumpEvents(200);
  if (!a.ok || !window) {
    r.Fail(kC, "showing the blank gave answer " + std::to_string(a.ok) + " and window " +
                   std::to_string(window));
  } else {
    if (GetIntProperty(ref, PT_PROP_SHOWN) != 1) r.Fail(kC, "shown, property 6 is not 1");
    bool known = false;
    // known is false where the platform cannot tell; then only a note is written.
    bool visible = WindowVisible(window, known);
    if (known && !visible) r.Fail(kC, "the form's window is not visible");
    if (!known) r.Note("the form's visibility is not known here");
    std::string detail;
    if (g_main_window && !WindowOwnedBy(window, g_main_window, detail)) {
#ifdef _WIN32
      r.Fail(kC, "the form is not owned by the host's window: " + detail);
#else
      // X11 has ownership only as WM_TRANSIENT_FOR, which a plain top-level window need not
      // carry: the interface asks for it where the platform allows.
      r.Note("the form is not transient for the host's window: " + detail);
#endif
    }
    // SendPageMessage runs twice with next true and once with false, with events pumped after each
    // call.
    for (bool next : {true, true, false}) {
      SendPageMessage(window, next);
      PumpEvents(50);
    }
    // Hiding is sent to handle 0, not to the blank.
    Answer hide = SendNull(0, PT_MSG_FORM_HIDE);
    PumpEvents(100);
    if (!hide.ok) r.Fail(kC, "hiding the form answered false");
    visible = WindowVisible(window, known);
    if (known && visible) r.Fail(kC, "the hidden form's window is still visible");
    if (GetIntProperty(ref, PT_PROP_SHOWN) == 1) r.Fail(kC, "hidden, property 6 is still 1");
  }
  // The form is released whether or not showing it succeeded.
  Answer release = SendNull(ref, PT_MSG_RELEASE_FORM);
  if (!release.ok) r.Fail(kC, "releasing the form answered false");
  Release(ref);
  Stop(r);
  DestroyHostWindow(g_main_window);
}

// ---- The transit blank -------------------------------------------------------------------------

bool IsTransit(const Options& o, Report& r) {
  // Leaves the plug-in running only for the transit type; any other type is stopped and the test
  // skipped.
  if (!Open(o, r)) return false;
  if (g.type_id != facts::kTransitTypeId) {
    r.Skip("type id " + std::to_string(g.type_id) + " is not the transit blank's");
    Stop(r);
    return false;
  }
  return true;
}

void TestTransitKeys(const Options& o, Report& r) {
  if (!IsTransit(o, r)) return;
  uint32_t ref = CreateFresh();
  auto text = ref ? DataText(ref) : std::nullopt;
  if (!text) {
    r.Fail(kC, "no data text");
    return;
  }
  // A fresh transit blank: the base keys and its own "4", "30" and "99.0".
  for (const char* key : {"0", "1", "2", "3", "14", "99.-1", "99.-10", "4", "30", "99.0"}) {
    if (!TextValue(*text, key))
      r.Fail(kC, std::string("a fresh blank's data text lacks key ") + key);
  }
  // The operator key must be 12, the value the host's table gives for PT_PARAM_OPERATOR.
  if (TextValue(*text, "99.-10") != "12") {
    r.Fail(kC, "key 99.-10 is not the operator the host gave (12)");
  }
  Release(ref);
  Stop(r);
}

void TestTransitTariff(const Options& o, Report& r) {
  if (!IsTransit(o, r)) return;
  // The tariff session: a blank asks the host's tariff engine; a refusing engine leaves the
  // blank working.
  uint32_t ref = CreateFresh();
  if (!ref) {
    r.Fail(kC, "no blank can be created");
    return;
  }
  // Each message is sent once, in this order, with its minimum valid record.
  for (int32_t code : {PT_MSG_CAN_TARIFICATE, PT_MSG_START_TARIFICATION, PT_MSG_CONN_START,
                       PT_MSG_TALK_TIME, PT_MSG_CONN_END}) {
    for (auto& m : Messages()) {
      if (m.code != code) continue;
      Record rec = ValidRecord(m, ref, 0);
      Send(ref, code, &rec);
    }
  }
  int tariff = 0;
  // The host's table has no case for tariff requests, so each one was refused; the test counts
  // them and checks each one's Size.
  for (auto& q : host.log) {
    if (q.code != PT_REQ_TARIFF) continue;
    ++tariff;
    // A tariff record must hold at least PT_TAR_MSG_OVERHEAD plus PT_TAR_HEAD_SIZE bytes.
    if (q.size < int{PT_TAR_MSG_OVERHEAD} + int{PT_TAR_HEAD_SIZE}) {
      r.Fail(kC, "a tariff request of Size " + std::to_string(q.size));
    }
  }
  r.Note(std::to_string(tariff) + " tariff requests");
  // After the refusals, the blank must still answer a status read.
  if (!GetProperty(ref, PT_PROP_STATUS)) r.Fail(kC, "the blank stopped answering");
  Release(ref);
  Stop(r);
}

}  // namespace

const std::vector<TestInfo>& AllTests() {
  // Each entry gives a name, a group, a number from 1 to 10 that rises with the groups, the tag,
  // the function and a one-line description.
  static const std::vector<TestInfo> tests = {
      {"load.exports", "loading", 1, kC, TestExports, "the three exports by their plain names"},
      {"load.initialize", "loading", 1, kC, TestInitialize, "start and stop"},
      {"load.second_initialize", "loading", 2, kR, TestSecondInitialize,
       "a second PT_Initialize is refused, the running plug-in untouched"},
      {"load.restart", "loading", 2, kC, TestRestart, "PT_Finalize, then PT_Initialize again"},
      {"load.reload", "loading", 2, kC, TestReload, "unload and load again in one process"},
      {"describe.type", "description", 2, kC, TestType, "type id and name, the same twice"},
      {"describe.class_messages", "description", 2, kC, TestClassMessages,
       "class messages answer the same thing twice"},
      {"records.null", "records", 3, kC, TestNullRecords, "every message with a null record"},
      {"records.short", "records", 3, kC, TestShortRecords,
       "records shorter than the header and than each minimum"},
      {"records.largest", "records", 3, kC, TestLargestRecords,
       "smallest and largest records, more bytes given than Size"},
      {"records.past_size", "records", 4, kR, TestPastSize,
       "capacities, counts and offsets past Size"},
      {"objects.lifecycle", "objects", 4, kC, TestLifecycle,
       "create, read, change, release; stale and unknown references"},
      {"objects.data_text", "objects", 4, kC, TestDataTextFixedPoint,
       "a data text written and read back reaches a fixed point"},
      {"objects.release_in_request", "objects", 5, kR, TestReleaseInRequest,
       "the host releases a blank inside its own request"},
      {"requests.refused", "requests", 5, kC, TestRefused, "the host refuses every request"},
      {"requests.refused_each", "requests", 6, kC, TestRefusedEach,
       "the host refuses each request in turn"},
      {"requests.garbage", "requests", 6, kC, TestGarbage,
       "the host answers with random bytes and sizes"},
      {"sequences.random", "sequences", 7, kC, TestSequences,
       "seeded random message sequences with read-back checks"},
      {"reentry.process_message", "re-entry", 8, kC, TestReenterProcess,
       "PT_ProcessMessage from inside every request"},
      {"reentry.start_stop", "re-entry", 8, kR, TestReenterStartStop,
       "PT_Finalize and PT_Initialize from inside every request"},
      {"resources.rounds", "resources", 9, kC, TestResources,
       "1000 create-read-release rounds: memory, handles, windows"},
      {"forms.show", "forms", 10, kC, TestForms, "shown, owned, paged, hidden, released"},
      {"transit.data_keys", "transit", 10, kC, TestTransitKeys,
       "the transit blank's data text keys"},
      {"transit.tariff", "transit", 10, kC, TestTransitTariff,
       "the transit blank's tariff session with a refusing engine"},
  };
  return tests;
}

// Runs one test in this (child) process; the exit code is the verdict.
int RunInChild(const TestInfo& test, const Options& options) {
  // Installs the report in g_report for Send, the helpers and the host callback, then runs the
  // test.
  Report report;
  g_report = &report;
  test.run(options, report);
  // A skip outranks both kinds of failure, and contract outranks robustness: a test that fails
  // both ways exits with 20.
  if (report.skipped) return 22;
  if (report.failed_contract) return 20;
  if (report.failed_robustness) return 21;
  return 0;
}

}  // namespace validate
