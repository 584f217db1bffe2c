/*
 * Loads a plug-in shared library, finds its initialize, process-message and finalize entry points,
 * and drives it through them. Outgoing messages go through Send, which counts each code and tracks
 * nesting depth. Requests the plug-in makes back come in through a static Callback, reach the
 * single started host through g_started, and are answered by handlers registered per request code.
 * Each outgoing request builds a zeroed-size Buffer, fills fixed fields plus an optional trailing
 * text area, and reads the plug-in's answer back from the same record.
 */
#include "plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace desk {

namespace {
// The plug-in's callback carries no context: the started host answers it.
PluginHost* g_started = nullptr;
}  // namespace

PluginHost::~PluginHost() {
  Finalize();
  // The library is opened with RTLD_NODELETE, so this dlclose does not unmap it.
  if (library_ != nullptr) dlclose(library_);
}

Status PluginHost::Load(const std::string& path) {
  struct stat info {};
  // Checking for the file first gives a plain message instead of dlerror's text for a missing
  // path.
  if (stat(path.c_str(), &info) != 0) return Fail("no plug-in library at " + path);
  // Once loaded, the plug-in stays: it brings Qt's libraries, which cannot be unloaded and loaded
  // again in one process (Qt's type registry would point into unloaded code), and a desk that
  // restarts its plug-in in the same process would crash.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library_ == nullptr) {
    const char* why = dlerror();
    return Fail(path + " is not a loadable library: " + (why != nullptr ? why : "unknown error"));
  }
  initialize_ = reinterpret_cast<PT_InitializeFn>(dlsym(library_, PT_INITIALIZE_NAME));
  process_ = reinterpret_cast<PT_ProcessMessageFn>(dlsym(library_, PT_PROCESS_MESSAGE_NAME));
  finalize_ = reinterpret_cast<PT_FinalizeFn>(dlsym(library_, PT_FINALIZE_NAME));
  if (initialize_ == nullptr || process_ == nullptr || finalize_ == nullptr) {
    dlclose(library_);
    // Clearing library_ and the failed lookup leaves initialize_ null, so a later Initialize
    // reports that no plug-in is loaded.
    library_ = nullptr;
    return Fail(path + " is not a transit plug-in: it lacks " PT_INITIALIZE_NAME
                       ", " PT_PROCESS_MESSAGE_NAME " or " PT_FINALIZE_NAME);
  }
  return Done{};
}

Status PluginHost::Initialize(PT_Handle main_window) {
  if (initialize_ == nullptr) return Fail("no plug-in loaded");
  if (g_started != nullptr) return Fail("another plug-in host is running in this process");
  // g_started is set before the call, so a request the plug-in makes while it initializes already
  // reaches this host. It is reset if the start fails, so another host may start later.
  g_started = this;
  const char* name = nullptr;
  std::int32_t result = -1;
  if (initialize_(main_window, &type_id_, &name, &Callback, &result) == 0) {
    g_started = nullptr;
    return Fail("the plug-in failed to start (result " + std::to_string(result) + ")");
  }
  type_name_ = name != nullptr ? name : "";
  started_ = true;
  return Done{};
}

void PluginHost::Finalize() {
  if (!started_) return;
  // started_ is cleared before finalize_ runs, so Send refuses messages during shutdown. Callbacks
  // still reach this host until g_started is reset afterwards.
  started_ = false;
  std::int32_t result = 0;
  finalize_(&result);
  if (g_started == this) g_started = nullptr;
}

PT_Bool PT_CALL PluginHost::Callback(std::int32_t, PT_Handle handle, std::int32_t code,
                                     PT_MessageRecord* record, std::int32_t* result) {
  PluginHost* host = g_started;
  bool ok = false;
  if (host != nullptr) {
    try {
      ok = host->Answer(FromPtHandle(handle), code, Rec::OfPlugin(record));
    } catch (...) {
      ok = false;  // nothing the host raises may cross into the plug-in
      // Only the first exception is kept. Later ones in the same run are dropped.
      if (!host->failure_) host->failure_ = std::current_exception();
    }
  }
  if (result != nullptr) *result = ok ? PT_RESULT_DONE : PT_RESULT_FAILED;
  return ok ? 1 : 0;
}

bool PluginHost::Answer(Handle handle, std::int32_t code, Rec record) {
  ++requests_;
  ++by_code_[code];
  // A request that arrives while a Send is in progress is grouped under the code of the outermost
  // message. One that arrives outside any Send is grouped under 0.
  ++traffic_.requests[depth_ > 0 ? outermost_ : 0][code];
  if (code == PT_REQ_TARIFF) ++tariff_requests_;
  const auto it = handlers_.find(code);
  // A code without a handler is answered as failed. on_request is called either way, after the
  // handler.
  const bool answer = it != handlers_.end() && it->second(handle, record);
  if (on_request) on_request(handle, code);
  return answer;
}

