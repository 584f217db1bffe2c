#include "day.h"

#include <unistd.h>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <deque>
#include <random>

#include "orders.h"
#include "text.h"
#include "transit_host.h"

namespace desk {

namespace {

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

// A workstation returns to its event loop between messages; there the form's posted events
// are delivered. A day that never did would keep every one of them until the end.
void RunEventLoopOnce() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

// The day's session: the stored one of a stopped day, else a new one, stored at once.
Store::Session DaySession(Desk& desk, const DayOptions& options) {
  if (const auto stored = desk.Storage().LoadSession()) return *stored;
  const Store::Session session = {desk.Config().settings.operator_id, desk.Sw().Now(), 0,
                                  options.seed};
  desk.Storage().SaveSession(session);
  // A shared day's session is the first desk's.
  return desk.Storage().LoadSession().value_or(session);
}

// Raises DeskError when the day cannot be run at all.
void CheckDayCanRun(Desk& desk, const DayOptions& options,
                    const std::vector<std::string>& callers) {
  if (callers.empty() || desk.Tariff().Towns().empty()) {
    throw DeskError("the directory has no towns or no callers: nothing to order");
  }
  const std::string layout = desk.Config().data_dir + "/Transit.fmt";
  if (options.print_archived && ::access(layout.c_str(), R_OK) != 0) {
    throw DeskError("the printout template " + layout +
                    " cannot be read; --no-print runs the day without printouts");
  }
}

// What a stopped day left undone: the printouts its archive made due, the copies its callers
// wanted, the orders interrupted in their steps. Postponed orders wait to be taken up, and are
// recreated only then.
void CarryOn(Desk& desk, const DayOptions& options, Orders& day, DayReport& report) {
  if (options.print_archived) {
    for (const std::int64_t id : desk.Storage().DuePrints()) {
      if (auto path = desk.PrintDue(id)) day.NotePrinted(std::move(*path));
    }
  }
  for (const std::int64_t id : desk.Storage().DueCopies()) day.CarryOnCopy(id);
  for (const StoredBlank& row : desk.Storage().Active()) {
    const auto blank = static_cast<Handle>(row.id);
    ++report.resumed;
    if (row.queue == Queue::kPostponed) {
      day.Waiting().push_back(blank);
    } else {
      day.Resume(blank, 30);  // one still active after it waits with the others
    }
  }
}

// The session's next order, placed and played; now and then a waiting one taken up again.
void PlaceNext(Desk& desk, Orders& day, Store::Session& session,
               const std::vector<std::string>& callers, DayReport& report) {
  const std::int64_t index = session.orders_placed;
  const Plan plan = MakePlan(session.seed, index, desk.Tariff(), callers);
  ++session.orders_placed;
  OrderOrigin origin;
  origin.index = index;
  origin.caller = callers[plan.caller];
  origin.wants_copy = plan.again;
  const Handle blank = desk.NewBlank(ComposeOrder(plan, desk.Tariff(), callers, desk.Sw().Now(),
                                                  desk.Config().settings.operator_id),
                                     &session, origin);
  ++report.placed;
  if (blank != 0) {
    day.Play(blank, plan, callers[plan.caller]);
  }
  if (index % 7 == 6 && desk.Storage().Shared()) {
    day.TakeUp(40 + static_cast<std::int32_t>(index % 90));
  } else if (index % 7 == 6 && !day.Waiting().empty()) {
    const Handle waiting = day.Waiting().front();
    day.Waiting().pop_front();
    day.Resume(waiting, 40 + static_cast<std::int32_t>(index % 90));
  }
}

}  // namespace

DayReport RunDay(Desk& desk, const DayOptions& options,
                 const std::function<void(std::int64_t)>& after_order) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t requests_before = desk.Host().Requests();
  const std::uint64_t tariff_before = desk.Host().TariffRequests();
  const PluginHost::Traffic traffic_before = desk.Host().Counts();
  DayReport report;

  Store::Session session = DaySession(desk, options);
  const std::vector<std::string> callers = desk.Tariff().CallerNumbers();
  CheckDayCanRun(desk, options, callers);
  // A resumed day's clock goes on from its last stored time: the journal never runs back.
  desk.Sw().MoveTo(desk.Storage().LastTime());
  desk.PrintArchived(options.print_archived);
  // What the desk stamps in a day runs on its simulated clock; the printouts say so.
  desk.SetPrintNote(Utf8ToCp1251(
      "День смоделирован: время создания и заказа бланка идёт по модельным часам рабочего места."));

