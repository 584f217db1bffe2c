// The switching side of a fake workstation for tests: calls, connections and the operator's
// session, answered through a FakeHost. A test attaches calls to a blank's sides, changes their
// states and reads what the plug-in asked of them; every answer comes from plain fields.
//
//   FakeHost host;
//   Switch sw;
//   sw.Install(host);
//   Switch::Call& a = sw.AddCall(0x100, 'A', 0x701);
//   a.state = 2;
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/dial_list.h"
#include "frame/record.h"
#include "frame/wrappers.h"
#include "support/fake_host.h"
#include "support/wire_dial_entry.h"
#include "transit_host.h"

namespace transit::testing {

class Switch {
 public:
  struct Call {
    char side = 'A';
    std::uint8_t state = PT_CALL_STATE_RELEASED;
    std::uint8_t flag = 1;   // GetCallFlag
    std::int32_t ready = 1;  // IsCallReady
    std::int32_t type = 0;
    std::int32_t channel = 0;
    std::string number;
    std::string caller;
    double time = 0;
    std::string text;
    std::int32_t value_a = 0;
    std::int32_t value_b = 0;
    std::int32_t value_e = 0;
    std::int32_t value_f = 0;
    std::optional<WireDialEntry> address;
    CallTarValues tar;
    int releases = 0;
  };

  // A call on `side` of the blank with host handle `blank`.
  Call& AddCall(WireHandle blank, char side, WireHandle handle) {
    sides[{blank, side}] = handle;
    Call& call = calls[handle];
    call.side = side;
    return call;
  }
  // Removes only the side mapping: the call stays in `calls` and still answers requests made with
  // its own handle.
  void Detach(WireHandle blank, char side) { sides.erase({blank, side}); }
  // Throws std::out_of_range for a handle that AddCall never created.
  Call& CallAt(WireHandle handle) { return calls.at(handle); }

