// Tariffication of the transit blank: its session, the services and service notes on offer,
// limits and costs, and the tariff service that follows each talk.
#include <algorithm>

#include "base/cp1251.h"
#include "base/format.h"
#include "base/lists.h"
#include "blank/form.h"
#include "frame/wrappers.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

// Every tariff question of the transit blank carries this tariff class.
constexpr std::int32_t kTariffClass = 12;
// Packed item values: service codes 16-999 are services, 1000-1999 service notes.
constexpr std::int64_t kServiceLow = 1048576;
constexpr std::int64_t kNoteLow = 65536000;
constexpr std::int64_t kNoteHigh = 131072000;

// IsService and IsServNote split the packed values into two adjacent half-open ranges. A value
// equal to kNoteLow is a note and never a service, and values below kServiceLow or at kNoteHigh
// and above are neither.
bool IsService(std::int32_t value) {
  return value >= kServiceLow && value < kNoteLow;
}
bool IsServNote(std::int32_t value) {
  return value >= kNoteLow && value < kNoteHigh;
}

// The items of the comma list `chosen` that are among `offered`, as a comma list.
std::string KeepOffered(std::string_view chosen, const std::vector<std::string>& offered) {
  // Items keep the order of `chosen`, and repeats of an offered item survive: chosen a,b,c with
  // offered {a, c} gives a,c.
  std::vector<std::string> kept;
  for (std::string& item : ParseCommaList(chosen)) {
    if (IndexOfCommaItem(offered, item) >= 0) kept.push_back(std::move(item));
  }
  return JoinCommaList(kept);
}

}  // namespace

// Closing a service that is still held reports its talk to the engine with the current seconds and
// items, and the catch keeps any exception from leaving the destructor.
tTransitMTF::~tTransitMTF() {
  try {
    if (tar_service_) CloseTarService(talk_seconds_, JoinTarItems(), false);
  } catch (...) {
    // The blank goes whatever the engine answers.
  }
}

bool tTransitMTF::IsClosed() {
  const std::int32_t status = GetStatus();
  return status == blank_status::kArchived || status == blank_status::kAnnulled;
}

// Only a started or final service counts as running. A created, refused or other state gives
// nullptr, so callers treat a service that never started like no service.
tBlankTarService* tTransitMTF::RunningService() const {
  if (!tar_service_) return nullptr;
  const std::uint8_t state = tar_service_->State();
  return state == service_state::kStarted || state == service_state::kFinal ? tar_service_.get()
                                                                            : nullptr;
}

bool tTransitMTF::OpenTarSession(bool active) {
  // An active open passes 0 and any other open passes the viewing flag. Once the session reports
  // active, tar_activated_ stays set, and a later failed open then leaves the loaded items as they
  // were instead of reloading them.
  const bool opened = tar_session_->Open(active ? 0 : PT_TAR_OPEN_VIEWING, kTransitTypeId, Now());
  if (opened) {
    if (tar_session_->State() == session_state::kActive) tar_activated_ = true;
    LoadTarItems();
  } else if (!tar_activated_) {
    LoadTarItems();
  }
  if (IsShown()) NotifyChanged();
  return opened;
}

void tTransitMTF::LoadTarItems() {
  // The list is emptied first, so a closed session or a failed fetch leaves no items on offer.
  tar_items_.clear();
  if (tar_session_->State() == session_state::kClosed) return;
  std::vector<ServiceItem> items;
  if (!tar_session_->GetServiceItems(kTransitTypeId, &items)) return;
  tar_items_.reserve(items.size());
  for (ServiceItem& item : items) tar_items_.push_back({std::move(item.text), item.value});
  std::vector<std::string> offered;
  GetServiceChoices(&offered);
  // The chosen services and notes are cut down to those still offered, so a code the session no
  // longer offers drops off the blank. One vector serves both passes because ChoicesOf clears it
  // before filling it.
  SetServices(KeepOffered(services_, offered));
  GetServNoteChoices(&offered);
  SetServNotes(KeepOffered(serv_notes_, offered));
}

int tTransitMTF::GetServiceChoices(std::vector<std::string>* list) {
  return ChoicesOf(IsService, list);
}

int tTransitMTF::GetServNoteChoices(std::vector<std::string>* list) {
  return ChoicesOf(IsServNote, list);
}