  Orders day(desk, options.print_archived);
  day.SetPlans(session.seed, callers);
  day.CapTalks(options.max_talk);
  const bool shared = desk.Storage().Shared();
  // A shared queue's leftovers are taken up by whichever desk is free, as they come.
  if (!shared) CarryOn(desk, options, day, report);

  const std::int64_t total = options.orders;
  ShowProgress(options, std::min(session.orders_placed, total), total);
  while (session.orders_placed < total) {
    try {
      PlaceNext(desk, day, session, callers, report);
    } catch (const OrderTaken&) {
      // Another desk of the centre placed this one: on with the next.
    }
    if (shared) session = desk.Storage().LoadSession().value_or(session);
    desk.Sw().Advance(15);
    RunEventLoopOnce();
    // The orders of a desk that stopped are taken up by the desk that found them.
    for (const Returned& r : desk.Beat()) {
      if (day.TakeUp(r.id, 60)) ++report.resumed;
    }
    ShowProgress(options, session.orders_placed, total);
    if (after_order) after_order(session.orders_placed);
  }
  // The end of the day: every waiting order is taken up once more.
  for (int round = 0; round < 3 && !day.Waiting().empty(); ++round) {
    std::deque<Handle> waiting;
    waiting.swap(day.Waiting());
    for (const Handle blank : waiting) day.Resume(blank, 60);
  }
  // A shared queue: the free orders, as long as there are any, then the due printouts and copies.
  for (int taken = 0; shared && taken < 3 * total + 100; ++taken) {
    for (const Returned& r : desk.Beat()) {
      if (day.TakeUp(r.id, 60)) ++report.resumed;
    }
    if (!day.TakeUp(60) && !day.TakeUpDue()) break;
  }
  report.printed = day.Printed();
  report.last_printout = day.LastPrintout();
  report.skipped = day.Left();
  report.duplicated = day.Duplicates();
  report.requests = desk.Host().Requests() - requests_before;
  report.tariff_requests = desk.Host().TariffRequests() - tariff_before;
  report.traffic = desk.Host().Counts().Since(traffic_before);
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

DayTotals ComputeTotals(Store& store) {
  DayTotals totals;
  store.EachBlank([&totals](Queue queue, const std::string& data) {
    ++totals.blanks;
    ++totals.by_queue[std::string(QueueName(queue))];
    const DataText text(data);
    try {
      const std::string talk = text.Get(PT_DATA_KEY_TALK_SECONDS);
      if (!talk.empty()) totals.talk_seconds += std::stoll(talk);
    } catch (const std::exception&) {
    }
    totals.final_amounts += ParseMoney(text.Get(PT_DATA_KEY_FINAL_COST)).value_or(0);
    totals.accumulated += ParseMoney(text.Get(PT_DATA_KEY_ACCUM_COST)).value_or(0);
  });
  const auto [seconds, amount] = store.Charged();
  totals.charged_seconds = seconds;
  totals.charged = amount;
  return totals;
}

bool TotalsAgree(const DayTotals& totals) {
  return totals.final_amounts == totals.charged && totals.talk_seconds == totals.charged_seconds;
}

namespace {

// One summary row: its label padded to a column, then the value.
void AppendRow(std::string& out, const std::string& label, const std::string& value) {
  char line[256];
  std::snprintf(line, sizeof line, "  %-34s %s\n", label.c_str(), value.c_str());
  out += line;
}

// The rows a desk's day and a centre's share: the stored blanks by queue, their talk and money,
// the ledger's, and whether the two agree.
void AppendTotals(std::string& out, const DayTotals& totals) {
  AppendRow(out, "blanks in the store", std::to_string(totals.blanks));
  for (const char* queue : {"archive", "annulled", "postponed", "open", "executing"}) {
    const auto it = totals.by_queue.find(queue);
    AppendRow(out, "  " + std::string(queue),
              std::to_string(it == totals.by_queue.end() ? 0 : it->second));
  }
  char line[64];
  std::snprintf(line, sizeof line, "%lld:%02lld (%lld s)",
                static_cast<long long>(totals.talk_seconds / 60),
                static_cast<long long>(totals.talk_seconds % 60),
                static_cast<long long>(totals.talk_seconds));
  AppendRow(out, "talk minutes (stored blanks)", line);
  AppendRow(out, "final amounts (stored blanks)", FormatMoney(totals.final_amounts));
  AppendRow(out, "charged by the tariff engine", FormatMoney(totals.charged));
  AppendRow(out, "talk seconds charged", std::to_string(totals.charged_seconds));
  AppendRow(out, "totals agree", TotalsAgree(totals) ? "yes" : "NO");
}

}  // namespace

std::string FormatCentre(const DayTotals& totals, std::int64_t desks, std::int64_t orders,
                         std::int64_t once, double seconds) {
  std::string out;
  char line[256];
  out += "\nThe day of the centre\n";
  AppendRow(out, "desks", std::to_string(desks));
  AppendRow(out, "orders of the day", std::to_string(orders));
  AppendRow(out, "orders stored once each",
            std::to_string(once) + (once == orders ? " (all)" : " (NOT all)"));
  AppendTotals(out, totals);
  const double rate = seconds > 0 ? static_cast<double>(totals.blanks) / seconds : 0.0;
  std::snprintf(line, sizeof line, "%.1f (%.2f s), %.1f per desk", rate, seconds,
                rate / static_cast<double>(std::max<std::int64_t>(desks, 1)));
  AppendRow(out, "orders per second", line);
  return out;
}

std::string FormatSummary(const DayTotals& totals, const DayReport& report, const Desk& desk) {
  std::string out;
  char line[256];
  out += "\nThe day at the desk\n";
  AppendRow(out, "orders placed in this run", std::to_string(report.placed));
  AppendRow(out, "orders carried on from the store", std::to_string(report.resumed));
  AppendRow(out, "orders duplicated for another talk", std::to_string(report.duplicated));
  AppendTotals(out, totals);
  const double orders = static_cast<double>(
      std::max<std::int64_t>(report.placed + report.resumed + report.duplicated, 1));
  std::snprintf(line, sizeof line, "%.1f", static_cast<double>(report.requests) / orders);
  AppendRow(out, "host requests per order", line);
  std::snprintf(line, sizeof line, "%.1f", static_cast<double>(report.tariff_requests) / orders);
  AppendRow(out, "tariff requests per order", line);
  std::snprintf(line, sizeof line, "%.1f (%.2f s)",
                report.seconds > 0 ? orders / report.seconds : 0.0, report.seconds);
  AppendRow(out, "orders per second", line);
  AppendRow(out, "database", ShownDatabase(desk.Config().database));
  AppendRow(out, "printouts",
            desk.Config().print_dir + " (" + std::to_string(report.printed) + " printed)");
  for (const std::string& skipped : report.skipped) out += "  skipped: " + skipped + "\n";
  return out;
}

std::string FormatTraffic(const PluginHost::Traffic& traffic, std::int64_t blanks,
                          std::int64_t talk_seconds) {
  std::string out;
  char line[256];
  const double per_blank = 1.0 / static_cast<double>(std::max<std::int64_t>(blanks, 1));
  const double per_second = 1.0 / static_cast<double>(std::max<std::int64_t>(talk_seconds, 1));
  const auto add = [&](const std::string& label, std::uint64_t n) {
    const auto count = static_cast<double>(n);
    std::snprintf(line, sizeof line, "  %-34s %12llu %12.2f %12.3f\n", label.c_str(),
                  static_cast<unsigned long long>(n), count * per_blank, count * per_second);
    out += line;
  };
  const auto hex = [](std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05x", static_cast<unsigned>(code));
    return std::string(text);
  };
  std::snprintf(line, sizeof line,
                "\nWhat the host was asked (%lld stored blanks, %lld talk seconds)\n"
                "  %-34s %12s %12s %12s\n",
                static_cast<long long>(blanks), static_cast<long long>(talk_seconds), "", "all",
                "per blank", "per talk s");
  out += line;
  std::uint64_t messages = 0, requests = 0, tariff = 0;
  for (const auto& [code, n] : traffic.messages) messages += n;
  for (const auto& [outer, by_code] : traffic.requests) {
    for (const auto& [code, n] : by_code) {
      requests += n;
      if (code == PT_REQ_TARIFF) tariff += n;
    }
  }
  add("messages", messages);
  add("requests", requests);
  add("  of them tariff records", tariff);
  // Every message code, with the requests it caused as the outermost message below it.
  std::map<std::int32_t, bool> codes;
  for (const auto& [code, n] : traffic.messages) codes[code] = true;
  for (const auto& [outer, by_code] : traffic.requests) codes[outer] = true;
  for (const auto& [code, unused] : codes) {
    const auto sent = traffic.messages.find(code);
    const auto caused = traffic.requests.find(code);
    std::uint64_t total = 0;
    if (caused != traffic.requests.end()) {
      for (const auto& [request, n] : caused->second) total += n;
    }
    if (code == 0) {
      add("outside any message: requests", total);
    } else {
      add("message " + hex(code), sent == traffic.messages.end() ? 0 : sent->second);
      add("  requests it caused", total);
    }
    if (caused == traffic.requests.end()) continue;
    for (const auto& [request, n] : caused->second) add("    request " + hex(request), n);
  }
  return out;
}

}  // namespace desk
