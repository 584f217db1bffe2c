// The blank's tariff session: the questions a blank asks the tariff engine before and around
// a talk (who the calling point is, which services are on offer, how long a talk may last,
// what the order and a list of services cost), with the last limit and order-cost answers
// remembered, since the form asks them again on every redraw.
//
// Every request carries the blank's 64-bit identifier as its key; a blank whose identifier is
// all ones has no tariffication, and every question then answers its empty value at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/money.h"
#include "frame/record.h"
#include "tariff/tariff_record.h"

namespace transit {

class tRMTBlank;

// One line of the engine's service list: the item's key text and its packed value
// (flags in bits 0-7, number in bits 8-15, service code in bits 16-31).
struct ServiceItem {
  std::string text;
  std::int32_t value = 0;
  friend bool operator==(const ServiceItem&, const ServiceItem&) = default;
};

namespace session_state {
inline constexpr std::uint8_t kClosed = 0;
inline constexpr std::uint8_t kViewing = 1;
inline constexpr std::uint8_t kActive = 2;
}  // namespace session_state

class tBlankTarSession {
 public:
  // The session of `blank`, which outlives it.
  explicit tBlankTarSession(tRMTBlank& blank);
  virtual ~tBlankTarSession();
  tBlankTarSession(const tBlankTarSession&) = delete;
  tBlankTarSession& operator=(const tBlankTarSession&) = delete;

  TariffKey GetKey();
  std::int32_t GetDatabaseIndex();
  std::int32_t GetTarCode();
  // The calling point of the last identification, else the blank's.
  std::int32_t GetTarNumber();
  std::string GetTarText();
  // The engine's text of the blank's tariff error code.
  std::string GetLastErrorText();

  // ---- virtual operations, in slot order ----

  // Identifies the calling side of a call (empties both caches first). A call time that is
  // not positive is sent as the current time.
  virtual bool IdentifyCaller(std::int32_t channel, std::string_view calling_number,
                              TDateTime call_time, std::string_view call_text,
                              std::int32_t call_value_a, std::int32_t workstation_value,
                              std::int32_t call_value_b, std::int32_t zero);
  // Fetches the engine's per-blank record into the session record and, when `buffer` is
  // given, copies it there, as far as both size fields and both records allow; a smaller
  // buffer keeps its own size field.
  virtual bool ReadSessionRecord(RecordView buffer = RecordView());
  // The services on offer for `request_value`; false and nothing asked without `items`.
  virtual bool GetServiceItems(std::int32_t request_value, std::vector<ServiceItem>* items);
  // The engine's talk limit for an order (positive: no limit). Asked at most once per minute
  // for the same inputs while the answer stays positive.
  virtual std::int32_t QueryLimit(std::int32_t tariff_class, std::string_view service_text,
                                  TDateTime order_time, std::string_view number_text,
                                  std::int32_t value, std::int32_t mode,
                                  std::int32_t* error_code = nullptr);
  virtual std::int32_t QueryTwoParts(std::int32_t tariff_class, std::int32_t value1a,
                                     TDateTime time, std::string_view number_text1,
                                     std::string_view service_text1, std::int32_t value2a,
                                     std::int32_t value1b, std::string_view number_text2,
                                     std::string_view service_text2, std::int32_t value2b,
                                     std::int32_t* error_code = nullptr);
  // The cost of an order; minus one currency unit when no tariff applies or the engine
  // refused. Remembered like the limit while the answer is not negative.
  virtual Money GetOrderCost(std::int32_t tariff_class, std::string_view service_text,
                             TDateTime order_time, std::string_view number_text, std::int32_t value,
                             std::int32_t duration, std::int32_t mode,
                             std::int32_t* error_code = nullptr);
  // The price of a service list; 0 when there is nothing to price or the engine refused.
  virtual Money GetServicesCost(std::int32_t tariff_class, std::string_view service_text,
                                TDateTime time, std::string_view number_text, std::int32_t value1,
                                std::int32_t value2);

  std::uint8_t State() const { return state_; }
  std::int32_t CallerTarNumber() const { return caller_tar_number_; }
  const std::string& CallerTarText() const { return caller_tar_text_; }
  RecordView SessionRecord() { return session_record_.View(); }
  std::int32_t LimitErrorCode() const { return limit_.error_code; }
  std::int32_t CostErrorCode() const { return cost_.error_code; }

 protected:
  bool HasTariffication() { return GetKey() != kNoTariffKey; }
  void ClearCaches();

  tRMTBlank& blank_;
  std::int32_t caller_tar_number_ = -1;
  std::string caller_tar_text_;
  std::uint8_t state_ = session_state::kClosed;
  OwnedRecord session_record_;

 private:
  struct LimitCache {
    std::int32_t tariff_class = -1;  // -1: empty
    TDateTime order_time = 0;
    std::string service_text;
    std::string number_text;
    std::int32_t value = 0;
    std::int32_t mode = 0;
    std::int32_t answer = 0;
    std::int32_t error_code = 0;
  };
  struct CostCache {
    std::int32_t tariff_class = -1;  // -1: empty
    TDateTime order_time = 0;
    std::string service_text;
    std::string number_text;
    std::int32_t value = 0;
    std::int32_t duration = 0;
    std::int32_t mode = 0;
    Money answer;
    std::int32_t error_code = 0;
  };
  LimitCache limit_;
  CostCache cost_;
};

// The transit blank's session: it is opened for viewing or for active work.
class tTransitBlankTarSession : public tBlankTarSession {
 public:
  using tBlankTarSession::tBlankTarSession;

  // Registers the blank's tariff mode: bit 0 of `mode` set opens for viewing, clear opens
  // active. A refusal closes the session unless it is already active.
  virtual bool Open(std::int32_t mode, std::int32_t type_id, TDateTime time);
};

}  // namespace transit
