// The switch simulator: operator sessions with a current session and a selected call, calls on
// the blanks' sides (incoming on side A, outgoing on side B), connections with their states, and
// a simulated clock, so that a day of talks runs in seconds. It answers the session, call and
// connection requests of the plug-in and the blank requests about calls and connections.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin_host.h"

namespace desk {

class Switch {
 public:
  struct Call {
    Handle blank = 0;  // the blank's host handle, 0 while no blank holds it
    char side = PT_SIDE_A;
    std::uint8_t state = PT_CALL_STATE_RELEASED;
    std::int32_t type = 0;
    std::int32_t channel = 0;
    std::string number;  // side B: the number dialled
    std::string caller;  // side A: the calling number
    double time = 0;
    std::int32_t value = -1;
    std::optional<std::string> address;  // the dial address entry, 401 bytes
    int releases = 0;
  };
  struct Conn {
    Handle handle = 0;
    std::int32_t state = PT_CONN_STATE_IDLE;
    bool warning = false;  // the blank's last word (request 0x40008): its talk limit is near
  };

  // A simulated clock from `start_time`; or, with `real_clock`, the local time of the machine,
  // which the simulation does not move.
  explicit Switch(double start_time, bool real_clock = false)
      : now_(start_time), real_(real_clock) {}

  // Answers the plug-in's requests about sessions, calls and connections.
  void Install(PluginHost& host);

  double Now() const;
  bool RealClock() const { return real_; }
  void Advance(double seconds) {
    if (!real_) now_ += seconds / 86400.0;
  }
  // Moves the clock on to `time` (a resumed day goes on from its last stored time); never back.
  void MoveTo(double time) { now_ = std::max(now_, time); }

  Handle OpenSession(std::int32_t operator_id);
  Handle CurrentSession() const { return current_session_; }

  // A call on `side` of the blank with host handle `blank`.
  Handle AddCall(Handle blank, char side, std::int32_t channel);
  // An incoming call that rings at the operator's place, on no blank yet.
  Handle AddIncoming(const std::string& caller, std::int32_t channel);
  // The incoming calls no blank holds, oldest first.
  std::vector<Handle> Incoming() const;
  // The call the session's operator has selected (what "attach" takes); 0 for none.
  void Select(Handle session, Handle call);
  Handle Selected(Handle session) const;
  Call* Find(Handle call);
  Handle CallOn(Handle blank, char side) const;
  void Detach(Handle blank, char side);
  // Puts an existing call on `side` of another blank (a call passed on to a duplicate).
  bool Move(Handle call, Handle blank, char side);
  // Forgets the blank's calls and connection (the blank is released).
  void DropBlank(Handle blank);

  Conn& Connect(Handle blank);
  Conn* ConnOf(Handle blank);
  void EndConn(Handle blank);

  // What happened at the switch.
  std::uint64_t ConnReleases() const { return conn_releases_; }
  std::uint64_t Passes() const { return passes_; }
  int BracketDepth() const { return bracket_depth_; }

  // Attach requests of a session (the duplicate's caller): handled by the owner of the blanks.
  std::function<bool(Handle session, char side, Handle call)> on_attach;

 private:
  struct Session {
    std::int32_t operator_id = 0;
    Handle selected = 0;
  };
  Handle Next(Handle base) { return base + ++serial_; }
  Conn* ConnByHandle(Handle conn);

  // Each group of requests the switch answers.
  void InstallClock(PluginHost& host);
  void InstallConnections(PluginHost& host);
  void InstallSessions(PluginHost& host);
  void InstallCallFacts(PluginHost& host);
  void InstallCallChanges(PluginHost& host);

  // Registers `answer` for a request about a call; refused when the handle names no call.
  template <typename F>
  void OnCall(PluginHost& host, std::int32_t code, F answer) {
    host.On(code, [this, answer](Handle h, Rec r) {
      Call* call = Find(h);
      return call != nullptr && answer(*call, r);
    });
  }

  double now_;
  bool real_ = false;
  std::uint32_t serial_ = 0;
  std::map<Handle, Session> sessions_;
  Handle current_session_ = 0;
  std::map<Handle, Call> calls_;
  std::map<std::pair<Handle, char>, Handle> sides_;
  std::map<Handle, Conn> conns_;  // by blank host handle
  std::uint64_t conn_releases_ = 0;
  std::uint64_t passes_ = 0;
  int bracket_depth_ = 0;
};

}  // namespace desk
