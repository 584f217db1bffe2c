/*
 * Implements the base blank: its order fields, their round trip through the name=value data text,
 * its binding to the shared blank form, the property requests the host sends as records, and the
 * status operations it passes to the host by handle. Writing and reading both walk the one
 * DataKeys table, so a key added there is written and read alike; the history comes after the
 * keys. Getters that ask the host do so only when Handle() is nonzero and otherwise return the
 * stored field. form_ is used only while it still equals the shared form, and most form calls also
 * go through IsShown.
 */
#include "blank/blank.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <variant>

#include "base/cp1251.h"
#include "base/format.h"
#include "blank/datetime_text.h"
#include "blank/form.h"
#include "frame/descriptor.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

// Null when the descriptor holds no shared form or the form it holds is not a tBlankForm.
tBlankForm* SharedBlankForm() {
  return dynamic_cast<tBlankForm*>(PluginDescriptor().SharedForm.get());
}

tRMTBlank::tRMTBlank(WireHandle host_handle, WireHandle session, std::int32_t id_high,
                     std::int32_t id_low)
    : tBlankObject(host_handle),
      session_handle_(session),
      id_low_(id_low),
      id_high_(id_high),
      first_oper_(GetHostParamInt(PT_PARAM_OPERATOR, -1)) {
  const TDateTime now = Now();
  create_time_ = now;
  // Cuts the order time to a whole minute, since a day has 1440 minutes. For example, 0.50070 days
  // gives 721.008 minutes, truncated to 721, which is 0.500694.
  order_time_ = std::trunc(now * 1440) / 1440;
}

tRMTBlank::~tRMTBlank() {
  // An exception leaving a destructor would end the program, so any failure while the form lets go
  // is swallowed.
  try {
    ReleaseForm();
  } catch (...) {
    // The blank goes whatever its form does.
  }
}

// ---- data text and form binding ----------------------------------------------------------

std::string tRMTBlank::GetDataText() {
  DataTextWriter out;
  // Reserves a size estimate of 1024 bytes plus 64 per history entry, so the writer does not have
  // to grow repeatedly.
  out.Reserve(1024 + static_cast<std::size_t>(history_.Count()) * 64);
  WriteDataFields(out);
  return out.Take();
}

void tRMTBlank::SetDataText(std::string_view text) {
  DataTextReader data(text);
  ReadDataFields(data);
}

// A base key holds an integer or a date-time. It is written from the getter, so a blank with a
// host handle writes what the host reports, and read into the field, without a setter and
// without asking the host.
struct tRMTBlank::DataKey {
  // An integer key reads its text into `field`, or `fallback` when the value is missing or
  // unreadable, and is written from `get`.
  struct Int {
    std::int32_t tRMTBlank::*field;
    std::int32_t (tRMTBlank::*get)();
    std::int32_t fallback;  // when missing or not an integer
  };
  // A time key's fallback is the reading time or 0; `older_key` names a second key to read only
  // when the main key is absent.
  struct Time {
    TDateTime tRMTBlank::*field;
    TDateTime (tRMTBlank::*get)();
    bool now_when_missing;            // else 0
    std::string_view older_key = {};  // read when the key itself is missing
  };
  std::string_view key;
  std::variant<Int, Time> value;
};

// The base keys in the order they are written.
std::span<const tRMTBlank::DataKey> tRMTBlank::DataKeys() {
  using B = tRMTBlank;
  using Int = DataKey::Int;
  using Time = DataKey::Time;
  // Built once and shared by every blank. The order matters only for writing; reading looks each
  // key up by name.
  static const DataKey keys[] = {
      {"0", Int{&B::paym_type_, &B::GetPaymType, 0}},
      {"1", Int{&B::order_number_, &B::GetOrderNumber, -1}},
      {"2", Time{&B::create_time_, &B::GetCreateTime, true}},
      {"3", Time{&B::order_time_, &B::GetOrderTime, true}},
      // Older texts carry the execution time under "ExecTime"; "50" wins whenever it is there.
      {"50", Time{&B::exec_time_, &B::GetExecTime, false, "ExecTime"}},
      {PT_DATA_KEY_STATUS, Int{&B::status_, &B::GetStatus, blank_status::kInService}},
      {"99.-10", Int{&B::first_oper_, &B::GetFirstOper, -1}},
      {"99.-11", Int{&B::last_oper_, &B::GetLastOper, -1}},
      {"99.-12", Time{&B::close_time_, &B::GetCloseTime, false}},
      {"14", Int{&B::ordered_duration_, &B::GetOrderedDuration, -1}},
  };
  return keys;
}

