// Checks and status operations of the transit blank: archive, annul, postpone, execute,
// duplicate, and what the blank does right after the host created it. Each respects the talk
// and its tariffication: nothing that would lose a talk or an amount is allowed, and the tariff
// service is closed before the blank leaves service.
#include "base/cp1251.h"
#include "base/format.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "blank/confirm.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

// CanExecute and Execute share this refusal.
constexpr std::string_view kNoCaller = "Нет вызывающего абонента!"_cp;
// CanPostpone and Postpone share this refusal.
constexpr std::string_view kNoTalkWithAmount = "Нельзя ставить в очередь бланки с разговором!"_cp;

}  // namespace

void tTransitMTF::AfterCreate(bool taken) {
  tRMTBlank::AfterCreate(taken);
  // The history line records whether the blank was taken or created, followed by the current
  // operator's number.
  const std::string_view line = taken ? "Взят оператором "_cp : "Создан оператором "_cp;
  history_.AddEntry(std::string(line) + IntToStr(GetCurOper()), Now());
  // The tariff session is opened only when closed, and a failed opening is shown only on a visible
  // form.
  if (tar_session_->State() == session_state::kClosed && !OpenTarSession(false) && IsShown()) {
    ShowHostText(tar_session_->GetLastErrorText());
  }
}

// ---- checks ----------------------------------------------------------------------------------

bool tTransitMTF::CanAttach(char side) {
  // Records the text only while the form is not being updated, and always answers false.
  const auto refuse = [this](std::string_view text) {
    if (!IsFormUpdating()) last_error_text_ = text;
    return false;
  };
  // Any amount, accumulated or on the tariff service, blocks attaching to either side before the
  // base check runs.
  if (!accum_cost_.IsZero() || (tar_service_ && !tar_service_->Cost().IsZero())) {
    return refuse("Нельзя привязывать вызовы к бланкам с суммой!"_cp);
  }
  if (tRMTBlank::CanAttach(side)) return true;
  if (side == PT_SIDE_A) return refuse("К стороне А уже привязан вызов!"_cp);
  if (side == PT_SIDE_B) return refuse("К стороне Б уже привязан вызов!"_cp);
  // Other sides are refused without a text.
  return false;
}

bool tTransitMTF::CanArchive() {
  return true;
}

bool tTransitMTF::CanAnnul() {
  // Annul itself runs CheckAnnul and refuses there.
  return true;
}

bool tTransitMTF::CanPostpone() {
  // Only exactly zero talk seconds pass; Postpone checks the cost as well.
  if (talk_seconds_ == 0) return true;
  // The operator learns why when the form shows the refusal.
  if (!IsFormUpdating()) last_error_text_ = kNoTalkWithAmount;
  return false;
}

bool tTransitMTF::CanExecute() {
  const auto refuse = [this](std::string text) {
    if (!IsFormUpdating()) last_error_text_ = std::move(text);
    return false;
  };
  // Checks run in order: base, connected side A, called code, a way to reach side B, then tariff
  // parameters for the number.
  if (!tRMTBlank::CanExecute()) return false;
  tRMTCall* caller = GetCall(PT_SIDE_A);
  if (caller == nullptr || caller->GetCallState() != PT_CALL_STATE_CONNECTED)
    return refuse(std::string(kNoCaller));
  if (dest_code_.empty()) return refuse(std::string("Не введен код вызываемого пункта!"_cp));
  // Service numbers are loaded only when no phone is entered, and they can then make side B
  // reachable through the dial list.
  if (Trim(dest_phones_).empty()) LoadCodeLists();
  tRMTCall* called = GetCall(PT_SIDE_B);
  const bool reachable = (called != nullptr && called->GetCallState() == PT_CALL_STATE_CONNECTED) ||
                         GetDialAddressList(PT_SIDE_B)->Count() > 0;
  if (!reachable) return refuse(std::string("Не введен телефон вызываемого абонента!"_cp));
  const std::string number = CalledNumberOf(called);
  if (!number.empty()) {
    // The price is asked for the ordered duration. A negative raw cost means the tariffication of
    // the number is not set, while an empty number skips this check.
    const Money cost =
        QueryCost(GetOrderedDuration(), TarCalledNumberOf(called), GetTarTime(),
                  called != nullptr ? called->GetChannel() : -1, JoinTarItems(), false);
    if (cost.Raw() < 0) {
      return refuse(Format("Номер \"%s\". Не настроены параметры тарификации!"_cp, {number}));
    }
  }
  return true;
}

