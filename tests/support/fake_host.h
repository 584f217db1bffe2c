// A fake workstation host for tests: installs a callback, records every request, answers from
// per-code handlers, and can deliver messages back into the plug-in while a request runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.h"
#include "transit_host.h"

namespace transit::testing {

class FakeHost {
 public:
  struct Request {
    std::int32_t type_id;
    WireHandle handle;
    std::int32_t code;
    // The record as the plug-in sent it (empty without a record).
    std::vector<std::uint8_t> bytes;
  };
  // Answers one request; the record may be empty (no record). Writes the reply into it.
  using Handler = std::function<bool(WireHandle handle, RecordView record)>;

  // Delivers into PT_ProcessMessage of the plug-in under test (linked in by default; an ABI
  // test sets the one it loaded).
  explicit FakeHost(PT_ProcessMessageFn deliver = nullptr);
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static PT_Bool PT_CALL Callback(std::int32_t type_id, PT_Handle handle, std::int32_t code,
                                  PT_MessageRecord* record, std::int32_t* result);

  // Handlers by request code; codes without one are refused.
  void On(std::int32_t code, Handler handler) { handlers_[code] = std::move(handler); }
  // Host parameters answered by request 5.
  void SetParam(std::int32_t id, std::int32_t value) { int_params_[id] = value; }
  void SetTextParam(std::int32_t id, std::string value) { text_params_[id] = std::move(value); }
  // Runs inside every request before it is answered (a host misusing the exports meanwhile).
  void BeforeEach(std::function<void(std::int32_t code)> hook) { before_each_ = std::move(hook); }
  // Refuses every request, handlers or not.
  void RefuseAll(bool refuse) { refuse_all_ = refuse; }
  // Raises from inside the callback (the plug-in must survive it).
  void ThrowOnRequests(bool value) { throw_ = value; }

  const std::vector<Request>& Requests() const { return requests_; }
  std::vector<std::int32_t> Codes() const;
  std::size_t CountOf(std::int32_t code) const;
  void ClearRequests() { requests_.clear(); }

  // Sends a message to the plug-in as the host would.
  bool Deliver(WireHandle handle, std::int32_t code, RecordView record,
               std::int32_t* result = nullptr);

 private:
  bool Answer(WireHandle handle, std::int32_t code, RecordView record);

  PT_ProcessMessageFn deliver_;
  std::map<std::int32_t, Handler> handlers_;
  std::map<std::int32_t, std::int32_t> int_params_;
  std::map<std::int32_t, std::string> text_params_;
  std::vector<Request> requests_;
  std::function<void(std::int32_t code)> before_each_;
  bool refuse_all_ = false;
  bool throw_ = false;
};

// A message record built by the test, as a host would build it.
class Message {
 public:
  explicit Message(std::uint32_t size) : record_(size) {}
  RecordView View() { return record_.View(); }
  PT_MessageRecord* Raw() { return record_.Raw(); }
  Message& I32(std::size_t at, std::int32_t v) {
    View().SetI32(at, v);
    return *this;
  }
  Message& U8(std::size_t at, std::uint8_t v) {
    View().SetU8(at, v);
    return *this;
  }
  std::int32_t ResultCode() { return View().I32(PT_REC_RESULT); }
  bool Success() { return View().U8(PT_REC_SUCCESS) != 0; }

 private:
  OwnedRecord record_;
};

// Class message 2 as a host sends it: a blank with id 5/16 of `session`, from `text` (none when
// empty).
inline Message CreateBlankMessage(WireHandle host_handle, WireHandle session,
                                  std::string_view text) {
  Message m(static_cast<std::uint32_t>(PT_CREATE_MIN_SIZE + text.size()));
  m.I32(PT_CREATE_HOST_HANDLE, static_cast<std::int32_t>(host_handle))
      .I32(PT_CREATE_SESSION, static_cast<std::int32_t>(session))
      .I32(PT_CREATE_ID_LOW, 5)
      .I32(PT_CREATE_ID_HIGH, 16);
  if (!text.empty()) {
    m.I32(PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text.size()))
        .I32(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
    m.View().CopyIn(PT_CREATE_MIN_SIZE, text.data(), text.size());
  }
  return m;
}

// Answers what a host knows of its blanks: the order number 4000 + the host's handle, the
// creation time 16 December 2026 09:05:00, and the identifiers 5/16 the tariff engine needs.
void AnswerBlankDetails(FakeHost& host);

inline PT_Handle AsHandle(WireHandle h) {
  return reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(h));
}

}  // namespace transit::testing