void tRMTBlank::WriteDataFields(DataTextWriter& out) {
  for (const DataKey& k : DataKeys()) {
    // The variant holds either an Int or a Time, so whatever get_if rejects is a Time.
    if (const auto* number = std::get_if<DataKey::Int>(&k.value)) {
      out.SetInt(k.key, (this->*number->get)());
    } else {
      out.SetDateTime(k.key, (this->*std::get<DataKey::Time>(k.value).get)());
    }
  }
  WriteHistory(out, history_);
}

void tRMTBlank::ReadDataFields(DataTextReader& data) {
  const NameValueList& list = data.Keys();
  // A missing or unreadable time is the time of reading; the clock is asked only then (texts a
  // blank wrote hold every time).
  std::optional<TDateTime> now;
  for (const DataKey& k : DataKeys()) {
    if (const auto* number = std::get_if<DataKey::Int>(&k.value)) {
      this->*number->field = list.ReadInt(k.key, number->fallback);
      continue;
    }
    const auto& time = std::get<DataKey::Time>(k.value);
    // "50" is read whenever it is present or no older key exists. A text holding only ExecTime
    // reads ExecTime; a text holding both reads "50".
    const std::string_view key = time.older_key.empty() || list.Has(k.key) ? k.key : time.older_key;
    std::optional<TDateTime> value = TryTextToDateTime(list.Get(key));
    if (!value) {
      // The clock is asked at most once per read, so a missing create time and a missing order
      // time both get the same instant.
      if (time.now_when_missing && !now) now = Now();
      // Times without now_when_missing (exec and close) become 0 when missing or unreadable.
      value = time.now_when_missing ? *now : 0;
    }
    this->*time.field = *value;
  }
  data.ReadHistory(history_);
}

tBlankForm* tRMTBlank::LiveForm() const {
  // A form_ that no longer equals the shared form (replaced or gone) counts as no form.
  return form_ != nullptr && form_ == SharedBlankForm() ? form_ : nullptr;
}

void tRMTBlank::SetForm(tBlankForm* form) {
  // Hides before clearing, because IsShown needs form_ still set to find the form.
  if (form == nullptr && IsShown()) form_->Hide();
  form_ = form;
}

bool tRMTBlank::IsFormUpdating() {
  // The form binding this blank counts from the moment it takes it, before it has told the
  // blank (it clears its fields first).
  tBlankForm* form = SharedBlankForm();
  // Also true while the form shows this blank but form_ is not yet set, or the reverse, as long as
  // the form's update count is above 0.
  return form != nullptr && (form_ == form || form->Blank() == this) && form->UpdateCount() > 0;
}
std::string tRMTBlank::GetInfoText() {
  return info_text_;
}
void tRMTBlank::SetInfoText(std::string_view text) {
  info_text_ = text;
}

std::int32_t tRMTBlank::GetDatabaseIndex() {
  // The database index is the masked high half of the blank id; the "none" value maps to -1.
  const std::int32_t index = GetBlankId().high & PT_TAR_DB_MASK;
  return index == PT_TAR_DB_NONE ? -1 : index;
}

std::int32_t tRMTBlank::GetTarCode() {
  return RequestTarCode(Handle());
}
std::int32_t tRMTBlank::GetTarNumber() {
  return RequestTarNumber(Handle());
}
std::string tRMTBlank::GetTarText() {
  return RequestTarText(Handle());
}

tRMTSession* tRMTBlank::GetSession() {
  tObjectManager* registry = ObjectManager();
  return registry != nullptr ? registry->SessionFor(session_handle_) : nullptr;
}

std::int32_t tRMTBlank::GetOrderNumber() {
  // A blank without a host handle answers the number it read from its data text.
  return Handle() == 0 ? order_number_ : RequestOrderNumber(Handle());
}

