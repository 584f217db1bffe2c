#include "support/tariff_engine.h"

#include <algorithm>
#include <cstring>

#include "base/cp1251.h"
#include "base/lists.h"
#include "support/fake_host.h"
#include "transit_host.h"

namespace transit::testing {

namespace {

constexpr std::size_t kMessageLength = 9;
constexpr std::size_t kMessageRecord = 13;

std::uint32_t SizeOfKind(std::int32_t kind) {
  switch (kind) {
    case 5:
      return 263;
    case 20:
      return 137;
    case 21:
      return 109;
    case 25:
      return 401;
    case 30:
      return 1328;
    case 31:
      return 1190;
    case 40:
      return 1194;
    case 50:
      return 1146;
    case 60:
      return 1270;
    case 70:
      return 7660;
    case 71:
      return 1174;
    case 72:
      return 1206;
    case 80:
      return 2300;
    case 300:
      return 193;
    default:
      return 0;
  }
}

void PutMoney(RecordView record, std::size_t offset, Money value) {
  const std::int64_t raw = value.Raw();
  record.CopyIn(offset, &raw, sizeof raw);
}

// A text field the engine fills to its width when the text is that long (no terminator).
void PutFullText(RecordView record, std::size_t offset, std::size_t width, std::string_view text) {
  std::memset(record.Bytes(offset, width).data(), 0, width);
  record.CopyIn(offset, text.data(), std::min(width, text.size()));
}

std::string Cp(std::string_view text) {
  return std::string(text);
}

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
  host.On(PT_REQ_TARIFF, [this](WireHandle, RecordView message) { return AnswerTariff(message); });
  host.On(PT_REQ_TARIFF_ERROR_TEXT,
          [this](WireHandle, RecordView message) { return AnswerErrorText(message); });
}

void TariffEngine::Refuse(std::int32_t kind, std::int32_t error_code) {
  refusals_[kind] = {false, error_code};
}
void TariffEngine::RefuseByHost(std::int32_t kind) {
  refusals_[kind] = {true, 0};
}
void TariffEngine::Accept(std::int32_t kind) {
  refusals_.erase(kind);
}

std::size_t TariffEngine::Count(std::int32_t kind) const {
  const auto it = counts_.find(kind);
  return it == counts_.end() ? 0 : it->second;
}

void TariffEngine::ResetCounts() {
  counts_.clear();
  total_ = 0;
  error_text_requests_ = 0;
}

bool TariffEngine::AnswerTariff(RecordView message) {
  if (!message.Fits(0, kMessageRecord + 48)) return false;
  const std::int32_t length = message.I32(kMessageLength);
  if (length < 48) return false;
  const auto n =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(length), message.Size() - kMessageRecord);
  const RecordView record(message.Data() + kMessageRecord, n);
  const std::int32_t kind = record.I32(4);
  ++counts_[kind];
  ++total_;
  const auto refusal = refusals_.count(kind) != 0 ? refusals_.find(kind) : refusals_.find(kAnyKind);
  if (refusal != refusals_.end() && refusal->second.by_host) return false;
  std::int32_t error_code = 0;
  bool done = false;
  if (refusal != refusals_.end()) {
    error_code = refusal->second.error_code;
  } else if (SizeOfKind(kind) == 0 || n < SizeOfKind(kind)) {
    error_code = kErrBadRecord;
  } else {
    done = Answer(kind, record, error_code);
  }
  record.SetI32(24, done ? 0 : error_code);
  record.SetI32(28, done ? 0 : 1);
  return true;
}

bool TariffEngine::AnswerErrorText(RecordView message) {
  ++error_text_requests_;
  if (!message.Fits(17, 1025)) return false;
  const auto it = error_texts.find(message.I32(13));
  if (it == error_texts.end()) return false;
  message.SetFixedText(17, 1025, it->second);
  return true;
}

Money TariffEngine::ServicesCost(std::string_view service_text, bool* unknown) const {
  Money total;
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
  return Money::FromRaw(price_per_second.Raw() * std::max(seconds, 0)) + ServicesCost(service_text);
}

