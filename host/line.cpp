/*
 * Reads side B's dial list from a blank by sending it the dial-addresses message and unpacking its
 * fixed-size entries, chooses which entry to dial after a failed one, and runs a talk on the
 * blank's connection. A Talk must be answered before Step does anything. Each Step moves the
 * switch clock one simulated second, then inside one desk step reports the seconds to the blank,
 * has it check its limit and reads the connection's warning. Finish reports the held seconds once,
 * and Cost reads the blank's own reckoning as a double property.
 */
#include "line.h"

#include <cmath>

namespace desk {

std::vector<DialEntry> ReadDialList(Desk& desk, Handle blank) {
  std::vector<DialEntry> out;
  const Desk::Live* live = desk.Find(blank);
  if (live == nullptr) return out;
  Buffer list(PT_DIAL_MIN_SIZE);
  Rec r = list.View();
  r.SetU8(PT_BLANK_ARG, PT_SIDE_B);
  // The request names side B in the blank-argument slot, and the blank's answer is written into
  // the same record; a failed send gives an empty list.
  if (!desk.Host().Send(live->reference, PT_MSG_DIAL_ADDRESSES, r)) return out;
  // The count the blank wrote is capped at the entry maximum so a larger count cannot run past the
  // list area; a zero or negative count reads no entries.
  const std::int32_t count = std::min<std::int32_t>(
      r.I32(std::size_t{PT_DIAL_LIST} + PT_DIAL_LIST_COUNT), PT_DIAL_LIST_MAX_ENTRIES);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = std::size_t{PT_DIAL_LIST} + PT_DIAL_LIST_ENTRIES +
                           static_cast<std::size_t>(i) * PT_DIAL_ENTRY_SIZE;
    const Rec entry = r.Sub(at, PT_DIAL_ENTRY_SIZE);
    // An entry that does not fit in the record stops the reading, and the entries already read are
    // kept.
    if (!entry) break;
    DialEntry e;
    e.number = entry.ShortText(PT_DIAL_ENTRY_NUMBER, PT_DIAL_NUMBER_CHARS);
    e.service = entry.U8(PT_DIAL_ENTRY_KIND) == PT_DIAL_KIND_SERVICE;
    e.display = entry.ShortText(PT_DIAL_ENTRY_DISPLAY, 100);
    e.place = entry.ShortText(PT_DIAL_ENTRY_PLACE, 50);
    e.name = entry.ShortText(PT_DIAL_ENTRY_NAME, 50);
    // The raw bytes are taken from the whole record at the entry's offset, so they hold the entry
    // exactly as the blank filled it.
    e.bytes = r.Bytes(at, PT_DIAL_ENTRY_SIZE);
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::size_t> NextDialEntry(const std::vector<DialEntry>& list, std::int64_t last) {
  std::vector<std::size_t> phones, services;
  // Example: entries 0 service, 1 phone, 2 phone; with last = 1 the pool is the phones {1, 2} and
  // 2 is returned; with last = 2 no index is greater, so it wraps to 1; with last = -1 it gives 1.
  for (std::size_t i = 0; i < list.size(); ++i) (list[i].service ? services : phones).push_back(i);
  const std::vector<std::size_t>& pool = phones.empty() ? services : phones;
  if (pool.empty()) return std::nullopt;
  for (const std::size_t i : pool) {
    if (static_cast<std::int64_t>(i) > last) return i;
  }
  return pool.front();
}

bool Talk::Answer() {
  Switch& sw = desk_.Sw();
  Switch::Call* called = sw.Find(sw.CallOn(blank_, PT_SIDE_B));
  Switch::Conn* conn = sw.ConnOf(blank_);
  // The call and connection are looked up before the check, and answered_ makes a second Answer
  // return false.
  if (answered_ || called == nullptr || conn == nullptr) return false;
  called->state = PT_CALL_STATE_CONNECTED;
  conn->state = PT_CONN_STATE_TALKING;
  conn->warning = false;
  answered_ = true;
  desk_.Event(blank_, PT_MSG_START_TARIFICATION);
  // The limit is 0 when the blank gives no property, and a 0 limit never cuts the talk in Step.
  limit_ = desk_.IntProperty(blank_, PT_PROP_TALK_LIMIT).value_or(0);
  return true;
}

bool Talk::Step() {
  if (!Running()) return false;
  Switch& sw = desk_.Sw();
  const Desk::Live* live = desk_.Find(blank_);
  if (live == nullptr || sw.ConnOf(blank_) == nullptr) {
    state_.ended = true;
    return false;
  }
  sw.Advance(1);
  // The second, its tick and the limit's check: one step, as what the engine charges then.
  const Handle reference = live->reference;
  // The new count is kept local so state_.seconds only moves inside the stored step.
  const std::int32_t seconds = state_.seconds + 1;
  const Switch::Conn* conn = desk_.InStep([&] {
    desk_.TalkSecond(blank_, seconds);
    state_.seconds = seconds;
    // The tick may have removed the blank, so the limit check is only flagged while it is still
    // found, using the reference taken before the step.
    if (desk_.Find(blank_) != nullptr) desk_.Host().Flag(reference, PT_MSG_CHECK_TALK_LIMIT);
    const Switch::Conn* now = sw.ConnOf(blank_);
    state_.warning = now != nullptr && now->warning;
    // Near the limit the blank may have moved it (the ordered duration is edited on the form).
    if (state_.warning) limit_ = desk_.IntProperty(blank_, PT_PROP_TALK_LIMIT).value_or(limit_);
    // Example: limit 600 and warned at 580 seconds gives 20 left; past the limit it clamps to 0;
    // unwarned it stays 0.
    state_.left = state_.warning ? std::max(limit_ - seconds, 0) : 0;
    return now;
  });
  // A connection gone after the step means the tick or the limit check ended it.
  if (conn == nullptr) {
    state_.ended = true;
    return false;
  }
  // Example: with a limit of 600 the step that reaches 600 seconds marks the talk cut and returns
  // false.
  if (limit_ > 0 && seconds >= limit_) {
    state_.cut = true;  // the switch cuts the talk at its limit
    return false;
  }
  return true;
}

void Talk::Finish() {
  // Finish does nothing before Answer or on a second call, so the blank hears the talk time once.
  if (!answered_ || finished_) return;
  finished_ = true;
  desk_.Event(blank_, PT_MSG_TALK_TIME, state_.seconds);
}

std::optional<Money> Talk::Cost() const {
  const std::optional<double> units = desk_.DoubleProperty(blank_, PT_PROP_COST);
  if (!units) return std::nullopt;
  // The units are scaled by 10000 and rounded to the nearest whole, halves away from zero: 37.5
  // becomes 375000.
  return static_cast<Money>(std::llround(*units * 10000.0));
}

}  // namespace desk
