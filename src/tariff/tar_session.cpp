/*
 * Asks the tariff engine the blank's questions. Each request builds a fixed-layout record,
 * executes it under the key made from the blank's identifier, and reads answers from the same
 * record only on status done. When the key is kNoTariffKey, each request returns its empty value
 * without asking. A successful IdentifyCaller stores the caller's number and text, which
 * GetTarNumber and GetTarText then prefer over the blank's own. QueryLimit and GetOrderCost each
 * remember one answer, matched on all their inputs with the order time reduced to the middle of
 * its minute.
 */
#include "tariff/tar_session.h"

#include <algorithm>

#include "base/cp1251.h"
#include "base/numbers.h"
#include "blank/blank.h"

namespace transit {

namespace {

using tariff::GetText;
using tariff::kStatusDone;
using tariff::PutText;

// The one tariff class whose order is priced by its duration even without a number.
constexpr std::int32_t kClassPricedWithoutNumber = 14;

// Flags and number of a service name: "!" and a digit run gives the number; leading "@", "^"
// and "~" set bits 0, 1 and 2.
std::int32_t PackServiceItem(std::string_view raw_name, std::uint16_t code) {
  // Flags are read only from a name that does not start with "!", because after the digit run the
  // name is cut down to those digits. For example, "@~Name" with code 3 gives flags 1|4 = 5, so 5
  // + 3*65536 = 196613, and "!12" with code 3 gives 12*256 + 196608 = 199680.
  std::string_view name = Trim(raw_name);
  std::uint32_t flags = 0;
  std::uint32_t number = 0;
  if (!name.empty() && name.front() == '!') {
    name.remove_prefix(1);
    const auto digits = static_cast<std::size_t>(
        std::find_if(name.begin(), name.end(), [](char c) { return c < '0' || c > '9'; }) -
        name.begin());
    name = Trim(name.substr(0, digits));
    // An empty digit run gives 0, and the mask keeps 8 bits, so "!300" gives number 44.
    number = static_cast<std::uint32_t>(StrToIntDef(name, 0)) & 0xFF;
  }
  for (; !name.empty(); name.remove_prefix(1)) {
    const char c = name.front();
    if (c == '@') {
      flags |= 1;
    } else if (c == '^') {
      flags |= 2;
    } else if (c == '~') {
      flags |= 4;
    } else {
      break;
    }
  }
  // The code fills the upper 16 bits, so codes of 0x8000 and above produce a negative value.
  return static_cast<std::int32_t>(flags + number * 256 + std::uint32_t{code} * 65536);
}

}  // namespace

tBlankTarSession::tBlankTarSession(tRMTBlank& blank)
    : blank_(blank), session_record_(PT_TAR_SESSION_SIZE) {}

tBlankTarSession::~tBlankTarSession() = default;

TariffKey tBlankTarSession::GetKey() {
  const BlankId id = blank_.GetBlankId();
  return KeyOf(id.low, id.high);
}

std::int32_t tBlankTarSession::GetDatabaseIndex() {
  return blank_.GetDatabaseIndex();
}

std::int32_t tBlankTarSession::GetTarCode() {
  return blank_.GetTarCode();
}

std::int32_t tBlankTarSession::GetTarNumber() {
  // caller_tar_number_ stays -1 until an identification succeeds.
  return caller_tar_number_ >= 0 ? caller_tar_number_ : blank_.GetTarNumber();
}

std::string tBlankTarSession::GetTarText() {
  // An identification that returned an empty text still falls back to the blank's text.
  return !caller_tar_text_.empty() ? caller_tar_text_ : blank_.GetTarText();
}

std::string tBlankTarSession::GetLastErrorText() {
  return GetTariffErrorText(GetDatabaseIndex(), GetTarCode());
}

void tBlankTarSession::ClearCaches() {
  // Marking tariff_class -1 is enough to empty a cache, because each cache test checks it first.
  limit_.tariff_class = -1;
  cost_.tariff_class = -1;
}

bool tBlankTarSession::IdentifyCaller(std::int32_t channel, std::string_view calling_number,
                                      TDateTime call_time, std::string_view call_text,
                                      std::int32_t call_value_a, std::int32_t workstation_value,
                                      std::int32_t call_value_b, std::int32_t zero) {
  // The caches are emptied before the key check, so even a failed or skipped identification
  // empties them.
  ClearCaches();
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  OwnedRecord record(PT_TAR_IDENTIFY_SIZE);
  RecordView view = record.View();
  view.SetF64(PT_TAR_IDENT_TIME, call_time > 0 ? call_time : Now());
  view.SetI32(PT_TAR_IDENT_VALUE_A, call_value_a);
  view.SetI32(PT_TAR_IDENT_CHANNEL, channel);
  PutText(view, PT_TAR_IDENT_NUMBER, PT_TAR_IDENT_NUMBER_SIZE, PT_TAR_IDENT_NUMBER_SIZE - 1,
          calling_number);
  view.SetI32(PT_TAR_IDENT_WORKSTATION, workstation_value);
  view.SetI32(PT_TAR_IDENT_VALUE_B, call_value_b);
  PutText(view, PT_TAR_IDENT_TEXT, PT_TAR_IDENT_TEXT_SIZE, PT_TAR_IDENT_TEXT_SIZE - 1, call_text);
  view.SetI32(PT_TAR_IDENT_ZERO, zero);
  if (ExecTariffRequest(PT_TAR_KIND_IDENTIFY, view, key) != kStatusDone) return false;
  // These are read only on success, so a failed identification keeps the previous caller's values.
  caller_tar_number_ = view.I32(PT_TAR_IDENT_TAR_NUMBER);
  caller_tar_text_ = GetText(view, PT_TAR_IDENT_CODE, PT_TAR_IDENT_CODE_SIZE);
  return true;
}

bool tBlankTarSession::ReadSessionRecord(RecordView buffer) {
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  RecordView own = session_record_.View();
  // The engine fills session_record_ itself; the buffer only receives a copy.
  if (ExecTariffRequest(PT_TAR_KIND_SESSION, own, key) != kStatusDone) return false;
  // The buffer must be non-empty and large enough to hold the size field before that field is
  // read.
  if (buffer && buffer.Fits(PT_TAR_SIZE, sizeof(std::int32_t))) {
    // Both size fields may say anything after the engine's answer; neither record is left.
    const std::int32_t buffer_size = buffer.I32(PT_TAR_SIZE);
    // For example, own size 200, buffer size 120 and records of 256 and 150 bytes give 120 bytes
    // copied. The copied size field then says 200 and is set back to 120. A negative size copies
    // nothing.
    const std::int64_t wanted = std::min(own.I32(PT_TAR_SIZE), buffer_size);
    const std::int64_t length =
        std::clamp<std::int64_t>(wanted, 0, std::min(own.Size(), buffer.Size()));
    buffer.CopyIn(0, own.Sub(0, static_cast<std::size_t>(length)));
    // A smaller buffer keeps its own size, so it never claims more bytes than it holds.
    if (buffer.I32(PT_TAR_SIZE) > buffer_size) buffer.SetI32(PT_TAR_SIZE, buffer_size);
  }
  return true;
}

bool tBlankTarSession::GetServiceItems(std::int32_t request_value,
                                       std::vector<ServiceItem>* items) {
  if (items == nullptr) return false;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  OwnedRecord record(PT_TAR_LIST_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_LIST_REQUEST, request_value);
  // The count goes out as the capacity and comes back as the number of entries filled.
  view.SetI32(PT_TAR_LIST_COUNT, PT_TAR_LIST_CAPACITY);
  view.SetI32(PT_TAR_LIST_FIRST, PT_TAR_LIST_ENTRIES);
  const auto entry_at = [&view](std::int32_t i) {
    return view.Sub(PT_TAR_LIST_ENTRIES + static_cast<std::size_t>(i) * PT_TAR_LIST_ENTRY_SIZE,
                    PT_TAR_LIST_ENTRY_SIZE);
  };
  // Every entry's size field is preset, so the engine is told the entry width before it writes.
  for (std::int32_t i = 0; i < PT_TAR_LIST_CAPACITY; ++i) {
    entry_at(i).SetU32(PT_TAR_LIST_E_SIZE, PT_TAR_LIST_ENTRY_SIZE);
  }
  if (ExecTariffRequest(PT_TAR_KIND_LIST, view, key) != kStatusDone) return false;
  // The caller's list is cleared only after success; a refusal leaves it untouched.
  items->clear();
  // Clamping keeps a count the engine gets wrong from reading past the entries; a negative count
  // gives an empty list.
  const std::int32_t count =
      std::clamp<std::int32_t>(view.I32(PT_TAR_LIST_COUNT), 0, PT_TAR_LIST_CAPACITY);
  for (std::int32_t i = 0; i < count; ++i) {
    const RecordView entry = entry_at(i);
    // Key and name fill their fields; the engine need not end them with a zero byte.
    items->push_back({entry.FixedText(PT_TAR_LIST_E_KEY, PT_TAR_LIST_E_KEY_SIZE),
                      PackServiceItem(entry.FixedText(PT_TAR_LIST_E_NAME, PT_TAR_LIST_E_NAME_SIZE),
                                      entry.U16(PT_TAR_LIST_E_CODE))});
  }
  return true;
}

std::int32_t tBlankTarSession::QueryLimit(std::int32_t tariff_class, std::string_view service_text,
                                          TDateTime order_time, std::string_view number_text,
                                          std::int32_t value, std::int32_t mode,
                                          std::int32_t* error_code) {
  // With nothing to price, 0 is returned and error_code is left unset.
  if (service_text.empty() && number_text.empty()) return 0;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return 0;
  // Times within the same minute map to one value, so repeated asks in that minute can match the
  // cache.
  const TDateTime time = ToMinuteMiddle(order_time);
  const bool cached = limit_.tariff_class != -1 && limit_.tariff_class == tariff_class &&
                      limit_.order_time == time && limit_.service_text == service_text &&
                      limit_.number_text == number_text && limit_.value == value &&
                      limit_.mode == mode;
  std::int32_t answer = limit_.answer;
  if (!cached) {
    OwnedRecord record(PT_TAR_LIMIT_SIZE);
    RecordView view = record.View();
    view.SetI32(PT_TAR_LIMIT_CLASS, tariff_class);
    view.SetF64(PT_TAR_LIMIT_TIME, time);
    PutText(view, PT_TAR_LIMIT_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
    PutText(view, PT_TAR_LIMIT_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number_text);
    view.SetI32(PT_TAR_LIMIT_MODE, mode);
    view.SetI32(PT_TAR_LIMIT_VALUE, value);
    // The engine's error code is kept in the cache, so a remembered answer reports the same code
    // again.
    if (ExecTariffRequest(PT_TAR_KIND_LIMIT, view, key, &limit_.error_code) != kStatusDone) {
      limit_.tariff_class = -1;
      answer = 0;
    } else {
      answer = view.I32(PT_TAR_LIMIT_ANSWER);
      // Only positive answers are remembered; zero or negative answers are asked again every time.
      if (answer > 0) {
        limit_.tariff_class = tariff_class;
        limit_.order_time = time;
        limit_.service_text = service_text;
        limit_.number_text = number_text;
        limit_.value = value;
        limit_.mode = mode;
        limit_.answer = answer;
      } else {
        limit_.tariff_class = -1;
      }
    }
  }
  SetResult(error_code, limit_.error_code);
  return answer;
}

std::int32_t tBlankTarSession::QueryTwoParts(std::int32_t tariff_class, std::int32_t value1a,
                                             TDateTime time, std::string_view number_text1,
                                             std::string_view service_text1, std::int32_t value2a,
                                             std::int32_t value1b, std::string_view number_text2,
                                             std::string_view service_text2, std::int32_t value2b,
                                             std::int32_t* error_code) {
  // A part counts as present when its number or its service text is non-empty.
  const bool part1 = !number_text1.empty() || !service_text1.empty();
  const bool part2 = !number_text2.empty() || !service_text2.empty();
  if (!part1 && !part2) return 0;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return 0;
  OwnedRecord record(PT_TAR_PARTS_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_PARTS_KEY_LOW, KeyLow(key));
  view.SetI32(PT_TAR_PARTS_CLASS, tariff_class);
  view.SetF64(PT_TAR_PARTS_TIME, ToMinuteMiddle(time));
  view.SetI32(PT_TAR_PARTS_FIRST, PT_TAR_PARTS_SLOTS);
  std::int32_t parts = 0;
  // Parts fill consecutive slots, so when only the second part is given it goes into slot 0 and
  // the count is 1.
  const auto add_part = [&](std::string_view number, std::string_view service, std::int32_t value1,
                            std::int32_t value2) {
    const RecordView part = view.Sub(
        PT_TAR_PARTS_SLOTS + static_cast<std::size_t>(parts) * PT_TAR_PART_SIZE, PT_TAR_PART_SIZE);
    part.SetU32(PT_TAR_PART_P_SIZE, PT_TAR_PART_SIZE);
    PutText(part, PT_TAR_PART_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number);
    PutText(part, PT_TAR_PART_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service);
    part.SetI32(PT_TAR_PART_VALUE2, value2);
    part.SetI32(PT_TAR_PART_VALUE1, value1);
    ++parts;
  };
  if (part1) add_part(number_text1, service_text1, value1a, value2a);
  if (part2) add_part(number_text2, service_text2, value1b, value2b);
  view.SetI32(PT_TAR_PARTS_COUNT, parts);
  // Unlike the limit, the error code here goes straight to the caller and is not remembered.
  if (ExecTariffRequest(PT_TAR_KIND_PARTS, view, key, error_code) != kStatusDone) return 0;
  return view.I32(PT_TAR_PARTS_ANSWER);
}

Money tBlankTarSession::GetOrderCost(std::int32_t tariff_class, std::string_view service_text,
                                     TDateTime order_time, std::string_view number_text,
                                     std::int32_t value, std::int32_t duration, std::int32_t mode,
                                     std::int32_t* error_code) {
  const TariffKey key = GetKey();
  // With no key this returns the no-cost marker, while an order with nothing to price returns zero
  // money.
  if (key == kNoTariffKey) return Money::FromRaw(PT_TAR_COST_NONE);
  // For example, with an empty service, duration 60 and no number: class 14 is priced, class 12
  // returns zero. With a number but duration 0, nothing is priced.
  const bool priced =
      !service_text.empty() ||
      (duration > 0 && (!number_text.empty() || tariff_class == kClassPricedWithoutNumber));
  if (!priced) return Money();
  const TDateTime time = ToMinuteMiddle(order_time);
  const bool cached = cost_.tariff_class != -1 && cost_.tariff_class == tariff_class &&
                      cost_.order_time == time && cost_.service_text == service_text &&
                      cost_.number_text == number_text && cost_.value == value &&
                      cost_.duration == duration && cost_.mode == mode;
  Money answer = cost_.answer;
  if (!cached) {
    // The answer is reset to the marker first, so a refusal returns it.
    answer = Money::FromRaw(PT_TAR_COST_NONE);
    OwnedRecord record(PT_TAR_COST_SIZE);
    RecordView view = record.View();
    view.SetI32(PT_TAR_COST_CLASS, tariff_class);
    view.SetI32(PT_TAR_COST_MODE, mode);
    PutText(view, PT_TAR_COST_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number_text);
    PutText(view, PT_TAR_COST_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
    view.SetI32(PT_TAR_COST_ONE1, 1);
    view.SetI32(PT_TAR_COST_ONE2, 1);
    view.SetI32(PT_TAR_COST_VALUE, value);
    // The record tells the engine where its time, duration and cost fields lie.
    view.SetI32(PT_TAR_COST_TIME_OFFSET, PT_TAR_COST_TIME);
    view.SetI32(PT_TAR_COST_DURATION_OFFSET, PT_TAR_COST_DURATION);
    view.SetI32(PT_TAR_COST_COST_OFFSET, PT_TAR_COST_COST);
    view.SetF64(PT_TAR_COST_TIME, time);
    // A negative duration is sent as 0, but the cache still matches on the duration as given.
    view.SetI32(PT_TAR_COST_DURATION, std::max(duration, 0));
    // The cost field is preset to the marker, so a cost the engine leaves unwritten reads as no
    // cost.
    view.SetI64(PT_TAR_COST_COST, PT_TAR_COST_NONE);
    const bool done =
        ExecTariffRequest(PT_TAR_KIND_COST, view, key, &cost_.error_code) == kStatusDone;
    if (done) answer = Money::FromRaw(view.I64(PT_TAR_COST_COST));
    // Negative answers, the marker included, are never remembered.
    if (done && answer.Raw() >= 0) {
      cost_.tariff_class = tariff_class;
      cost_.order_time = time;
      cost_.service_text = service_text;
      cost_.number_text = number_text;
      cost_.value = value;
      cost_.duration = duration;
      cost_.mode = mode;
      cost_.answer = answer;
    } else {
      cost_.tariff_class = -1;
    }
  }
  SetResult(error_code, cost_.error_code);
  return answer;
}

Money tBlankTarSession::GetServicesCost(std::int32_t tariff_class, std::string_view service_text,
                                        TDateTime time, std::string_view number_text,
                                        std::int32_t value1, std::int32_t value2) {
  // Every empty or refused path here returns zero money, not the marker that GetOrderCost uses.
  if (service_text.empty() && number_text.empty()) return Money();
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return Money();
  OwnedRecord record(PT_TAR_SERVICES_COST_SIZE);
  RecordView view = record.View();
  // The low half of the key is also written inside the record itself.
  view.SetI32(PT_TAR_SVCCOST_KEY_LOW, KeyLow(key));
  view.SetI32(PT_TAR_SVCCOST_CLASS, tariff_class);
  view.SetF64(PT_TAR_SVCCOST_TIME, ToMinuteMiddle(time));
  PutText(view, PT_TAR_SVCCOST_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number_text);
  PutText(view, PT_TAR_SVCCOST_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
  view.SetI32(PT_TAR_SVCCOST_VALUE2, value2);
  view.SetI32(PT_TAR_SVCCOST_VALUE1, value1);
  if (ExecTariffRequest(PT_TAR_KIND_SERVICES_COST, view, key) != kStatusDone) return Money();
  return Money::FromRaw(view.I64(PT_TAR_SVCCOST_COST));
}

bool tTransitBlankTarSession::Open(std::int32_t mode, std::int32_t type_id, TDateTime time) {
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) {
    state_ = session_state::kClosed;
    return false;
  }
  OwnedRecord record(PT_TAR_OPEN_SIZE);
  RecordView view = record.View();
  view.SetF64(PT_TAR_OPEN_TIME, time);
  view.SetI32(PT_TAR_OPEN_MODE, mode);
  view.SetI32(PT_TAR_OPEN_TYPE_ID, type_id);
  view.SetI32(PT_TAR_OPEN_ITEM_SIZE1, PT_TAR_OPEN_ITEM_WIDTH);
  view.SetI32(PT_TAR_OPEN_ITEM_SIZE2, PT_TAR_OPEN_ITEM_WIDTH);
  view.SetI32(PT_TAR_OPEN_ITEM_OFFSET, PT_TAR_OPEN_ITEM);
  if (ExecTariffRequest(PT_TAR_KIND_OPEN, view, key) != kStatusDone) {
    // A refused open closes a viewing session, but an active session stays active.
    if (state_ != session_state::kActive) state_ = session_state::kClosed;
    return false;
  }
  // The PT_TAR_OPEN_VIEWING bit decides the state, so a later successful Open can switch between
  // viewing and active.
  state_ = (mode & PT_TAR_OPEN_VIEWING) != 0 ? session_state::kViewing : session_state::kActive;
  return true;
}

}  // namespace transit
