/*
 * A fake tariff engine that the fake host calls with raw tariff records. AnswerTariff checks the
 * record's declared length, counts the request by kind, applies any refusal and passes well-sized
 * records to Answer, which fills each kind's reply in place and sets a status and error code.
 * Created runs, open modes and the balance persist between requests: a create answers a service
 * id, and start, report and close then look that id up, with close drawing the talk's cost from
 * the balance. The costs come from ServicesCost, TalkCost and RemainingSeconds, all reading the
 * public price, balance and service fields.
 */
#include "support/tariff_engine.h"

#include <algorithm>

#include "base/cp1251.h"
#include "base/lists.h"
#include "support/fake_host.h"
#include "transit_host.h"

namespace transit::testing {

namespace {

void PutMoney(RecordView record, std::size_t offset, Money value) {
  record.SetI64(offset, value.Raw());
}

// A text field the engine fills to its width when the text is that long (no terminator).
void PutFullText(RecordView record, std::size_t offset, std::size_t width, std::string_view text) {
  // Zero-fills the whole width first, so shorter text is padded with zeros, while text at least as
  // wide as the field fills it with no terminator.
  record.Fill(offset, width, 0);
  record.CopyIn(offset, text.data(), std::min(width, text.size()));
}

std::string Cp(std::string_view text) {
  return std::string(text);
}

// "a,b" gives {"a", "b"}; an empty text gives one empty item, and a trailing comma gives an empty
// last item.
std::vector<std::string> SplitAtCommas(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
    out.emplace_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  out.emplace_back(text);
  return out;
}

}  // namespace

TariffEngine::TariffEngine() {
  // Sample data: code, comma-separated names, four detail texts and three numbers per point,
  // matching the field order of Point.
  points = {
      {"495", Cp("Москва,Московская обл"_cp), {"01,02", "09", "03,04", "05"}, 1, 30, 77},
      {"812", Cp("Санкт-Петербург,Ленинград"_cp), {"01", "09", "", ""}, 2, 31, 78},
      {"3532", Cp("Оренбург"_cp), {"", "", "", ""}, 3, 32, 79},
  };
  rules = {{"8495", {"495", "8495", "+7495"}}, {"8812", {"812", "8812", "+7812"}}};
  services = {
      {16, Cp("СРОЧ"_cp), Cp("@Срочный"_cp), Money::FromUnits(5)},
      {20, Cp("УВЕД"_cp), Cp("^Уведомление"_cp), Money::FromUnits(2)},
      {40, Cp("ВЫЗ"_cp), Cp("!12Вызов на дом"_cp), Money::FromUnits(3)},
      {999, Cp("ПЕРЕВ"_cp), Cp("@^Перевод"_cp), Money::FromUnits(7)},
      {1000, Cp("ПРИМ"_cp), Cp("Примечание"_cp), Money()},
      {1001, Cp("ПОВТ"_cp), Cp("~Повтор"_cp), Money::FromUnits(1)},
  };
  error_texts = {
      {kErrUnknownCaller, Cp("Вызывающий пункт не опознан"_cp)},
      {kErrUnknownService, Cp("Нет такой услуги"_cp)},
      {kErrNoPoint, Cp("Пункт не найден"_cp)},
      {kErrBadRecord, Cp("Неверная запись"_cp)},
      {kErrRefused, Cp("Отказ тарификатора"_cp)},
  };
}

void TariffEngine::Install(FakeHost& host) {
  // Both handlers capture `this`, so the engine must outlive the host's use of them.
  host.On(PT_REQ_TARIFF, [this](WireHandle, RecordView message) { return AnswerTariff(message); });
  host.On(PT_REQ_TARIFF_ERROR_TEXT,
          [this](WireHandle, RecordView message) { return AnswerErrorText(message); });
}

void TariffEngine::Refuse(std::int32_t kind, std::int32_t error_code) {
  // A refusal for a kind replaces any earlier refusal for it.
  refusals_[kind] = {false, error_code};
}
void TariffEngine::RefuseByHost(std::int32_t kind) {
  refusals_[kind] = {true, 0};
}
void TariffEngine::Accept(std::int32_t kind) {
  // Removes only this kind's own refusal; a refusal under kAnyKind still applies to it afterwards.
  refusals_.erase(kind);
}

std::size_t TariffEngine::Count(std::int32_t kind) const {
  const auto it = counts_.find(kind);
  return it == counts_.end() ? 0 : it->second;
}

void TariffEngine::ResetCounts() {
  // Clears only the counters: runs, open modes and the balance are kept.
  counts_.clear();
  total_ = 0;
  error_text_requests_ = 0;
}

bool TariffEngine::AnswerTariff(RecordView message) {
  // A message too short to hold a record header is refused as the host would refuse it, with
  // nothing counted.
  if (!message.Fits(0, std::int64_t{PT_TAR_MSG_RECORD} + PT_TAR_HEAD_SIZE)) return false;
  const std::int32_t length = message.I32(PT_TAR_MSG_LENGTH);
  if (length < PT_TAR_HEAD_SIZE) return false;
  // The record is as long as it claims, but never longer than the bytes the message holds.
  const auto n = std::min<std::uint32_t>(static_cast<std::uint32_t>(length),
                                         message.Size() - PT_TAR_MSG_RECORD);
  const RecordView record = message.Sub(PT_TAR_MSG_RECORD, n);
  const std::int32_t kind = record.I32(PT_TAR_KIND);
  // Counted before refusals apply, so refused requests show up in Count and Total.
  ++counts_[kind];
  ++total_;
  // A refusal set for this kind takes precedence; otherwise a refusal under kAnyKind, if any,
  // applies.
  const auto refusal = refusals_.count(kind) != 0 ? refusals_.find(kind) : refusals_.find(kAnyKind);
  if (refusal != refusals_.end() && refusal->second.by_host) return false;
  std::int32_t error_code = 0;
  bool done = false;
  if (refusal != refusals_.end()) {
    error_code = refusal->second.error_code;
  } else if (PT_TarRecordSize(kind) == 0 || n < PT_TarRecordSize(kind)) {
    error_code = kErrBadRecord;
  } else {
    done = Answer(kind, record, error_code);
  }
  // A successful answer always reports error 0, whatever Answer left in error_code; a failure
  // reports status 1 and the code.
  record.SetI32(PT_TAR_ERROR, done ? 0 : error_code);
  record.SetI32(PT_TAR_STATUS, done ? PT_TAR_STATUS_DONE : 1);
  return true;
}

bool TariffEngine::AnswerErrorText(RecordView message) {
  // Counted before the checks, so malformed requests and unknown codes also count.
  ++error_text_requests_;
  if (!message.Fits(PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE)) return false;
  const auto it = error_texts.find(message.I32(PT_TAR_ERRTEXT_CODE));
  // An unknown code is refused as the host would refuse it, leaving the text field untouched.
  if (it == error_texts.end()) return false;
  message.SetFixedText(PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE, it->second);
  return true;
}

Money TariffEngine::ServicesCost(std::string_view service_text, bool* unknown) const {
  Money total;
  // Unknown items add nothing and only set *unknown; it is never cleared here, so the caller must
  // start it false. With two known services priced 5 and 2 the total is 7.
  for (const std::string& item : ParseCommaList(service_text)) {
    const auto it = std::find_if(services.begin(), services.end(),
                                 [&](const Service& s) { return SameText(s.key, item); });
    if (it != services.end()) {
      total += it->price;
    } else if (unknown != nullptr) {
      *unknown = true;
    }
  }
  return total;
}

Money TariffEngine::TalkCost(std::int32_t seconds, std::string_view service_text) const {
  // A negative duration counts as zero seconds. At the raw price of 500 a second, 10 seconds give
  // 5000 raw plus the services.
  return Money::FromRaw(price_per_second.Raw() * std::max(seconds, 0)) + ServicesCost(service_text);
}

std::int32_t TariffEngine::RemainingSeconds(Money spent) const {
  // A zero or negative price means the balance never runs out, answered as the one-day cap of
  // 86400.
  if (price_per_second.Raw() <= 0) return 86400;
  const std::int64_t left = (balance - spent).Raw();
  const std::int64_t price = price_per_second.Raw();
  // Rounds toward zero when money is left and away from zero when it is short. With a price of 500
  // raw, 1200 raw left gives 2 seconds and 1200 short gives -3.
  const std::int64_t seconds = left >= 0 ? left / price : -((-left + price - 1) / price);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, -86400, 86400));
}

