// Wrappers of the host's calls, connections and operator sessions. Each operation sends one
// request with the wrapper's handle and answers the reply or its fixed value on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/dial_list.h"
#include "frame/object.h"

namespace transit {

// The four tariff values the host reports for a call; all zero when it refuses.
struct CallTarValues {
  std::int32_t ident_value = 0;  // value A
  std::int32_t close_value = 0;  // value B: handed to the engine when the talk's service closes
  double call_time = 0;          // value C: the call's date-time
  std::uint64_t close_data = 0;  // value D: eight bytes handed on unread with the close
  friend bool operator==(const CallTarValues&, const CallTarValues&) = default;
};

class tRMTCall : public tInternalClass {
 public:
  explicit tRMTCall(WireHandle handle) : tInternalClass(ObjectKind::kCall, handle) {}

  std::int32_t GetCallType();
  std::uint8_t GetCallState();  // PT_CALL_STATE_*
  std::uint8_t GetCallFlag();
  char GetCallSide();  // PT_SIDE_A, PT_SIDE_B, or a blank when unknown
  std::int32_t GetCallValueB();
  double GetCallTime();  // -1.0 when refused
  std::int32_t GetChannel();
  std::string GetCallNumber();
  std::int32_t GetCallValueE();
  std::int32_t GetCallValueF();
  bool SetCallValue(std::int32_t value);
  // The call's dial address, also kept as the cached copy; none when the call has none.
  std::optional<DialAddressEntry> GetAddress();
  // Sends the entry with its channel set from the call (or -1 for call types 0, 11, 12), or
  // tells the host the call has no address.
  bool SetAddress(const std::optional<DialAddressEntry>& entry);
  bool SetCallOption(std::uint8_t option);
  bool IsCallReady();
  bool SetCallMode(std::uint8_t mode);
  bool ReleaseCall();
  bool ResetCall();
  std::string GetCallText();
  std::int32_t GetCallValueA();
  std::string GetCallerNumber();
  CallTarValues GetCallTarValues();
  std::string GetCallInfo();

  const std::optional<DialAddressEntry>& CachedAddress() const { return address_; }

 private:
  std::int32_t AskInt(std::int32_t code, std::int32_t fallback);
  std::string AskText(std::int32_t code);

  std::optional<DialAddressEntry> address_;
};

class tRMTConn : public tInternalClass {
 public:
  explicit tRMTConn(WireHandle handle) : tInternalClass(ObjectKind::kConn, handle) {}

  std::int32_t GetConnState();  // PT_CONN_STATE_*; -1 when refused
  bool SetTalkWarning(bool warn);
  bool ReleaseConn();
};

class tRMTSession : public tInternalClass {
 public:
  explicit tRMTSession(WireHandle handle) : tInternalClass(ObjectKind::kSession, handle) {}
  // Tells the host the session wrapper is gone (while a host is reachable).
  ~tRMTSession() override;

  tRMTCall* SessionCall();
  virtual bool PassCall(tRMTCall* call);
  bool OpenBracket();
  bool CloseBracket();
  bool ReturnToOpenQueue();
  bool AttachCall(tRMTCall* call, char side);
  bool SessionConnCommand();
  tRMTCall* SelectedCall();
};

}  // namespace transit
