/*
 * Builds each host request as a record, sends it through CallHost, and reads reply fields only
 * when the host answers true; otherwise a fixed fallback is returned. Inside a message, CallHost
 * caches reading requests: the same handle, code and record bytes within one activity epoch are
 * answered without calling the host. Any other request, or a raising callback, starts a new epoch,
 * and the cache is dropped at the next lookup. Object-returning requests turn the host's 32-bit
 * reference into a session, call or connection through the object manager.
 */
#include "frame/host.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/activity.h"
#include "frame/descriptor.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

namespace {

// Widens a 32-bit reference back into a pointer-sized handle, the reverse of WireOf.
PT_Handle ToHandle(WireHandle handle) {
  return reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(handle));
}

// A request with a record of `size` bytes whose reply is read only when the host answers true.
struct Request {
  explicit Request(std::uint32_t size) : record(size) {}
  // No result pointer is passed, so the host's result code is dropped and only the true/false
  // answer decides whether the reply is read.
  bool Send(WireHandle handle, std::int32_t code) {
    return CallHost(handle, code, record.View(), nullptr);
  }
  RecordView View() { return record.View(); }
  OwnedRecord record;
};

std::int32_t AskInt(WireHandle handle, std::int32_t code, std::int32_t fallback) {
  Request request(PT_ASK_INT_SIZE);
  return request.Send(handle, code) ? request.View().I32(PT_ASK_VALUE) : fallback;
}

std::optional<double> AskDouble(WireHandle handle, std::int32_t code) {
  Request request(PT_ASK_DOUBLE_SIZE);
  if (!request.Send(handle, code)) return std::nullopt;
  return request.View().F64(PT_ASK_VALUE);
}

// Null when no object manager exists; otherwise whatever CallFor maps the reference to.
tRMTCall* CallOf(WireHandle handle) {
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->CallFor(handle) : nullptr;
}

}  // namespace

namespace {

// Requests that only read the host's state (its parameters, the blank's number and times, its
// calls, connection and their data). Any other request may change that state.
bool OnlyReads(std::int32_t code) {
  // Only codes listed here are cached by CallHost. Listing a request that changes host state would
  // let a stale reply be replayed, while leaving one out only costs an extra host call.
  switch (code) {
    case PT_REQ_CURRENT_SESSION:
    case PT_REQ_HOST_PARAM:
    case PT_REQ_ORDER_NUMBER:
    case PT_REQ_CREATE_TIME:
    case PT_REQ_GET_CALL:
    case PT_REQ_GET_CONN:
    case PT_REQ_TAR_CODE:
    case PT_REQ_TAR_NUMBER:
    case PT_REQ_TAR_TEXT:
    case PT_REQ_BLANK_ID:
    case PT_REQ_SESSION_CALL:
    case PT_REQ_SELECTED_CALL:
    case PT_REQ_CALL_TYPE:
    case PT_REQ_CALL_STATE:
    case PT_REQ_CALL_FLAG:
    case PT_REQ_CALL_SIDE:
    case PT_REQ_CALL_VALUE_B:
    case PT_REQ_CALL_TIME:
    case PT_REQ_CALL_CHANNEL:
    case PT_REQ_CALL_NUMBER:
    case PT_REQ_CALL_VALUE_E:
    case PT_REQ_CALL_VALUE_F:
    case PT_REQ_GET_ADDRESS:
    case PT_REQ_CALL_READY:
    case PT_REQ_CALL_TEXT:
    case PT_REQ_CALL_VALUE_A:
    case PT_REQ_CALLER_NUMBER:
    case PT_REQ_CALL_TAR_VALUES:
    case PT_REQ_CALL_INFO:
    case PT_REQ_CONN_STATE:
      return true;
    default:
      return false;
  }
}

// What the host answered to a reading request in this epoch: the same request (handle, code
// and record) is answered from here until the epoch ends. Within one outermost message the host
// runs nothing of its own unless it re-enters, so its answer cannot have changed.
struct Answered {
  WireHandle handle = 0;
  std::int32_t code = 0;
  std::vector<std::uint8_t> asked;  // the record as sent
  std::vector<std::uint8_t> reply;  // the record as answered
  // The answer and result code are replayed together with the reply bytes.
  bool answer = false;
  std::int32_t result = 0;
};
// Cached answers, searched linearly; g_answered_epoch names the epoch they belong to.
std::vector<Answered> g_answered;
std::uint64_t g_answered_epoch = 0;
// On reaching this bound, CallHost empties the whole cache rather than evicting one entry.
constexpr std::size_t kMaxAnswered = 64;

// A null record is stored as an empty vector.
std::vector<std::uint8_t> BytesOf(RecordView record) {
  if (!record) return {};
  const std::span<std::uint8_t> bytes = record.Bytes(0, record.Size());
  return {bytes.begin(), bytes.end()};
}

const Answered* FindAnswered(WireHandle handle, std::int32_t code, RecordView record) {
  // A lookup in a newer epoch clears the cache and misses. This is how stale answers are
  // discarded; CallHost then stores the fresh answer under the new epoch.
  if (g_answered_epoch != ActivityScope::Epoch()) {
    g_answered.clear();
    g_answered_epoch = ActivityScope::Epoch();
    return nullptr;
  }
  for (const Answered& a : g_answered) {
    if (a.handle != handle || a.code != code || a.asked.size() != record.Size()) continue;
    // A hit needs byte-identical sent records; a null record matches an entry whose stored bytes
    // are empty.
    if (!record ||
        std::equal(a.asked.begin(), a.asked.end(), record.Bytes(0, a.asked.size()).begin()))
      return &a;
  }
  return nullptr;
}

}  // namespace

