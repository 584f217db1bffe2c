// The event orders an order goes through at the desk, as they happen in life: the caller is
// attached, side B dialled from the blank's dial list, rings, answers or is busy, the talk runs
// on the simulated clock (talk seconds and a tick every second), someone hangs up, and the order
// is archived (and printed), annulled, or postponed to be taken up again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "desk.h"

namespace desk {

enum class Outcome {
  kTalk,           // side B answers, they talk, the order is archived
  kCallerHangsUp,  // the caller gives up while side B rings: postponed, resumed later
  kNoAnswer,       // side B does not answer: postponed, resumed later
  kBusyRedial,     // side B is busy; the second phone answers
  kBusyAnnul,      // side B is busy and has no other phone: annulled
  kCutAtLimit,     // the talk runs into the ordered duration and is cut there
  kCallerHangsUpAfterTalk,
};

struct Plan {
  Outcome outcome = Outcome::kTalk;
  std::size_t caller = 0;
  std::size_t dest = 0;
  std::vector<std::string> phones;
  std::string name;
  std::int32_t ordered = -1;
  std::int32_t talk = 0;
  std::string services;
  std::string notes;
  std::int32_t source_oper = 0;
  std::int32_t source_order = 0;
  std::int32_t ring = 0;  // seconds side B rings
  bool again = false;     // after the talk the caller orders another one to the same number
};

// One order's plan, from the day's seed and the order's number alone, so that a resumed day
// plays the same orders. `callers` are the calling numbers the engine knows.
Plan MakePlan(std::uint64_t seed, std::int64_t index, const Engine& engine,
              const std::vector<std::string>& callers);
// The order as the operator would have filled it in, composed by the desk in the blank's own
// key format: a simulation shortcut, since no operator sits at a form (the plug-in then writes
// "Взят оператором" in the history rather than "Создан оператором").
std::string ComposeOrder(const Plan& plan, const Engine& engine,
                         const std::vector<std::string>& callers, double now,
                         std::int32_t operator_id);

class Orders {
 public:
  // With `print_archived`, every order archived from now on is due to be printed, and is.
  Orders(Desk& desk, bool print_archived) : desk_(desk), print_archived_(print_archived) {
    if (print_archived) desk_.PrintArchived(true);
  }
  // The day's plans, from which an order placed without its caller stored gets it back.
  void SetPlans(std::uint64_t seed, std::vector<std::string> callers) {
    seed_ = seed;
    callers_ = std::move(callers);
  }

  // Every talk held at most `seconds` long (0: as planned); short days for tests.
  void CapTalks(std::int32_t seconds) { talk_cap_ = seconds; }

  void Play(Handle blank, const Plan& plan, const std::string& caller);
  // A postponed or interrupted order carried on with the rest of its plan: a new call from the
  // caller the order was placed for, a talk (or the annulment its plan ends in), the archive,
  // and the copy its caller wants then. The blank need not be live: it is recreated from the
  // store only now. An order without its caller is left for the operator; false then, or when
  // the stored row is gone or refused.
  bool Resume(Handle blank, std::int32_t talk);
  // The copy that the caller of archived blank `original` wanted and did not get yet, played.
  void CarryOnCopy(std::int64_t original);
  void AttachCaller(Handle blank, const std::string& number);
  // Dials side B at entry `entry` of the blank's dial list; false when the blank refuses the
  // connection or has no such entry.
  bool Dial(Handle blank, std::size_t entry);
  // Side B answers and they talk up to `seconds`, or to the talk limit, or until the
  // connection is released; the talk seconds held.
  bool Answer(Handle blank, std::int32_t seconds);
  void HangUpCaller(Handle blank);
  // Side B hangs up (when it is still there) and the connection ends.
  void EndConnection(Handle blank, bool release_called);
  void HangUpAndArchive(Handle blank, bool caller_first);
  void Postpone(Handle blank);
  // An archived or annulled order leaves the desk: printed when archived, stored, released.
  void Close(Handle blank);
  // After an order's events: done orders are released, postponed ones wait to be resumed,
  // anything else goes back to the open queue (and is resumed like a postponed one).
  void Settle(Handle blank);

  // Side B rings for `seconds` without an answer.
  void Ring(std::int32_t seconds) { desk_.Sw().Advance(seconds); }

  std::deque<Handle>& Waiting() { return waiting_; }
  // A shared queue: an order that waits goes back to the queue for any desk, and the desk takes
  // up the next free one instead of its own (TakeUp, with a talk of `talk` seconds); false when
  // no order is free. TakeUpDue makes a free archived order's due printout or copy.
  bool TakeUp(std::int32_t talk);
  // Takes up order `id` when it is free (one a sweep has just returned); false otherwise.
  bool TakeUp(std::int64_t id, std::int32_t talk);
  bool TakeUpDue();
  // Orders printed, and the last printout's path.
  std::int64_t Printed() const { return printed_; }
  const std::string& LastPrintout() const { return last_printout_; }
  // Counts a printout made for the day.
  void NotePrinted(std::string path) {
    ++printed_;
    last_printout_ = std::move(path);
  }
  std::int64_t Duplicates() const { return duplicates_; }
  // Stored orders left alone, with why (no caller of their own, refused by the plug-in).
  const std::vector<std::string>& Left() const { return left_; }

 private:
  void PlayCopy(Handle copy, const std::string& caller, std::int32_t talk);
  bool ResumeTaken(std::int64_t id, std::int32_t talk);
  // The caller the stored order was placed for: stored with it, else its plan's; empty when
  // neither is known.
  std::string CallerOf(const StoredBlank& row) const;

  std::int32_t NextChannel() { return 1 + static_cast<std::int32_t>(channel_++ % 60); }

  Desk& desk_;
  bool print_archived_;
  std::deque<Handle> waiting_;
  std::int64_t printed_ = 0;
  std::string last_printout_;
  std::uint32_t channel_ = 0;
  std::int64_t duplicates_ = 0;
  std::uint64_t seed_ = 0;
  std::vector<std::string> callers_;
  std::vector<std::string> left_;
  std::int32_t talk_cap_ = 0;
  std::int64_t taken_after_ = 0;  // TakeUp's place in the queue
};

}  // namespace desk
