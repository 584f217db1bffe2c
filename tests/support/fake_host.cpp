/*
 * Runs the fake host. The static Callback reaches the most recently constructed FakeHost through
 * one global pointer. It copies each request, runs the BeforeEach hook, throws if asked to, and
 * then answers. Answer tries, in order, refuse-all, a per-code handler and the stored host
 * parameters. Deliver sends messages the other way, into the plug-in, through the function chosen
 * at construction.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <stdexcept>

#include "base/datetime.h"

namespace transit::testing {

namespace {
// Points to the newest FakeHost. The destructor clears it only if it still points to that host, so
// destroying an older host leaves a newer one current.
FakeHost* g_current = nullptr;
}  // namespace

FakeHost::FakeHost(PT_ProcessMessageFn deliver)
    : deliver_(deliver != nullptr ? deliver : &PT_ProcessMessage) {
  g_current = this;
}

FakeHost::~FakeHost() {
  if (g_current == this) g_current = nullptr;
}

PT_Bool PT_CALL FakeHost::Callback(std::int32_t type_id, PT_Handle handle, std::int32_t code,
                                   PT_MessageRecord* raw, std::int32_t* result) {
  FakeHost* host = g_current;
  // With no current host, every request is refused and the result is left unwritten.
  if (host == nullptr) return 0;
  const RecordView record = RecordView::OfHost(raw);
  const auto wire = static_cast<WireHandle>(reinterpret_cast<std::uintptr_t>(handle));
  Request request{type_id, wire, code, {}};
  // The bytes are copied before the hook and the answer run, so Requests() shows what the plug-in
  // sent, not the reply written into it.
  if (record) {
    const auto bytes = record.Bytes(0, record.Size());
    request.bytes.assign(bytes.begin(), bytes.end());
  }
  host->requests_.push_back(std::move(request));
  if (host->before_each_) host->before_each_(code);
  // The throw comes after recording and after the hook, so a request that raises is still listed.
  if (host->throw_) throw std::runtime_error("host failure");
  const bool ok = host->Answer(wire, code, record);
  if (result != nullptr) *result = ok ? 0 : 2;
  return ok ? 1 : 0;
}

bool FakeHost::Answer(WireHandle handle, std::int32_t code, RecordView record) {
  // A handler for PT_REQ_HOST_PARAM takes precedence over the stored parameters; refuse-all takes
  // precedence over both.
  if (refuse_all_) return false;
  if (const auto it = handlers_.find(code); it != handlers_.end()) {
    return it->second(handle, record);
  }
  if (code == PT_REQ_HOST_PARAM && record) {
    const std::int32_t id = record.I32(PT_HPARAM_ID);
    // For an id set both ways, the integer parameter wins.
    if (const auto it = int_params_.find(id); it != int_params_.end()) {
      record.SetI32(PT_HPARAM_VALUE, it->second);
      return true;
    }
    if (const auto it = text_params_.find(id); it != text_params_.end()) {
      // The text fills everything from the value's offset up to the end of the record.
      record.SetFixedText(PT_HPARAM_VALUE, record.Size() - PT_HPARAM_VALUE, it->second);
      return true;
    }
  }
  return false;
}

std::vector<std::int32_t> FakeHost::Codes() const {
  std::vector<std::int32_t> codes;
  for (const Request& r : requests_) codes.push_back(r.code);
  return codes;
}

std::size_t FakeHost::CountOf(std::int32_t code) const {
  return static_cast<std::size_t>(std::count_if(
      requests_.begin(), requests_.end(), [code](const Request& r) { return r.code == code; }));
}

bool FakeHost::Deliver(WireHandle handle, std::int32_t code, RecordView record,
                       std::int32_t* result) {
  return deliver_(AsHandle(handle), code, record.Raw(), result) != 0;
}

void AnswerBlankDetails(FakeHost& host) {
  host.On(PT_REQ_ORDER_NUMBER, [](WireHandle handle, RecordView r) {
    // For example, host handle 0x100 (256) gives order number 4256.
    r.SetI32(PT_BLANK_ARG, static_cast<std::int32_t>(4000 + handle));
    return true;
  });
  host.On(PT_REQ_CREATE_TIME, [](WireHandle, RecordView r) {
    r.SetF64(PT_BLANK_ARG, EncodeDateTime(2026, 12, 16, 9, 5, 0, 0));
    return true;
  });
  host.On(PT_REQ_BLANK_ID, [](WireHandle, RecordView r) {
    r.SetI32(13, 5);
    r.SetI32(17, 16);
    return true;
  });
}

}  // namespace transit::testing
