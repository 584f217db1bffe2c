/*
 * Sends one paid service's four requests to the tariff engine: create, start, report and close.
 * Each request is a fixed-size record that is filled, executed under the key built from the
 * blank's identifier, and read back only when the engine answers done. Only the constructor sets
 * blank_, so after a refused creation every later operation returns false. Start moves the state
 * from created to started, and Report switches it between started and final. Report remembers its
 * last inputs and outcome so that an unchanged periodic report costs no request.
 */
#include "tariff/tar_service.h"

#include "blank/blank.h"
#include "frame/record.h"
#include "tariff/tariff_record.h"

namespace transit {

namespace {

using tariff::kStatusDone;
using tariff::PutText;

// The time a start sends when the caller asks to send no current time.
constexpr double kNoCurrentTime = -1.0;

// Builds the key from the two halves of the blank's identifier in the same way the session's
// GetKey does, so a blank's service and session requests use the same key.
TariffKey KeyOfBlank(tRMTBlank& blank) {
  const BlankId id = blank.GetBlankId();
  return KeyOf(id.low, id.high);
}

}  // namespace

tBlankTarService::tBlankTarService(tRMTBlank& blank, std::int32_t value, std::int32_t tariff_class,
                                   TDateTime start_time, std::string_view number_text,
                                   std::string_view call_number, std::string_view service_text,
                                   std::int32_t channel) {
  // The start time is rounded once and used both for the request and for report_time_, so the
  // first report's previous time matches what the engine was sent.
  const TDateTime start = ToWholeSecond(start_time);
  OwnedRecord record(PT_TAR_CREATE_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_CREATE_VALUE, value);
  view.SetI32(PT_TAR_CREATE_CLASS, tariff_class);
  view.SetF64(PT_TAR_CREATE_START, start);
  PutText(view, PT_TAR_CREATE_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number_text);
  PutText(view, PT_TAR_CREATE_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
  view.SetI32(PT_TAR_CREATE_CHANNEL, channel);
  PutText(view, PT_TAR_CREATE_CALL_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, call_number);
  // On refusal nothing is kept: blank_ stays null and the state stays kRefused, its default.
  if (ExecTariffRequest(PT_TAR_KIND_CREATE, view, KeyOfBlank(blank)) != kStatusDone) return;
  blank_ = &blank;
  // The engine writes its answers back into the same record that carried the request.
  service_id_ = view.I32(PT_TAR_CREATE_SERVICE_ID);
  report_period_ = view.I32(PT_TAR_CREATE_REPORT_PERIOD);
  engine_value3_ = view.I32(PT_TAR_CREATE_VALUE3);
  engine_value4_ = view.I32(PT_TAR_CREATE_VALUE4);
  remaining_time_ = view.I32(PT_TAR_CREATE_REMAINING);
  state_ = service_state::kCreated;
  report_time_ = start;
  last_exchange_time_ = Now();
}

tBlankTarService::~tBlankTarService() = default;

void tBlankTarService::SetCallData(const CallTarValues& values) {
  call_values_ = values;
}

void tBlankTarService::MarkTalkEnd() {
  call_values_.call_time = Now();
}

bool tBlankTarService::Start(std::int32_t channel, std::int32_t value, TDateTime start_time,
                             std::string_view number_text, std::string_view service_text,
                             bool no_current_time) {
  // State must be kCreated, so calling Start again after it has succeeded fails.
  if (state_ != service_state::kCreated || blank_ == nullptr) return false;
  OwnedRecord record(PT_TAR_START_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_START_SERVICE_ID, service_id_);
  view.SetF64(PT_TAR_START_NOW, no_current_time ? kNoCurrentTime : ToWholeSecond(Now()));
  view.SetI32(PT_TAR_START_CHANNEL, channel);
  view.SetF64(PT_TAR_START_TIME, ToWholeSecond(start_time));
  view.SetI32(PT_TAR_START_VALUE, value);
  PutText(view, PT_TAR_START_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number_text);
  PutText(view, PT_TAR_START_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
  if (ExecTariffRequest(PT_TAR_KIND_START, view, KeyOfBlank(*blank_)) != kStatusDone) {
    return false;
  }
  state_ = service_state::kStarted;
  engine_value3_ = view.I32(PT_TAR_START_VALUE3);
  engine_value4_ = view.I32(PT_TAR_START_VALUE4);
  remaining_time_ = view.I32(PT_TAR_START_REMAINING);
  last_exchange_time_ = Now();
  service_text_ = service_text;
  return true;
}

bool tBlankTarService::Report(std::int32_t duration, bool final, std::string_view service_text,
                              std::int32_t value, bool force) {
  if ((state_ != service_state::kStarted && state_ != service_state::kFinal) || blank_ == nullptr) {
    return false;
  }
  // For example, calling Report(30, false, "A", 0, false) twice in a row sends only the first; the
  // second returns last_result_. Because last_duration_ starts at -1, the first report is normally
  // sent.
  if (!force && !final && !last_final_ && duration == last_duration_ &&
      service_text == service_text_ && value == last_value_) {
    return last_result_;
  }
  const TDateTime now = ToWholeSecond(Now());
  OwnedRecord record(PT_TAR_REPORT_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_REPORT_SERVICE_ID, service_id_);
  view.SetI32(PT_TAR_REPORT_DURATION, duration);
  view.SetF64(PT_TAR_REPORT_NOW, now);
  view.SetU8(PT_TAR_REPORT_FINAL, final ? 1 : 0);
  view.SetF64(PT_TAR_REPORT_PREVIOUS, report_time_);
  PutText(view, PT_TAR_REPORT_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
  view.SetI32(PT_TAR_REPORT_VALUE, value);
  const bool done = ExecTariffRequest(PT_TAR_KIND_REPORT, view, KeyOfBlank(*blank_)) == kStatusDone;
  // The inputs and outcome are recorded even when the engine refuses. An identical repeat then
  // returns false without asking again, until an input changes or force is set.
  last_duration_ = duration;
  last_final_ = final;
  service_text_ = service_text;
  last_value_ = value;
  last_result_ = done;
  if (!done) return false;
  report_time_ = now;
  // A report that is not final, made after a final one, puts the state back to kStarted.
  state_ = final ? service_state::kFinal : service_state::kStarted;
  engine_value3_ = view.I32(PT_TAR_REPORT_VALUE3);
  engine_value4_ = view.I32(PT_TAR_REPORT_VALUE4);
  remaining_time_ = view.I32(PT_TAR_REPORT_REMAINING);
  cost_ = Money::FromRaw(view.I64(PT_TAR_REPORT_COST));
  result_value_ = view.I32(PT_TAR_REPORT_RESULT);
  last_exchange_time_ = Now();
  return true;
}

bool tBlankTarService::Close(std::int32_t duration, std::int32_t close_code,
                             std::string_view service_text, std::int32_t value) {
  // A service the engine never opened has no blank to name in the request.
  if (blank_ == nullptr) return false;
  OwnedRecord record(PT_TAR_CLOSE_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_CLOSE_SERVICE_ID, service_id_);
  view.SetI32(PT_TAR_CLOSE_DURATION, duration);
  // When the duration equals the last reported one, the close carries report_time_ (the last
  // successful report's time, or the creation start) instead of the current time.
  view.SetF64(PT_TAR_CLOSE_TIME, duration == last_duration_ ? report_time_ : ToWholeSecond(Now()));
  view.SetI32(PT_TAR_CLOSE_CODE, close_code);
  view.SetI32(PT_TAR_CLOSE_VALUE, value);
  PutText(view, PT_TAR_CLOSE_SERVICE, PT_TAR_SERVICE_SIZE, PT_TAR_SERVICE_CHARS, service_text);
  view.SetU64(PT_TAR_CLOSE_CALL_DATA, call_values_.close_data);
  // A call time of 0 means no time was stamped, so the current time is sent unrounded.
  view.SetF64(PT_TAR_CLOSE_CALL_TIME, call_values_.call_time == 0 ? Now() : call_values_.call_time);
  view.SetI32(PT_TAR_CLOSE_CALL_VALUE, call_values_.close_value);
  if (ExecTariffRequest(PT_TAR_KIND_CLOSE, view, KeyOfBlank(*blank_)) != kStatusDone) {
    return false;
  }
  cost_ = Money::FromRaw(view.I64(PT_TAR_CLOSE_COST));
  result_value_ = view.I32(PT_TAR_CLOSE_RESULT);
  last_exchange_time_ = Now();
  service_text_ = service_text;
  return true;
}

}  // namespace transit