bool CallHost(WireHandle handle, std::int32_t code, RecordView record, std::int32_t* result) {
  // Set first so every early return leaves a defined result code.
  SetResult(result, PT_RESULT_NO_HOST);
  const tPluginDescriptor& descriptor = PluginDescriptor();
  // The callback reaches the host, and the blank class supplies the type id sent with every
  // request.
  if (descriptor.HostCallback == nullptr || descriptor.BlankClass == nullptr) return false;
  // Only inside a message: outside one, and in a modal window's loop, the host's own events run
  // between any two requests.
  const bool reads = OnlyReads(code) && ActivityScope::InMessage();
  if (reads) {
    if (const Answered* a = FindAnswered(handle, code, record)) {
      // A hit overwrites the caller's record with the stored reply and replays result and answer,
      // as if the host had answered again.
      if (record) record.CopyIn(0, a->reply.data(), a->reply.size());
      SetResult(result, a->result);
      return a->answer;
    }
  }
  // Remembered so that a re-entry by the host during the call, which starts a new epoch, can be
  // detected afterwards.
  const std::uint64_t epoch = ActivityScope::Epoch();
  // Snapshot taken before sending, since the host overwrites the record with its reply.
  std::vector<std::uint8_t> asked = reads ? BytesOf(record) : std::vector<std::uint8_t>();
  std::int32_t local = PT_RESULT_NO_HOST;
  // Lets the result be cached even when the caller passed no result pointer.
  std::int32_t* out = result != nullptr ? result : &local;
  bool answer = false;
  {
    // The host may call the exports before it answers; they must see plug-in code running.
    const ActivityScope active(ActivityScope::Kind::kRequest);
    try {
      // Only the low byte counts: a return of 0x100 reads as false, and 0x101 as true.
      answer = (descriptor.HostCallback(descriptor.BlankClass->GetTypeId(), ToHandle(handle), code,
                                        record.Raw(), out) &
                0xFF) != 0;
    } catch (...) {
      SetResult(result, PT_RESULT_ERROR);
      // A raising callback may have changed the host's state, so cached answers are dropped.
      ActivityScope::NewEpoch();
      return false;
    }
  }
  if (!reads) {
    // A request that may change the host's state invalidates every cached read.
    ActivityScope::NewEpoch();
  } else if (ActivityScope::Epoch() == epoch) {  // the host did not re-enter meanwhile
    // At 64 entries the cache is emptied before the new entry is stored.
    if (g_answered.size() >= kMaxAnswered) g_answered.clear();
    g_answered.push_back({handle, code, std::move(asked), BytesOf(record), answer, *out});
  }
  return answer;
}