const TariffEngine::Point* TariffEngine::PointForNumber(std::string_view number) const {
  const Point* best = nullptr;
  for (const Point& p : points) {
    const bool match = !p.code.empty() && (number.starts_with(p.code) ||
                                           number.starts_with(long_distance_prefix + p.code));
    // The longest matching code wins, and the number may start with the code or with the
    // long-distance prefix plus the code: "84951234" matches "495".
    if (match && (best == nullptr || p.code.size() > best->code.size())) {
      best = &p;
    }
  }
  return best;
}

bool TariffEngine::Answer(std::int32_t kind, RecordView r, std::int32_t& error_code) {
  // The 64-bit key joins the high and low words, so OPEN and SESSION records with the same key
  // share one stored mode.
  const std::uint64_t key = (std::uint64_t{r.U32(PT_TAR_KEY_HIGH)} << 32) | r.U32(PT_TAR_KEY_LOW);
  const auto number = [&r](std::size_t at) { return r.FixedText(at, PT_TAR_NUMBER_SIZE); };
  const auto service = [&r](std::size_t at) { return r.FixedText(at, PT_TAR_SERVICE_SIZE); };
  switch (kind) {
    case PT_TAR_KIND_IDENTIFY: {
      const Point* p = PointForNumber(r.FixedText(PT_TAR_IDENT_NUMBER, PT_TAR_IDENT_NUMBER_SIZE));
      if (p == nullptr) {
        error_code = kErrUnknownCaller;
        return false;
      }
      r.SetI32(PT_TAR_IDENT_TAR_NUMBER, p->tar_number);
      r.SetFixedText(PT_TAR_IDENT_CODE, PT_TAR_IDENT_CODE_SIZE, p->code);
      return true;
    }
    case PT_TAR_KIND_OPEN:  // remember the mode per key
      open_modes_[key] = r.I32(PT_TAR_OPEN_MODE);
      return true;
    case PT_TAR_KIND_SESSION: {  // the per-blank record: the open mode and the requests seen
      const auto it = open_modes_.find(key);
      // The session reply is written just past the header: the mode stored by OPEN, or -1 if none,
      // and then the total requests seen, this one included.
      r.SetI32(PT_TAR_HEAD_SIZE, it == open_modes_.end() ? -1 : it->second);
      r.SetI32(PT_TAR_HEAD_SIZE + 4, static_cast<std::int32_t>(total_));
      return true;
    }
    case PT_TAR_KIND_FORMS: {
      const std::string text = number(PT_TAR_FORMS_NUMBER);
      // Only the first rule whose prefix starts the number is written; with none, the record is
      // returned unchanged and still succeeds.
      for (const PrefixRule& rule : rules) {
        if (!text.starts_with(rule.matched)) continue;
        r.SetFixedText(PT_TAR_FORMS_MATCHED, PT_TAR_NUMBER_SIZE, rule.matched);
        r.SetFixedText(PT_TAR_FORMS_HOST_PREFIX, PT_TAR_NUMBER_SIZE, rule.replacements[0]);
        r.SetFixedText(PT_TAR_FORMS_TARIFF_PREFIX, PT_TAR_NUMBER_SIZE, rule.replacements[1]);
        r.SetFixedText(PT_TAR_FORMS_SPARE_PREFIX, PT_TAR_NUMBER_SIZE, rule.replacements[2]);
        break;
      }
      return true;
    }
    case PT_TAR_KIND_CREATE: {
      const std::string service_text = service(PT_TAR_CREATE_SERVICE);
      bool unknown = false;
      const Money services_cost = ServicesCost(service_text, &unknown);
      if (unknown) {
        error_code = kErrUnknownService;
        return false;
      }
      // Ids count up from 1 and are never reused, even once a close erases the run.
      const std::int32_t id = next_service_id_++;
      runs_[id] = {number(PT_TAR_CREATE_NUMBER), service_text, false};
      r.SetI32(PT_TAR_CREATE_SERVICE_ID, id);
      r.SetI32(PT_TAR_CREATE_REPORT_PERIOD, report_period);
      r.SetI32(PT_TAR_CREATE_VALUE3, r.I32(PT_TAR_CREATE_CLASS));
      r.SetI32(PT_TAR_CREATE_VALUE4, r.I32(PT_TAR_CREATE_CHANNEL));
      // The seconds left are figured after paying only the chosen services, so unpaid earlier
      // talks lower them through the balance alone.
      r.SetI32(PT_TAR_CREATE_REMAINING, RemainingSeconds(services_cost));
      return true;
    }
    case PT_TAR_KIND_SERVICES_COST: {
      bool unknown = false;
      const Money cost = ServicesCost(service(PT_TAR_SVCCOST_SERVICE), &unknown);
      if (unknown) {
        error_code = kErrUnknownService;
        return false;
      }
      PutMoney(r, PT_TAR_SVCCOST_COST, cost);
      return true;
    }
    case PT_TAR_KIND_START: {
      const auto run = runs_.find(r.I32(PT_TAR_START_SERVICE_ID));
      if (run == runs_.end()) {
        error_code = kErrUnknownService;
        return false;
      }
      run->second.started = true;
      // Start replaces the service list stored at creation, so reports and limits use the services
      // named here.
      run->second.service_text = service(PT_TAR_START_SERVICE);
      r.SetI32(PT_TAR_START_VALUE3, 0);
      r.SetI32(PT_TAR_START_VALUE4, r.I32(PT_TAR_START_CHANNEL));
      r.SetI32(PT_TAR_START_REMAINING, RemainingSeconds(ServicesCost(run->second.service_text)));
      return true;
    }
    case PT_TAR_KIND_REPORT: {
      const auto run = runs_.find(r.I32(PT_TAR_REPORT_SERVICE_ID));
      // A report needs a run that START has marked started; a created but unstarted run is refused
      // like an unknown id.
      if (run == runs_.end() || !run->second.started) {
        error_code = kErrUnknownService;
        return false;
      }
      run->second.service_text = service(PT_TAR_REPORT_SERVICE);
      const Money cost = TalkCost(r.I32(PT_TAR_REPORT_DURATION), run->second.service_text);
      r.SetI32(PT_TAR_REPORT_VALUE3, 0);
      r.SetI32(PT_TAR_REPORT_VALUE4, 0);
      r.SetI32(PT_TAR_REPORT_REMAINING, RemainingSeconds(cost));
      PutMoney(r, PT_TAR_REPORT_COST, cost);
      // The result echoes the final flag of the request.
      r.SetI32(PT_TAR_REPORT_RESULT, r.U8(PT_TAR_REPORT_FINAL));
      return true;
    }
    case PT_TAR_KIND_CLOSE: {  // the talk is paid from the balance
      // Close does not require START; it charges the talk to the balance and erases the run, so
      // later reports for that id are refused.
      const auto run = runs_.find(r.I32(PT_TAR_CLOSE_SERVICE_ID));
      if (run == runs_.end()) {
        error_code = kErrUnknownService;
        return false;
      }
      const Money cost = TalkCost(r.I32(PT_TAR_CLOSE_DURATION), service(PT_TAR_CLOSE_SERVICE));
      balance -= cost;
      runs_.erase(run);
      PutMoney(r, PT_TAR_CLOSE_COST, cost);
      r.SetI32(PT_TAR_CLOSE_RESULT, r.I32(PT_TAR_CLOSE_CODE));
      return true;
    }
    case PT_TAR_KIND_LIST: {  // as many as the capacity and the record allow
      const std::int32_t first = r.I32(PT_TAR_LIST_FIRST);
      std::int32_t count = 0;
      for (const Service& s : services) {
        const std::int64_t at = first + std::int64_t{count} * PT_TAR_LIST_ENTRY_SIZE;
        // Entries are laid out from the offset `first`, stopping at the capacity sent in the count
        // field or at the first entry that would pass the record's end; the count written back is
        // the number filled.
        if (count >= r.I32(PT_TAR_LIST_COUNT) || !r.Fits(at, PT_TAR_LIST_ENTRY_SIZE)) break;
        const RecordView entry = r.Sub(static_cast<std::size_t>(at), PT_TAR_LIST_ENTRY_SIZE);
        entry.SetU16(PT_TAR_LIST_E_CODE, s.code);
        PutFullText(entry, PT_TAR_LIST_E_KEY, PT_TAR_LIST_E_KEY_SIZE, s.key);
        PutFullText(entry, PT_TAR_LIST_E_NAME, PT_TAR_LIST_E_NAME_SIZE, s.name);
        ++count;
      }
      r.SetI32(PT_TAR_LIST_COUNT, count);
      return true;
    }
    case PT_TAR_KIND_LIMIT: {  // the talk seconds the balance pays; 0 once it is spent
      const std::int32_t seconds = RemainingSeconds(ServicesCost(service(PT_TAR_LIMIT_SERVICE)));
      // A balance already overdrawn answers 0 rather than a negative number.
      r.SetI32(PT_TAR_LIMIT_ANSWER, std::max(seconds, 0));
      return true;
    }
    case PT_TAR_KIND_COST: {  // a number of no known point has no tariff
      const std::string text = number(PT_TAR_COST_NUMBER);
      // An empty number is still priced; only a nonempty number that matches no point leaves the
      // caller's cost field as it was.
      if (!text.empty() && PointForNumber(text) == nullptr) return true;  // the preset stays
      PutMoney(r, PT_TAR_COST_COST,
               TalkCost(r.I32(PT_TAR_COST_DURATION), service(PT_TAR_COST_SERVICE)));
      return true;
    }
    case PT_TAR_KIND_PARTS: {  // the services of each part, in ten-thousandths
      std::int64_t total = 0;
      // A negative part count reads as none and a large one is capped at PT_TAR_PARTS_MAX, so the
      // slot reads stay within the fixed part array.
      const std::int32_t parts =
          std::clamp<std::int32_t>(r.I32(PT_TAR_PARTS_COUNT), 0, PT_TAR_PARTS_MAX);
      for (std::int32_t i = 0; i < parts; ++i) {
        const RecordView part = r.Sub(
            PT_TAR_PARTS_SLOTS + static_cast<std::size_t>(i) * PT_TAR_PART_SIZE, PT_TAR_PART_SIZE);
        total += ServicesCost(part.FixedText(PT_TAR_PART_SERVICE, PT_TAR_SERVICE_SIZE)).Raw();
      }
      // The raw total is narrowed to 32 bits when it is written.
      r.SetI32(PT_TAR_PARTS_ANSWER, static_cast<std::int32_t>(total));
      return true;
    }
    case PT_TAR_KIND_DIRECTORY:
      return AnswerDirectory(r, error_code);
    default:
      error_code = kErrBadRecord;
      return false;
  }
}

