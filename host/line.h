// Side B's line of a blank: the dial list the blank gives for it, which entry the desk dials
// next, and the talk on the connection, second by second. The day and the screen both run
// their talks through here; the screen only shows what a second came to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk.h"

namespace desk {

// One entry of side B's dial list, as the blank filled it (code page 1251).
struct DialEntry {
  std::string number;    // what the switch dials
  bool service = false;  // a service number of the called point, not a phone of the subscriber
  std::string display;   // how the operator sees it
  std::string place;
  std::string name;
  std::string bytes;  // the whole 401-byte entry, for the call's dial address
};

// Side B's dial list of the blank (message 0x3001f); empty when the blank gives none.
std::vector<DialEntry> ReadDialList(Desk& desk, Handle blank);

// The entry to dial after entry `last` was busy or did not answer (none yet: -1): the order's
// next phone, wrapping to its first; a service number only when the order has no phone, in
// turn the same way. None for an empty list.
std::optional<std::size_t> NextDialEntry(const std::vector<DialEntry>& list, std::int64_t last);

// What the talk has come to after its last second.
struct TalkState {
  std::int32_t seconds = 0;  // talk seconds held
  bool warning = false;      // the blank has warned the switch that the limit is near
  std::int32_t left = 0;     // while warned: the talk limit less the seconds held
  bool cut = false;          // the switch cut the talk at its limit
  bool ended = false;        // the connection is gone
};

// The talk on a blank's connection. Answer once; then Step every talk second until it answers
// false; then Finish, which reports the seconds held to the blank.
class Talk {
 public:
  Talk(Desk& desk, Handle blank) : desk_(desk), blank_(blank) {}

  // Side B answers: its call and the connection go to talking and tariffication starts. False
  // when the blank has no called party's call or no connection.
  bool Answer();
  // One talk second: the clock moves on a second (a simulated one), the blank gets its talk
  // seconds with a tick and checks its limit, all as one stored step. The switch cuts the talk
  // when it reaches the limit (property 5). False when the talk is over.
  bool Step();
  // The seconds held go to the blank (once); the connection itself is left to the caller.
  void Finish();

  // The amount so far, as the blank reckons it (property 13); none when it does not answer.
  std::optional<Money> Cost() const;

  const TalkState& State() const { return state_; }
  Handle Blank() const { return blank_; }
  bool Running() const { return answered_ && !finished_ && !state_.ended; }

 private:
  Desk& desk_;
  Handle blank_;
  TalkState state_;
  std::int32_t limit_ = 0;
  bool answered_ = false;
  bool finished_ = false;
};

}  // namespace desk
