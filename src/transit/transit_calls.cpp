// Calls, connection and dialling of the transit blank: side B's dial address list, the called
// and calling numbers, number forms and the reactions to the host's call events.
#include <array>

#include "base/cp1251.h"
#include "base/format.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "frame/host.h"
#include "frame/wrappers.h"
#include "tariff/directory.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

// Labels of the called point's four service number lists.
const std::array<std::string_view, 4>& CodeListLabels() {
  // The order matches the index of code_number_lists_ in GetDialAddressList. Each label opens a
  // parenthesis that the entry's text closes after the number's 1-based position, so the third
  // number "12" of the second list shows as that label followed by "3) 12".
  static const std::array<std::string_view, 4> labels = {"(ВРМ"_cp, "(СПР"_cp, "(ТЕХ"_cp,
                                                         "(НАЧ"_cp};
  return labels;
}

// The types of side A's call whose hang-up the blank follows (archive or release side B).
bool HangUpEndsTalk(std::int32_t call_type) {
  // OnCallStateChanged ignores every other type of side A's call.
  return call_type == 0 || call_type == 11;
}

bool StartsWithDigit(std::string_view text) {
  // Only an ASCII digit counts, and an empty text gives false.
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// "m:ss" of a number of seconds.
std::string MinutesSeconds(std::int32_t seconds) {
  // Minutes are not wrapped into hours and seconds always take two digits: 125 seconds give "2:05"
  // and 3725 give "62:05".
  return Format("%d:%2.2d", {seconds / 60, seconds % 60});
}

// The items of a comma list up to (not including) its first empty one, each trimmed.
std::vector<std::string> LeadingItems(std::string_view list) {
  std::vector<std::string> items;
  for (const std::string& item : ParseCommaList(Trim(list))) {
    std::string trimmed(Trim(item));
    // An item that trims to empty ends the list, so "1, ,2" yields only "1".
    if (trimmed.empty()) break;
    items.push_back(std::move(trimmed));
  }
  return items;
}

}  // namespace

void tTransitMTF::LoadCodeLists() {
  // The lists are read only while marked stale. The mark is cleared first, so a failed read or an
  // empty code is not tried again until something marks the lists stale anew.
  if (!code_lists_stale_) return;
  code_lists_stale_ = false;
  // The lists are cleared up front, so an empty called code or a failed query leaves no service
  // numbers behind.
  code_number_lists_ = {};
  if (dest_code_.empty()) return;
  PointDetails details;
  // code_tag_ goes into the query and is taken back only when the query returns 0.
  details.code_tag = code_tag_;
  const std::int32_t status =
      QueryPointByCode(GetDatabaseIndex(), LongDistancePrefix() + dest_code_, nullptr, 1, details);
  if (status != 0) return;
  code_number_lists_ = details.service_lists;
  code_tag_ = details.code_tag;
}

tRMTDialAddressList* tTransitMTF::GetDialAddressList(char side) {
  // The base list object is reused and emptied on every call, so its entries always follow the
  // current called point, phones and side A call.
  tRMTDialAddressList* list = tRMTBlank::GetDialAddressList(side);
  list->Clear();
  // Sides other than B get the emptied list, and OnCallStateChanged relies on side A's list being
  // empty.
  if (side != PT_SIDE_B) return list;

  // This is the template for every entry: no channel, with side A's two values only when its call
  // is ready and the no-value markers otherwise.
  DialAddressEntry blank_entry;
  blank_entry.SetChannel(PT_DIAL_NO_CHANNEL);
  blank_entry.SetCallerValueE(PT_DIAL_NO_CALLER_VALUE);
  blank_entry.SetCallerValueF(PT_DIAL_NO_CALLER_VALUE);
  tRMTCall* caller = GetCall(PT_SIDE_A);
  if (caller != nullptr && caller->IsCallReady()) {
    blank_entry.SetCallerValueE(caller->GetCallValueE());
    blank_entry.SetCallerValueF(caller->GetCallValueF());
  }

  // The check runs before each add, so the count never passes kMaxEntries. Phones are added before
  // service numbers and so win when room runs short.
  const auto full = [list] { return list->Count() >= tRMTDialAddressList::kMaxEntries; };
  std::string prefix;
  for (const std::string& phone : LeadingItems(dest_phones_)) {
    if (full()) return list;
    DialAddressEntry entry = blank_entry;
    entry.SetNumber(phone);
    entry.SetDisplay(phone);
    entry.SetDisplay2(phone);
    entry.SetPlace(dest_place_);
    entry.SetName(dest_name_);
    entry.SetKind(PT_DIAL_KIND_PHONE);
    // A phone is dialled with the long-distance prefix and the called code unless the host
    // knows it as a code of its own; a phone that begins with a digit always is.
    if (!dest_code_.empty() && (StartsWithDigit(phone) || LookupCode(phone) < 0)) {
      // The prefix is fetched once per list. With code "495" and phone "1234567", the number
      // becomes the prefix followed by "4951234567", while both displays keep "1234567".
      if (prefix.empty()) prefix = LongDistancePrefix();
      entry.SetNumber(prefix + dest_code_ + phone);
    }
    list->Add(entry);
  }
  // Service numbers are dialled exactly as listed, with no prefix or code. They carry no name and
  // are labelled by their list.
  for (std::size_t l = 0; l < code_number_lists_.size(); ++l) {
    const std::vector<std::string> numbers = LeadingItems(code_number_lists_[l]);
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (full()) return list;
      DialAddressEntry entry = blank_entry;
      const std::string display = std::string(CodeListLabels()[l]) +
                                  IntToStr(static_cast<std::int64_t>(n + 1)) + ") " + numbers[n];
      entry.SetNumber(numbers[n]);
      entry.SetDisplay(display);
      entry.SetDisplay2(display);
      entry.SetPlace(dest_place_);
      entry.SetKind(PT_DIAL_KIND_SERVICE);
      list->Add(entry);
    }
  }
  return list;
}

