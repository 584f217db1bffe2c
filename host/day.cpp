#include "day.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <random>

#include "text.h"

namespace desk {

namespace {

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
};

constexpr const char* kSurnames[] = {"Иванов",   "Петрова",  "Сидоров",  "Кузнецова", "Смирнов",
                                     "Попова",   "Васильев", "Соколова", "Михайлов",  "Новикова",
                                     "Фёдоров",  "Морозова", "Волков",   "Алексеева", "Лебедев",
                                     "Семёнова", "Егоров",   "Павлова",  "Козлов",    "Степанова"};

// One order's plan, from the day's seed and the order's number alone, so that a resumed day
// plays the same orders.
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
  return plan;
}

std::string Quoted(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// The order as the operator would have filled it in: composed by the desk in the blank's own
// key format (see the note in day.h).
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

class Day {
 public:
  Day(Desk& desk, const DayOptions& options) : desk_(desk), options_(options) {}

  void Play(Handle blank, const Plan& plan, const std::string& caller) {
    AttachCaller(blank, caller);
    switch (plan.outcome) {
      case Outcome::kTalk:
        if (Dial(blank, 0) && Answer(blank, plan.talk)) HangUpAndArchive(blank, false);
        break;
      case Outcome::kCallerHangsUp:
        if (Dial(blank, 0)) Ring(blank, plan.ring);
        HangUpCaller(blank);
        EndConnection(blank, true);
        Postpone(blank);
        break;
      case Outcome::kNoAnswer:
        if (Dial(blank, 0)) Ring(blank, plan.ring + 30);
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

  // A postponed or interrupted order carried on: a new call from the caller, a talk, the archive.
  void Resume(Handle blank, std::int32_t talk) {
    desk_.Sw().Detach(blank, 'A');
    desk_.Sw().Detach(blank, 'B');
    desk_.Sw().EndConn(blank);
    desk_.SetQueue(blank, Queue::kOpen);
    const std::optional<std::string> text = desk_.DataText(blank);
    const DataText data(text.value_or(""));
    std::string caller = data.Get("6");
    caller = desk_.Config().settings.long_distance_prefix + caller;
    while (caller.size() < 11) caller += '5';
    AttachCaller(blank, caller);
    const bool talked = !data.Get("22").empty() && data.Get("22") != "0";
    if (!talked && Dial(blank, 0) && Answer(blank, talk)) {
      HangUpAndArchive(blank, false);
    } else {
      // A talk already held (before a restart): only the archive is left.
      HangUpCaller(blank);
      if (desk_.Flag(blank, PT_MSG_ARCHIVE)) Close(blank);
    }
    Settle(blank);
  }

  std::deque<Handle>& Postponed() { return postponed_; }
  std::vector<std::string>& Printouts() { return printouts_; }

 private:
  void AttachCaller(Handle blank, const std::string& number) {
    Switch& sw = desk_.Sw();
    const Handle call = sw.AddCall(blank, 'A', NextChannel());
    Switch::Call* c = sw.Find(call);
    c->state = PT_CALL_STATE_CONNECTED;
    c->caller = number;
    sw.Advance(2);
    desk_.Event(blank, PT_MSG_ATTACH_CALL, static_cast<std::int32_t>(call));
  }

  // Dials side B at entry `entry` of the blank's dial list; false when the blank refuses the
  // connection or has no such entry.
  bool Dial(Handle blank, std::size_t entry) {
    Switch& sw = desk_.Sw();
    const Desk::Live* live = desk_.Find(blank);
    if (live == nullptr) return false;
    Buffer list(PT_DIAL_MIN_SIZE);
    Rec r = list.View();
    r.SetU8(PT_BLANK_ARG, 'B');
    if (!desk_.Host().Send(live->reference, PT_MSG_DIAL_ADDRESSES, r)) return false;
    const std::int32_t count = r.I32(std::size_t{PT_DIAL_LIST} + PT_DIAL_LIST_COUNT);
    if (count <= 0 || static_cast<std::size_t>(count) <= entry) return false;
    const std::size_t at =
        std::size_t{PT_DIAL_LIST} + PT_DIAL_LIST_ENTRIES + entry * PT_DIAL_ENTRY_SIZE;
    sw.Detach(blank, 'B');
    const Handle call = sw.AddCall(blank, 'B', NextChannel());
    Switch::Call* c = sw.Find(call);
    c->address = r.Bytes(at, PT_DIAL_ENTRY_SIZE);
    c->number = r.Sub(at, PT_DIAL_ENTRY_SIZE).ShortText(PT_DIAL_ENTRY_NUMBER, PT_DIAL_NUMBER_CHARS);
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

  void Ring(Handle, std::int32_t seconds) { desk_.Sw().Advance(seconds); }

  // Side B answers and they talk up to `seconds`, or to the talk limit, or until the
  // connection is released; the talk seconds held.
  bool Answer(Handle blank, std::int32_t seconds) {
    Switch& sw = desk_.Sw();
    Switch::Call* called = sw.Find(sw.CallOn(blank, 'B'));
    Switch::Conn* conn = sw.ConnOf(blank);
    if (called == nullptr || conn == nullptr) return false;
    called->state = PT_CALL_STATE_CONNECTED;
    conn->state = PT_CONN_STATE_TALKING;
    desk_.Event(blank, PT_MSG_START_TARIFICATION);
    const std::int32_t limit = desk_.IntProperty(blank, PT_PROP_TALK_LIMIT).value_or(0x7FFFFFFF);
    std::int32_t held = 0;
    for (std::int32_t s = 1; s <= seconds && sw.ConnOf(blank) != nullptr; ++s) {
      sw.Advance(1);
      desk_.TalkSecond(blank, s);
      held = s;
      desk_.Host().Flag(desk_.Find(blank)->reference, PT_MSG_CHECK_TALK_LIMIT);
      if (limit > 0 && s >= limit) break;  // the switch cuts the talk at its limit
    }
    desk_.Event(blank, PT_MSG_TALK_TIME, held);
    return true;
  }

  void HangUpCaller(Handle blank) {
    Switch& sw = desk_.Sw();
    const Handle call = sw.CallOn(blank, 'A');
    if (Switch::Call* c = sw.Find(call); c != nullptr && c->state != PT_CALL_STATE_RELEASED) {
      c->state = PT_CALL_STATE_RELEASED;
      desk_.Event(blank, PT_MSG_CALL_STATE, static_cast<std::int32_t>(call));
    }
  }

  // Side B hangs up (when it is still there) and the connection ends.
  void EndConnection(Handle blank, bool release_called) {
    Switch& sw = desk_.Sw();
    const Handle call = sw.CallOn(blank, 'B');
    if (Switch::Call* c = sw.Find(call); release_called && c != nullptr) {
      c->state = PT_CALL_STATE_RELEASED;
      desk_.Event(blank, PT_MSG_CALL_STATE, static_cast<std::int32_t>(call));
    }
    if (sw.ConnOf(blank) != nullptr) {
      sw.EndConn(blank);
      desk_.Event(blank, PT_MSG_CONN_END);
    }
  }

  void HangUpAndArchive(Handle blank, bool caller_first) {
    if (caller_first) HangUpCaller(blank);
    EndConnection(blank, true);
    if (!caller_first) HangUpCaller(blank);
    if (desk_.Find(blank) != nullptr && desk_.Find(blank)->queue != Queue::kArchive) {
      desk_.Flag(blank, PT_MSG_ARCHIVE);
    }
    Close(blank);
  }

  void Postpone(Handle blank) {
    HangUpCaller(blank);
    desk_.Flag(blank, PT_MSG_POSTPONE);
  }

  // An archived or annulled order leaves the desk: printed when archived, stored, released.
  void Close(Handle blank) {
    const Desk::Live* live = desk_.Find(blank);
    if (live == nullptr) return;
    if (live->queue == Queue::kArchive && options_.print_archived) {
      if (auto path = desk_.Print(blank)) printouts_.push_back(*path);
    }
  }

  // After an order's events: done orders are released, postponed ones wait to be resumed,
  // anything else goes back to the open queue (and is resumed like a postponed one).
  void Settle(Handle blank) {
    const Desk::Live* live = desk_.Find(blank);
    if (live == nullptr) return;
    if (!IsActive(live->queue)) {
      desk_.Release(blank);
      return;
    }
    desk_.Sw().Detach(blank, 'A');
    desk_.Sw().Detach(blank, 'B');
    desk_.Sw().EndConn(blank);
    if (live->queue != Queue::kPostponed) desk_.SetQueue(blank, Queue::kOpen);
    desk_.Save(blank, "waiting");
    postponed_.push_back(blank);
  }

  std::int32_t NextChannel() { return 1 + static_cast<std::int32_t>(channel_++ % 60); }

  Desk& desk_;
  const DayOptions& options_;
  std::deque<Handle> postponed_;
  std::vector<std::string> printouts_;
  std::uint32_t channel_ = 0;
};

void ShowProgress(const DayOptions& options, std::int64_t done, std::int64_t total) {
  if (options.quiet || total <= 0) return;
  if (options.progress_bar) {
    const int width = 40;
    const auto filled = static_cast<int>(done * width / total);
    std::printf("\r  [%s%s] %lld/%lld orders",
                std::string(static_cast<std::size_t>(filled), '#').c_str(),
                std::string(static_cast<std::size_t>(width - filled), '.').c_str(),
                static_cast<long long>(done), static_cast<long long>(total));
    if (done == total) std::printf("\n");
    std::fflush(stdout);
  } else if (done == total || done % std::max<std::int64_t>(total / 10, 1) == 0) {
    std::printf("  %lld/%lld orders\n", static_cast<long long>(done),
                static_cast<long long>(total));
    std::fflush(stdout);
  }
}

}  // namespace

DayReport RunDay(Desk& desk, const DayOptions& options,
                 const std::function<void(std::int64_t)>& after_order) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t requests_before = desk.Host().Requests();
  const std::uint64_t tariff_before = desk.Host().TariffRequests();
  DayReport report;
  report.skipped = desk.Restore();

  Store::Session session;
  if (const auto stored = desk.Storage().LoadSession()) {
    session = *stored;
  } else {
    session = {desk.Config().settings.operator_id, desk.Sw().Now(), 0, options.seed};
    desk.Storage().SaveSession(session);
  }
  const std::vector<std::string> callers = desk.Tariff().CallerNumbers();
  if (callers.empty() || desk.Tariff().Towns().empty()) {
    throw DeskError("the directory has no towns or no callers: nothing to order");
  }

  Day day(desk, options);
  // Orders restored from the store are carried on first.
  std::vector<Handle> restored;
  for (const auto& [handle, live] : desk.LiveBlanks()) restored.push_back(handle);
  for (const Handle blank : restored) {
    day.Resume(blank, 30);
    ++report.resumed;
  }
  day.Postponed().clear();
  for (const Handle blank : restored) {
    if (desk.Find(blank) != nullptr) day.Postponed().push_back(blank);
  }

  const std::int64_t total = options.orders;
  ShowProgress(options, std::min(session.orders_placed, total), total);
  while (session.orders_placed < total) {
    const std::int64_t index = session.orders_placed;
    const Plan plan = MakePlan(session.seed, index, desk.Tariff(), callers);
    ++session.orders_placed;
    const Handle blank = desk.NewBlank(ComposeOrder(plan, desk.Tariff(), callers, desk.Sw().Now(),
                                                    desk.Config().settings.operator_id),
                                       &session);
    ++report.placed;
    if (blank != 0) {
      day.Play(blank, plan, callers[plan.caller]);
    }
    // Now and then the operator takes up a waiting order again.
    if (index % 7 == 6 && !day.Postponed().empty()) {
      const Handle waiting = day.Postponed().front();
      day.Postponed().pop_front();
      day.Resume(waiting, 40 + static_cast<std::int32_t>(index % 90));
    }
    desk.Sw().Advance(15);
    ShowProgress(options, session.orders_placed, total);
    if (after_order) after_order(session.orders_placed);
  }
  // The end of the day: every waiting order is taken up once more.
  for (int round = 0; round < 3 && !day.Postponed().empty(); ++round) {
    std::deque<Handle> waiting;
    waiting.swap(day.Postponed());
    for (const Handle blank : waiting) day.Resume(blank, 60);
  }
  report.printouts = day.Printouts();
  report.requests = desk.Host().Requests() - requests_before;
  report.tariff_requests = desk.Host().TariffRequests() - tariff_before;
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

DayTotals ComputeTotals(Store& store) {
  DayTotals totals;
  for (const StoredBlank& row : store.All()) {
    ++totals.blanks;
    ++totals.by_queue[std::string(QueueName(row.queue))];
    const DataText text(row.data);
    try {
      if (!text.Get("22").empty()) totals.talk_seconds += std::stoll(text.Get("22"));
    } catch (const std::exception&) {
    }
    totals.final_amounts += ParseMoney(text.Get("23")).value_or(0);
    totals.accumulated += ParseMoney(text.Get("25")).value_or(0);
  }
  Stmt ledger(store.Database(),
              "SELECT coalesce(sum(seconds), 0), coalesce(sum(amount), 0) FROM charges");
  if (ledger.Step()) {
    totals.charged_seconds = ledger.Int(0);
    totals.charged = ledger.Int(1);
  }
  return totals;
}

std::string FormatSummary(const DayTotals& totals, const DayReport& report, const Desk& desk) {
  std::string out;
  char line[256];
  const auto add = [&](const char* label, const std::string& value) {
    std::snprintf(line, sizeof line, "  %-34s %s\n", label, value.c_str());
    out += line;
  };
  out += "\nThe day at the desk\n";
  add("orders placed in this run", std::to_string(report.placed));
  add("orders carried on from the store", std::to_string(report.resumed));
  add("blanks in the store", std::to_string(totals.blanks));
  for (const char* queue : {"archive", "annulled", "postponed", "open", "executing"}) {
    const auto it = totals.by_queue.find(queue);
    add(("  " + std::string(queue)).c_str(),
        std::to_string(it == totals.by_queue.end() ? 0 : it->second));
  }
  std::snprintf(line, sizeof line, "%lld:%02lld (%lld s)",
                static_cast<long long>(totals.talk_seconds / 60),
                static_cast<long long>(totals.talk_seconds % 60),
                static_cast<long long>(totals.talk_seconds));
  add("talk minutes (stored blanks)", line);
  add("final amounts (stored blanks)", FormatMoney(totals.final_amounts));
  add("charged by the tariff engine", FormatMoney(totals.charged));
  add("talk seconds charged", std::to_string(totals.charged_seconds));
  add("totals agree",
      totals.final_amounts == totals.charged && totals.talk_seconds == totals.charged_seconds
          ? "yes"
          : "NO");
  const double orders =
      static_cast<double>(std::max<std::int64_t>(report.placed + report.resumed, 1));
  std::snprintf(line, sizeof line, "%.1f", static_cast<double>(report.requests) / orders);
  add("host requests per order", line);
  std::snprintf(line, sizeof line, "%.1f", static_cast<double>(report.tariff_requests) / orders);
  add("tariff requests per order", line);
  std::snprintf(line, sizeof line, "%.1f (%.2f s)",
                report.seconds > 0 ? orders / report.seconds : 0.0, report.seconds);
  add("orders per second", line);
  add("database", desk.Config().database);
  add("printouts",
      desk.Config().print_dir + " (" + std::to_string(report.printouts.size()) + " printed)");
  for (const std::string& skipped : report.skipped) out += "  skipped: " + skipped + "\n";
  return out;
}

}  // namespace desk