// Fills `list` with the names of the items whose code `kind` accepts, in tar_items_ order, and
// returns their count; a null list gives 0.
int tTransitMTF::ChoicesOf(bool (*kind)(std::int32_t code), std::vector<std::string>* list) const {
  if (list == nullptr) return 0;
  list->clear();
  for (const TarItem& item : tar_items_) {
    if (kind(item.code)) list->push_back(item.name);
  }
  return static_cast<int>(list->size());
}

std::string tTransitMTF::JoinTarItems() const {
  // Notes come before services: notes n1 and services s1,s2 give n1,s1,s2. With one side empty,
  // the other is returned alone with no stray comma.
  if (!serv_notes_.empty() && !services_.empty()) return serv_notes_ + "," + services_;
  return serv_notes_.empty() ? services_ : serv_notes_;
}

TDateTime tTransitMTF::GetTarTime() {
  // The tariff time prefers the talk start, then the dial time, and only then the later of now and
  // the order time, so an order time in the future is priced at that time.
  if (talk_start_ > 0) return talk_start_;
  if (dial_time_ > 0) return dial_time_;
  return std::max(Now(), GetOrderTime());
}

std::int32_t tTransitMTF::QueryTalkLimit(std::string_view number, std::int32_t channel, bool active,
                                         std::string_view items, TDateTime time) {
  // Both engine queries use the fixed tariff class and map the active flag to the engine's active
  // or inactive mode.
  return tar_session_->QueryLimit(kTariffClass, items, time, number, channel,
                                  active ? PT_TAR_MODE_ACTIVE : PT_TAR_MODE_INACTIVE);
}

Money tTransitMTF::QueryCost(std::int32_t seconds, std::string_view number, TDateTime time,
                             std::int32_t channel, std::string_view items, bool active) {
  return tar_session_->GetOrderCost(kTariffClass, items, time, number, channel, seconds,
                                    active ? PT_TAR_MODE_ACTIVE : PT_TAR_MODE_INACTIVE);
}

std::int32_t tTransitMTF::GetTalkAllowance() {
  // A running service already knows how much talk is left. Only without one is the engine asked,
  // using the B-side number and channel, or -1 when there is no B-side call.
  if (tBlankTarService* service = RunningService()) return service->RemainingTime();
  tRMTCall* called = GetCall(PT_SIDE_B);
  const std::int32_t limit =
      QueryTalkLimit(TarCalledNumberOf(called), called != nullptr ? called->GetChannel() : -1,
                     false, JoinTarItems(), GetTarTime());
  // A positive answer is no limit at all; 0 or less is the limit itself.
  return limit > 0 ? kNoTalkLimit : limit;
}

Money tTransitMTF::GetCost() {
  // accum_cost_ holds the amounts of closed services and of service-only charges; the running
  // service's current cost is added on top but not stored.
  if (tBlankTarService* service = RunningService()) return accum_cost_ + service->Cost();
  return accum_cost_;
}

std::unique_ptr<tBlankTarService> tTransitMTF::CreateTarService(std::string_view call_number,
                                                                std::string_view tar_number,
                                                                std::int32_t channel,
                                                                std::string_view items) {
  // An archived or annulled blank has closed its talk for good.
  if (IsClosed()) {
    last_error_text_ = "Бланк закрыт: тарификация невозможна!"_cp;
    return nullptr;
  }
  auto service = std::make_unique<tBlankTarService>(*this, 0, kTariffClass, Now(), tar_number,
                                                    call_number, items, channel);
  // A refused state is the engine's answer, so the session's error text is kept for ShowLastError.
  if (service->State() != service_state::kRefused) return service;
  last_error_text_ = tar_session_->GetLastErrorText();
  return nullptr;
}

bool tTransitMTF::OpenCalledService() {
  tRMTCall* called = GetCall(PT_SIDE_B);
  if (called == nullptr) return false;
  // A service still held is closed first: its amount must not be dropped with it.
  if (tar_service_) CloseTarService(talk_seconds_, JoinTarItems(), false);
  tar_service_ = CreateTarService(called->GetCallNumber(), TarCalledNumberOf(called),
                                  called->GetChannel(), JoinTarItems());
  tar_close_code_ = PT_TAR_CLOSE_CODE_NOT_STARTED;
  if (!tar_service_) {
    ShowLastError();
    return false;
  }
  called->SetCallOption(0);
  SetTarNumberText(CalledNumberOf(called));
  return true;
}