// Yields side B's number only for a call that is not yet ready and whose address is a phone entry.
// A service entry, a missing address or no call gives nothing, and the callers then fall back to
// the first phone.
std::optional<std::string> tTransitMTF::DialledPhone(tRMTCall* called) {
  if (called == nullptr || called->IsCallReady()) return std::nullopt;
  const std::optional<DialAddressEntry> entry = called->GetAddress();
  if (!entry || entry->Kind() != PT_DIAL_KIND_PHONE) return std::nullopt;
  return called->GetCallNumber();
}

std::string tTransitMTF::CalledNumberOf(tRMTCall* called) {
  if (std::optional<std::string> phone = DialledPhone(called)) return std::move(*phone);
  const std::string first = GetCommaItem(dest_phones_, 0);
  // An empty first phone gives an empty number even when a code is set; otherwise prefix and code
  // go in front only when a code exists.
  if (first.empty()) return {};
  return dest_code_.empty() ? first : LongDistancePrefix() + dest_code_ + first;
}

std::string tTransitMTF::TarCalledNumberOf(tRMTCall* called) {
  std::string number;
  if (std::optional<std::string> phone = DialledPhone(called)) {
    number = std::move(*phone);
    // The dialled number gets prefix and code here only when the host knows it as a code of its
    // own.
    if (!dest_code_.empty() && LookupCode(number) >= 0) {
      number = LongDistancePrefix() + dest_code_ + number;
    }
  } else {
    number = GetCommaItem(dest_phones_, 0);
    // Unlike CalledNumberOf, this fallback keeps prefix and code even when the first phone is
    // empty.
    if (!dest_code_.empty()) number = LongDistancePrefix() + dest_code_ + number;
  }
  // Only the tariff form is returned, taken from ResolveNumber's cache when it already holds the
  // number.
  return ResolveNumber(number).tariff_form;
}

std::string tTransitMTF::GetCalledNumber() {
  return CalledNumberOf(GetCall(PT_SIDE_B));
}

std::string tTransitMTF::GetTarCalledNumber() {
  return TarCalledNumberOf(GetCall(PT_SIDE_B));
}

std::int32_t tTransitMTF::GetCalledChannel() {
  tRMTCall* called = GetCall(PT_SIDE_B);
  // -1 stands for no call on side B.
  return called != nullptr ? called->GetChannel() : -1;
}

std::string tTransitMTF::GetDestNumber() {
  // A stored tar_number_ wins over the built number.
  if (!tar_number_.empty()) return tar_number_;
  // Here the code is trimmed, unlike in the dial list: code " 495 " with first phone "123" gives
  // the prefix followed by "495123".
  const std::string_view code = Trim(dest_code_);
  std::string number = code.empty() ? std::string() : LongDistancePrefix() + std::string(code);
  return number + GetCommaItem(dest_phones_, 0);
}

std::string tTransitMTF::GetSourceNumber() {
  const std::string_view code = Trim(source_code_);
  // Gives only the prefix and the trimmed source code, with no phone, and empty text when there is
  // no source code.
  return code.empty() ? std::string() : LongDistancePrefix() + std::string(code);
}

