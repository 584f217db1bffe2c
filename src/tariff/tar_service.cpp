#include "tariff/tar_service.h"

#include <cstring>

#include "blank/blank.h"
#include "frame/record.h"
#include "tariff/tariff_record.h"

namespace transit {

namespace {

using namespace tariff;

constexpr std::size_t kNumberWidth = 69;
constexpr std::size_t kNumberChars = 64;
constexpr std::size_t kServiceWidth = 1025;
constexpr std::size_t kServiceChars = 1024;

// Creation (kind 30).
constexpr std::size_t kCrValue = 48;
constexpr std::size_t kCrClass = 52;
constexpr std::size_t kCrStart = 56;
constexpr std::size_t kCrNumber = 64;
constexpr std::size_t kCrService = 133;
constexpr std::size_t kCrChannel = 1162;
constexpr std::size_t kCrValues = 1166;  // five engine values
constexpr std::size_t kCrCallNumber = 1190;

// Start (kind 40).
constexpr std::size_t kStId = 48;
constexpr std::size_t kStNow = 52;
constexpr std::size_t kStChannel = 60;
constexpr std::size_t kStStart = 68;
constexpr std::size_t kStValue = 76;
constexpr std::size_t kStNumber = 80;
constexpr std::size_t kStService = 149;
constexpr std::size_t kStValues = 1178;  // engine values 3, 4, 5

// Progress report (kind 50).
constexpr std::size_t kRpId = 48;
constexpr std::size_t kRpDuration = 52;
constexpr std::size_t kRpNow = 56;
constexpr std::size_t kRpFinal = 64;
constexpr std::size_t kRpPrevious = 65;
constexpr std::size_t kRpService = 73;
constexpr std::size_t kRpValue = 1102;
constexpr std::size_t kRpValues = 1110;  // engine values 3, 4, 5
constexpr std::size_t kRpCost = 1126;
constexpr std::size_t kRpResult = 1134;

// Close (kind 60).
constexpr std::size_t kClId = 48;
constexpr std::size_t kClDuration = 52;
constexpr std::size_t kClTime = 56;
constexpr std::size_t kClCode = 64;
constexpr std::size_t kClValue = 68;
constexpr std::size_t kClService = 72;
constexpr std::size_t kClCost = 1105;
constexpr std::size_t kClResult = 1113;
constexpr std::size_t kClValueD = 1129;
constexpr std::size_t kClCallTime = 1137;
constexpr std::size_t kClValueB = 1145;

Money ReadMoney(RecordView view, std::size_t offset) {
  std::int64_t raw = 0;
  std::memcpy(&raw, view.Bytes(offset, sizeof raw).data(), sizeof raw);
  return Money::FromRaw(raw);
}

TariffKey KeyOfBlank(tRMTBlank& blank) {
  const BlankId id = blank.GetBlankId();
  return KeyOf(id.low, id.high);
}

}  // namespace

tBlankTarService::tBlankTarService(tRMTBlank& blank, std::int32_t value, std::int32_t tariff_class,
                                   TDateTime start_time, std::string_view number_text,
                                   std::string_view call_number, std::string_view service_text,
                                   std::int32_t channel) {
  const TDateTime start = ToWholeSecond(start_time);
  OwnedRecord record(kServiceCreateSize);
  RecordView view = record.View();
  view.SetI32(kCrValue, value);
  view.SetI32(kCrClass, tariff_class);
  view.SetF64(kCrStart, start);
  PutText(view, kCrNumber, kNumberWidth, kNumberChars, number_text);
  PutText(view, kCrService, kServiceWidth, kServiceChars, service_text);
  view.SetI32(kCrChannel, channel);
  PutText(view, kCrCallNumber, kNumberWidth, kNumberChars, call_number);
  if (ExecTariffRequest(kKindServiceCreate, view, KeyOfBlank(blank)) != kStatusDone) return;
  blank_ = &blank;
  service_id_ = view.I32(kCrValues);
  report_period_ = view.I32(kCrValues + 4);
  engine_value3_ = view.I32(kCrValues + 8);
  engine_value4_ = view.I32(kCrValues + 12);
  remaining_time_ = view.I32(kCrValues + 16);
  state_ = service_state::kCreated;
  report_time_ = start;
  last_exchange_time_ = Now();
}

tBlankTarService::~tBlankTarService() = default;

void tBlankTarService::SetCallData(std::int32_t value_b, std::int32_t value_a,
                                   const std::array<std::uint8_t, 8>& value_d,
                                   TDateTime call_time) {
  call_value_b_ = value_b;
  call_value_a_ = value_a;
  call_value_d_ = value_d;
  call_time_ = call_time;
}

void tBlankTarService::MarkTalkEnd() {
  call_time_ = Now();
}

bool tBlankTarService::Start(std::int32_t channel, std::int32_t value, TDateTime start_time,
                             std::string_view number_text, std::string_view service_text,
                             bool no_current_time) {
  if (state_ != service_state::kCreated || blank_ == nullptr) return false;
  OwnedRecord record(kServiceStartSize);
  RecordView view = record.View();
  view.SetI32(kStId, service_id_);
  view.SetF64(kStNow, no_current_time ? -1.0 : ToWholeSecond(Now()));
  view.SetI32(kStChannel, channel);
  view.SetF64(kStStart, ToWholeSecond(start_time));
  view.SetI32(kStValue, value);
  PutText(view, kStNumber, kNumberWidth, kNumberChars, number_text);
  PutText(view, kStService, kServiceWidth, kServiceChars, service_text);
  if (ExecTariffRequest(kKindServiceStart, view, KeyOfBlank(*blank_)) != kStatusDone) {
    return false;
  }
  state_ = service_state::kStarted;
  engine_value3_ = view.I32(kStValues);
  engine_value4_ = view.I32(kStValues + 4);
  remaining_time_ = view.I32(kStValues + 8);
  last_exchange_time_ = Now();
  service_text_ = service_text;
  return true;
}

bool tBlankTarService::Report(std::int32_t duration, bool final, std::string_view service_text,
                              std::int32_t value, bool force) {
  if ((state_ != service_state::kStarted && state_ != service_state::kFinal) || blank_ == nullptr) {
    return false;
  }
  if (!force && !final && !last_final_ && duration == last_duration_ &&
      service_text == service_text_ && value == last_value_) {
    return last_result_;
  }
  const TDateTime now = ToWholeSecond(Now());
  OwnedRecord record(kServiceReportSize);
  RecordView view = record.View();
  view.SetI32(kRpId, service_id_);
  view.SetI32(kRpDuration, duration);
  view.SetF64(kRpNow, now);
  view.SetU8(kRpFinal, final ? 1 : 0);
  view.SetF64(kRpPrevious, report_time_);
  PutText(view, kRpService, kServiceWidth, kServiceChars, service_text);
  view.SetI32(kRpValue, value);
  const bool done = ExecTariffRequest(kKindServiceReport, view, KeyOfBlank(*blank_)) == kStatusDone;
  last_duration_ = duration;
  last_final_ = final;
  service_text_ = service_text;
  last_value_ = value;
  last_result_ = done;
  if (!done) return false;
  report_time_ = now;
  state_ = final ? service_state::kFinal : service_state::kStarted;
  engine_value3_ = view.I32(kRpValues);
  engine_value4_ = view.I32(kRpValues + 4);
  remaining_time_ = view.I32(kRpValues + 8);
  cost_ = ReadMoney(view, kRpCost);
  result_value_ = view.I32(kRpResult);
  last_exchange_time_ = Now();
  return true;
}

bool tBlankTarService::Close(std::int32_t duration, std::int32_t close_code,
                             std::string_view service_text, std::int32_t value) {
  // A service the engine never opened has no blank to name in the request.
  if (blank_ == nullptr) return false;
  OwnedRecord record(kServiceCloseSize);
  RecordView view = record.View();
  view.SetI32(kClId, service_id_);
  view.SetI32(kClDuration, duration);
  view.SetF64(kClTime, duration == last_duration_ ? report_time_ : ToWholeSecond(Now()));
  view.SetI32(kClCode, close_code);
  view.SetI32(kClValue, value);
  PutText(view, kClService, kServiceWidth, kServiceChars, service_text);
  view.CopyIn(kClValueD, call_value_d_.data(), call_value_d_.size());
  view.SetF64(kClCallTime, call_time_ == 0 ? Now() : call_time_);
  view.SetI32(kClValueB, call_value_b_);
  if (ExecTariffRequest(kKindServiceClose, view, KeyOfBlank(*blank_)) != kStatusDone) {
    return false;
  }
  cost_ = ReadMoney(view, kClCost);
  result_value_ = view.I32(kClResult);
  last_exchange_time_ = Now();
  service_text_ = service_text;
  return true;
}

}  // namespace transit
