#include "tariff/tar_session.h"

#include <algorithm>
#include <cstring>

#include "base/cp1251.h"
#include "base/numbers.h"
#include "blank/blank.h"

namespace transit {

namespace {

using namespace tariff;

constexpr std::size_t kNumberWidth = 69;  // number texts: at most 64 characters
constexpr std::size_t kNumberChars = 64;
constexpr std::size_t kServiceWidth = 1025;  // service texts: at most 1024 characters
constexpr std::size_t kServiceChars = 1024;

// Caller identification (kind 5).
constexpr std::size_t kIdTime = 48;
constexpr std::size_t kIdValueA = 56;
constexpr std::size_t kIdChannel = 60;
constexpr std::size_t kIdNumber = 64;
constexpr std::size_t kIdNumberWidth = 33;
constexpr std::size_t kIdWorkstation = 101;
constexpr std::size_t kIdValueB = 105;
constexpr std::size_t kIdText = 109;
constexpr std::size_t kIdTextWidth = 65;
constexpr std::size_t kIdZero = 178;
constexpr std::size_t kIdTarNumber = 182;
constexpr std::size_t kIdTarText = 190;
constexpr std::size_t kIdTarTextWidth = 65;

// Open (kind 20).
constexpr std::size_t kOpenTime = 48;
constexpr std::size_t kOpenMode = 56;
constexpr std::size_t kOpenTypeId = 60;
constexpr std::size_t kOpenItemSizes = 109;  // two ints of 4
constexpr std::size_t kOpenItemOffset = 117;
constexpr std::int32_t kOpenItem = 133;

// Services cost (kind 31).
constexpr std::size_t kScKeyLow = 48;
constexpr std::size_t kScClass = 52;
constexpr std::size_t kScTime = 56;
constexpr std::size_t kScNumber = 64;
constexpr std::size_t kScService = 133;
constexpr std::size_t kScValue2 = 1162;
constexpr std::size_t kScValue1 = 1166;
constexpr std::size_t kScCost = 1178;

// Service list (kind 70).
constexpr std::size_t kListRequest = 48;
constexpr std::size_t kListCount = 52;
constexpr std::size_t kListFirstOffset = 56;
constexpr std::uint32_t kListEntries = 60;
constexpr std::uint32_t kListEntrySize = 76;
constexpr std::int32_t kListCapacity = 100;
constexpr std::size_t kListCode = 4;
constexpr std::size_t kListKey = 8;
constexpr std::size_t kListKeyWidth = 12;
constexpr std::size_t kListName = 24;
constexpr std::size_t kListNameWidth = 48;

// Limit (kind 71).
constexpr std::size_t kLimClass = 48;
constexpr std::size_t kLimTime = 52;
constexpr std::size_t kLimService = 60;
constexpr std::size_t kLimNumber = 1089;
constexpr std::size_t kLimMode = 1158;
constexpr std::size_t kLimAnswer = 1162;
constexpr std::size_t kLimValue = 1170;

// Order cost (kind 72).
constexpr std::size_t kOcClass = 48;
constexpr std::size_t kOcMode = 52;
constexpr std::size_t kOcNumber = 56;
constexpr std::size_t kOcService = 125;
constexpr std::size_t kOcOnes = 1162;  // two ints of 1
constexpr std::size_t kOcValue = 1170;
constexpr std::size_t kOcOffsets = 1174;  // the offsets of the three fields that follow
constexpr std::size_t kOcTime = 1186;
constexpr std::size_t kOcDuration = 1194;
constexpr std::size_t kOcCost = 1198;

// Two parts (kind 80).
constexpr std::size_t kTpKeyLow = 48;
constexpr std::size_t kTpClass = 52;
constexpr std::size_t kTpTime = 56;
constexpr std::size_t kTpAnswer = 64;
constexpr std::size_t kTpCount = 72;
constexpr std::size_t kTpFirstOffset = 76;
constexpr std::uint32_t kTpParts = 80;
constexpr std::uint32_t kTpPartSize = 1110;
constexpr std::size_t kTpNumber = 4;
constexpr std::size_t kTpService = 73;
constexpr std::size_t kTpValue2 = 1102;
constexpr std::size_t kTpValue1 = 1106;

constexpr std::int64_t kNoCost = -10000;  // minus one currency unit

// Flags and number of a service name: "!" and a digit run gives the number; leading "@", "^"
// and "~" set bits 0, 1 and 2.
std::int32_t PackServiceItem(std::string_view raw_name, std::uint16_t code) {
  std::string_view name = Trim(raw_name);
  std::uint32_t flags = 0;
  std::uint32_t number = 0;
  if (!name.empty() && name.front() == '!') {
    name.remove_prefix(1);
    const auto digits = static_cast<std::size_t>(
        std::find_if(name.begin(), name.end(), [](char c) { return c < '0' || c > '9'; }) -
        name.begin());
    name = Trim(name.substr(0, digits));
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
  return static_cast<std::int32_t>(flags + number * 256 + std::uint32_t{code} * 65536);
}

}  // namespace

tBlankTarSession::tBlankTarSession(tRMTBlank& blank)
    : blank_(blank), session_record_(kSessionRecordSize) {}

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
  return caller_tar_number_ >= 0 ? caller_tar_number_ : blank_.GetTarNumber();
}

std::string tBlankTarSession::GetTarText() {
  return !caller_tar_text_.empty() ? caller_tar_text_ : blank_.GetTarText();
}

std::string tBlankTarSession::GetLastErrorText() {
  return GetTariffErrorText(GetDatabaseIndex(), GetTarCode());
}

void tBlankTarSession::ClearCaches() {
  limit_.tariff_class = -1;
  cost_.tariff_class = -1;
}

bool tBlankTarSession::IdentifyCaller(std::int32_t channel, std::string_view calling_number,
                                      TDateTime call_time, std::string_view call_text,
                                      std::int32_t call_value_a, std::int32_t workstation_value,
                                      std::int32_t call_value_b, std::int32_t zero) {
  ClearCaches();
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  OwnedRecord record(kIdentifyCallerSize);
  RecordView view = record.View();
  view.SetF64(kIdTime, call_time > 0 ? call_time : Now());
  view.SetI32(kIdValueA, call_value_a);
  view.SetI32(kIdChannel, channel);
  PutText(view, kIdNumber, kIdNumberWidth, kIdNumberWidth - 1, calling_number);
  view.SetI32(kIdWorkstation, workstation_value);
  view.SetI32(kIdValueB, call_value_b);
  PutText(view, kIdText, kIdTextWidth, kIdTextWidth - 1, call_text);
  view.SetI32(kIdZero, zero);
  if (ExecTariffRequest(kKindIdentifyCaller, view, key) != kStatusDone) return false;
  caller_tar_number_ = view.I32(kIdTarNumber);
  caller_tar_text_ = GetText(view, kIdTarText, kIdTarTextWidth);
  return true;
}

bool tBlankTarSession::ReadSessionRecord(RecordView buffer) {
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  RecordView own = session_record_.View();
  if (ExecTariffRequest(kKindSessionRecord, own, key) != kStatusDone) return false;
  if (buffer && buffer.Fits(0, 4)) {
    // Both size fields may say anything after the engine's answer; neither record is left.
    const std::int64_t wanted = std::min(own.I32(0), buffer.I32(0));
    const std::int64_t length =
        std::clamp<std::int64_t>(wanted, 0, std::min(own.Size(), buffer.Size()));
    const std::int32_t buffer_size = buffer.I32(0);
    std::memmove(buffer.Data(), own.Data(), static_cast<std::size_t>(length));
    // A smaller buffer keeps its own size, so it never claims more bytes than it holds.
    if (buffer.I32(0) > buffer_size) buffer.SetI32(0, buffer_size);
  }
  return true;
}

bool tBlankTarSession::GetServiceItems(std::int32_t request_value,
                                       std::vector<ServiceItem>* items) {
  if (items == nullptr) return false;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return false;
  OwnedRecord record(kServiceListSize);
  RecordView view = record.View();
  view.SetI32(kListRequest, request_value);
  view.SetI32(kListCount, kListCapacity);
  view.SetI32(kListFirstOffset, static_cast<std::int32_t>(kListEntries));
  for (std::int32_t i = 0; i < kListCapacity; ++i) {
    view.SetU32(kListEntries + static_cast<std::size_t>(i) * kListEntrySize, kListEntrySize);
  }
  if (ExecTariffRequest(kKindServiceList, view, key) != kStatusDone) return false;
  items->clear();
  const std::int32_t count = std::clamp(view.I32(kListCount), 0, kListCapacity);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t entry = kListEntries + static_cast<std::size_t>(i) * kListEntrySize;
    // Key and name fill their fields; the engine need not end them with a zero byte.
    items->push_back({view.FixedText(entry + kListKey, kListKeyWidth),
                      PackServiceItem(view.FixedText(entry + kListName, kListNameWidth),
                                      view.U16(entry + kListCode))});
  }
  return true;
}