std::string tTransitMTF::GetSideInfoText(char side, std::int32_t kind) {
  // A kind outside 0..2 yields three NUL characters, not an empty string.
  if (kind < 0 || kind > 2) return std::string(3, '\0');
  const auto place = [](const std::string& code, const std::string& name) {
    return code.empty() ? name : "(" + code + ") " + name;
  };
  // For side A, kind 0 is timing, 1 the source place and any other kind the operator and order.
  // For side B, 0 is the called place, 1 side B's chosen address and any other kind the called
  // name.
  if (side == PT_SIDE_A) {
    switch (kind) {
      case 0: {
        std::string text;
        const std::int32_t ordered = GetOrderedDuration();
        // Ordered 300 and allowance 90 give "5:00/1:30". No ordered time together with an
        // unlimited allowance gives just "/".
        if (ordered > 0) text = MinutesSeconds(ordered);
        text += "/";
        const std::int32_t allowance = GetTalkAllowance();
        // Negative allowances and those from kUnlimitedAllowanceFrom up are left out.
        if (allowance >= 0 && allowance < kUnlimitedAllowanceFrom) {
          text += MinutesSeconds(allowance);
        }
        return text;
      }
      case 1:
        return place(source_code_, source_place_);
      default:
        return Format("Опер:.%s, Заказ № %s"_cp, {source_oper_, source_norder_});
    }
  }
  if (side == PT_SIDE_B) {
    switch (kind) {
      case 0:
        return place(dest_code_, dest_place_);
      case 1: {
        tRMTCall* called = GetCall(PT_SIDE_B);
        if (called == nullptr) return {};
        const std::optional<DialAddressEntry> entry = called->GetAddress();
        // This is the second display text of side B's address, which for a service number carries
        // its list label.
        return entry ? entry->Display2() : std::string();
      }
      default:
        return dest_name_;
    }
  }
  return {};
}

ResolvedNumber tTransitMTF::ResolveNumber(std::string_view number) {
  const std::string trimmed(Trim(number));
  // All three forms start as the trimmed number, and an empty number is returned that way without
  // touching the cache.
  ResolvedNumber forms{trimmed, trimmed, trimmed};
  if (trimmed.empty()) return forms;
  // A cache line holds the host form, the tariff form and the spare form, in that order.
  if (const std::optional<std::string_view> line = number_cache_.Value(trimmed)) {
    std::vector<std::string> items = ParseCommaList(*line);
    if (items.size() >= 3) {
      forms.host_form = std::move(items[0]);
      forms.tariff_form = std::move(items[1]);
      forms.spare_form = std::move(items[2]);
      return forms;
    }
    // A line that cannot be read is dropped and the number resolved afresh.
    number_cache_.Remove(trimmed);
  }
  // GetNumberForms fills the forms using the tariff session's number. Only the host form is
  // trimmed before all three are stored as one cache line, which lasts until OnConnEnd clears the
  // cache.
  GetNumberForms(tar_session_->GetTarNumber(), trimmed, forms);
  forms.host_form = std::string(Trim(forms.host_form));
  number_cache_.Set(trimmed, JoinCommaList({forms.host_form, forms.tariff_form, forms.spare_form}));
  return forms;
}

void tTransitMTF::ReleaseCalled(tRMTCall* call, tBlankTarService* service) {
  // Nothing happens without a call, with a negative channel or with a call already released.
  if (call == nullptr || call->GetChannel() < 0 || call->GetCallState() == PT_CALL_STATE_RELEASED) {
    return;
  }
  // The service's talk end is marked before the call is released.
  if (service != nullptr) service->MarkTalkEnd();
  call->ReleaseCall();
}

void tTransitMTF::OnCallAttached(tRMTCall* call) {
  // Base handling runs first. Only side A's call is processed further, but NotifyChanged runs for
  // every call, null included.
  tRMTBlank::OnCallAttached(call);
  if (call != nullptr && call->GetCallSide() == PT_SIDE_A) {
    if (tRMTSession* session = GetSession()) session->PassCall(call);
    if (call->IsCallReady()) {
      // A ready caller is identified to the tariff session with its channel, number, time, text,
      // two values and the workstation parameter (0 when unset). The session's text afterwards
      // becomes the source code.
      tar_session_->IdentifyCaller(call->GetChannel(), call->GetCallerNumber(), call->GetCallTime(),
                                   call->GetCallText(), call->GetCallValueA(),
                                   GetHostParamInt(PT_PARAM_WORKSTATION, 0), call->GetCallValueB(),
                                   0);
      const std::string code = tar_session_->GetTarText();
      if (!code.empty()) {
        SetSourceCode(code);
        const std::string prefix = LongDistancePrefix();
        std::vector<std::string> names;
        PointDetails details;
        details.code_tag = code_tag_;
        // Query kind 2 also asks for names. Unlike LoadCodeLists, code_tag_ is taken back whatever
        // the status.
        const std::int32_t status =
            QueryPointByCode(GetDatabaseIndex(), prefix + source_code_, &names, 2, details);
        code_tag_ = details.code_tag;
        if (status == PT_TAR_STATUS_DONE && !names.empty()) SetSourcePlace(names.front());
        // A code missing from the database is reported only while the form is shown.
        if (status != PT_TAR_STATUS_DONE && IsShown()) {
          ShowHostText(std::string("Код \""_cp) + std::string(Trim(prefix + source_code_)) +
                       std::string("\" не найден в базе данных!"_cp));
        }
      }
    }
  }
  NotifyChanged();
}