TDateTime tRMTBlank::GetCreateTime() {
  // Caches the host's time, or the current time when the host gives none, so a later write holds
  // the value last reported.
  if (Handle() != 0) create_time_ = RequestCreateTime(Handle()).value_or(Now());
  return create_time_;
}

TDateTime tRMTBlank::GetOrderTime() {
  return order_time_;
}
void tRMTBlank::SetOrderTime(TDateTime value) {
  order_time_ = value;
}
TDateTime tRMTBlank::GetExecTime() {
  return exec_time_;
}
void tRMTBlank::SetExecTime(TDateTime value) {
  exec_time_ = value;
}
std::int32_t tRMTBlank::GetPaymType() {
  return paym_type_;
}
void tRMTBlank::SetPaymType(std::int32_t value) {
  paym_type_ = value;
}
std::int32_t tRMTBlank::GetOrderedDuration() {
  return ordered_duration_;
}
void tRMTBlank::SetOrderedDuration(std::int32_t seconds) {
  ordered_duration_ = seconds;
}
std::int32_t tRMTBlank::GetStatus() {
  return status_;
}
void tRMTBlank::SetStatus(std::int32_t value) {
  status_ = value;
}
std::int32_t tRMTBlank::GetFirstOper() {
  return first_oper_;
}
std::int32_t tRMTBlank::GetLastOper() {
  return last_oper_;
}
TDateTime tRMTBlank::GetCloseTime() {
  return close_time_;
}

TDateTime tRMTBlank::GetHostDateTime() {
  // Same caching as GetCreateTime: the host's date-time, or now when the host has none.
  if (Handle() != 0) host_date_time_ = RequestHostDateTime(Handle()).value_or(Now());
  return host_date_time_;
}

std::int32_t tRMTBlank::GetCurOper() {
  return GetHostParamInt(PT_PARAM_OPERATOR, -1);
}
std::int32_t tRMTBlank::GetHostParam3() {
  return GetHostParamInt(PT_PARAM_3, -1);
}

tRMTCall* tRMTBlank::GetSessionCall() {
  tRMTSession* session = GetSession();
  return session != nullptr ? session->SessionCall() : nullptr;
}

tRMTCall* tRMTBlank::GetCall(char side) {
  return RequestCall(Handle(), side);
}
tRMTConn* tRMTBlank::GetConn() {
  return RequestConn(Handle());
}

bool tRMTBlank::IsShown() {
  tBlankForm* form = LiveForm();
  return form != nullptr && form->Blank() == this && form->IsVisible();
}

std::string tRMTBlank::GetSides() {
  return "AB";
}
std::int32_t tRMTBlank::GetTalkSeconds() {
  return 0;
}
bool tRMTBlank::SetTalkSeconds(std::int32_t) {
  return true;
}
std::int32_t tRMTBlank::GetSideValue(char) {
  return 0;
}
void tRMTBlank::SetSideValue(char, std::int32_t) {}
std::int32_t tRMTBlank::GetTalkLimit() {
  return 0;
}
std::int32_t tRMTBlank::GetSideValue2(char) {
  return 0;
}
std::int32_t tRMTBlank::SpareGet1() {
  return 0;
}
void tRMTBlank::SpareDo1() {}
std::int32_t tRMTBlank::SpareGet2() {
  return 0;
}
void tRMTBlank::SpareDo2() {}
std::int32_t tRMTBlank::GetHostTag1() {
  return host_tag1_;
}
void tRMTBlank::SetHostTag1(std::int32_t value) {
  host_tag1_ = value;
}
std::int32_t tRMTBlank::GetHostTag2() {
  return host_tag2_;
}
void tRMTBlank::SetHostTag2(std::int32_t value) {
  host_tag2_ = value;
}
std::string tRMTBlank::GetDestNumber() {
  return {};
}
std::string tRMTBlank::GetSourceNumber() {
  return {};
}
Money tRMTBlank::GetCost() {
  return Money();
}

