#include "orders.h"

#include <algorithm>
#include <random>

#include "line.h"
#include "text.h"
#include "transit_host.h"

namespace desk {

namespace {

constexpr const char* kSurnames[] = {"Иванов",   "Петрова",  "Сидоров",  "Кузнецова", "Смирнов",
                                     "Попова",   "Васильев", "Соколова", "Михайлов",  "Новикова",
                                     "Фёдоров",  "Морозова", "Волков",   "Алексеева", "Лебедев",
                                     "Семёнова", "Егоров",   "Павлова",  "Козлов",    "Степанова"};

std::string Quoted(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

}  // namespace

Plan MakePlan(std::uint64_t seed, std::int64_t index, const Engine& engine,
              const std::vector<std::string>& callers) {
  std::mt19937_64 rng(seed * 1000003ULL + static_cast<std::uint64_t>(index));
  const auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  Plan plan;
  const std::size_t roll = pick(100);
  plan.outcome = roll < 58   ? Outcome::kTalk
                 : roll < 66 ? Outcome::kCallerHangsUp
                 : roll < 74 ? Outcome::kNoAnswer
                 : roll < 81 ? Outcome::kBusyRedial
                 : roll < 87 ? Outcome::kBusyAnnul
                 : roll < 94 ? Outcome::kCutAtLimit
                             : Outcome::kCallerHangsUpAfterTalk;
  plan.caller = pick(callers.size());
  do {
    plan.dest = pick(engine.Towns().size());
  } while (engine.TownOfNumber(callers[plan.caller]) == &engine.Towns()[plan.dest] &&
           engine.Towns().size() > 1);
  const std::size_t digits = 10 - std::min<std::size_t>(engine.Towns()[plan.dest].code.size(), 5);
  const int phones = plan.outcome == Outcome::kBusyRedial  ? 2
                     : plan.outcome == Outcome::kBusyAnnul ? 1
                                                           : 1 + static_cast<int>(pick(2));
  for (int i = 0; i < phones; ++i) {
    std::string phone = std::to_string(2 + pick(7));
    while (phone.size() < digits) phone += static_cast<char>('0' + pick(10));
    plan.phones.push_back(phone);
  }
  plan.name = Utf8ToCp1251(kSurnames[pick(std::size(kSurnames))]);
  plan.talk = 20 + static_cast<std::int32_t>(pick(220));
  plan.ordered = plan.outcome == Outcome::kCutAtLimit
                     ? 60 + static_cast<std::int32_t>(pick(60))
                     : 300 + 60 * static_cast<std::int32_t>(pick(10));
  if (plan.outcome == Outcome::kCutAtLimit) plan.talk = plan.ordered + 30;
  std::vector<const Engine::Service*> services, notes;
  for (const Engine::Service& s : engine.Services())
    (s.code < 1000 ? services : notes).push_back(&s);
  if (!services.empty() && pick(4) == 0) plan.services = services[pick(services.size())]->key;
  if (!notes.empty() && (plan.outcome == Outcome::kBusyAnnul || pick(10) == 0))
    plan.notes = notes[pick(notes.size())]->key;
  // An order to annul carries no priced service: an order with an amount cannot be annulled.
  if (plan.outcome == Outcome::kBusyAnnul) plan.services.clear();
  plan.source_oper = 1 + static_cast<std::int32_t>(pick(40));
  plan.source_order = 100 + static_cast<std::int32_t>(pick(900));
  plan.ring = 5 + static_cast<std::int32_t>(pick(25));
  plan.again = plan.outcome == Outcome::kTalk && pick(12) == 0;
  return plan;
}

std::string ComposeOrder(const Plan& plan, const Engine& engine,
                         const std::vector<std::string>& callers, double now,
                         std::int32_t operator_id) {
  const Engine::Town* source = engine.TownOfNumber(callers[plan.caller]);
  const Engine::Town& dest = engine.Towns()[plan.dest];
  const auto first_name = [](const std::string& names) { return names.substr(0, names.find(',')); };
  DataText text;
  text.Set("0", "0");
  text.Set("3", DateTimeText(now));
  text.Set("99.-10", std::to_string(operator_id));
  text.Set("14", std::to_string(plan.ordered));
  text.Set("4", "0");
  if (source != nullptr) {
    text.Set("6", source->code);
    text.Set("5", first_name(source->names));
  }
  text.Set("7", std::to_string(plan.source_oper));
  text.Set("8", std::to_string(plan.source_order));
  text.Set("10", dest.code);
  text.Set("11", first_name(dest.names));
  text.Set("12", Quoted(plan.phones));
  text.Set("13", plan.name);
  text.Set("15", plan.notes);
  text.Set("16", plan.services);
  return text.Join();
}

void Orders::Play(Handle blank, const Plan& plan, const std::string& caller) {
  desk_.Show(blank);  // the operator has the order on the screen while working on it
  AttachCaller(blank, caller);
  switch (plan.outcome) {
    case Outcome::kTalk:
      if (Dial(blank, 0) && Answer(blank, plan.talk)) HangUpAndArchive(blank, false);
      if (plan.again) {
        // The caller wants another talk: the order is duplicated and the copy played at once.
        const Handle copy = desk_.Duplicate(blank);
        Settle(blank);
        if (copy != 0) PlayCopy(copy, caller, plan.talk / 2 + 10);
        return;
      }
      break;
    case Outcome::kCallerHangsUp:
      if (Dial(blank, 0)) Ring(plan.ring);
      HangUpCaller(blank);
      EndConnection(blank, true);
      Postpone(blank);
      break;
    case Outcome::kNoAnswer:
      if (Dial(blank, 0)) Ring(plan.ring + 30);
      EndConnection(blank, true);
      Postpone(blank);
      break;
    case Outcome::kBusyRedial:
      if (Dial(blank, 0)) EndConnection(blank, true);
      if (Dial(blank, 1) && Answer(blank, plan.talk)) HangUpAndArchive(blank, false);
      break;
    case Outcome::kBusyAnnul:
      if (Dial(blank, 0)) EndConnection(blank, true);
      if (desk_.Flag(blank, PT_MSG_ANNUL)) {
        Close(blank);
      } else {
        Postpone(blank);
      }
      break;
    case Outcome::kCutAtLimit:
      if (Dial(blank, 0) && Answer(blank, plan.talk)) HangUpAndArchive(blank, false);
      break;
    case Outcome::kCallerHangsUpAfterTalk:
      if (Dial(blank, 0) && Answer(blank, plan.talk)) HangUpAndArchive(blank, true);
      break;
  }
  Settle(blank);
}

void Orders::PlayCopy(Handle copy, const std::string& caller, std::int32_t talk) {
  ++duplicates_;
  desk_.Show(copy);
  AttachCaller(copy, caller);
  if (Dial(copy, 0) && Answer(copy, talk)) HangUpAndArchive(copy, false);
  Settle(copy);
}

std::string Orders::CallerOf(const StoredBlank& row) const {
  if (!row.caller.empty()) return row.caller;
  if (row.order_index < 0 || callers_.empty()) return {};
  return callers_[MakePlan(seed_, row.order_index, desk_.Tariff(), callers_).caller];
}

bool Orders::Resume(Handle blank, std::int32_t talk) {
  const std::optional<StoredBlank> row = desk_.Storage().Get(static_cast<std::int64_t>(blank));
  if (!row) return false;
  const std::string caller = CallerOf(*row);
  if (caller.empty()) {
    // Never charged to a number made up here: the operator takes it up with its caller.
    left_.push_back("blank " + std::to_string(row->id) +
                    ": no caller is known for it; left in its queue for the operator");
    return false;
  }
  if (const Result<Handle> taken = desk_.Take(row->id); !taken) {
    if (!taken.Error().empty()) left_.push_back(taken.Error());
    return false;
  }
  desk_.Show(blank);
  desk_.Sw().Detach(blank, PT_SIDE_A);
  desk_.Sw().Detach(blank, PT_SIDE_B);
  desk_.Sw().EndConn(blank);
  desk_.SetQueue(blank, Queue::kOpen);
  const std::optional<std::string> text = desk_.DataText(blank);
  const DataText data(text.value_or(""));
  AttachCaller(blank, caller);
  const std::string talked_seconds = data.Get(PT_DATA_KEY_TALK_SECONDS);
  const bool talked = !talked_seconds.empty() && talked_seconds != "0";
  const bool annul =
      row->order_index >= 0 && row->duplicate_of == 0 && !callers_.empty() &&
      MakePlan(seed_, row->order_index, desk_.Tariff(), callers_).outcome == Outcome::kBusyAnnul;
  if (annul && !talked) {
    // Its plan ends in the annulment: side B has no other phone.
    if (desk_.Flag(blank, PT_MSG_ANNUL)) {
      Close(blank);
    } else {
      Postpone(blank);
    }
  } else if (!talked && Dial(blank, 0) && Answer(blank, talk)) {
    HangUpAndArchive(blank, false);
  } else {
    // A talk already held (before a restart): only the archive is left.
    HangUpCaller(blank);
    if (desk_.Flag(blank, PT_MSG_ARCHIVE)) Close(blank);
  }
  Settle(blank);
  if (row->wants_copy) CarryOnCopy(row->id);
  return true;
}

void Orders::CarryOnCopy(std::int64_t original) {
  // On a shared queue the original is held while its copy is made: one desk makes it.
  const bool claimed = !desk_.Storage().Holds(original);
  if (!desk_.Claim(original)) return;
  struct LetGo {
    Desk& desk;
    std::int64_t id;
    bool claimed;
    ~LetGo() {
      if (claimed) desk.InStep([&] { desk.Storage().Let(id); });
    }
  } let_go{desk_, original, claimed && desk_.Storage().Shared()};
  const std::vector<std::int64_t> due = desk_.Storage().DueCopies();
  if (std::find(due.begin(), due.end(), original) == due.end()) return;
  const std::optional<StoredBlank> row = desk_.Storage().Get(original);
  const std::string caller = row ? CallerOf(*row) : std::string();
  if (caller.empty()) return;
  const std::int32_t talk =
      row->order_index >= 0 && !callers_.empty()
          ? MakePlan(seed_, row->order_index, desk_.Tariff(), callers_).talk / 2 + 10
          : 30;
  const Handle copy = desk_.DuplicateStored(original);
  if (copy != 0) PlayCopy(copy, caller, talk);
}

void Orders::AttachCaller(Handle blank, const std::string& number) {
  if (number.empty()) return;  // no call without a caller
  Switch& sw = desk_.Sw();
  const Handle call = sw.AddCall(blank, PT_SIDE_A, NextChannel());
  Switch::Call* c = sw.Find(call);
  c->state = PT_CALL_STATE_CONNECTED;
  c->caller = number;
  sw.Advance(2);
  desk_.Event(blank, PT_MSG_ATTACH_CALL, static_cast<std::int32_t>(call));
}

// Dials side B at entry `entry` of the blank's dial list; false when the blank refuses the
// connection or has no such entry.
bool Orders::Dial(Handle blank, std::size_t entry) {
  Switch& sw = desk_.Sw();
  const std::vector<DialEntry> list = ReadDialList(desk_, blank);
  if (entry >= list.size()) return false;
  sw.Detach(blank, PT_SIDE_B);
  const Handle call = sw.AddCall(blank, PT_SIDE_B, NextChannel());
  Switch::Call* c = sw.Find(call);
  c->address = list[entry].bytes;
  c->number = list[entry].number;
  sw.Connect(blank);
  desk_.SetQueue(blank, Queue::kExecuting);
  desk_.Event(blank, PT_MSG_CONN_START);
  sw.Advance(1);
  if (!desk_.Flag(blank, PT_MSG_CAN_CONNECT_CALL, static_cast<std::int32_t>(call))) {
    EndConnection(blank, true);
    return false;
  }
  return true;
}

// Side B answers and they talk up to `seconds`, or to the talk limit, or until the
// connection is released.
bool Orders::Answer(Handle blank, std::int32_t seconds) {
  Talk talk(desk_, blank);
  if (!talk.Answer()) return false;
  if (talk_cap_ > 0) seconds = std::min(seconds, talk_cap_);
  // A long talk keeps the desk's leases: the heartbeat runs between its seconds too (the orders
  // a sweep returns then wait in the queue for whichever desk is free).
  while (talk.State().seconds < seconds && talk.Step()) desk_.Beat();
  talk.Finish();
  return true;
}

void Orders::HangUpCaller(Handle blank) {
  Switch& sw = desk_.Sw();
  const Handle call = sw.CallOn(blank, PT_SIDE_A);
  if (Switch::Call* c = sw.Find(call); c != nullptr && c->state != PT_CALL_STATE_RELEASED) {
    c->state = PT_CALL_STATE_RELEASED;
    desk_.Event(blank, PT_MSG_CALL_STATE, static_cast<std::int32_t>(call));
  }
}

// Side B hangs up (when it is still there) and the connection ends.
void Orders::EndConnection(Handle blank, bool release_called) {
  Switch& sw = desk_.Sw();
  const Handle call = sw.CallOn(blank, PT_SIDE_B);
  if (Switch::Call* c = sw.Find(call); release_called && c != nullptr) {
    c->state = PT_CALL_STATE_RELEASED;
    desk_.Event(blank, PT_MSG_CALL_STATE, static_cast<std::int32_t>(call));
  }
  if (sw.ConnOf(blank) != nullptr) {
    sw.EndConn(blank);
    desk_.Event(blank, PT_MSG_CONN_END);
  }
}

void Orders::HangUpAndArchive(Handle blank, bool caller_first) {
  if (caller_first) HangUpCaller(blank);
  EndConnection(blank, true);
  if (!caller_first) HangUpCaller(blank);
  if (desk_.Find(blank) != nullptr && desk_.Find(blank)->queue != Queue::kArchive) {
    desk_.Flag(blank, PT_MSG_ARCHIVE);
  }
  Close(blank);
}

void Orders::Postpone(Handle blank) {
  HangUpCaller(blank);
  desk_.Flag(blank, PT_MSG_POSTPONE);
}

// An archived or annulled order leaves the desk: printed when archived, stored, released.
void Orders::Close(Handle blank) {
  const Desk::Live* live = desk_.Find(blank);
  if (live == nullptr || live->queue != Queue::kArchive || !print_archived_) return;
  // The archive recorded the printout as due; it is done once, and marked so.
  const std::optional<StoredBlank> row = desk_.Storage().Get(live->id);
  if (row && row->print_due) {
    if (auto path = desk_.PrintDue(live->id)) NotePrinted(std::move(*path));
  }
}

// After an order's events: done orders are released, postponed ones wait to be resumed,
// anything else goes back to the open queue (and is resumed like a postponed one).
void Orders::Settle(Handle blank) {
  const Desk::Live* live = desk_.Find(blank);
  if (live == nullptr) return;
  const bool waits = desk_.InStep([&] {
    desk_.HideForm();
    if (!IsActive(live->queue)) {
      desk_.Release(blank);
      return false;
    }
    desk_.Sw().Detach(blank, PT_SIDE_A);
    desk_.Sw().Detach(blank, PT_SIDE_B);
    desk_.Sw().EndConn(blank);
    if (live->queue != Queue::kPostponed) desk_.SetQueue(blank, Queue::kOpen);
    desk_.Save(blank, "waiting");
    if (!desk_.Storage().Shared()) return true;
    desk_.Release(blank);  // for whichever desk is free first
    return false;
  });
  if (waits) waiting_.push_back(blank);
}

bool Orders::ResumeTaken(std::int64_t id, std::int32_t talk) {
  if (Resume(static_cast<Handle>(id), talk)) return true;
  // Left for the operator: back to the queue, passed over from now on.
  if (desk_.Find(static_cast<Handle>(id)) != nullptr) {
    desk_.Release(static_cast<Handle>(id));
  } else {
    desk_.InStep([&] { desk_.Storage().Let(id); });
  }
  return false;
}

bool Orders::TakeUp(std::int64_t id, std::int32_t talk) {
  const std::optional<StoredBlank> row = desk_.Storage().Get(id);
  if (!row || !IsActive(row->queue) || desk_.Storage().Holds(id) || !desk_.Claim(id)) return false;
  return ResumeTaken(id, talk);
}

bool Orders::TakeUp(std::int32_t talk) {
  // In the order they were placed, as a desk's own waiting orders are: one desk on a server
  // comes to the same day as on a file of its own.
  for (int pass = 0; pass < 2; ++pass) {
    while (const std::optional<std::int64_t> id = desk_.Storage().ClaimNext(taken_after_)) {
      taken_after_ = *id;
      if (ResumeTaken(*id, talk)) return true;
    }
    if (taken_after_ == 0) break;
    taken_after_ = 0;  // from the start of the queue again
  }
  return false;
}

bool Orders::TakeUpDue() {
  const std::optional<std::int64_t> id = desk_.Storage().ClaimDue();
  if (!id) return false;
  const std::optional<StoredBlank> row = desk_.Storage().Get(*id);
  if (row && row->print_due && print_archived_) {
    if (auto path = desk_.PrintDue(*id)) NotePrinted(std::move(*path));
  }
  if (row && row->wants_copy) CarryOnCopy(*id);
  desk_.InStep([&] { desk_.Storage().Let(*id); });
  return true;
}

}  // namespace desk