bool tTransitMTF::CanDuplicate() {
  tRMTConn* conn = GetConn();
  // Refused only while the connection talks; no connection at all allows it.
  return conn == nullptr || conn->GetConnState() != PT_CONN_STATE_TALKING;
}

bool tTransitMTF::CanDialSide(char side) {
  // Dialling is allowed only before any amount or talk second exists.
  return accum_cost_.IsZero() && talk_seconds_ <= 0 && tRMTBlank::CanDialSide(side);
}

bool tTransitMTF::HasCall(char side) {
  return tRMTBlank::HasCall(side);
}

bool tTransitMTF::CheckAnnul(std::string& text) {
  // The text starts from the last error, so a passing check still carries any text left by opening
  // or pricing.
  text = last_error_text_;
  const std::string items = JoinTarItems();
  // A running service on a talking connection reports its talk before the talk seconds are looked
  // at.
  if (tBlankTarService* service = RunningService()) {
    tRMTConn* conn = GetConn();
    if (conn != nullptr && conn->GetConnState() == PT_CONN_STATE_TALKING) {
      service->Report(talk_seconds_, false, items, 0, false);
    }
  }
  if (talk_seconds_ > 0) {
    text = "Нельзя аннулировать бланки с разговором!"_cp;
    return false;
  }
  Money amount = GetCost();
  if (amount.IsZero() && (!tar_service_ || tar_service_->State() == service_state::kCreated)) {
    // Nothing charged yet: what the ordered services would cost counts as well.
    if (tar_session_->State() == session_state::kClosed) OpenTarSession(false);
    text = last_error_text_;
    if (tar_session_->State() != session_state::kClosed) {
      // The estimate uses the held seconds and channel -1, and only while the session could be
      // opened.
      amount = QueryCost(talk_seconds_, GetTarCalledNumber(), GetTarTime(), -1, items, false);
      text = last_error_text_;
    }
  }
  // Only a positive amount refuses; a negative one from a failed estimate passes.
  if (amount.Raw() > 0) {
    text = "Нельзя аннулировать бланки с суммой!"_cp;
    return false;
  }
  if (LacksServNotes()) {
    text = kNoServNotesToAnnul;
    return false;
  }
  return true;
}

bool tTransitMTF::LacksServNotes() {
  std::vector<std::string> notes;
  // True only when no service note is set and the host offers at least one to choose.
  return serv_notes_.empty() && GetServNoteChoices(&notes) > 0;
}

// ---- status operations -----------------------------------------------------------------------

void tTransitMTF::PassCallerToSession(tRMTCall* caller) {
  // Only a caller whose call flag is 1 is handed over.
  if (caller == nullptr || caller->GetCallFlag() != 1) return;
  if (tRMTSession* session = GetSession()) session->PassCall(caller);
}

bool tTransitMTF::Archive(bool from_duplication) {
  last_error_text_.clear();
  tRMTConn* conn = GetConn();
  const bool had_conn = conn != nullptr;
  // A talking connection is kept; any other connection is released before charging.
  if (conn != nullptr && conn->GetConnState() != PT_CONN_STATE_TALKING) conn->ReleaseConn();
  PassCallerToSession(GetCall(PT_SIDE_A));
  // A failed charge returns before side B or the tariff service is touched.
  if (!ChargeServices()) return false;
  // had_conn reflects the connection at entry, so side B is released even when the connection was
  // released above.
  if (had_conn) ReleaseCalled(GetCall(PT_SIDE_B), tar_service_.get());
  CloseTarService(talk_seconds_, JoinTarItems(), false);
  // final_cost_ is taken after the service has closed.
  final_cost_ = GetCost();
  // The execution time is the talk start, or now when no talk started.
  SetExecTime(talk_start_ > 0 ? talk_start_ : Now());
  SetStatus(blank_status::kArchived);
  history_.AddEntry("Архивирован"_cp, Now());
  return tRMTBlank::Archive(from_duplication);
}