void tTransitMTF::OnCallStateChanged(tRMTCall* call) {
  tRMTBlank::OnCallStateChanged(call);
  if (call == nullptr) return;
  const char side = call->GetCallSide();
  if (side == PT_SIDE_B) {
    if (tar_service_) {
      // A refused read answers all zeros; the values of an earlier read are kept then.
      const CallTarValues values = call->GetCallTarValues();
      if (values != CallTarValues{}) tar_service_->SetCallData(values);
    }
    // Only a release of side B goes further.
    if (call->GetCallState() != PT_CALL_STATE_RELEASED) return;
    // Side B hung up: the running talk is reported at once; a service that never started
    // has nothing to wait for.
    if (tBlankTarService* service = RunningService()) {
      service->Report(talk_seconds_, false, JoinTarItems(), 0, true);
    } else {
      CloseTarService(0, {}, true);
    }
    return;
  }
  if (side != PT_SIDE_A) return;
  const std::int32_t type = call->GetCallType();
  // Only call types 0 and 11 on a ready caller count.
  if (!HangUpEndsTalk(type) || !call->IsCallReady()) return;
  // With talk held, the archive-on-hang-up parameter set to 1 and a connection present, the blank
  // archives itself and nothing else runs.
  if (talk_seconds_ > 0 && GetHostParamInt(PT_PARAM_ARCHIVE_ON_HANGUP, 0) == 1 &&
      GetConn() != nullptr) {
    Archive(false);
    return;
  }
  // Side A's dial address list is always empty: the caller's dial address is cleared.
  call->SetAddress(GetDialAddressList(PT_SIDE_A)->Entry(0));
  // Otherwise a connected side B is released once talk has been counted.
  if (talk_seconds_ > 0) {
    tRMTCall* called = GetCall(PT_SIDE_B);
    if (called != nullptr && called->GetCallState() == PT_CALL_STATE_CONNECTED) {
      called->ReleaseCall();
    }
  }
}

bool tTransitMTF::CanConnectCall(tRMTCall* call) {
  // The base result is not used. Only side B's call can connect, and only while side A is
  // connected.
  tRMTBlank::CanConnectCall(call);
  if (call == nullptr || call->GetCallSide() != PT_SIDE_B) return false;
  tRMTCall* caller = GetCall(PT_SIDE_A);
  if (caller == nullptr || caller->GetCallState() != PT_CALL_STATE_CONNECTED) {
    ShowHostText("Абонент А недоступен!"_cp);
    return false;
  }
  // The tariff time and items are captured before the current service closes with the seconds
  // held; a fresh service is then opened for side B.
  const TDateTime tar_time = GetTarTime();
  const std::string items = JoinTarItems();
  CloseTarService(talk_seconds_, items, true);
  if (!OpenCalledService()) return false;
  // With no talk yet, dial_time_ takes the captured tariff time, and the answer rests only on a
  // positive allowance.
  if (talk_seconds_ <= 0) {
    dial_time_ = tar_time;
    return GetTalkAllowance() > 0;
  }
  // A talk already ran: the new service carries on from the seconds held.
  const bool started =
      tar_service_->Start(call->GetChannel(), 0, tar_time, TarCalledNumberOf(call), items, true) &&
      tar_service_->Report(talk_seconds_, true, items, 0, false);
  return started && GetTalkAllowance() > 0;
}

void tTransitMTF::OnConnStart() {
  tRMTBlank::OnConnStart();
  tRMTCall* called = GetCall(PT_SIDE_B);
  if (called != nullptr && called->GetCallState() == PT_CALL_STATE_RELEASED) {
    // The default -1 means no value, and a released side B then keeps its own value and mode.
    const std::int32_t value = GetHostParamInt(PT_PARAM_CALLED_VALUE, -1);
    if (value >= 0) {
      called->SetCallValue(value);
      called->SetCallMode(0);
    }
  }
  dial_time_ = Now();
}

void tTransitMTF::OnConnEnd() {
  tRMTBlank::OnConnEnd();
  // Cached number forms last only for one connection.
  number_cache_.Clear();
  if (talk_seconds_ <= 0) {
    // When no talk took place, the tariff session is opened again with false for the next attempt.
    OpenTarSession(false);
    NotifyChanged();
  }
  // dial_time_ goes back to 0 at every connection end.
  dial_time_ = 0;
}

}  // namespace transit