std::int32_t TariffEngine::RemainingSeconds(Money spent) const {
  if (price_per_second.Raw() <= 0) return 86400;
  const std::int64_t left = (balance - spent).Raw();
  const std::int64_t price = price_per_second.Raw();
  const std::int64_t seconds = left >= 0 ? left / price : -((-left + price - 1) / price);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, -86400, 86400));
}

const TariffEngine::Point* TariffEngine::PointForNumber(std::string_view number) const {
  const Point* best = nullptr;
  for (const Point& p : points) {
    const bool match = !p.code.empty() && (number.starts_with(p.code) ||
                                           number.starts_with(long_distance_prefix + p.code));
    if (match && (best == nullptr || p.code.size() > best->code.size())) {
      best = &p;
    }
  }
  return best;
}

bool TariffEngine::Answer(std::int32_t kind, RecordView r, std::int32_t& error_code) {
  const std::uint64_t key = (std::uint64_t{r.U32(20)} << 32) | r.U32(16);
  switch (kind) {
    case 5: {  // caller identification
      const Point* p = PointForNumber(r.FixedText(64, 33));
      if (p == nullptr) {
        error_code = kErrUnknownCaller;
        return false;
      }
      r.SetI32(182, p->tar_number);
      r.SetFixedText(190, 65, p->code);
      return true;
    }
    case 20:  // open: remember the mode per key
      open_modes_[key] = r.I32(56);
      return true;
    case 21: {  // the per-blank record: the open mode and the requests seen
      const auto it = open_modes_.find(key);
      r.SetI32(48, it == open_modes_.end() ? -1 : it->second);
      r.SetI32(52, static_cast<std::int32_t>(total_));
      return true;
    }
    case 25: {  // number prefix forms
      const std::string number = r.FixedText(56, 69);
      for (const PrefixRule& rule : rules) {
        if (!number.starts_with(rule.matched)) continue;
        r.SetFixedText(125, 69, rule.matched);
        for (std::size_t i = 0; i < 3; ++i) r.SetFixedText(194 + 69 * i, 69, rule.replacements[i]);
        break;
      }
      return true;
    }
    case 30: {  // service creation
      const std::string service_text = r.FixedText(133, 1025);
      bool unknown = false;
      const Money services_cost = ServicesCost(service_text, &unknown);
      if (unknown) {
        error_code = kErrUnknownService;
        return false;
      }
      const std::int32_t id = next_service_id_++;
      runs_[id] = {r.FixedText(64, 69), service_text, false};
      r.SetI32(1166, id);
      r.SetI32(1170, report_period);
      r.SetI32(1174, r.I32(52));    // value 3: the tariff class
      r.SetI32(1178, r.I32(1162));  // value 4: the channel
      r.SetI32(1182, RemainingSeconds(services_cost));
      return true;
    }
    case 31: {  // services cost
      bool unknown = false;
      const Money cost = ServicesCost(r.FixedText(133, 1025), &unknown);
      if (unknown) {
        error_code = kErrUnknownService;
        return false;
      }
      PutMoney(r, 1178, cost);
      return true;
    }
    case 40: {  // start
      const auto run = runs_.find(r.I32(48));
      if (run == runs_.end()) {
        error_code = kErrUnknownService;
        return false;
      }
      run->second.started = true;
      run->second.service_text = r.FixedText(149, 1025);
      r.SetI32(1178, 0);
      r.SetI32(1182, r.I32(60));
      r.SetI32(1186, RemainingSeconds(ServicesCost(run->second.service_text)));
      return true;
    }
    case 50: {  // progress report
      const auto run = runs_.find(r.I32(48));
      if (run == runs_.end() || !run->second.started) {
        error_code = kErrUnknownService;
        return false;
      }
      run->second.service_text = r.FixedText(73, 1025);
      const Money cost = TalkCost(r.I32(52), run->second.service_text);
      r.SetI32(1110, 0);
      r.SetI32(1114, 0);
      r.SetI32(1118, RemainingSeconds(cost));
      PutMoney(r, 1126, cost);
      r.SetI32(1134, r.U8(64));
      return true;
    }
    case 60: {  // close: the talk is paid from the balance
      const auto run = runs_.find(r.I32(48));
      if (run == runs_.end()) {
        error_code = kErrUnknownService;
        return false;
      }
      const Money cost = TalkCost(r.I32(52), r.FixedText(72, 1025));
      balance -= cost;
      runs_.erase(run);
      PutMoney(r, 1105, cost);
      r.SetI32(1113, r.I32(64));
      return true;
    }
    case 70: {  // service list, as many as the capacity and the record allow
      const std::int32_t first = r.I32(56);
      std::int32_t count = 0;
      for (const Service& s : services) {
        const std::int64_t at = first + std::int64_t{count} * 76;
        if (count >= r.I32(52) || !r.Fits(at, 76)) break;
        const auto entry = static_cast<std::size_t>(at);
        r.SetU16(entry + 4, s.code);
        PutFullText(r, entry + 8, 12, s.key);
        PutFullText(r, entry + 24, 48, s.name);
        ++count;
      }
      r.SetI32(52, count);
      return true;
    }
    case 71: {  // limit: the talk seconds the balance pays; 0 once it is spent
      const std::int32_t seconds = RemainingSeconds(ServicesCost(r.FixedText(60, 1025)));
      r.SetI32(1162, std::max(seconds, 0));
      return true;
    }
    case 72: {  // order cost; a number of no known point has no tariff
      const std::string number = r.FixedText(56, 69);
      if (!number.empty() && PointForNumber(number) == nullptr) return true;  // -1 stays
      PutMoney(r, 1198, TalkCost(r.I32(1194), r.FixedText(125, 1025)));
      return true;
    }
    case 80: {  // two parts: the services of each part, in ten-thousandths
      std::int64_t total = 0;
      const std::int32_t parts = std::clamp(r.I32(72), 0, 2);
      for (std::int32_t i = 0; i < parts; ++i) {
        const std::size_t at = 80 + static_cast<std::size_t>(i) * 1110;
        total += ServicesCost(r.FixedText(at + 73, 1025)).Raw();
      }
      r.SetI32(64, static_cast<std::int32_t>(total));
      return true;
    }
    case 300:
      return AnswerDirectory(r, error_code);
    default:
      error_code = kErrBadRecord;
      return false;
  }
}