bool TariffEngine::AnswerDirectory(RecordView r, std::int32_t& error_code) {
  const std::string text = r.FixedText(PT_TAR_DIR_TEXT, PT_TAR_DIR_TEXT_SIZE);
  const bool by_name = r.I32(PT_TAR_DIR_MODE) == PT_TAR_DIR_BY_NAME;
  const std::int32_t capacity = r.I32(PT_TAR_DIR_COUNT);
  // Each slot carries its own size at PT_TAR_DIR_E_SIZE, which the caller sets, and `at` moves
  // forward by that size after each filled slot.
  std::int64_t at = r.I32(PT_TAR_DIR_FIRST);
  std::int32_t count = 0;
  for (const Point& p : points) {
    bool match = false;
    if (by_name) {
      for (const std::string& name : SplitAtCommas(p.names)) {
        // Any '%' in the search text matches every point; otherwise a name matches when its
        // upper-cased form starts with the text, and an empty text matches nothing.
        match = match || text.find('%') != std::string::npos ||
                (!text.empty() && UpperCase(name).starts_with(text));
      }
    } else {
      // By code the text must equal the prefixed code exactly, "8495" for the point "495".
      match = text == long_distance_prefix + p.code;
    }
    if (!match) continue;
    if (count >= capacity || !r.Fits(at, PT_TAR_DIR_POINT_SIZE)) break;
    const std::int32_t entry_size = r.I32(static_cast<std::size_t>(at) + PT_TAR_DIR_E_SIZE);
    // A slot declaring a size other than the two known sizes ends the listing.
    if (entry_size != PT_TAR_DIR_POINT_SIZE && entry_size != PT_TAR_DIR_DETAIL_SIZE) break;
    // Details are written only when the full detail-size slot fits in the record; otherwise just
    // the point part is filled.
    const bool details = entry_size == PT_TAR_DIR_DETAIL_SIZE && r.Fits(at, entry_size);
    const RecordView entry = r.Sub(static_cast<std::size_t>(at),
                                   details ? PT_TAR_DIR_DETAIL_SIZE : PT_TAR_DIR_POINT_SIZE);
    entry.SetFixedText(PT_TAR_DIR_E_CODE, PT_TAR_DIR_E_CODE_SIZE, long_distance_prefix + p.code);
    entry.SetFixedText(PT_TAR_DIR_E_NAMES, PT_TAR_DIR_E_NAMES_SIZE, p.names);
    if (details) {
      for (std::size_t i = 0; i < p.details.size(); ++i) {
        entry.SetFixedText(PT_TAR_DIR_E_LISTS + PT_TAR_DIR_E_LIST_STEP * i, PT_TAR_DIR_E_LIST_SIZE,
                           p.details[i]);
      }
      entry.SetI32(PT_TAR_DIR_E_EXTRA_VALUE, p.value1);
      entry.SetI32(PT_TAR_DIR_E_CODE_TAG, p.value2);
    }
    at += entry_size;
    ++count;
  }
  r.SetI32(PT_TAR_DIR_COUNT, count);
  // The count, 0 included, is written before the refusal, so a search with no match still reports
  // 0 entries.
  if (count == 0) {
    error_code = kErrNoPoint;
    return false;
  }
  return true;
}

}  // namespace transit::testing
