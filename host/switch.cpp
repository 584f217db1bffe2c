/*
 * Simulates the switch that a plug-in talks to through PluginHost: operator sessions, calls mapped
 * onto blank sides, per-blank connections, and a clock counted in days. Install registers one
 * handler per request code, and the handlers read and change the same maps (sessions_, calls_,
 * sides_, conns_) that the public methods fill. A call's data lives in calls_ keyed by its handle;
 * sides_ only points a (blank, side) pair at a handle, so Detach, Move and DropBlank must keep the
 * two maps in step. The clock is the field now_, which the simulation advances, unless the real
 * clock is chosen.
 */
#include "switch.h"

#include <sys/time.h>

#include <ctime>
#include <initializer_list>

#include "text.h"

namespace desk {

namespace {
// Every kind of handle adds its base to the one serial_ counter that all kinds share: after a call
// takes serial 1, the next session gets 0x10000 + 2.
constexpr Handle kSessionBase = 0x10000;
constexpr Handle kCallBase = 0x200000;
constexpr Handle kConnBase = 0x400000;
}  // namespace

// The result counts days from the epoch used by EncodeDateTime, with the time of day as the
// fraction; for example, noon adds 0.5.
double Switch::Now() const {
  if (!real_) return now_;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  const std::time_t seconds = tv.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  // Microseconds go into the fraction too, so two readings within the same second still differ.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec) +
         static_cast<double>(tv.tv_usec) / 1e6 / 86400.0;
}

// The new session becomes the current one in place of any earlier session, and it starts with no
// selected call.
Handle Switch::OpenSession(std::int32_t operator_id) {
  const Handle h = Next(kSessionBase);
  sessions_[h] = {operator_id, 0};
  current_session_ = h;
  return h;
}

// The call keeps the default state from Call; when the side already held a call, its sides_ entry
// now names this one.
Handle Switch::AddCall(Handle blank, char side, std::int32_t channel) {
  const Handle h = Next(kCallBase);
  Call& call = calls_[h];
  call.blank = blank;
  call.side = side;
  call.channel = channel;
  // The stamp is the simulated now_, not Now(), even when the real clock is in use.
  call.time = now_;
  sides_[{blank, side}] = h;
  return h;
}

// The call is left off sides_ and keeps blank 0, so Incoming lists it until a Move puts it on a
// blank.
Handle Switch::AddIncoming(const std::string& caller, std::int32_t channel) {
  const Handle h = Next(kCallBase);
  Call& call = calls_[h];
  call.side = PT_SIDE_A;
  call.state = PT_CALL_STATE_CONNECTED;
  call.channel = channel;
  call.caller = caller;
  call.time = now_;
  return h;
}

// calls_ is ordered by handle, and handles grow with serial_, so the result lists the oldest call
// first.
std::vector<Handle> Switch::Incoming() const {
  std::vector<Handle> out;
  for (const auto& [h, call] : calls_) {
    if (call.blank == 0 && call.side == PT_SIDE_A && call.state != PT_CALL_STATE_RELEASED)
      out.push_back(h);
  }
  return out;
}

// An unknown session is ignored, and the call handle is not checked against calls_.
void Switch::Select(Handle session, Handle call) {
  const auto it = sessions_.find(session);
  if (it != sessions_.end()) it->second.selected = call;
}

Handle Switch::Selected(Handle session) const {
  const auto it = sessions_.find(session);
  return it == sessions_.end() ? 0 : it->second.selected;
}

Switch::Call* Switch::Find(Handle call) {
  const auto it = calls_.find(call);
  return it == calls_.end() ? nullptr : &it->second;
}

Handle Switch::CallOn(Handle blank, char side) const {
  const auto it = sides_.find({blank, side});
  return it == sides_.end() ? 0 : it->second;
}

// Erases the call itself, not just the side's link, so any handle held to it stops resolving in
// Find.
void Switch::Detach(Handle blank, char side) {
  const auto it = sides_.find({blank, side});
  if (it == sides_.end()) return;
  calls_.erase(it->second);
  sides_.erase(it);
}

bool Switch::Move(Handle h, Handle blank, char side) {
  Call* call = Find(h);
  if (call == nullptr) return false;
  // The old link is dropped only if it still names this call, so a different call that took that
  // side later keeps its link.
  const auto old = sides_.find({call->blank, call->side});
  if (old != sides_.end() && old->second == h) sides_.erase(old);
  call->blank = blank;
  call->side = side;
  sides_[{blank, side}] = h;
  return true;
}

void Switch::DropBlank(Handle blank) {
  Detach(blank, PT_SIDE_A);
  Detach(blank, PT_SIDE_B);
  conns_.erase(blank);
}

// A blank that is connected again keeps its existing handle and its warning flag; only its state
// goes back to idle.
Switch::Conn& Switch::Connect(Handle blank) {
  Conn& conn = conns_[blank];
  if (conn.handle == 0) conn.handle = Next(kConnBase);
  conn.state = PT_CONN_STATE_IDLE;
  return conn;
}

Switch::Conn* Switch::ConnOf(Handle blank) {
  const auto it = conns_.find(blank);
  return it == conns_.end() ? nullptr : &it->second;
}

void Switch::EndConn(Handle blank) {
  conns_.erase(blank);
}

// Linear scan, because conns_ is keyed by blank and not by connection handle.
Switch::Conn* Switch::ConnByHandle(Handle h) {
  for (auto& [blank, conn] : conns_) {
    if (conn.handle == h) return &conn;
  }
  return nullptr;
}

// Each group registers its own request codes in this order.
void Switch::Install(PluginHost& host) {
  InstallClock(host);
  InstallConnections(host);
  InstallSessions(host);
  InstallCallFacts(host);
  InstallCallChanges(host);
}

void Switch::InstallClock(PluginHost& host) {
  host.On(PT_REQ_HOST_DATETIME, [this](Handle, Rec r) {
    // Answers with now_, the simulated day count, not with Now().
    r.SetF64(PT_ASK_VALUE, now_);
    return true;
  });
}

void Switch::InstallConnections(PluginHost& host) {
  host.On(PT_REQ_GET_CONN, [this](Handle blank, Rec r) {
    const Conn* conn = ConnOf(blank);
    // A blank with no connection still gets a success, with handle 0.
    r.SetU32(PT_ASK_VALUE, conn != nullptr ? conn->handle : 0);
    return true;
  });
  host.On(PT_REQ_CONN_STATE, [this](Handle h, Rec r) {
    const Conn* conn = ConnByHandle(h);
    if (conn == nullptr) return false;
    r.SetI32(PT_ASK_VALUE, conn->state);
    return true;
  });
  host.On(PT_REQ_RELEASE_CONN, [this](Handle h, Rec) {
    // Returns as soon as the erase is done, because erase invalidates the iterator.
    for (auto it = conns_.begin(); it != conns_.end(); ++it) {
      if (it->second.handle != h) continue;
      ++conn_releases_;
      conns_.erase(it);
      return true;
    }
    return false;
  });
  host.On(PT_REQ_TALK_WARNING, [this](Handle h, Rec r) {
    Conn* conn = ConnByHandle(h);
    if (conn == nullptr) return false;
    conn->warning = r.I32(PT_ASK_VALUE) != 0;
    return true;
  });
}

void Switch::InstallSessions(PluginHost& host) {
  const auto yes = [](Handle, Rec) { return true; };
  host.On(PT_REQ_CURRENT_SESSION, [this](Handle, Rec r) {
    r.SetU32(PT_ASK_VALUE, current_session_);
    // While no session has been opened, writes 0 and reports failure.
    return current_session_ != 0;
  });
  host.On(PT_REQ_SESSION_RELEASED, yes);
  const auto selected = [this](Handle session, Rec r) {
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return false;
    r.SetU32(PT_ASK_VALUE, it->second.selected);
    return true;
  };
  // Both codes share the same handler and report the session's selected call.
  host.On(PT_REQ_SESSION_CALL, selected);
  host.On(PT_REQ_SELECTED_CALL, selected);
  host.On(PT_REQ_PASS_CALL, [this](Handle session, Rec r) {
    const auto it = sessions_.find(session);
    // A pass needs a known session and an existing call; otherwise the selection is left
    // unchanged.
    if (it == sessions_.end() || Find(r.U32(PT_ASK_VALUE)) == nullptr) return false;
    it->second.selected = r.U32(PT_ASK_VALUE);
    ++passes_;
    return true;
  });
  host.On(PT_REQ_OPEN_BRACKET, [this](Handle, Rec) {
    ++bracket_depth_;
    return true;
  });
  host.On(PT_REQ_CLOSE_BRACKET, [this](Handle, Rec) {
    // No check stops the depth from going below zero.
    --bracket_depth_;
    return true;
  });
  host.On(PT_REQ_SESSION_CONN, yes);
  host.On(PT_REQ_ATTACH_CALL, [this](Handle session, Rec r) {
    // Refused whenever no owner has set on_attach.
    return on_attach &&
           on_attach(session, static_cast<char>(r.U8(PT_ATTACH_SIDE)), r.U32(PT_ATTACH_CALL));
  });
}

// What the plug-in reads about a call.
void Switch::InstallCallFacts(PluginHost& host) {
  host.On(PT_REQ_GET_CALL, [this](Handle blank, Rec r) {
    // Writes 0 when the side holds no call.
    r.SetU32(PT_GET_CALL_HANDLE, CallOn(blank, static_cast<char>(r.U8(PT_GET_CALL_SIDE))));
    return true;
  });
  // Builds one handler per Call member, so a single lambda can serve several request codes.
  const auto int_of = [](std::int32_t Call::*field) {
    return [field](Call& call, Rec r) {
      r.SetI32(PT_ASK_VALUE, call.*field);
      return true;
    };
  };
  const auto text_of = [](std::string Call::*field) {
    return [field](Call& call, Rec r) {
      // Refused when the record ends at or before the text field; otherwise the capacity is what
      // remains of the record, capped at PT_CALL_TEXT_MAX_CHARS + 1, so with 10 bytes left the
      // capacity is 10.
      if (r.Size() <= PT_CALL_TEXT_TEXT) return false;
      r.SetText(PT_CALL_TEXT_TEXT,
                std::min<std::size_t>(r.Size() - PT_CALL_TEXT_TEXT, PT_CALL_TEXT_MAX_CHARS + 1),
                call.*field);
      return true;
    };
  };
  OnCall(host, PT_REQ_CALL_TYPE, int_of(&Call::type));
  OnCall(host, PT_REQ_CALL_CHANNEL, int_of(&Call::channel));
  // Value A and E report the channel, and F reports the type, the same members as the requests
  // above.
  OnCall(host, PT_REQ_CALL_VALUE_A, int_of(&Call::channel));
  OnCall(host, PT_REQ_CALL_VALUE_B, int_of(&Call::value));
  OnCall(host, PT_REQ_CALL_VALUE_E, int_of(&Call::channel));
  OnCall(host, PT_REQ_CALL_VALUE_F, int_of(&Call::type));
  OnCall(host, PT_REQ_CALL_NUMBER, text_of(&Call::number));
  OnCall(host, PT_REQ_CALLER_NUMBER, text_of(&Call::caller));
  OnCall(host, PT_REQ_CALL_STATE, [](Call& call, Rec r) {
    r.SetU8(PT_ASK_VALUE, call.state);
    return true;
  });
  // The call's flag: set for an incoming call (side A), which goes back to the operator's
  // session when the order closes.
  OnCall(host, PT_REQ_CALL_FLAG, [](Call& call, Rec r) {
    r.SetU8(PT_ASK_VALUE, call.side == PT_SIDE_A ? 1 : 0);
    return true;
  });
  OnCall(host, PT_REQ_CALL_SIDE, [](Call& call, Rec r) {
    r.SetU8(PT_ASK_VALUE, static_cast<std::uint8_t>(call.side));
    return true;
  });
  // Ready: an incoming call the operator holds (side A); a call the desk dials (side B) is not,
  // and the blank then takes its number from the dial address the call carries.
  OnCall(host, PT_REQ_CALL_READY, [](Call& call, Rec r) {
    r.SetI32(PT_ASK_VALUE, call.side == PT_SIDE_A ? 1 : 0);
    return true;
  });
  OnCall(host, PT_REQ_CALL_TIME, [](Call& call, Rec r) {
    r.SetF64(PT_ASK_VALUE, call.time);
    return true;
  });
  OnCall(host, PT_REQ_CALL_TEXT, [](Call&, Rec r) {
    r.SetText(PT_CALL_TEXT_TEXT, PT_CALL_TEXT_MAX_CHARS + 1, "");
    return true;
  });
  OnCall(host, PT_REQ_CALL_INFO, [](Call&, Rec r) {
    r.SetI32(PT_CALL_INFO_LENGTH, 0);
    return true;
  });
  OnCall(host, PT_REQ_CALL_TAR_VALUES, [](Call& call, Rec r) {
    r.SetI32(PT_CALL_TAR_IDENT_VALUE, call.channel);
    r.SetI32(PT_CALL_TAR_CLOSE_VALUE, call.value);
    r.SetF64(PT_CALL_TAR_CALL_TIME, call.time);
    r.SetI64(PT_CALL_TAR_CLOSE_DATA, 0);
    return true;
  });
  OnCall(host, PT_REQ_GET_ADDRESS, [](Call& call, Rec r) {
    // PT_ADDRESS_ABSENT is the inverse of having an address: 1 means none, and then no entry bytes
    // are written.
    r.SetU8(PT_ADDRESS_ABSENT, call.address ? 0 : 1);
    if (call.address) r.SetBytes(PT_ADDRESS_ENTRY, *call.address);
    return true;
  });
}

// What the plug-in changes on a call.
void Switch::InstallCallChanges(PluginHost& host) {
  OnCall(host, PT_REQ_SET_ADDRESS, [](Call& call, Rec r) {
    // A nonzero absent flag clears the address; number is not touched.
    if (r.U8(PT_ADDRESS_ABSENT) != 0) {
      call.address.reset();
      return true;
    }
    call.address = r.Bytes(PT_ADDRESS_ENTRY, PT_DIAL_ENTRY_SIZE);
    // Side B dials the entry's number.
    if (call.side == PT_SIDE_B) {
      // Reads the number from the stored copy of the entry through a Rec over its bytes, not from
      // the request.
      call.number = Rec(reinterpret_cast<std::uint8_t*>(call.address->data()), PT_DIAL_ENTRY_SIZE)
                        .ShortText(PT_DIAL_ENTRY_NUMBER, PT_DIAL_NUMBER_CHARS);
    }
    return true;
  });
  OnCall(host, PT_REQ_SET_CALL_VALUE, [](Call& call, Rec r) {
    call.value = r.I32(PT_ASK_VALUE);
    return true;
  });
  // The call stays in calls_ marked released, which takes it out of Incoming; releases counts the
  // repeats.
  OnCall(host, PT_REQ_RELEASE_CALL, [](Call& call, Rec) {
    ++call.releases;
    call.state = PT_CALL_STATE_RELEASED;
    return true;
  });
  for (const std::int32_t code :
       {PT_REQ_RESET_CALL, PT_REQ_SET_CALL_OPTION, PT_REQ_SET_CALL_MODE}) {
    // These codes are accepted for any existing call and change nothing.
    OnCall(host, code, [](Call&, Rec) { return true; });
  }
}

}  // namespace desk
