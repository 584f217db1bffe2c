// One paid-service tariffication of one talk: created when the talk begins, started,
// reported on while it runs and closed when it ends. It carries the running cost and the talk
// time the money still pays for; every figure comes from the tariff engine.
//
//   tBlankTarService service(blank, 0, 12, Now(), number, call_number, items, channel);
//   if (service.State() == service_state::kRefused) { /* free it, take the session's error */ }
//   service.Start(channel, 0, Now(), number, items, false);
//   service.Report(seconds, false, items, 0, false);
//   service.Close(seconds, 9, items, 0);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/money.h"
#include "frame/wrappers.h"

namespace transit {

class tRMTBlank;

namespace service_state {
inline constexpr std::uint8_t kRefused = 0;
inline constexpr std::uint8_t kCreated = 1;
inline constexpr std::uint8_t kStarted = 2;
inline constexpr std::uint8_t kFinal = 3;
}  // namespace service_state

class tBlankTarService {
 public:
  // Asks the engine to open the service (start time sent to the second). A refusal leaves
  // State() 0 and no blank; the caller frees such a service.
  tBlankTarService(tRMTBlank& blank, std::int32_t value, std::int32_t tariff_class,
                   TDateTime start_time, std::string_view number_text, std::string_view call_number,
                   std::string_view service_text, std::int32_t channel);
  // Sends nothing: closing is the caller's business.
  virtual ~tBlankTarService();
  tBlankTarService(const tBlankTarService&) = delete;
  tBlankTarService& operator=(const tBlankTarService&) = delete;

  // The tariff values the host reports for the called side's call; sent with Close.
  void SetCallData(const CallTarValues& values);
  // Stamps the call time with the current time.
  void MarkTalkEnd();

  // ---- virtual operations, in slot order ----

  // Only in State 1; the current time is sent as -1.0 when no_current_time is set.
  virtual bool Start(std::int32_t channel, std::int32_t value, TDateTime start_time,
                     std::string_view number_text, std::string_view service_text,
                     bool no_current_time);
  // Only in States 2 and 3. A report that is neither forced nor final and repeats the last
  // duration, service text and value sends nothing and repeats the last outcome.
  virtual bool Report(std::int32_t duration, bool final, std::string_view service_text,
                      std::int32_t value, bool force);
  // In any state with a blank; the state does not change.
  virtual bool Close(std::int32_t duration, std::int32_t close_code, std::string_view service_text,
                     std::int32_t value);

  tRMTBlank* Blank() const { return blank_; }
  std::int32_t ServiceId() const { return service_id_; }
  std::int32_t ReportPeriod() const { return report_period_; }
  std::int32_t EngineValue3() const { return engine_value3_; }
  std::int32_t EngineValue4() const { return engine_value4_; }
  std::int32_t RemainingTime() const { return remaining_time_; }
  TDateTime ReportTime() const { return report_time_; }
  TDateTime LastExchangeTime() const { return last_exchange_time_; }
  std::uint8_t State() const { return state_; }
  Money Cost() const { return cost_; }
  std::int32_t ResultValue() const { return result_value_; }
  // The tariff values of the called side's call as last reported; MarkTalkEnd stamps the time.
  const CallTarValues& CallValues() const { return call_values_; }
  std::int32_t LastDuration() const { return last_duration_; }
  bool LastFinal() const { return last_final_; }
  const std::string& ServiceText() const { return service_text_; }
  std::int32_t LastValue() const { return last_value_; }
  bool LastResult() const { return last_result_; }

 private:
  tRMTBlank* blank_ = nullptr;
  std::int32_t service_id_ = 0;
  std::int32_t report_period_ = 0;
  std::int32_t engine_value3_ = 0;
  std::int32_t engine_value4_ = 0;
  std::int32_t remaining_time_ = 0;
  TDateTime report_time_ = 0;
  TDateTime last_exchange_time_ = 0;
  std::uint8_t state_ = service_state::kRefused;
  Money cost_;
  std::int32_t result_value_ = -1;
  CallTarValues call_values_;
  std::int32_t last_duration_ = -1;
  bool last_final_ = false;
  std::string service_text_;
  std::int32_t last_value_ = 0;
  bool last_result_ = false;
};

}  // namespace transit
