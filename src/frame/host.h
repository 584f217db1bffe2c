// Requests to the host. Every request goes through CallHost; none raises, each routine falls
// back to its fixed value when the host refuses or cannot be reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/record.h"

namespace transit {

class tRMTSession;
class tRMTCall;
class tRMTConn;

// Sends one request. Result 10 and false while no host callback is set; result 1 and false
// when the callback raised. The answer is the low byte of the host's answer.
bool CallHost(WireHandle handle, std::int32_t code, RecordView record, std::int32_t* result);
inline bool CallHost(WireHandle handle, std::int32_t code) {
  return CallHost(handle, code, RecordView(), nullptr);
}

// ---- Requests without an object ------------------------------------------------------------

// Request 1: offers a key to the host. Writes the host's key code back; answers whether the
// host handled the key (false and the key unchanged when refused).
bool ForwardKey(std::uint16_t& key, std::int32_t shift);
// Request 2: the form must not take the activation.
bool IsActivationRefused();
// Request 3: the operator's current session, or none.
tRMTSession* GetCurrentSession();
// Request 5: an integer or text parameter of the host.
std::int32_t GetHostParamInt(std::int32_t id, std::int32_t fallback);
std::string GetHostParamText(std::int32_t id, std::string_view fallback);
// Host parameter 111: the long-distance prefix put before dialling codes, "8" by default.
std::string LongDistancePrefix();
// Requests 6 and 7.
bool NotifyFormShown();
bool NotifyFormHidden();
// Request 12: the host's code for a text (at most 64 characters), -1 when refused.
std::int32_t LookupCode(std::string_view text);

// ---- Requests of a blank (handle = the blank's host handle) ---------------------------------

bool RequestPrint(WireHandle blank, WireHandle reference, std::int32_t value, std::int32_t code);
std::int32_t RequestOrderNumber(WireHandle blank);
// The reply or none when refused; callers put "now" in its place.
std::optional<double> RequestCreateTime(WireHandle blank);
bool RequestHostChanged(WireHandle blank);
// Request 0x30004: the host's stored data text of the blank, or none.
std::optional<std::string> RequestReload(WireHandle blank);
// Request 0x3000a: at most 256 characters reach the status line.
bool RequestShowText(WireHandle blank, std::string_view text);
tRMTCall* RequestCall(WireHandle blank, char side);
tRMTConn* RequestConn(WireHandle blank);
// Requests 0x30015, 0x30016, 0x30017, 0x30019 (no record): the host's answer.
bool RequestStatusChange(WireHandle blank, std::int32_t code);
// Request 0x30018: the reference of the blank the host created meanwhile, or 0.
WireHandle RequestDuplicate(WireHandle blank);
std::int32_t RequestTarCode(WireHandle blank);
std::int32_t RequestTarNumber(WireHandle blank);
std::string RequestTarText(WireHandle blank);
std::optional<double> RequestHostDateTime(WireHandle blank);
// Request 0x3001e: the 64-bit identifier as (low, high); -1/-1 when refused.
struct BlankId {
  std::int32_t low = -1;
  std::int32_t high = -1;
};
BlankId RequestBlankId(WireHandle blank);

}  // namespace transit