std::int32_t tBlankTarSession::QueryLimit(std::int32_t tariff_class, std::string_view service_text,
                                          TDateTime order_time, std::string_view number_text,
                                          std::int32_t value, std::int32_t mode,
                                          std::int32_t* error_code) {
  if (service_text.empty() && number_text.empty()) return 0;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return 0;
  const TDateTime time = ToMinuteMiddle(order_time);
  const bool cached = limit_.tariff_class != -1 && limit_.tariff_class == tariff_class &&
                      limit_.order_time == time && limit_.service_text == service_text &&
                      limit_.number_text == number_text && limit_.value == value &&
                      limit_.mode == mode;
  std::int32_t answer = limit_.answer;
  if (!cached) {
    OwnedRecord record(kLimitSize);
    RecordView view = record.View();
    view.SetI32(kLimClass, tariff_class);
    view.SetF64(kLimTime, time);
    PutText(view, kLimService, kServiceWidth, kServiceChars, service_text);
    PutText(view, kLimNumber, kNumberWidth, kNumberChars, number_text);
    view.SetI32(kLimMode, mode);
    view.SetI32(kLimValue, value);
    if (ExecTariffRequest(kKindLimit, view, key, &limit_.error_code) != kStatusDone) {
      limit_.tariff_class = -1;
      answer = 0;
    } else {
      answer = view.I32(kLimAnswer);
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
  const bool part1 = !number_text1.empty() || !service_text1.empty();
  const bool part2 = !number_text2.empty() || !service_text2.empty();
  if (!part1 && !part2) return 0;
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return 0;
  OwnedRecord record(kTwoPartsSize);
  RecordView view = record.View();
  view.SetI32(kTpKeyLow, KeyLow(key));
  view.SetI32(kTpClass, tariff_class);
  view.SetF64(kTpTime, ToMinuteMiddle(time));
  view.SetI32(kTpFirstOffset, static_cast<std::int32_t>(kTpParts));
  std::int32_t parts = 0;
  const auto add_part = [&](std::string_view number, std::string_view service, std::int32_t value1,
                            std::int32_t value2) {
    const std::size_t at = kTpParts + static_cast<std::size_t>(parts) * kTpPartSize;
    view.SetU32(at, kTpPartSize);
    PutText(view, at + kTpNumber, kNumberWidth, kNumberChars, number);
    PutText(view, at + kTpService, kServiceWidth, kServiceChars, service);
    view.SetI32(at + kTpValue2, value2);
    view.SetI32(at + kTpValue1, value1);
    ++parts;
  };
  if (part1) add_part(number_text1, service_text1, value1a, value2a);
  if (part2) add_part(number_text2, service_text2, value1b, value2b);
  view.SetI32(kTpCount, parts);
  if (ExecTariffRequest(kKindTwoParts, view, key, error_code) != kStatusDone) return 0;
  return view.I32(kTpAnswer);
}

Money tBlankTarSession::GetOrderCost(std::int32_t tariff_class, std::string_view service_text,
                                     TDateTime order_time, std::string_view number_text,
                                     std::int32_t value, std::int32_t duration, std::int32_t mode,
                                     std::int32_t* error_code) {
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return Money::FromRaw(kNoCost);
  const bool priced =
      !service_text.empty() || (duration > 0 && (!number_text.empty() || tariff_class == 14));
  if (!priced) return Money();
  const TDateTime time = ToMinuteMiddle(order_time);
  const bool cached = cost_.tariff_class != -1 && cost_.tariff_class == tariff_class &&
                      cost_.order_time == time && cost_.service_text == service_text &&
                      cost_.number_text == number_text && cost_.value == value &&
                      cost_.duration == duration && cost_.mode == mode;
  Money answer = cost_.answer;
  if (!cached) {
    answer = Money::FromRaw(kNoCost);
    OwnedRecord record(kOrderCostSize);
    RecordView view = record.View();
    view.SetI32(kOcClass, tariff_class);
    view.SetI32(kOcMode, mode);
    PutText(view, kOcNumber, kNumberWidth, kNumberChars, number_text);
    PutText(view, kOcService, kServiceWidth, kServiceChars, service_text);
    view.SetI32(kOcOnes, 1);
    view.SetI32(kOcOnes + 4, 1);
    view.SetI32(kOcValue, value);
    view.SetI32(kOcOffsets, static_cast<std::int32_t>(kOcTime));
    view.SetI32(kOcOffsets + 4, static_cast<std::int32_t>(kOcDuration));
    view.SetI32(kOcOffsets + 8, static_cast<std::int32_t>(kOcCost));
    view.SetF64(kOcTime, time);
    view.SetI32(kOcDuration, std::max(duration, 0));
    std::int64_t preset = kNoCost;
    view.CopyIn(kOcCost, &preset, sizeof preset);
    const bool done =
        ExecTariffRequest(kKindOrderCost, view, key, &cost_.error_code) == kStatusDone;
    if (done) {
      std::int64_t raw = 0;
      std::memcpy(&raw, view.Bytes(kOcCost, sizeof raw).data(), sizeof raw);
      answer = Money::FromRaw(raw);
    }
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
  if (service_text.empty() && number_text.empty()) return Money();
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) return Money();
  OwnedRecord record(kServicesCostSize);
  RecordView view = record.View();
  view.SetI32(kScKeyLow, KeyLow(key));
  view.SetI32(kScClass, tariff_class);
  view.SetF64(kScTime, ToMinuteMiddle(time));
  PutText(view, kScNumber, kNumberWidth, kNumberChars, number_text);
  PutText(view, kScService, kServiceWidth, kServiceChars, service_text);
  view.SetI32(kScValue2, value2);
  view.SetI32(kScValue1, value1);
  if (ExecTariffRequest(kKindServicesCost, view, key) != kStatusDone) return Money();
  std::int64_t raw = 0;
  std::memcpy(&raw, view.Bytes(kScCost, sizeof raw).data(), sizeof raw);
  return Money::FromRaw(raw);
}

bool tTransitBlankTarSession::Open(std::int32_t mode, std::int32_t type_id, TDateTime time) {
  const TariffKey key = GetKey();
  if (key == kNoTariffKey) {
    state_ = session_state::kClosed;
    return false;
  }
  OwnedRecord record(kOpenSize);
  RecordView view = record.View();
  view.SetF64(kOpenTime, time);
  view.SetI32(kOpenMode, mode);
  view.SetI32(kOpenTypeId, type_id);
  view.SetI32(kOpenItemSizes, 4);
  view.SetI32(kOpenItemSizes + 4, 4);
  view.SetI32(kOpenItemOffset, kOpenItem);
  if (ExecTariffRequest(kKindOpen, view, key) != kStatusDone) {
    if (state_ != session_state::kActive) state_ = session_state::kClosed;
    return false;
  }
  state_ = (mode & 1) != 0 ? session_state::kViewing : session_state::kActive;
  return true;
}

}  // namespace transit