bool tTransitMTF::Annul(bool from_duplication) {
  last_error_text_.clear();
  tRMTConn* conn = GetConn();
  const bool had_conn = conn != nullptr;
  // Unlike Archive, every non-idle connection is released, a talking one included.
  if (conn != nullptr && conn->GetConnState() != PT_CONN_STATE_IDLE) conn->ReleaseConn();
  const bool was_shown = IsShown();
  // The form is released for the check and shown again with the error only if it was visible
  // before.
  ReleaseForm();
  PassCallerToSession(GetCall(PT_SIDE_A));
  std::string text;
  if (!CheckAnnul(text)) {
    last_error_text_ = std::move(text);
    if (was_shown) {
      ShowForm(0);
      ShowLastError();
    }
    return false;
  }
  // ChargeServices is tried only when charging without talk fails. If both fail, the form is shown
  // whatever its earlier state.
  if (!ChargeServicesWithoutTalk() && !ChargeServices()) {
    ShowForm(0);
    ShowLastError();
    return false;
  }
  if (had_conn) ReleaseCalled(GetCall(PT_SIDE_B), tar_service_.get());
  CloseTarService(talk_seconds_, JoinTarItems(), false);
  SetExecTime(talk_start_ > 0 ? talk_start_ : Now());
  SetStatus(blank_status::kAnnulled);
  history_.AddEntry("Аннулирован"_cp, Now());
  // The base annul runs last, and its failure also brings the form back with the error.
  const bool annulled = tRMTBlank::Annul(from_duplication);
  if (!annulled) {
    ShowForm(0);
    ShowLastError();
  }
  return annulled;
}

bool tTransitMTF::Postpone() {
  PassCallerToSession(GetCall(PT_SIDE_A));
  // Side B is released and the service closed before the check, so a refused postpone still leaves
  // them closed.
  if (GetConn() != nullptr) ReleaseCalled(GetCall(PT_SIDE_B), tar_service_.get());
  CloseTarService(talk_seconds_, JoinTarItems(), false);
  if (GetCost().Raw() > 0 || talk_seconds_ > 0) {
    last_error_text_ = kNoTalkWithAmount;
    if (IsShown()) ShowHostText(kNoTalkWithAmount);
    return false;
  }
  tar_activated_ = true;
  SetStatus(blank_status::kPostponed);
  history_.AddEntry("Отложен"_cp, Now());
  return tRMTBlank::Postpone();
}

bool tTransitMTF::Execute() {
  tRMTCall* caller = GetCall(PT_SIDE_A);
  if (caller == nullptr || caller->GetCallState() != PT_CALL_STATE_CONNECTED) {
    last_error_text_ = kNoCaller;
    ShowHostText(kNoCaller);
    return false;
  }
  // A running connection takes the re-dial path, which always ends in the base Execute.
  if (GetConn() != nullptr) {
    // A connection runs: side B is re-dialled at the phone the operator has just added.
    const std::string phone = GetCommaItem(new_phones_, 0);
    tRMTCall* called = phone.empty() ? nullptr : GetCall(PT_SIDE_B);
    if (called != nullptr && CanDialSide(PT_SIDE_B)) {
      const tRMTDialAddressList* list = GetDialAddressList(PT_SIDE_B);
      std::optional<DialAddressEntry> found;
      // The first pass looks for an entry whose dialled number equals the phone.
      for (int i = 0; i < list->Count() && !found; ++i) {
        std::optional<DialAddressEntry> entry = list->Entry(i);
        if (entry && entry->Number() == phone) found = std::move(entry);
      }
      // A phone of the subscriber is dialled with the prefix and code in front; the operator
      // named it as entered.
      for (int i = 0; i < list->Count() && !found; ++i) {
        std::optional<DialAddressEntry> entry = list->Entry(i);
        if (entry && entry->Kind() == 0 && entry->Display() == phone) found = std::move(entry);
      }
      if (found) {
        // Only a found entry replaces side B: the pending phone is dropped, and the call is
        // released, reset and given the new address with option and mode 0.
        new_phones_.clear();
        called->ReleaseCall();
        called->ResetCall();
        called->SetAddress(found);
        called->SetCallOption(0);
        called->SetCallMode(0);
      }
    }
    const bool executed = tRMTBlank::Execute();
    // new_phones_ is emptied whether or not a re-dial took place.
    new_phones_.clear();
    return executed;
  }

  // Without a connection the tariff session must be active. It is opened with true when it is not,
  // and a failure is shown on a visible form.
  if (tar_session_->State() != session_state::kActive && !OpenTarSession(true) && IsShown()) {
    ShowHostText(GetInfoText());
  }
  if (tar_session_->State() == session_state::kActive) {
    tRMTCall* called = GetCall(PT_SIDE_B);
    // A service is needed only when side B has a call; an existing one is reused, otherwise one is
    // opened.
    const bool service_ready = called == nullptr || tar_service_ || OpenCalledService();
    if (service_ready && GetTalkAllowance() > 0) {
      // Code lists are loaded just before the base Execute, so side B's dial list also holds the
      // service numbers.
      LoadCodeLists();
      return tRMTBlank::Execute();
    }
  }
  // A non-zero tariff code reports the session's error; zero gives the insufficient-money text.
  if (GetTarCode() != 0) {
    last_error_text_ = tar_session_->GetLastErrorText();
  } else {
    last_error_text_ = "Недостаточно денег для разговора!"_cp;
  }
  if (IsShown()) ShowHostText(last_error_text_);
  return false;
}