bool PluginHost::Send(Handle handle, std::int32_t code, Rec record, std::int32_t* result) {
  if (!started_) return false;
  std::int32_t local = 0;
  ++traffic_.messages[code];
  // Only the outermost Send records its code, so nested sends made from callbacks keep the
  // attribution to the message that started them.
  if (depth_ == 0) outermost_ = code;
  ++depth_;
  const bool answer =
      process_(ToPtHandle(handle), code, record.Raw(), result != nullptr ? result : &local) != 0;
  --depth_;
  return answer;
}

// Only counts that grew are kept, as the difference. Codes absent now or unchanged since `before`
// do not appear.
PluginHost::Traffic PluginHost::Traffic::Since(const Traffic& before) const {
  Traffic out;
  for (const auto& [code, n] : messages) {
    const auto it = before.messages.find(code);
    const std::uint64_t was = it == before.messages.end() ? 0 : it->second;
    if (n > was) out.messages[code] = n - was;
  }
  for (const auto& [outer, by_code] : requests) {
    const auto group = before.requests.find(outer);
    for (const auto& [code, n] : by_code) {
      std::uint64_t was = 0;
      if (group != before.requests.end()) {
        const auto it = group->second.find(code);
        if (it != group->second.end()) was = it->second;
      }
      if (n > was) out.requests[outer][code] = n - was;
    }
  }
  return out;
}

Handle PluginHost::CreateBlank(const NewBlank& blank, std::int32_t* result) {
  const std::size_t text_size = blank.data_text ? blank.data_text->size() : 0;
  Buffer message(PT_CREATE_MIN_SIZE + text_size);
  Rec r = message.View();
  r.SetU32(PT_CREATE_HOST_HANDLE, blank.host_handle);
  r.SetU32(PT_CREATE_SESSION, blank.session);
  r.SetI32(PT_CREATE_ID_LOW, blank.id_low);
  r.SetI32(PT_CREATE_ID_HIGH, blank.id_high);
  // The data text follows the fixed fields at PT_CREATE_MIN_SIZE, and its length and offset are
  // written only when there is text.
  if (text_size > 0) {
    r.SetI32(PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text_size));
    r.SetI32(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
    r.SetBytes(PT_CREATE_MIN_SIZE, *blank.data_text);
  }
  if (!Send(0, PT_MSG_CREATE_BLANK, r, result)) return 0;
  // The plug-in writes the new blank's reference into the same record. A refused message gives 0.
  return r.U32(PT_CREATE_REFERENCE);
}

bool PluginHost::ReleaseBlank(Handle reference) {
  return Send(reference, PT_MSG_RELEASE_BLANK, Rec());
}

std::optional<std::string> PluginHost::DataText(Handle reference) {
  // At most four tries. When the plug-in answers TOO_SMALL, it writes the length it needs into the
  // capacity field, and the buffer grows to that length up to 1 << 24 bytes. For example, a
  // 20000-byte text fails at 8192 and succeeds on the second try with capacity 20000.
  std::int32_t capacity = 8192;
  for (int attempt = 0; attempt < 4; ++attempt) {
    Buffer message(PT_DATA_TEXT_BUFFER + static_cast<std::size_t>(capacity) + 1);
    Rec r = message.View();
    r.SetI32(PT_DATA_TEXT_CAPACITY, capacity);
    std::int32_t result = 0;
    const bool ok = Send(reference, PT_MSG_DATA_TEXT, r, &result);
    const std::int32_t length = r.I32(PT_DATA_TEXT_CAPACITY);
    if (ok && length >= 0 && length <= capacity) {
      return r.Bytes(PT_DATA_TEXT_BUFFER, static_cast<std::size_t>(length));
    }
    // A text longer than the buffer: the plug-in tells the length it needs.
    if (result != PT_RESULT_TOO_SMALL || length <= capacity || length > (1 << 24))
      return std::nullopt;
    capacity = length;
  }
  return std::nullopt;
}

bool PluginHost::Flag(Handle reference, std::int32_t code, std::int32_t arg) {
  Buffer message(PT_BLANK_FLAG_MIN_SIZE + 4);
  Rec r = message.View();
  r.SetI32(PT_BLANK_ARG, arg);
  // The argument slot carries the plug-in's answer back. True only when the message is accepted
  // and the answer is nonzero.
  return Send(reference, code, r) && r.I32(PT_BLANK_ARG) != 0;
}

bool PluginHost::Event(Handle reference, std::int32_t code, std::int32_t arg, std::uint8_t byte) {
  Buffer message(PT_CALL_EVENT_MIN_SIZE);
  Rec r = message.View();
  r.SetI32(PT_BLANK_ARG, arg);
  r.SetU8(PT_BLANK_ARG2, byte);
  return Send(reference, code, r);
}