tRMTDialAddressList* tRMTBlank::GetDialAddressList(char side) {
  // One list per side letter, made on first request and owned by the blank; later calls with the
  // same letter return the same list.
  auto& list = dial_lists_[std::string(1, side)];
  if (!list) list = std::make_unique<tRMTDialAddressList>();
  return list.get();
}

std::string tRMTBlank::GetTitleText(std::int32_t kind) {
  switch (kind) {
    case 0:
      return GetTypeName();
    case 1:
      return {};
    default:
      return std::string(3, '\0');
  }
}

std::int32_t tRMTBlank::GetAuxValue() {
  return 0;
}
std::int32_t tRMTBlank::GetAuxValue2() {
  return aux_value2_;
}
std::string tRMTBlank::GetSideInfoText(char, std::int32_t) {
  return {};
}

bool tRMTBlank::ReloadFromHost() {
  // No text from the host means failure; otherwise the text goes to InitFromData without a result
  // pointer.
  const std::optional<std::string> text = RequestReload(Handle());
  if (!text) return false;
  return InitFromData(*text, nullptr);
}

bool tRMTBlank::NotifyHostChanged() {
  return RequestHostChanged(Handle());
}

bool tRMTBlank::WriteDataText(RecordView, std::int32_t& length, std::int32_t* result) {
  // The base blank writes no record data: length 0 and result done.
  length = 0;
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool tRMTBlank::InitFromData(std::optional<std::string_view>, std::int32_t* result) {
  SetResult(result, PT_RESULT_DONE);
  return true;
}

// ---- properties ----------------------------------------------------------------------------

// An error while a property is read or written reaches the blank message's dispatcher, which
// answers result 2.
bool tRMTBlank::GetProperty(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_PROP_MIN_SIZE, result)) return false;
  // Preset so that an unknown code, which falls to default, returns false with "no property" as
  // its result.
  SetResult(result, PT_RESULT_NO_PROPERTY);
  switch (record.I32(PT_PROP_CODE)) {
    case PT_PROP_ORDER_TIME:
      return WriteDouble(record, GetOrderTime(), result);
    case PT_PROP_PAYM_TYPE:
      return WriteInt(record, GetPaymType(), result);
    case PT_PROP_TALK_SECONDS:
      return WriteInt(record, GetTalkSeconds(), result);
    case PT_PROP_TALK_LIMIT:
      return WriteInt(record, GetTalkLimit(), result);
    case PT_PROP_SHOWN:
      return WriteInt(record, IsShown() ? 1 : 0, result);
    case PT_PROP_SIDES:
      return WriteText(record, GetSides(), result);
    case PT_PROP_HOST_TAG1:
      return WriteInt(record, GetHostTag1(), result);
    case PT_PROP_HOST_TAG2:
      return WriteInt(record, GetHostTag2(), result);
    case PT_PROP_DEST_NUMBER:
      return WriteText(record, GetDestNumber(), result);
    case PT_PROP_SOURCE_NUMBER:
      return WriteText(record, GetSourceNumber(), result);
    case PT_PROP_COST:
      return WriteDouble(record, GetCost().ToUnits(), result);
    case PT_PROP_STATUS:
      return WriteInt(record, GetStatus(), result);
    case PT_PROP_ORDERED_DURATION:
      return WriteInt(record, GetOrderedDuration(), result);
    case PT_PROP_EXEC_TIME:
      return WriteDouble(record, GetExecTime(), result);
    case PT_PROP_SIDE_VALUE:
    case PT_PROP_SIDE_VALUE2: {
      // The side letter is byte 4 of the value buffer; the reply is the value and the letter.
      const std::int32_t offset = record.I32(PT_PROP_OFFSET);
      // The value buffer's offset must be positive and the letter byte must lie inside the record;
      // the 64-bit sum cannot overflow.
      if (offset <= 0 ||
          !record.Fits(std::int64_t{offset} + PT_PROP_SIDE_LETTER, sizeof(std::uint8_t))) {
        SetResult(result, PT_RESULT_TOO_SMALL);
        return false;
      }
      const char side =
          static_cast<char>(record.U8(static_cast<std::size_t>(offset) + PT_PROP_SIDE_LETTER));
      const std::int32_t value =
          record.I32(PT_PROP_CODE) == PT_PROP_SIDE_VALUE ? GetSideValue(side) : GetSideValue2(side);
      // The reply is the value's four bytes and the letter, written as a text.
      std::array<std::uint8_t, PT_PROP_SIDE_VALUE_SIZE> reply{};
      // Lays out the reply in a local buffer through a RecordView: the value at byte 0 and the
      // letter at PT_PROP_SIDE_LETTER.
      const RecordView bytes(reply.data(), PT_PROP_SIDE_VALUE_SIZE);
      bytes.SetI32(0, value);
      bytes.SetU8(PT_PROP_SIDE_LETTER, static_cast<std::uint8_t>(side));
      return WriteText(record,
                       std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()),
                       result);
    }
    default:
      return false;
  }
}