  // Each handler captures `this`, so this Switch must live as long as the host can still deliver
  // requests. A later On for the same code in a test can change one answer once Install has run.
  void Install(FakeHost& host) {
    host.On(PT_REQ_GET_CALL, [this](WireHandle blank, RecordView r) {
      // The side travels as a byte; a blank or side with no attached call answers handle 0, not a
      // failure.
      const auto it = sides.find({blank, static_cast<char>(r.U8(PT_GET_CALL_SIDE))});
      r.SetU32(PT_GET_CALL_HANDLE, it == sides.end() ? 0 : it->second);
      return true;
    });
    host.On(PT_REQ_GET_CONN, [this](WireHandle blank, RecordView r) {
      // A blank not listed in `conns` answers connection 0.
      const auto it = conns.find(blank);
      r.SetU32(PT_ASK_VALUE, it == conns.end() ? 0 : it->second);
      return true;
    });
    host.On(PT_REQ_CONN_STATE, [this](WireHandle, RecordView r) {
      r.SetI32(PT_ASK_VALUE, conn_state);
      return true;
    });
    host.On(PT_REQ_RELEASE_CONN, [this](WireHandle, RecordView) {
      ++conn_releases;
      return true;
    });
    host.On(PT_REQ_TALK_WARNING, Yes());
    host.On(PT_REQ_SHOW_TEXT, [this](WireHandle, RecordView r) {
      // Keeps every shown text in order, read as a fixed-width field running from the text offset
      // to the end offset.
      status_texts.push_back(r.FixedText(PT_SHOW_TEXT_TEXT, PT_SHOW_TEXT_END - PT_SHOW_TEXT_TEXT));
      return true;
    });
    // These requests always succeed and change nothing, so a test only sees that they were made
    // when it installs its own handler.
    for (std::int32_t code : std::initializer_list<std::int32_t>{
             PT_REQ_ARCHIVE, PT_REQ_ANNUL, PT_REQ_POSTPONE, PT_REQ_EXECUTE, PT_REQ_PASS_CALL,
             PT_REQ_OPEN_BRACKET, PT_REQ_CLOSE_BRACKET, PT_REQ_ATTACH_CALL, PT_REQ_SESSION_CONN,
             PT_REQ_SESSION_RELEASED, PT_REQ_FORM_SHOWN, PT_REQ_FORM_HIDDEN, PT_REQ_HOST_CHANGED}) {
      host.On(code, Yes());
    }
    // Int stores a pointer to the field, so a test that changes tar_code, tar_number or
    // order_number after Install changes the next answer.
    host.On(PT_REQ_TAR_CODE, Int(&tar_code));
    host.On(PT_REQ_TAR_NUMBER, Int(&tar_number));
    host.On(PT_REQ_ORDER_NUMBER, Int(&order_number));
    host.On(PT_REQ_BLANK_ID, [this](WireHandle, RecordView r) {
      r.SetI32(PT_BLANK_ID_LOW, id_low);
      r.SetI32(PT_BLANK_ID_HIGH, id_high);
      return true;
    });
    host.On(PT_REQ_LOOKUP_CODE, [this](WireHandle, RecordView r) {
      r.SetI32(PT_LOOKUP_ANSWER, lookup_code);
      return true;
    });

    // The three makers share a pattern: an unknown handle answers false, the host's failure, while
    // a known one answers the field named by the member pointer.
    const auto call_int = [this](std::int32_t Call::*field) {
      return [this, field](WireHandle h, RecordView r) {
        // count is checked before operator[], so asking about an unknown handle never inserts a
        // default call.
        if (calls.count(h) == 0) return false;
        r.SetI32(PT_ASK_VALUE, calls[h].*field);
        return true;
      };
    };
    const auto call_byte = [this](std::uint8_t Call::*field) {
      return [this, field](WireHandle h, RecordView r) {
        if (calls.count(h) == 0) return false;
        r.SetU8(PT_ASK_VALUE, calls[h].*field);
        return true;
      };
    };
    const auto call_text = [this](std::string Call::*field) {
      return [this, field](WireHandle h, RecordView r) {
        if (calls.count(h) == 0) return false;
        // The text fills the record from its offset up to its end, so the reply's width is set by
        // the record the plug-in sent.
        r.SetFixedText(PT_CALL_TEXT_TEXT, r.Size() - PT_CALL_TEXT_TEXT, calls[h].*field);
        return true;
      };
    };
    host.On(PT_REQ_CALL_TYPE, call_int(&Call::type));
    host.On(PT_REQ_CALL_STATE, call_byte(&Call::state));
    host.On(PT_REQ_CALL_FLAG, call_byte(&Call::flag));
    host.On(PT_REQ_CALL_SIDE, [this](WireHandle h, RecordView r) {
      if (calls.count(h) == 0) return false;
      r.SetU8(PT_ASK_VALUE, static_cast<std::uint8_t>(calls[h].side));
      return true;
    });
    host.On(PT_REQ_CALL_VALUE_B, call_int(&Call::value_b));
    host.On(PT_REQ_CALL_VALUE_A, call_int(&Call::value_a));
    host.On(PT_REQ_CALL_VALUE_E, call_int(&Call::value_e));
    host.On(PT_REQ_CALL_VALUE_F, call_int(&Call::value_f));
    host.On(PT_REQ_CALL_CHANNEL, call_int(&Call::channel));
    host.On(PT_REQ_CALL_READY, call_int(&Call::ready));
    host.On(PT_REQ_CALL_NUMBER, call_text(&Call::number));
    host.On(PT_REQ_CALLER_NUMBER, call_text(&Call::caller));
    host.On(PT_REQ_CALL_TEXT, call_text(&Call::text));
    // Always a call-info length of 0, whatever the handle.
    host.On(PT_REQ_CALL_INFO, [](WireHandle, RecordView r) {
      r.SetI32(PT_CALL_INFO_LENGTH, 0);
      return true;
    });
    host.On(PT_REQ_CALL_TIME, [this](WireHandle h, RecordView r) {
      if (calls.count(h) == 0) return false;
      r.SetF64(PT_ASK_VALUE, calls[h].time);
      return true;
    });
    host.On(PT_REQ_CALL_TAR_VALUES, [this](WireHandle h, RecordView r) {
      if (calls.count(h) == 0) return false;
      const CallTarValues& v = calls[h].tar;
      r.SetI32(PT_CALL_TAR_IDENT_VALUE, v.ident_value);
      r.SetI32(PT_CALL_TAR_CLOSE_VALUE, v.close_value);
      r.SetF64(PT_CALL_TAR_CALL_TIME, v.call_time);
      r.SetU64(PT_CALL_TAR_CLOSE_DATA, v.close_data);
      return true;
    });
    host.On(PT_REQ_GET_ADDRESS, [this](WireHandle h, RecordView r) {
      // Unlike the other call requests, an unknown handle succeeds here and answers that the
      // address is absent, the same as a known call with no address.
      if (calls.count(h) == 0 || !calls[h].address) {
        r.SetU8(PT_ADDRESS_ABSENT, 1);
        return true;
      }
      r.SetU8(PT_ADDRESS_ABSENT, 0);
      calls[h].address->Write(r, PT_ADDRESS_ENTRY);
      return true;
    });
    host.On(PT_REQ_SET_ADDRESS, [this](WireHandle h, RecordView r) {
      if (calls.count(h) == 0) return false;
      // A nonzero absent flag clears the stored address; otherwise the entry is read from the
      // record and replaces it.
      if (r.U8(PT_ADDRESS_ABSENT) != 0) {
        calls[h].address.reset();
        return true;
      }
      calls[h].address = WireDialEntry::Read(r, PT_ADDRESS_ENTRY);
      return true;
    });
    host.On(PT_REQ_RELEASE_CALL, [this](WireHandle h, RecordView) {
      if (calls.count(h) == 0) return false;
      // Counts each release and marks the call released, so a later state request answers
      // PT_CALL_STATE_RELEASED.
      ++calls[h].releases;
      calls[h].state = PT_CALL_STATE_RELEASED;
      return true;
    });
    for (std::int32_t code :
         std::initializer_list<std::int32_t>{PT_REQ_RESET_CALL, PT_REQ_SET_CALL_OPTION,
                                             PT_REQ_SET_CALL_MODE, PT_REQ_SET_CALL_VALUE}) {
      host.On(code, Yes());
    }
  }