bool tTransitMTF::ChargeServices() {
  const std::string items = JoinTarItems();
  const auto finish = [this](bool answer) {
    if (IsShown()) ShowLastError();
    return answer;
  };
  // Items already charged need no new question, unless the money fell short then: the
  // engine is asked again, so a refusal cannot be passed by simply asking twice.
  if (tar_service_ && tar_service_->ServiceText() == items && tar_service_->RemainingTime() >= 0) {
    return finish(true);
  }
  // A session that is not yet active is opened in active mode once; if it is still not active,
  // nothing is charged.
  if (tar_session_->State() != session_state::kActive) OpenTarSession(true);
  if (tar_session_->State() != session_state::kActive) return finish(false);

  tRMTCall* called = nullptr;
  // Without a service, one is created for the B-side call, or with an empty number and channel -1
  // when there is no such call.
  if (!tar_service_) {
    called = GetCall(PT_SIDE_B);
    tar_service_ = CreateTarService(called != nullptr ? called->GetCallNumber() : std::string(),
                                    TarCalledNumberOf(called),
                                    called != nullptr ? called->GetChannel() : -1, items);
    tar_close_code_ = PT_TAR_CLOSE_CODE_NOT_STARTED;
    if (!tar_service_) return finish(false);
  } else if (tar_service_->State() == service_state::kCreated) {
    called = GetCall(PT_SIDE_B);
  }

  bool charged = false;
  // A created service is started and then given a first report. If that fails, or the service is
  // already past creation, a plain report on the running service is tried instead; a started
  // service therefore skips Start and goes straight to the second Report.
  if (tar_service_->State() == service_state::kCreated) {
    charged = tar_service_->Start(called != nullptr ? called->GetChannel() : -1, 0, Now(),
                                  TarCalledNumberOf(called), items, true) &&
              tar_service_->Report(talk_seconds_, true, items, 0, true);
  }
  if (!charged) {
    charged =
        RunningService() != nullptr && tar_service_->Report(talk_seconds_, true, items, 0, true);
    if (!charged) {
      last_error_text_ = tar_session_->GetLastErrorText();
      return finish(false);
    }
  }
  // Success clears the old error text, but a negative remaining time means the engine took the
  // items without enough money, and that still answers false.
  last_error_text_.clear();
  if (tar_service_->RemainingTime() < 0) {
    last_error_text_ = "Недостаточно денег для оплаты услуг!"_cp;
    return finish(false);
  }
  return finish(true);
}

bool tTransitMTF::ChargeServicesWithoutTalk() {
  bool answer = false;
  const std::string items = JoinTarItems();
  // While a service is held the answer is false; with no items the answer is true and the engine
  // is not asked.
  if (tar_service_) {
    answer = false;
  } else if (items.empty()) {
    answer = true;
  } else {
    // A closed session is opened only for viewing, since only a price is asked. A negative raw
    // amount is the engine's refusal and adds nothing to accum_cost_.
    if (tar_session_->State() == session_state::kClosed) OpenTarSession(false);
    if (tar_session_->State() != session_state::kClosed) {
      tRMTCall* called = GetCall(PT_SIDE_B);
      const Money cost = tar_session_->GetServicesCost(kTariffClass, items, Now(),
                                                       TarCalledNumberOf(called), -1, 0);
      if (cost.Raw() >= 0) {
        accum_cost_ += cost;
        answer = true;
      } else {
        last_error_text_ = tar_session_->GetLastErrorText();
      }
    }
  }
  if (IsShown()) ShowLastError();
  return answer;
}

void tTransitMTF::CloseTarService(std::int32_t seconds, std::string_view items,
                                  bool by_call_event) {
  if (!tar_service_) return;
  // Take the service first: whatever happens below, the blank holds no closed service.
  std::unique_ptr<tBlankTarService> service = std::move(tar_service_);
  std::string list(items);
  if (service->State() == service_state::kCreated) {
    // A service that never started has no talk to pay for.
    seconds = 0;
    list.clear();
  }
  // When by_call_event is set, PT_TAR_CLOSE_CODE_BY_CALL_EVENT is added on top of the stored close
  // code, for example STARTED plus BY_CALL_EVENT.
  service->Close(seconds, tar_close_code_ + (by_call_event ? PT_TAR_CLOSE_CODE_BY_CALL_EVENT : 0),
                 list, 0);
  // The final amount moves into accum_cost_ before the service is destroyed, so GetCost keeps
  // counting it.
  accum_cost_ += service->Cost();
  service.reset();
  // The error text is refreshed from the session after every close, whether or not it succeeded.
  last_error_text_ = tar_session_->GetLastErrorText();
}

