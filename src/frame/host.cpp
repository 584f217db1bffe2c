#include "frame/host.h"

#include <algorithm>
#include <cstdint>

#include "frame/descriptor.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

namespace {

PT_Handle ToHandle(WireHandle handle) {
  return reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(handle));
}

// A request with a record of `size` bytes whose reply is read only when the host answers true.
struct Request {
  explicit Request(std::uint32_t size) : record(size) {}
  bool Send(WireHandle handle, std::int32_t code) {
    return CallHost(handle, code, record.View(), nullptr);
  }
  RecordView View() { return record.View(); }
  OwnedRecord record;
};

std::int32_t AskInt(WireHandle handle, std::int32_t code, std::int32_t fallback) {
  Request request(13);
  return request.Send(handle, code) ? request.View().I32(9) : fallback;
}

std::optional<double> AskDouble(WireHandle handle, std::int32_t code) {
  Request request(17);
  if (!request.Send(handle, code)) return std::nullopt;
  return request.View().F64(9);
}

tRMTCall* CallOf(WireHandle handle) {
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->CallFor(handle) : nullptr;
}

}  // namespace

bool CallHost(WireHandle handle, std::int32_t code, RecordView record, std::int32_t* result) {
  SetResult(result, PT_RESULT_NO_HOST);
  const tPluginDescriptor& descriptor = PluginDescriptor();
  if (descriptor.HostCallback == nullptr || descriptor.BlankClass == nullptr) return false;
  try {
    const PT_Bool answer = descriptor.HostCallback(descriptor.BlankClass->GetTypeId(),
                                                   ToHandle(handle), code, record.Raw(), result);
    return (answer & 0xFF) != 0;
  } catch (...) {
    SetResult(result, PT_RESULT_ERROR);
    return false;
  }
}

bool ForwardKey(std::uint16_t& key, std::int32_t shift) {
  Request request(16);
  request.View().SetU16(9, key);
  request.View().SetI32(11, shift);
  if (!request.Send(0, PT_REQ_FORWARD_KEY)) return false;
  key = request.View().U16(9);
  return request.View().U8(15) == 1;
}

bool IsActivationRefused() {
  return AskInt(0, PT_REQ_ACTIVATION_REFUSED, 0) != 0;
}

tRMTSession* GetCurrentSession() {
  Request request(13);
  if (!request.Send(0, PT_REQ_CURRENT_SESSION)) return nullptr;
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->SessionFor(request.View().U32(9)) : nullptr;
}

std::int32_t GetHostParamInt(std::int32_t id, std::int32_t fallback) {
  Request request(21);
  request.View().SetI32(9, id);
  request.View().SetI32(13, 4);
  return request.Send(0, PT_REQ_HOST_PARAM) ? request.View().I32(17) : fallback;
}

std::string GetHostParamText(std::int32_t id, std::string_view fallback) {
  constexpr std::uint32_t kSize = 32790;
  constexpr std::int32_t kCapacity = 32768;
  Request request(kSize);
  RecordView view = request.View();
  view.SetI32(9, id);
  view.SetI32(13, kCapacity);
  const bool ok = request.Send(0, PT_REQ_HOST_PARAM);
  // The last four bytes stay zero, so the text ends inside the record whatever the host wrote.
  view.SetU32(kSize - 4, 0);
  if (!ok) return std::string(fallback);
  return view.FixedText(17, kSize - 17);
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
  Request request(78);
  request.View().SetFixedText(9, 65, text);
  return request.Send(0, PT_REQ_LOOKUP_CODE) ? request.View().I32(74) : -1;
}

bool RequestPrint(WireHandle blank, WireHandle reference, std::int32_t value, std::int32_t code) {
  Request request(17);
  request.View().SetU32(9, reference);
  request.View().SetI32(13, value);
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
  constexpr std::uint32_t kSize = 8206;
  Request request(kSize);
  request.View().SetI32(9, 2);
  if (!request.Send(blank, PT_REQ_RELOAD)) return std::nullopt;
  const std::int32_t length = std::clamp<std::int32_t>(request.View().I32(9), 0, kSize - 13);
  const auto bytes = request.View().Bytes(13, static_cast<std::size_t>(length));
  return std::string(bytes.begin(), bytes.end());
}

bool RequestShowText(WireHandle blank, std::string_view text) {
  constexpr std::size_t kMaxChars = 256;
  Request request(274);
  const std::size_t n = std::min(text.size(), kMaxChars);
  request.View().SetI32(9, static_cast<std::int32_t>(std::min(text.size() + 1, kMaxChars)));
  request.View().CopyIn(13, text.data(), n);
  request.View().SetU8(13 + n, 0);
  request.View().SetI32(270, 0);
  return request.Send(blank, PT_REQ_SHOW_TEXT);
}

tRMTCall* RequestCall(WireHandle blank, char side) {
  Request request(14);
  request.View().SetU8(9, static_cast<std::uint8_t>(side));
  if (!request.Send(blank, PT_REQ_GET_CALL)) return nullptr;
  return CallOf(request.View().U32(10));
}

tRMTConn* RequestConn(WireHandle blank) {
  Request request(13);
  if (!request.Send(blank, PT_REQ_GET_CONN)) return nullptr;
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->ConnFor(request.View().U32(9)) : nullptr;
}

bool RequestStatusChange(WireHandle blank, std::int32_t code) {
  return CallHost(blank, code);
}

WireHandle RequestDuplicate(WireHandle blank) {
  Request request(13);
  return request.Send(blank, PT_REQ_DUPLICATE) ? request.View().U32(9) : 0;
}

std::int32_t RequestTarCode(WireHandle blank) {
  return AskInt(blank, PT_REQ_TAR_CODE, 0);
}
std::int32_t RequestTarNumber(WireHandle blank) {
  return AskInt(blank, PT_REQ_TAR_NUMBER, -1);
}

std::string RequestTarText(WireHandle blank) {
  Request request(82);
  request.View().SetI32(9, 64);
  return request.Send(blank, PT_REQ_TAR_TEXT) ? request.View().FixedText(13, 65) : std::string();
}

std::optional<double> RequestHostDateTime(WireHandle blank) {
  return AskDouble(blank, PT_REQ_HOST_DATETIME);
}

BlankId RequestBlankId(WireHandle blank) {
  Request request(25);
  request.View().SetI32(9, 8);
  request.View().SetI32(13, -1);
  request.View().SetI32(17, -1);
  if (!request.Send(blank, PT_REQ_BLANK_ID)) return {};
  return {request.View().I32(13), request.View().I32(17)};
}

}  // namespace transit
