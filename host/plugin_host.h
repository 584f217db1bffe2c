// The plug-in host: loads the library by path, checks its three exports, starts it, answers its
// requests from handlers keyed by request code, and sends it messages.
//
//   PluginHost host;
//   if (const Status loaded = host.Load(path); !loaded) { ... loaded.Error() ... }
//   host.On(PT_REQ_ORDER_NUMBER, [](Handle blank, Rec r) {
//     r.SetI32(PT_ASK_VALUE, 7);
//     return true;
//   });
//   if (host.Initialize()) Handle blank = host.CreateBlank({...});
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "result.h"
#include "wire.h"

namespace desk {

class PluginHost {
 public:
  // Answers one request; false makes the plug-in use the request's value on failure.
  using Handler = std::function<bool(Handle handle, Rec record)>;

  PluginHost() = default;
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;
  ~PluginHost();

  // Loads the library and looks up the exports; an error text a user can act on.
  Status Load(const std::string& path);
  // Starts the plug-in with the host's main window (the owner of its forms; none for a host
  // without a screen); only one plug-in host may be started in a process at a time.
  Status Initialize(PT_Handle main_window = nullptr);
  // Shuts the plug-in down (once); the library stays loaded until destruction.
  void Finalize();

  void On(std::int32_t code, Handler handler) { handlers_[code] = std::move(handler); }

  std::int32_t TypeId() const { return type_id_; }
  std::int32_t KindId() const { return PT_KIND_ID(type_id_); }
  const std::string& TypeName() const { return type_name_; }

  // Delivers one message; the plug-in's answer (result code in `result`).
  bool Send(Handle handle, std::int32_t code, Rec record, std::int32_t* result = nullptr);

  struct NewBlank {
    Handle host_handle = 0;
    Handle session = 0;
    std::int32_t id_low = 0;
    std::int32_t id_high = 0;
    std::optional<std::string> data_text;  // none for a new empty blank
  };
  // Class message 2; the blank's reference, 0 when the plug-in refused (result in `result`).
  Handle CreateBlank(const NewBlank& blank, std::int32_t* result = nullptr);
  bool ReleaseBlank(Handle reference);
  // Blank message 0x30001; none when the plug-in refused.
  std::optional<std::string> DataText(Handle reference);
  // A blank message whose reply is a flag at +9 (archive, annul, can-connect...).
  bool Flag(Handle reference, std::int32_t code, std::int32_t arg = 0);
  // A blank message with an int32 argument and a byte (events, ticks, talk time).
  bool Event(Handle reference, std::int32_t code, std::int32_t arg = 0, std::uint8_t byte = 0);
  bool SetIntProperty(Handle reference, std::int32_t property, std::int32_t value);
  std::optional<std::int32_t> IntProperty(Handle reference, std::int32_t property);
  std::optional<double> DoubleProperty(Handle reference, std::int32_t property);
  struct MacroValue {
    std::uint8_t type = 0;
    std::string data;
  };
  std::optional<MacroValue> Macro(Handle reference, std::string_view name);
  // Form message 0x50004: the one-line description of a blank given by its data text.
  std::optional<std::string> ShortInfo(std::string_view data_text);
  // Form message 0x50001: the form shows the data text read-only; its window id, 0 when none.
  std::uint32_t Preview(std::string_view data_text);

  // Answers a request as the plug-in's callback does (counted like one); for checking handlers.
  bool Request(Handle handle, std::int32_t code, Rec record) {
    return Answer(handle, code, record);
  }

  // What a handler raised, which the plug-in only saw as a failed request: the first since the
  // last call, taken (none when every handler returned).
  std::exception_ptr TakeFailure() { return std::exchange(failure_, nullptr); }

  // Told of every request once it is answered (the screen follows the blank it shows).
  std::function<void(Handle handle, std::int32_t code)> on_request;

  // What the host was asked, by the message that caused it: every message sent, by code, and
  // every request, grouped under the outermost message being delivered when it came (code 0
  // for a request outside any message, from the form's own events).
  struct Traffic {
    std::map<std::int32_t, std::uint64_t> messages;
    std::map<std::int32_t, std::map<std::int32_t, std::uint64_t>> requests;
    // What came after `before` was taken.
    Traffic Since(const Traffic& before) const;
  };
  const Traffic& Counts() const { return traffic_; }

  // Requests seen: all, by code, and tariff records by kind.
  std::uint64_t Requests() const { return requests_; }
  std::uint64_t TariffRequests() const { return tariff_requests_; }
  const std::map<std::int32_t, std::uint64_t>& ByCode() const { return by_code_; }

 private:
  static PT_Bool PT_CALL Callback(std::int32_t type_id, PT_Handle handle, std::int32_t code,
                                  PT_MessageRecord* record, std::int32_t* result);
  bool Answer(Handle handle, std::int32_t code, Rec record);
  // Gets a property into an 8-byte value area; the answered record, or nothing on refusal.
  std::optional<Buffer> ReadProperty(Handle reference, std::int32_t property);

  void* library_ = nullptr;
  PT_InitializeFn initialize_ = nullptr;
  PT_ProcessMessageFn process_ = nullptr;
  PT_FinalizeFn finalize_ = nullptr;
  bool started_ = false;
  std::int32_t type_id_ = 0;
  std::string type_name_;
  std::map<std::int32_t, Handler> handlers_;
  std::uint64_t requests_ = 0;
  std::uint64_t tariff_requests_ = 0;
  std::map<std::int32_t, std::uint64_t> by_code_;
  Traffic traffic_;
  int depth_ = 0;               // messages being delivered, the host's own re-entry included
  std::int32_t outermost_ = 0;  // the code of the outermost one
  std::exception_ptr failure_;
};

}  // namespace desk