bool ForwardKey(std::uint16_t& key, std::int32_t shift) {
  Request request(PT_KEY_SIZE);
  request.View().SetU16(PT_KEY_CODE, key);
  request.View().SetI32(PT_KEY_SHIFT, shift);
  if (!request.Send(0, PT_REQ_FORWARD_KEY)) return false;
  // The key goes out and comes back in the same field and is replaced only on a true answer.
  // Handled needs the flag byte to be exactly 1.
  key = request.View().U16(PT_KEY_CODE);
  return request.View().U8(PT_KEY_HANDLED) == 1;
}

bool IsActivationRefused() {
  return AskInt(0, PT_REQ_ACTIVATION_REFUSED, 0) != 0;
}

tRMTSession* GetCurrentSession() {
  Request request(PT_ASK_INT_SIZE);
  if (!request.Send(0, PT_REQ_CURRENT_SESSION)) return nullptr;
  auto* manager = ObjectManager();
  // The reply is a 32-bit session reference; without a manager the result is none even when the
  // host answered.
  return manager != nullptr ? manager->SessionFor(request.View().U32(PT_ASK_VALUE)) : nullptr;
}

std::int32_t GetHostParamInt(std::int32_t id, std::int32_t fallback) {
  Request request(PT_HPARAM_INT_SIZE);
  request.View().SetI32(PT_HPARAM_ID, id);
  request.View().SetI32(PT_HPARAM_WIDTH, PT_HPARAM_INT_WIDTH);
  return request.Send(0, PT_REQ_HOST_PARAM) ? request.View().I32(PT_HPARAM_VALUE) : fallback;
}

std::string GetHostParamText(std::int32_t id, std::string_view fallback) {
  Request request(PT_HPARAM_TEXT_SIZE);
  RecordView view = request.View();
  view.SetI32(PT_HPARAM_ID, id);
  view.SetI32(PT_HPARAM_WIDTH, PT_HPARAM_TEXT_CAPACITY);
  const bool ok = request.Send(0, PT_REQ_HOST_PARAM);
  // The last bytes stay zero, so the text ends inside the record whatever the host wrote.
  view.Fill(PT_HPARAM_TEXT_SIZE - PT_HPARAM_TEXT_TAIL, PT_HPARAM_TEXT_TAIL, 0);
  if (!ok) return std::string(fallback);
  // Reads from the value field to the record's end; the zeroed tail guarantees a terminator inside
  // that range.
  return view.FixedText(PT_HPARAM_VALUE, PT_HPARAM_TEXT_SIZE - PT_HPARAM_VALUE);
}

std::string LongDistancePrefix() {
  return GetHostParamText(PT_PARAM_LONG_DISTANCE_PREFIX, "8");
}

bool NotifyFormShown() {
  return CallHost(0, PT_REQ_FORM_SHOWN);
}
bool NotifyFormHidden() {
  return CallHost(0, PT_REQ_FORM_HIDDEN);
}

std::int32_t LookupCode(std::string_view text) {
  Request request(PT_LOOKUP_SIZE);
  request.View().SetFixedText(PT_LOOKUP_TEXT, PT_LOOKUP_TEXT_SIZE, text);
  return request.Send(0, PT_REQ_LOOKUP_CODE) ? request.View().I32(PT_LOOKUP_ANSWER) : -1;
}

bool RequestPrint(WireHandle blank, WireHandle reference, std::int32_t value, std::int32_t code) {
  Request request(PT_PRINT_SIZE);
  // The record carries `reference`, while the request itself is addressed to `blank`.
  request.View().SetU32(PT_PRINT_BLANK, reference);
  request.View().SetI32(PT_PRINT_VALUE, value);
  return request.Send(blank, code);
}

std::int32_t RequestOrderNumber(WireHandle blank) {
  return AskInt(blank, PT_REQ_ORDER_NUMBER, -1);
}

std::optional<double> RequestCreateTime(WireHandle blank) {
  return AskDouble(blank, PT_REQ_CREATE_TIME);
}

bool RequestHostChanged(WireHandle blank) {
  return CallHost(blank, PT_REQ_HOST_CHANGED);
}