bool PluginHost::SetIntProperty(Handle reference, std::int32_t property, std::int32_t value) {
  Buffer message(PT_PROP_MIN_SIZE + 4);
  Rec r = message.View();
  r.SetI32(PT_PROP_CODE, property);
  r.SetI32(PT_PROP_CAPACITY, 4);
  r.SetI32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  // The value sits right after the header, where the offset field points, in a 4-byte area.
  r.SetI32(PT_PROP_MIN_SIZE, value);
  return Send(reference, PT_MSG_SET_PROPERTY, r);
}

std::optional<Buffer> PluginHost::ReadProperty(Handle reference, std::int32_t property) {
  Buffer message(PT_PROP_MIN_SIZE + 8);
  Rec r = message.View();
  r.SetI32(PT_PROP_CODE, property);
  // An 8-byte area holds either an int or a double. The whole buffer is returned so that
  // IntProperty and DoubleProperty each read their own type at PT_PROP_MIN_SIZE.
  r.SetI32(PT_PROP_CAPACITY, 8);
  r.SetI32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
  if (!Send(reference, PT_MSG_GET_PROPERTY, r)) return std::nullopt;
  return message;
}

std::optional<std::int32_t> PluginHost::IntProperty(Handle reference, std::int32_t property) {
  std::optional<Buffer> message = ReadProperty(reference, property);
  if (!message) return std::nullopt;
  return message->View().I32(PT_PROP_MIN_SIZE);
}

std::optional<double> PluginHost::DoubleProperty(Handle reference, std::int32_t property) {
  std::optional<Buffer> message = ReadProperty(reference, property);
  if (!message) return std::nullopt;
  return message->View().F64(PT_PROP_MIN_SIZE);
}

std::optional<PluginHost::MacroValue> PluginHost::Macro(Handle reference, std::string_view name) {
  constexpr std::uint16_t kCapacity = 2048;
  constexpr std::size_t kArea = PT_MACRO_MIN_SIZE;
  Buffer message(kArea + PT_VALUE_AREA_HEADER + kCapacity);
  Rec r = message.View();
  r.SetU32(PT_MACRO_BLANK, reference);
  r.SetText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE, name);
  r.SetI32(PT_MACRO_AREA_SIZE, PT_VALUE_AREA_HEADER + kCapacity);
  r.SetI32(PT_MACRO_AREA_OFFSET, static_cast<std::int32_t>(kArea));
  r.SetI32(PT_MACRO_KIND_ID, KindId());
  // The area's length field starts at its capacity, and the plug-in overwrites it with the value's
  // length. A type of 0 means there is no value, and a reported length above capacity is cut to
  // 2048.
  r.SetU16(kArea + PT_VALUE_AREA_LENGTH, kCapacity);
  if (!Send(0, PT_MSG_MACRO_VALUE, r) || r.U8(kArea + PT_VALUE_AREA_TYPE) == 0) return std::nullopt;
  const auto length =
      std::min<std::uint16_t>(r.Get<std::uint16_t>(kArea + PT_VALUE_AREA_LENGTH), kCapacity);
  return MacroValue{r.U8(kArea + PT_VALUE_AREA_TYPE),
                    r.Bytes(kArea + PT_VALUE_AREA_HEADER, length)};
}

std::optional<std::string> PluginHost::ShortInfo(std::string_view data_text) {
  Buffer message(PT_SHORT_INFO_MIN_SIZE + data_text.size());
  Rec r = message.View();
  if (!data_text.empty()) {
    r.SetI32(PT_SHORT_INFO_LENGTH, static_cast<std::int32_t>(data_text.size()));
    r.SetI32(PT_SHORT_INFO_OFFSET, PT_SHORT_INFO_MIN_SIZE);
    r.SetBytes(PT_SHORT_INFO_MIN_SIZE, data_text);
  }
  if (!Send(0, PT_MSG_FORM_SHORT_INFO, r)) return std::nullopt;
  // The result is read from the text field the plug-in filled in the same record.
  return r.Text(PT_SHORT_INFO_TEXT, PT_SHORT_INFO_TEXT_SIZE);
}

std::uint32_t PluginHost::Preview(std::string_view data_text) {
  Buffer message(PT_PREVIEW_MIN_SIZE + data_text.size());
  Rec r = message.View();
  if (!data_text.empty()) {
    r.SetI32(PT_PREVIEW_TEXT_LENGTH, static_cast<std::int32_t>(data_text.size()));
    r.SetI32(PT_PREVIEW_TEXT_OFFSET, PT_PREVIEW_MIN_SIZE);
    r.SetBytes(PT_PREVIEW_MIN_SIZE, data_text);
  }
  // 0 means the plug-in refused. Otherwise the window field the plug-in wrote is returned.
  if (!Send(0, PT_MSG_FORM_PREVIEW, r)) return 0;
  return r.U32(PT_PREVIEW_WINDOW);
}

}  // namespace desk