bool TariffEngine::AnswerDirectory(RecordView r, std::int32_t& error_code) {
  const std::string text = r.FixedText(48, 129);
  const bool by_name = r.I32(181) == 1;
  const std::int32_t capacity = r.I32(185);
  std::int64_t at = r.I32(189);
  std::int32_t count = 0;
  for (const Point& p : points) {
    bool match = false;
    if (by_name) {
      for (const std::string& name : SplitAtCommas(p.names)) {
        match = match || text.find('%') != std::string::npos ||
                (!text.empty() && UpperCase(name).starts_with(text));
      }
    } else {
      match = text == long_distance_prefix + p.code;
    }
    if (!match) continue;
    if (count >= capacity || !r.Fits(at, 158)) break;
    const auto entry = static_cast<std::size_t>(at);
    const std::int32_t entry_size = r.I32(entry);
    if (entry_size != 158 && entry_size != 506) break;
    r.SetFixedText(entry + 4, 17, long_distance_prefix + p.code);
    r.SetFixedText(entry + 25, 129, p.names);
    if (entry_size == 506 && r.Fits(at, 506)) {
      for (std::size_t i = 0; i < 4; ++i) r.SetFixedText(entry + 158 + 85 * i, 81, p.details[i]);
      r.SetI32(entry + 498, p.value1);
      r.SetI32(entry + 502, p.value2);
    }
    at += entry_size;
    ++count;
  }
  r.SetI32(185, count);
  if (count == 0) {
    error_code = kErrNoPoint;
    return false;
  }
  return true;
}

}  // namespace transit::testing