bool tTransitMTF::SetTalkSeconds(std::int32_t seconds) {
  // The host's count may step back (a late or repeated write); a tariffed second stays.
  if (RunningService() != nullptr && seconds < talk_seconds_) return false;
  // Without a running service any count is taken, including a smaller one.
  talk_seconds_ = seconds;
  return true;
}

bool tTransitMTF::CanTarificate() {
  // Tariffication needs a held service that the engine has not refused, and a B-side call.
  if (!tar_service_ || tar_service_->State() == service_state::kRefused) return false;
  return HasCall(PT_SIDE_B);
}

void tTransitMTF::StartTarification() {
  bool started = false;
  TDateTime start = 0;
  tRMTCall* called = GetCall(PT_SIDE_B);
  if (called != nullptr && tar_service_ && tar_service_->State() != service_state::kRefused) {
    // An answer time already recorded is reused as the start; otherwise the start is now.
    start = answer_time_ > 0 ? answer_time_ : Now();
    started = true;
    const std::string items = JoinTarItems();
    if (tar_service_->State() == service_state::kCreated) {
      started = tar_service_->Start(called->GetChannel(), 0, start, TarCalledNumberOf(called),
                                    items, false);
    }
    // The first report goes out only when there is something to charge: seconds already counted or
    // items chosen.
    if (talk_seconds_ > 0 || !items.empty()) {
      started = started && tar_service_->Report(talk_seconds_, false, items, 0, true);
    }
    // The close code moves to STARTED even if Start or Report then fails.
    tar_close_code_ = PT_TAR_CLOSE_CODE_STARTED;
  }
  if (started) {
    answer_time_ = start;
    SetTarNumberText(CalledNumberOf(called));
    // talk_start_ is set only once, so the first answer time stays the talk start that GetTarTime
    // uses.
    if (talk_start_ == 0) talk_start_ = answer_time_;
    return;
  }
  // No talk runs untariffed.
  if (tRMTConn* conn = GetConn()) conn->ReleaseConn();
}

void tTransitMTF::ContinueTarification(std::uint8_t) {
  // A missing service or a refused report ends the connection, just as a failed start does.
  const bool reported =
      tar_service_ && tar_service_->Report(talk_seconds_, false, JoinTarItems(), 0, true);
  if (reported) return;
  if (tRMTConn* conn = GetConn()) conn->ReleaseConn();
}

void tTransitMTF::OnTalkTime(std::int32_t, std::uint8_t) {
  talk_end_ = Now();
  const std::int32_t limit = GetTalkLimit();
  // The counted seconds are clamped to the limit: with a limit of 120 and 125 seconds counted, 120
  // are reported. A negative limit leaves the count alone.
  if (limit >= 0 && limit < talk_seconds_) talk_seconds_ = limit;
  if (tar_service_) {
    tar_service_->Report(talk_seconds_, false, JoinTarItems(), 0, false);
    tar_close_code_ = PT_TAR_CLOSE_CODE_TALK_TIME;
  }
}

void tTransitMTF::OnTick() {
  bool reported = false;
  if (tBlankTarService* service = RunningService()) {
    const std::int32_t period = service->ReportPeriod();
    // Reports go out once per period, on the second after each whole period: with a period of 60,
    // at 1, 61 and 121 seconds. A period of 5 or less is never reported here.
    if (period > 5 && talk_seconds_ % period == 1) {
      service->Report(talk_seconds_, false, JoinTarItems(), 0, false);
      reported = true;
    }
  }
  if (!IsShown()) return;
  // The talk info is redrawn after a report, or on each tick while the connection is talking; a
  // blank that is not shown skips both.
  if (!reported) {
    tRMTConn* conn = GetConn();
    if (conn == nullptr || conn->GetConnState() != PT_CONN_STATE_TALKING) return;
  }
  UpdateTalkInfo();
}

void tTransitMTF::UpdateTalkInfo() {
  if (tBlankForm* form = LiveForm()) form->UpdateTalkInfo();
}

void tTransitMTF::OnCallUpdated(tRMTCall* call) {
  tRMTBlank::OnCallUpdated(call);
  // The base handler runs first, and only a B-side call passes its tariff values to a held
  // service.
  if (call == nullptr || !tar_service_ || call->GetCallSide() != PT_SIDE_B) return;
  tar_service_->SetCallData(call->GetCallTarValues());
}

}  // namespace transit