bool tRMTBlank::SetProperty(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_PROP_MIN_SIZE, result)) return false;
  const std::int32_t offset = record.I32(PT_PROP_OFFSET);
  // A bad offset fails before the code is looked at, so an unknown code with offset 0 answers
  // "failed", not "no property".
  if (offset <= 0) {
    SetResult(result, PT_RESULT_FAILED);
    return false;
  }
  const std::int32_t code = record.I32(PT_PROP_CODE);
  const bool known = code == PT_PROP_TALK_SECONDS || code == PT_PROP_HOST_TAG1 ||
                     code == PT_PROP_HOST_TAG2 || code == PT_PROP_SESSION ||
                     code == PT_PROP_SIDE_VALUE;
  if (!known) {
    SetResult(result, PT_RESULT_NO_PROPERTY);
    return false;
  }
  const std::size_t needed =
      code == PT_PROP_SIDE_VALUE ? std::size_t{PT_PROP_SIDE_VALUE_SIZE} : sizeof(std::int32_t);
  if (!record.Fits(offset, static_cast<std::int64_t>(needed))) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  // Safe to cast here: the offset is positive and Fits has confirmed the bytes are present.
  const auto at = static_cast<std::size_t>(offset);
  switch (code) {
    case PT_PROP_TALK_SECONDS:
      if (!SetTalkSeconds(record.I32(at))) {
        SetResult(result, PT_RESULT_FAILED);
        return false;
      }
      break;
    case PT_PROP_HOST_TAG1:
      SetHostTag1(record.I32(at));
      break;
    case PT_PROP_HOST_TAG2:
      SetHostTag2(record.I32(at));
      break;
    case PT_PROP_SESSION:
      session_handle_ = record.U32(at);
      break;
    default:
      // Only PT_PROP_SIDE_VALUE reaches this point, because the known check has already rejected
      // every other code.
      SetSideValue(static_cast<char>(record.U8(at + PT_PROP_SIDE_LETTER)), record.I32(at));
      break;
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

// ---- events --------------------------------------------------------------------------------

void tRMTBlank::NotifyChanged() {
  // Refreshes only a form that is bound to this blank and visible.
  if (IsShown()) form_->RefreshView();
}

void tRMTBlank::AfterCreate(bool) {}
void tRMTBlank::OnTick() {}

void tRMTBlank::UpdateFormState() {
  if (!IsShown()) return;
  form_->UpdateSourceIcon();
  form_->UpdateEnabling();
}

void tRMTBlank::OnCallAttached(tRMTCall*) {
  // Attaching, detaching and other call events first commit any edit pending in the shown form.
  CommitFormEdit();
}
void tRMTBlank::OnCallDetached(tRMTCall*) {
  CommitFormEdit();
}
void tRMTBlank::OnCallEvent(tRMTCall*, std::int32_t) {
  CommitFormEdit();
}
void tRMTBlank::OnCallUpdated(tRMTCall*) {}
void tRMTBlank::OnCallStateChanged(tRMTCall*) {}

void tRMTBlank::OnCallNotify(tRMTCall* call) {
  if (call != nullptr) call->GetCallType();
}

bool tRMTBlank::CanConnectCall(tRMTCall*) {
  CommitFormEdit();
  return true;
}

bool tRMTBlank::BeforeConnect() {
  CommitFormEdit();
  return true;
}

void tRMTBlank::OnConnStart() {}

bool tRMTBlank::CheckTalkLimit() {
  tRMTConn* conn = GetConn();
  if (conn == nullptr) return false;
  // The warning lead comes from a host parameter, 30 seconds when that is missing.
  const std::int32_t warning = GetHostParamInt(PT_PARAM_WARNING_SECONDS, 30);
  const std::int32_t limit = GetTalkLimit();
  // 64-bit: the warning seconds are the host's parameter and may be any value.
  const bool warn = limit >= 0 && std::int64_t{limit} - warning < GetTalkSeconds();
  conn->SetTalkWarning(warn);
  // False only when there is no connection; otherwise the warning flag has been set, on or off.
  return true;
}

void tRMTBlank::OnConnEnd() {}
void tRMTBlank::OnHostNotify() {}

bool tRMTBlank::CanTarificate() {
  CommitFormEdit();
  return true;
}

void tRMTBlank::StartTarification() {}
void tRMTBlank::ContinueTarification(std::uint8_t) {}
void tRMTBlank::OnTalkTime(std::int32_t, std::uint8_t) {}
void tRMTBlank::OnHostValue(std::int32_t) {}
void tRMTBlank::OnCallNotify2(tRMTCall*) {}
void tRMTBlank::OnHostIntArray(std::int32_t, std::span<const std::int32_t>, std::uint8_t) {}
bool tRMTBlank::CanAcceptCall(tRMTCall*) {
  return true;
}

void tRMTBlank::AttachCallEvent(tRMTCall* call) {
  const std::string info = call->GetCallInfo();
  const std::int32_t channel = call->GetChannel();
  const std::string caller = call->GetCallerNumber();
  // The call info is added to the history line only when it is not empty.
  const std::string line =
      info.empty()
          ? Format("Присоединен вызов [Канал=%d,АОН=%s]"_cp, {channel, caller})
          : Format("Присоединен вызов [Канал=%d,АОН=%s,Инф.=%s]"_cp, {channel, caller, info});
  // The history entry is added before the hook, so OnCallAttached already sees it.
  history_.AddEntry(line, Now());
  OnCallAttached(call);
}

void tRMTBlank::DetachCallEvent(tRMTCall* call) {
  const std::int32_t channel = call->GetChannel();
  const std::string caller = call->GetCallerNumber();
  history_.AddEntry(Format("Отсоединен вызов [Канал=%d,АОН=%s]"_cp, {channel, caller}), Now());
  // Detaching logs only the channel and caller number, then runs the hook.
  OnCallDetached(call);
}

// ---- status operations ---------------------------------------------------------------------

void tRMTBlank::ShowHostText(std::string_view text) {
  // A released blank has nothing more to tell the operator.
  if (!text.empty() && !Released()) RequestShowText(Handle(), text);
}

void tRMTBlank::ShowForm(std::int32_t mode) {
  tBlankForm* form = SharedBlankForm();
  // A blank the host has released is never shown again.
  if (form == nullptr || Released()) return;
  // Hiding unbinds whatever blank the form showed.
  if (form->IsVisible()) form->Hide();
  form->SetBlank(this);
  // The mode is applied only if binding has left the form showing this blank.
  if (IsShown()) form_->ApplyShowMode(mode);
}

void tRMTBlank::ReleaseForm() {
  // A form still bound to this blank lets go even when hidden, so it never keeps a blank that
  // is about to be destroyed.
  tBlankForm* form = LiveForm();
  // Unbinds only when the form still shows this blank; a binding to another blank stays as it is.
  if (form != nullptr && form->Blank() == this) form->SetBlank(nullptr);
  // form_ is cleared even when the form was replaced or gone, so no later call reaches it.
  form_ = nullptr;
}

WireHandle tRMTBlank::FormWindowHandle() const {
  const tBlankForm* form = LiveForm();
  return form != nullptr ? form->WindowHandle() : 0;
}

void tRMTBlank::CommitFormEdit() {
  if (IsShown()) form_->CommitEdits();
}

void tRMTBlank::Print() {
  SendPrint(PT_REQ_PRINT, KindId());
}
void tRMTBlank::PrintAs(std::int32_t value) {
  SendPrint(PT_REQ_PRINT_AS, value);
}

void tRMTBlank::SendPrint(std::int32_t code, std::int32_t value) {
  // The print request is sent while a SessionBracket on this blank lives.
  SessionBracket bracket(*this);
  RequestPrint(Handle(), Reference(), value, code);
}

bool tRMTBlank::CanAttach(char side) {
  // Only sides A and B can take a call, and only while that side has none.
  return (side == PT_SIDE_A || side == PT_SIDE_B) && GetCall(side) == nullptr;
}

bool tRMTBlank::CanArchive() {
  return true;
}
bool tRMTBlank::CanAnnul() {
  return true;
}
bool tRMTBlank::CanPostpone() {
  return true;
}
bool tRMTBlank::CanExecute() {
  return true;
}
bool tRMTBlank::CanDuplicate() {
  // A blank with a connection cannot be duplicated.
  return GetConn() == nullptr;
}

bool tRMTBlank::Archive(bool) {
  // Archive and Annul record the closing operator and time before asking the host; the fields stay
  // set even when the host refuses.
  last_oper_ = GetHostParamInt(PT_PARAM_OPERATOR, -1);
  close_time_ = Now();
  return RequestStatusChange(Handle(), PT_REQ_ARCHIVE);
}

bool tRMTBlank::Annul(bool) {
  last_oper_ = GetHostParamInt(PT_PARAM_OPERATOR, -1);
  close_time_ = Now();
  return RequestStatusChange(Handle(), PT_REQ_ANNUL);
}

bool tRMTBlank::Postpone() {
  last_oper_ = GetHostParamInt(PT_PARAM_OPERATOR, -1);
  // Postponing records the operator but not a close time.
  return RequestStatusChange(Handle(), PT_REQ_POSTPONE);
}

bool tRMTBlank::Execute() {
  return RequestStatusChange(Handle(), PT_REQ_EXECUTE);
}

tRMTBlank* tRMTBlank::Duplicate() {
  const WireHandle reference = RequestDuplicate(Handle());
  tObjectManager* registry = ObjectManager();
  // Null when the host returns no reference or there is no registry; dynamic_cast also gives null
  // for an object that is not a tRMTBlank.
  if (reference == 0 || registry == nullptr) return nullptr;
  return dynamic_cast<tRMTBlank*>(registry->FindBlank(reference));
}

bool tRMTBlank::CanDialSide(char) {
  return true;
}
bool tRMTBlank::HasCall(char side) {
  return GetCall(side) != nullptr;
}
bool tRMTBlank::CanDial() {
  return true;
}

ResolvedNumber tRMTBlank::ResolveNumber(std::string_view number) {
  // The base blank resolves a number to itself in all three fields.
  return {std::string(number), std::string(number), std::string(number)};
}

std::int32_t tRMTBlank::SpareGet3() {
  return 0;
}
std::int32_t tRMTBlank::SpareGet4() {
  return 0;
}

void tRMTBlank::ShowLastError() {
  if (!last_error_text_.empty()) ShowHostText(last_error_text_);
}

// ---- non-virtual operations ----------------------------------------------------------------

void tRMTBlank::ForgetBlankId() {
  // The pair -1/-1 marks the id as unknown, so GetBlankId asks the host from then on.
  id_low_ = -1;
  id_high_ = -1;
}

BlankId tRMTBlank::GetBlankId() {
  if (id_low_ == -1 && id_high_ == -1) return RequestBlankId(Handle());
  return {id_low_, id_high_};
}

// The requests themselves never raise; making the session's wrapper can (out of memory), and
// a bracket that cannot be sent changes nothing for the caller.
void tRMTBlank::OpenSessionBracket() noexcept {
  try {
    // noexcept: any failure, including making the session's wrapper, is swallowed, and the bracket
    // is simply not sent.
    if (tRMTSession* session = GetSession()) session->OpenBracket();
  } catch (...) {
  }
}

void tRMTBlank::CloseSessionBracket() noexcept {
  try {
    if (tRMTSession* session = GetSession()) session->CloseBracket();
  } catch (...) {
  }
}

}  // namespace transit
