#include "frame/wrappers.h"

#include <algorithm>
#include <cstring>

#include "frame/host.h"
#include "frame/registry.h"

namespace transit {

namespace {

constexpr std::uint32_t kTextRecordSize = 146;
constexpr std::int32_t kTextCapacity = 128;
constexpr std::uint32_t kAddressRecordSize = 411;

tRMTCall* CallOf(WireHandle handle) {
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->CallFor(handle) : nullptr;
}

bool SendInt(WireHandle handle, std::int32_t code, std::int32_t value) {
  OwnedRecord record(13);
  record.View().SetI32(9, value);
  return CallHost(handle, code, record.View(), nullptr);
}

std::uint8_t AskByte(WireHandle handle, std::int32_t code, std::uint8_t fallback) {
  OwnedRecord record(13);
  return CallHost(handle, code, record.View(), nullptr) ? record.View().U8(9) : fallback;
}

tRMTCall* AskCall(WireHandle handle, std::int32_t code) {
  OwnedRecord record(13);
  if (!CallHost(handle, code, record.View(), nullptr)) return nullptr;
  return CallOf(record.View().U32(9));
}

}  // namespace

// ---- tRMTCall ---------------------------------------------------------------------------

std::int32_t tRMTCall::AskInt(std::int32_t code, std::int32_t fallback) {
  OwnedRecord record(13);
  return CallHost(Handle(), code, record.View(), nullptr) ? record.View().I32(9) : fallback;
}

std::string tRMTCall::AskText(std::int32_t code) {
  OwnedRecord record(kTextRecordSize);
  record.View().SetI32(9, kTextCapacity);
  if (!CallHost(Handle(), code, record.View(), nullptr)) return {};
  return record.View().FixedText(13, kTextRecordSize - 13);
}

std::int32_t tRMTCall::GetCallType() {
  return AskInt(PT_REQ_CALL_TYPE, 0);
}
std::uint8_t tRMTCall::GetCallState() {
  return AskByte(Handle(), PT_REQ_CALL_STATE, 0);
}
std::uint8_t tRMTCall::GetCallFlag() {
  return AskByte(Handle(), PT_REQ_CALL_FLAG, 0);
}
char tRMTCall::GetCallSide() {
  return static_cast<char>(AskByte(Handle(), PT_REQ_CALL_SIDE, ' '));
}
std::int32_t tRMTCall::GetCallValueB() {
  return AskInt(PT_REQ_CALL_VALUE_B, -1);
}

double tRMTCall::GetCallTime() {
  OwnedRecord record(17);
  return CallHost(Handle(), PT_REQ_CALL_TIME, record.View(), nullptr) ? record.View().F64(9) : -1.0;
}

std::int32_t tRMTCall::GetChannel() {
  return AskInt(PT_REQ_CALL_CHANNEL, -1);
}
std::string tRMTCall::GetCallNumber() {
  return AskText(PT_REQ_CALL_NUMBER);
}
std::int32_t tRMTCall::GetCallValueE() {
  return AskInt(PT_REQ_CALL_VALUE_E, -1);
}
std::int32_t tRMTCall::GetCallValueF() {
  return AskInt(PT_REQ_CALL_VALUE_F, -1);
}
bool tRMTCall::SetCallValue(std::int32_t value) {
  return SendInt(Handle(), PT_REQ_SET_CALL_VALUE, value);
}

std::optional<DialAddressEntry> tRMTCall::GetAddress() {
  OwnedRecord record(kAddressRecordSize);
  if (!CallHost(Handle(), PT_REQ_GET_ADDRESS, record.View(), nullptr) || record.View().U8(9) != 0) {
    return std::nullopt;
  }
  DialAddressEntry entry;
  std::memcpy(entry.Raw().data(), record.View().Bytes(10, DialAddressEntry::kSize).data(),
              DialAddressEntry::kSize);
  address_ = entry;
  return entry;
}

bool tRMTCall::SetAddress(const std::optional<DialAddressEntry>& entry) {
  OwnedRecord record(kAddressRecordSize);
  if (entry) {
    DialAddressEntry sent = *entry;
    const std::int32_t type = GetCallType();
    sent.SetChannel(type == 0 || type == 11 || type == 12 ? -1 : GetChannel());
    record.View().SetU8(9, 0);
    record.View().CopyIn(10, sent.Raw().data(), DialAddressEntry::kSize);
    address_ = sent;
  } else {
    record.View().SetU8(9, 1);
    address_.reset();
  }
  return CallHost(Handle(), PT_REQ_SET_ADDRESS, record.View(), nullptr);
}

bool tRMTCall::SetCallOption(std::uint8_t option) {
  return SendInt(Handle(), PT_REQ_SET_CALL_OPTION, option);
}
bool tRMTCall::IsCallReady() {
  return (AskInt(PT_REQ_CALL_READY, 0) & 0xFF) != 0;
}
bool tRMTCall::SetCallMode(std::uint8_t mode) {
  return SendInt(Handle(), PT_REQ_SET_CALL_MODE, mode);
}
bool tRMTCall::ReleaseCall() {
  return CallHost(Handle(), PT_REQ_RELEASE_CALL);
}
bool tRMTCall::ResetCall() {
  return CallHost(Handle(), PT_REQ_RESET_CALL);
}
std::string tRMTCall::GetCallText() {
  return AskText(PT_REQ_CALL_TEXT);
}
std::int32_t tRMTCall::GetCallValueA() {
  return AskInt(PT_REQ_CALL_VALUE_A, -1);
}
std::string tRMTCall::GetCallerNumber() {
  return AskText(PT_REQ_CALLER_NUMBER);
}

CallTarValues tRMTCall::GetCallTarValues() {
  OwnedRecord record(33);
  if (!CallHost(Handle(), PT_REQ_CALL_TAR_VALUES, record.View(), nullptr)) return {};
  CallTarValues values;
  values.a = record.View().I32(9);
  values.b = record.View().I32(13);
  std::memcpy(values.c.data(), record.View().Bytes(17, 8).data(), 8);
  std::memcpy(values.d.data(), record.View().Bytes(25, 8).data(), 8);
  return values;
}

std::string tRMTCall::GetCallInfo() {
  // The record says 14 bytes; the capacity field offers the host the whole allocation.
  constexpr std::int32_t kCapacity = 32769;
  OwnedRecord record(14, 13 + kCapacity);
  record.View().SetI32(9, kCapacity);
  if (!CallHost(Handle(), PT_REQ_CALL_INFO, record.View(), nullptr)) return {};
  const std::int32_t length = std::clamp<std::int32_t>(record.View().I32(9), 0, kCapacity);
  const auto bytes = record.View().Bytes(13, static_cast<std::size_t>(length));
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

// ---- tRMTConn ---------------------------------------------------------------------------

std::int32_t tRMTConn::GetConnState() {
  OwnedRecord record(13);
  return CallHost(Handle(), PT_REQ_CONN_STATE, record.View(), nullptr) ? record.View().I32(9) : -1;
}

bool tRMTConn::SetTalkWarning(bool warn) {
  return SendInt(Handle(), PT_REQ_TALK_WARNING, warn ? 1 : 0);
}

bool tRMTConn::ReleaseConn() {
  return CallHost(Handle(), PT_REQ_RELEASE_CONN);
}

// ---- tRMTSession ------------------------------------------------------------------------

tRMTSession::~tRMTSession() {
  if (Handle() != 0) CallHost(Handle(), PT_REQ_SESSION_RELEASED);
}

tRMTCall* tRMTSession::SessionCall() {
  return AskCall(Handle(), PT_REQ_SESSION_CALL);
}

bool tRMTSession::PassCall(tRMTCall* call) {
  return SendInt(Handle(), PT_REQ_PASS_CALL,
                 static_cast<std::int32_t>(call != nullptr ? call->Handle() : 0));
}

bool tRMTSession::OpenBracket() {
  return CallHost(Handle(), PT_REQ_OPEN_BRACKET);
}
bool tRMTSession::CloseBracket() {
  return CallHost(Handle(), PT_REQ_CLOSE_BRACKET);
}
bool tRMTSession::ReturnToOpenQueue() {
  return CallHost(Handle(), PT_REQ_RETURN_TO_QUEUE);
}

bool tRMTSession::AttachCall(tRMTCall* call, char side) {
  OwnedRecord record(14);
  record.View().SetU8(9, static_cast<std::uint8_t>(side));
  record.View().SetU32(10, call != nullptr ? call->Handle() : 0);
  return CallHost(Handle(), PT_REQ_ATTACH_CALL, record.View(), nullptr);
}

bool tRMTSession::SessionConnCommand() {
  return CallHost(Handle(), PT_REQ_SESSION_CONN);
}
tRMTCall* tRMTSession::SelectedCall() {
  return AskCall(Handle(), PT_REQ_SELECTED_CALL);
}

}  // namespace transit