  std::map<WireHandle, Call> calls;
  // Keyed by the blank's host handle and the side letter, giving the call handle that
  // PT_REQ_GET_CALL answers.
  std::map<std::pair<WireHandle, char>, WireHandle> sides;
  std::map<WireHandle, WireHandle> conns;  // blank host handle -> connection handle
  std::int32_t conn_state = 0;             // 1 while the talk is in progress
  int conn_releases = 0;
  std::vector<std::string> status_texts;
  // Defaults answered until a test changes them; tar_number -1 and lookup_code -1 are answered as
  // they are.
  std::int32_t tar_code = 0;
  std::int32_t tar_number = -1;
  std::int32_t order_number = 17;
  std::int32_t id_low = 5;
  std::int32_t id_high = 16;
  std::int32_t lookup_code = -1;

 private:
  // A handler that accepts any request and writes nothing back.
  static FakeHost::Handler Yes() {
    return [](WireHandle, RecordView) { return true; };
  }
  static FakeHost::Handler Int(const std::int32_t* value) {
    return [value](WireHandle, RecordView r) {
      // A record too short for an int answer is refused before anything is written.
      if (r.Size() < PT_ASK_INT_SIZE) return false;
      r.SetI32(PT_ASK_VALUE, *value);
      return true;
    };
  }
};

}  // namespace transit::testing
