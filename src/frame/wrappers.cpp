/*
 * Wrappers that turn each call, connection and session operation into a host request. Each method
 * builds a zero-filled OwnedRecord of the request's size and fills its input fields. It then
 * passes the record to CallHost with the wrapper's handle and, on success, reads the answer back
 * through the bounds-checked view; on failure it returns a fixed fallback. Call handles that the
 * host answers are turned into registry wrappers through CallOf, so a handle maps to one tRMTCall
 * until the registry drops it.
 */
#include "frame/wrappers.h"

#include <algorithm>

#include "frame/host.h"
#include "frame/registry.h"

namespace transit {

namespace {

// The call types whose address the host takes without a channel.
bool AddressWithoutChannel(std::int32_t call_type) {
  // Used by SetAddress: for these types it sends PT_DIAL_NO_CHANNEL and never asks the host for
  // the channel.
  return call_type == 0 || call_type == 11 || call_type == 12;
}

tRMTCall* CallOf(WireHandle handle) {
  // Outside the registry's life there is no wrapper; handle 0 also yields null through CallFor.
  auto* manager = ObjectManager();
  return manager != nullptr ? manager->CallFor(handle) : nullptr;
}

bool SendInt(WireHandle handle, std::int32_t code, std::int32_t value) {
  OwnedRecord record(PT_ASK_INT_SIZE);
  record.View().SetI32(PT_ASK_VALUE, value);
  return CallHost(handle, code, record.View(), nullptr);
}

std::uint8_t AskByte(WireHandle handle, std::int32_t code, std::uint8_t fallback) {
  OwnedRecord record(PT_ASK_INT_SIZE);
  // Reads only the first byte of the int-sized answer field. A failed request returns the
  // fallback.
  return CallHost(handle, code, record.View(), nullptr) ? record.View().U8(PT_ASK_VALUE) : fallback;
}

tRMTCall* AskCall(WireHandle handle, std::int32_t code) {
  OwnedRecord record(PT_ASK_INT_SIZE);
  if (!CallHost(handle, code, record.View(), nullptr)) return nullptr;
  // The pointer belongs to the registry, and DropCallWrappers may destroy it once no plug-in code
  // is running.
  return CallOf(record.View().U32(PT_ASK_VALUE));
}

}  // namespace

// ---- tRMTCall ---------------------------------------------------------------------------

std::int32_t tRMTCall::AskInt(std::int32_t code, std::int32_t fallback) {
  OwnedRecord record(PT_ASK_INT_SIZE);
  // A failed request yields the caller's fallback, not the zero of the fresh record.
  return CallHost(Handle(), code, record.View(), nullptr) ? record.View().I32(PT_ASK_VALUE)
                                                          : fallback;
}

std::string tRMTCall::AskText(std::int32_t code) {
  OwnedRecord record(PT_CALL_TEXT_SIZE);
  // The capacity field tells the host how many characters it may write. The text is read over the
  // rest of the record up to the first zero, so an unterminated answer still stays inside it.
  record.View().SetI32(PT_CALL_TEXT_CAPACITY, PT_CALL_TEXT_MAX_CHARS);
  if (!CallHost(Handle(), code, record.View(), nullptr)) return {};
  return record.View().FixedText(PT_CALL_TEXT_TEXT, PT_CALL_TEXT_SIZE - PT_CALL_TEXT_TEXT);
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
  // A failed request answers a space.
  return static_cast<char>(AskByte(Handle(), PT_REQ_CALL_SIDE, ' '));
}
std::int32_t tRMTCall::GetCallValueB() {
  return AskInt(PT_REQ_CALL_VALUE_B, -1);
}

double tRMTCall::GetCallTime() {
  OwnedRecord record(PT_ASK_DOUBLE_SIZE);
  return CallHost(Handle(), PT_REQ_CALL_TIME, record.View(), nullptr)
             ? record.View().F64(PT_ASK_VALUE)
             : -1.0;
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
  OwnedRecord record(PT_ADDRESS_SIZE);
  // A failed request and a nonzero absent flag both give no address.
  if (!CallHost(Handle(), PT_REQ_GET_ADDRESS, record.View(), nullptr) ||
      record.View().U8(PT_ADDRESS_ABSENT) != 0) {
    return std::nullopt;
  }
  // Parsed from its own sub-view, so DialAddressEntry cannot read past its kSize bytes; the result
  // is also kept in address_.
  address_ = DialAddressEntry::From(record.View().Sub(PT_ADDRESS_ENTRY, DialAddressEntry::kSize));
  return address_;
}

bool tRMTCall::SetAddress(const std::optional<DialAddressEntry>& entry) {
  OwnedRecord record(PT_ADDRESS_SIZE);
  if (entry) {
    DialAddressEntry sent = *entry;
    // The copy's channel is overwritten. This always costs one extra host request for the call
    // type, and a second one for the channel unless that type takes none.
    sent.SetChannel(AddressWithoutChannel(GetCallType()) ? PT_DIAL_NO_CHANNEL : GetChannel());
    record.View().SetU8(PT_ADDRESS_ABSENT, 0);
    sent.WriteTo(record.View().Sub(PT_ADDRESS_ENTRY, DialAddressEntry::kSize));
    // address_ changes before the host answers, so it holds the sent entry even when CallHost
    // fails.
    address_ = sent;
  } else {
    record.View().SetU8(PT_ADDRESS_ABSENT, 1);
    address_.reset();
  }
  return CallHost(Handle(), PT_REQ_SET_ADDRESS, record.View(), nullptr);
}

bool tRMTCall::SetCallOption(std::uint8_t option) {
  return SendInt(Handle(), PT_REQ_SET_CALL_OPTION, option);
}
bool tRMTCall::IsCallReady() {
  // Only the low byte of the answer counts, so an answer of 0x100 reads as not ready.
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
  OwnedRecord record(PT_CALL_TAR_SIZE);
  if (!CallHost(Handle(), PT_REQ_CALL_TAR_VALUES, record.View(), nullptr)) return {};
  const RecordView view = record.View();
  CallTarValues values;
  values.ident_value = view.I32(PT_CALL_TAR_IDENT_VALUE);
  values.close_value = view.I32(PT_CALL_TAR_CLOSE_VALUE);
  values.call_time = view.F64(PT_CALL_TAR_CALL_TIME);
  values.close_data = view.U64(PT_CALL_TAR_CLOSE_DATA);
  return values;
}

std::string tRMTCall::GetCallInfo() {
  // The record says 14 bytes; the capacity field offers the host the whole allocation.
  OwnedRecord record(PT_CALL_INFO_SIZE, PT_CALL_INFO_ALLOCATED);
  record.View().SetI32(PT_CALL_INFO_LENGTH, PT_CALL_INFO_CAPACITY);
  if (!CallHost(Handle(), PT_REQ_CALL_INFO, record.View(), nullptr)) return {};
  // The answered length is clamped to 0 through the capacity before slicing. Bytes can reach that
  // far because the view spans the whole allocation, not just the Size field. An answer of -5
  // gives an empty string.
  const std::int32_t length =
      std::clamp<std::int32_t>(record.View().I32(PT_CALL_INFO_LENGTH), 0, PT_CALL_INFO_CAPACITY);
  const auto bytes = record.View().Bytes(PT_CALL_INFO_TEXT, static_cast<std::size_t>(length));
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

// ---- tRMTConn ---------------------------------------------------------------------------

std::int32_t tRMTConn::GetConnState() {
  OwnedRecord record(PT_ASK_INT_SIZE);
  // -1 on failure.
  return CallHost(Handle(), PT_REQ_CONN_STATE, record.View(), nullptr)
             ? record.View().I32(PT_ASK_VALUE)
             : -1;
}

bool tRMTConn::SetTalkWarning(bool warn) {
  return SendInt(Handle(), PT_REQ_TALK_WARNING, warn ? 1 : 0);
}

bool tRMTConn::ReleaseConn() {
  return CallHost(Handle(), PT_REQ_RELEASE_CONN);
}

// ---- tRMTSession ------------------------------------------------------------------------

tRMTSession::~tRMTSession() {
  // Sessions leave the registry only through Release or Clear, since DropCallWrappers skips them.
  // Either way the host receives this request at that point.
  if (Handle() != 0) CallHost(Handle(), PT_REQ_SESSION_RELEASED);
}

tRMTCall* tRMTSession::SessionCall() {
  return AskCall(Handle(), PT_REQ_SESSION_CALL);
}

bool tRMTSession::PassCall(tRMTCall* call) {
  // A null call sends handle 0.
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
  OwnedRecord record(PT_ATTACH_SIZE);
  record.View().SetU8(PT_ATTACH_SIDE, static_cast<std::uint8_t>(side));
  // The side travels as one raw byte; a null call sends handle 0.
  record.View().SetU32(PT_ATTACH_CALL, call != nullptr ? call->Handle() : 0);
  return CallHost(Handle(), PT_REQ_ATTACH_CALL, record.View(), nullptr);
}

bool tRMTSession::SessionConnCommand() {
  return CallHost(Handle(), PT_REQ_SESSION_CONN);
}
tRMTCall* tRMTSession::SelectedCall() {
  return AskCall(Handle(), PT_REQ_SELECTED_CALL);
}

}  // namespace transit