std::optional<std::string> RequestReload(WireHandle blank) {
  Request request(PT_RELOAD_SIZE);
  // The length field goes out as PT_RELOAD_ASK and comes back as the length of the text the host
  // wrote.
  request.View().SetI32(PT_RELOAD_LENGTH, PT_RELOAD_ASK);
  if (!request.Send(blank, PT_REQ_RELOAD)) return std::nullopt;
  // A negative length gives an empty text, and one past the record's end is cut at the end of the
  // record.
  const std::int32_t length = std::clamp<std::int32_t>(request.View().I32(PT_RELOAD_LENGTH), 0,
                                                       PT_RELOAD_SIZE - PT_RELOAD_TEXT);
  const auto bytes = request.View().Bytes(PT_RELOAD_TEXT, static_cast<std::size_t>(length));
  return std::string(bytes.begin(), bytes.end());
}

bool RequestShowText(WireHandle blank, std::string_view text) {
  constexpr std::size_t kMaxChars = PT_SHOW_TEXT_MAX_CHARS;
  Request request(PT_SHOW_TEXT_SIZE);
  // At most 256 bytes are copied, followed by a zero. The length counts that zero but is capped
  // too: 10 characters send length 11, while 300 characters send 256 characters with length 256.
  const std::size_t n = std::min(text.size(), kMaxChars);
  request.View().SetI32(PT_SHOW_TEXT_LENGTH,
                        static_cast<std::int32_t>(std::min(text.size() + 1, kMaxChars)));
  request.View().CopyIn(PT_SHOW_TEXT_TEXT, text.data(), n);
  request.View().SetU8(PT_SHOW_TEXT_TEXT + n, 0);
  request.View().SetI32(PT_SHOW_TEXT_END, 0);
  return request.Send(blank, PT_REQ_SHOW_TEXT);
}

tRMTCall* RequestCall(WireHandle blank, char side) {
  Request request(PT_GET_CALL_SIZE);
  // The side character goes out as a raw byte; the reply is a call reference resolved through
  // CallOf.
  request.View().SetU8(PT_GET_CALL_SIDE, static_cast<std::uint8_t>(side));
  if (!request.Send(blank, PT_REQ_GET_CALL)) return nullptr;
  return CallOf(request.View().U32(PT_GET_CALL_HANDLE));
}

tRMTConn* RequestConn(WireHandle blank) {
  Request request(PT_ASK_INT_SIZE);
  if (!request.Send(blank, PT_REQ_GET_CONN)) return nullptr;
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->ConnFor(request.View().U32(PT_ASK_VALUE)) : nullptr;
}

bool RequestStatusChange(WireHandle blank, std::int32_t code) {
  return CallHost(blank, code);
}

WireHandle RequestDuplicate(WireHandle blank) {
  Request request(PT_ASK_INT_SIZE);
  // 0 on refusal; otherwise the reference the host wrote into the value field.
  return request.Send(blank, PT_REQ_DUPLICATE) ? request.View().U32(PT_ASK_VALUE) : 0;
}

std::int32_t RequestTarCode(WireHandle blank) {
  return AskInt(blank, PT_REQ_TAR_CODE, 0);
}
std::int32_t RequestTarNumber(WireHandle blank) {
  return AskInt(blank, PT_REQ_TAR_NUMBER, -1);
}

std::string RequestTarText(WireHandle blank) {
  Request request(PT_TARTEXT_SIZE);
  request.View().SetI32(PT_TARTEXT_CAPACITY, PT_TARTEXT_CHARS);
  return request.Send(blank, PT_REQ_TAR_TEXT)
             ? request.View().FixedText(PT_TARTEXT_TEXT, PT_TARTEXT_TEXT_SIZE)
             : std::string();
}

std::optional<double> RequestHostDateTime(WireHandle blank) {
  return AskDouble(blank, PT_REQ_HOST_DATETIME);
}

BlankId RequestBlankId(WireHandle blank) {
  Request request(PT_BLANK_ID_SIZE);
  request.View().SetI32(PT_BLANK_ID_WIDTH, PT_BLANK_ID_VALUE_WIDTH);
  // Both halves are preset to -1, so they stay -1 wherever the host answers true but leaves them
  // untouched.
  request.View().SetI32(PT_BLANK_ID_LOW, -1);
  request.View().SetI32(PT_BLANK_ID_HIGH, -1);
  if (!request.Send(blank, PT_REQ_BLANK_ID)) return {};
  return {request.View().I32(PT_BLANK_ID_LOW), request.View().I32(PT_BLANK_ID_HIGH)};
}

}  // namespace transit