tRMTBlank* tTransitMTF::Duplicate() {
  // Both blanks stay alive while this runs, whatever the host releases meanwhile.
  BusyGuard self_guard(this);
  SessionBracket bracket(*this);

  // Only a blank with a positive cost asks for confirmation, since this blank gets archived; any
  // answer but yes cancels.
  if (GetCost().Raw() > 0) {
    const int answer = Confirm(
        "После дублирования текущий\r\n бланк будет архивирован! \r\n        Продолжить?"_cp,
        DialogType::kWarning, dialog_button::kYes | dialog_button::kNo, 10000, modal_result::kNo);
    if (answer != modal_result::kYes) return nullptr;
  }
  auto* copy = dynamic_cast<tTransitMTF*>(tRMTBlank::Duplicate());
  // A failed copy is refused, and so is the base handing back this blank itself.
  if (copy == nullptr || copy == this) {
    last_error_text_ = "Не удается создать дубль бланка!"_cp;
    ShowLastError();
    return nullptr;
  }
  // The reference is kept so the copy can be looked up again at the end.
  const WireHandle copy_reference = copy->Reference();
  {
    BusyGuard copy_guard(copy);
    const TDateTime now = Now();
    // The copy's order time is moved up to now if it lies in the past. Its number, talk times,
    // seconds, costs and activation flag are reset so it starts without talk.
    if (copy->GetOrderTime() < now) copy->SetOrderTime(now);
    copy->tar_number_.clear();
    copy->talk_start_ = 0;
    copy->talk_end_ = 0;
    copy->talk_seconds_ = 0;
    copy->final_cost_ = Money();
    copy->accum_cost_ = Money();
    copy->tar_activated_ = false;

    tRMTCall* caller = GetCall(PT_SIDE_A);
    // Only a connected caller is carried over: it is passed on from this blank's session here and
    // attached to the copy's side A below.
    if (caller != nullptr && caller->GetCallState() == PT_CALL_STATE_CONNECTED) {
      if (tRMTSession* session = GetSession()) session->PassCall(caller);
    } else {
      caller = nullptr;
    }

    // The archive runs outside this blank's bracket; a failed one is bracketed again.
    bracket.Close();
    const bool archived = Archive(true);
    if (!archived) bracket.Reopen();
    {
      SessionBracket copy_bracket(*copy);
      // If archiving failed while a connection exists, this blank's session receives its
      // connection command.
      if (!archived && GetConn() != nullptr) {
        if (tRMTSession* session = GetSession()) session->SessionConnCommand();
      }
      if (caller != nullptr) {
        if (tRMTSession* session = copy->GetSession()) session->AttachCall(caller, PT_SIDE_A);
      }
      copy->ShowForm(0);
    }
    // The bracket is closed again after the copy's bracket has ended.
    bracket.Close();
  }
  // The host may have released the new blank while it was being set up.
  tObjectManager* registry = ObjectManager();
  // The copy is returned only if the registry still maps its reference to it.
  if (registry == nullptr || registry->FindBlank(copy_reference) != copy) return nullptr;
  return copy;
}

}  // namespace transit
