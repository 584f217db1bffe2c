// Blank messages: each runs one operation of a registered blank, which stays alive while it
// runs.
#include <vector>

#include "frame/blank_object.h"
#include "frame/descriptor.h"
#include "frame/dispatch.h"
#include "frame/dispatch_detail.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

namespace {

using dispatch_detail::WireOf;

// Runs one blank message on a blank that stays alive while it runs.
class BlankMessage {
 public:
  // Holds the blank by reference along with the host's record view and result pointer; it lives
  // for one Run only, inside the dispatcher's BusyGuard.
  BlankMessage(tBlankObject& blank, RecordView record, std::int32_t* result)
      : blank_(blank), record_(record), result_(result) {}

  bool Run(std::int32_t code);

 private:
  // On false the message ends with false and whatever result CheckSize left, so each case that
  // reads or writes past the header checks its own minimum first.
  bool Size(std::uint32_t minimum) { return CheckSize(record_, minimum, result_); }
  // Flag and Int answer through the record's PT_BLANK_ARG slot and return true without touching
  // the result code; only Done and Fail set it.
  bool Flag(bool value) {
    record_.SetI32(PT_BLANK_ARG, value ? 1 : 0);
    return true;
  }
  bool Int(std::int32_t value) {
    record_.SetI32(PT_BLANK_ARG, value);
    return true;
  }
  bool Done() {
    SetResult(result_, PT_RESULT_DONE);
    return true;
  }
  bool Fail() {
    SetResult(result_, PT_RESULT_FAILED);
    return false;
  }
  char Side() const { return static_cast<char>(record_.U8(PT_BLANK_ARG)); }
  // The call named at +9, or none for handle 0 (the message then fails with result 2).
  tRMTCall* Call() const {
    tObjectManager* manager = ObjectManager();
    return manager != nullptr ? manager->CallFor(record_.U32(PT_BLANK_ARG)) : nullptr;
  }
  // Runs the size check, then looks up the call. A missing call ends in Fail, so the action only
  // ever sees a non-null call, and its return value becomes the message's answer.
  bool WithCall(std::uint32_t minimum, auto&& action) {
    if (!Size(minimum)) return false;
    tRMTCall* call = Call();
    if (call == nullptr) return Fail();
    return action(call);
  }
  bool DataText();
  bool IntArray();

  tBlankObject& blank_;
  RecordView record_;
  std::int32_t* result_;
};

// Answers in the record itself: the text goes into the buffer at PT_DATA_TEXT_BUFFER and its
// length replaces the capacity field. For example, capacity 100 with only 60 bytes left in the
// record takes the early branch: nothing is copied, the field gets the text's full length and the
// result reads too small.
bool BlankMessage::DataText() {
  if (!Size(PT_DATA_TEXT_MIN_SIZE)) return false;
  const std::int32_t capacity = record_.I32(PT_DATA_TEXT_CAPACITY);
  std::int32_t length = 0;
  if (capacity > 0 && !record_.Fits(PT_DATA_TEXT_BUFFER, capacity)) {
    // The declared buffer leaves the record: report the needed length and copy nothing.
    blank_.WriteDataText(RecordView(), length, nullptr);
    record_.SetI32(PT_DATA_TEXT_CAPACITY, length);
    SetResult(result_, PT_RESULT_TOO_SMALL);
    return false;
  }
  // A negative capacity offers no buffer at all.
  const RecordView buffer =
      capacity >= 0 ? record_.Sub(PT_DATA_TEXT_BUFFER, static_cast<std::size_t>(capacity))
                    : RecordView();
  // The blank writes only when the text fits the view, yet fills `length` in every case, and that
  // length goes back to the host whether or not ok is true.
  const bool ok = blank_.WriteDataText(buffer, length, result_);
  record_.SetI32(PT_DATA_TEXT_CAPACITY, length);
  return ok;
}

// Reads a count and that many 32-bit values after it, then hands them to the blank together with
// the values at PT_BLANK_ARG and PT_INT_ARRAY_BYTE.
bool BlankMessage::IntArray() {
  if (!Size(PT_INT_ARRAY_MIN_SIZE)) return false;
  const std::int32_t count = record_.I32(PT_INT_ARRAY_COUNT);
  constexpr std::size_t kValueSize = sizeof(std::int32_t);
  // The byte size is computed in 64 bits, so a count such as 0x40000000, whose 4-byte total would
  // wrap a 32-bit size to 0, still fails the Fits check; a negative count is refused before that.
  if (count < 0 || !record_.Fits(PT_INT_ARRAY_VALUES, std::int64_t{count} * kValueSize)) {
    SetResult(result_, PT_RESULT_TOO_SMALL);
    return false;
  }
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Value i lies at PT_INT_ARRAY_VALUES + 4·i, so i = 2 reads offset +8.
    values[i] = record_.I32(PT_INT_ARRAY_VALUES + i * kValueSize);
  }
  blank_.OnHostIntArray(record_.I32(PT_BLANK_ARG), values, record_.U8(PT_INT_ARRAY_BYTE));
  return true;
}

// Maps each message code to one operation of the blank. An unknown code returns false and leaves
// the result at not-handled, as the dispatcher set it.
bool BlankMessage::Run(std::int32_t code) {
  tBlankObject& b = blank_;
  switch (code) {
    case PT_MSG_DATA_TEXT:
      return DataText();
    case PT_MSG_GET_PROPERTY:
      return b.GetProperty(record_, result_);
    case PT_MSG_SET_PROPERTY:
      return b.SetProperty(record_, result_);
    case PT_MSG_CAN_DIAL:
      // The short-circuit order means the blank is asked only after the record has proved large
      // enough to take the answer.
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanDial());
    case PT_MSG_CAN_DIAL_SIDE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanDialSide(Side()));
    case PT_MSG_HAS_CALL:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.HasCall(Side()));
    case PT_MSG_RESOLVE_NUMBER: {
      if (!Size(PT_RESOLVE_MIN_SIZE)) return false;
      const ResolvedNumber forms =
          b.ResolveNumber(record_.ShortText(PT_RESOLVE_NUMBER, PT_RESOLVE_TEXT_WIDTH));
      record_.SetShortText(PT_RESOLVE_TARIFF_FORM, PT_RESOLVE_TEXT_WIDTH, forms.tariff_form);
      record_.SetShortText(PT_RESOLVE_HOST_FORM, PT_RESOLVE_TEXT_WIDTH, forms.host_form);
      return true;
    }
    case PT_MSG_UPDATE_FORM_STATE:
      b.UpdateFormState();
      return Done();
    case PT_MSG_NOTIFY_CHANGED:
      b.NotifyChanged();
      return Done();
    case PT_MSG_TICK:
      b.OnTick();
      return Done();
    case PT_MSG_HOST_VALUE:
      if (!Size(PT_BLANK_FLAG_MIN_SIZE)) return false;
      b.OnHostValue(record_.I32(PT_BLANK_ARG));
      return true;
    case PT_MSG_ATTACH_CALL:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.AttachCallEvent(call);
        return true;
      });
    case PT_MSG_DETACH_CALL:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.DetachCallEvent(call);
        return true;
      });
    case PT_MSG_CALL_EVENT:
      return WithCall(PT_CALL_EVENT_MIN_SIZE, [&](tRMTCall* call) {
        b.OnCallEvent(call, record_.I32(PT_BLANK_ARG2));
        return true;
      });
    case PT_MSG_CALL_UPDATED:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.OnCallUpdated(call);
        return true;
      });
    case PT_MSG_CALL_STATE:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.OnCallStateChanged(call);
        return true;
      });
    case PT_MSG_CALL_NOTIFY:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.OnCallNotify(call);
        return true;
      });
    case PT_MSG_CAN_CONNECT_CALL:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE,
                      [&](tRMTCall* call) { return Flag(b.CanConnectCall(call)); });
    case PT_MSG_DIAL_ADDRESSES: {
      if (!Size(PT_DIAL_MIN_SIZE)) return false;
      const tRMTDialAddressList* list = b.GetDialAddressList(Side());
      // With no list, the sub-area still gets a zero count, so the host reads an empty list rather
      // than what the record held before.
      if (list != nullptr) {
        list->WriteTo(record_.Sub(PT_DIAL_LIST, PT_DIAL_LIST_SIZE));
      } else {
        record_.Sub(PT_DIAL_LIST, PT_DIAL_LIST_SIZE).SetI32(PT_DIAL_LIST_COUNT, 0);
      }
      return true;
    }
    case PT_MSG_BEFORE_CONNECT:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.BeforeConnect());
    case PT_MSG_CONN_START:
      b.OnConnStart();
      return Done();
    case PT_MSG_CHECK_TALK_LIMIT:
      if (!Size(PT_BLANK_FLAG_MIN_SIZE)) return false;
      // A blank without a connection answers with a failed result and false here, not with a false
      // flag.
      return b.CheckTalkLimit() ? Flag(true) : Fail();
    case PT_MSG_CONN_END:
      b.OnConnEnd();
      return Done();
    case PT_MSG_CAN_TARIFICATE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanTarificate());
    case PT_MSG_START_TARIFICATION:
      b.StartTarification();
      return Done();
    case PT_MSG_CONTINUE_TARIFICATION:
      if (!Size(PT_BLANK_FLAG_MIN_SIZE)) return false;
      b.ContinueTarification(record_.U8(PT_BLANK_ARG));
      return true;
    case PT_MSG_TALK_TIME:
      if (!Size(PT_TALK_TIME_MIN_SIZE)) return false;
      b.OnTalkTime(record_.I32(PT_BLANK_ARG), record_.U8(PT_BLANK_ARG2));
      return true;
    case PT_MSG_SHOW_FORM:
      if (!Size(PT_BLANK_FLAG_MIN_SIZE)) return false;
      b.ShowForm(record_.I32(PT_BLANK_ARG));
      // The slot that carried the show mode returns the form's window handle, which is 0 when the
      // blank has no form.
      record_.SetU32(PT_BLANK_ARG, b.FormWindowHandle());
      return true;
    case PT_MSG_RELEASE_FORM:
      b.ReleaseForm();
      return Done();
    case PT_MSG_TITLE_TEXT:
      if (!Size(PT_TITLE_MIN_SIZE)) return false;
      record_.SetShortText(PT_TITLE_TEXT, PT_SHORT_TEXT_100,
                           b.GetTitleText(record_.I32(PT_BLANK_ARG)));
      return true;
    case PT_MSG_SIDE_INFO_TEXT:
      if (!Size(PT_SIDE_INFO_MIN_SIZE)) return false;
      record_.SetShortText(PT_SIDE_INFO_TEXT, PT_SHORT_TEXT_100,
                           b.GetSideInfoText(static_cast<char>(record_.U8(PT_SIDE_INFO_SIDE)),
                                             record_.I32(PT_BLANK_ARG)));
      return true;
    case PT_MSG_HOST_NOTIFY:
      b.OnHostNotify();
      return Done();
    case PT_MSG_CALL_NOTIFY2:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE, [&](tRMTCall* call) {
        b.OnCallNotify2(call);
        return true;
      });
    case PT_MSG_AUX_VALUE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Int(b.GetAuxValue());
    case PT_MSG_CAN_ARCHIVE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanArchive());
    case PT_MSG_CAN_ANNUL:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanAnnul());
    case PT_MSG_CAN_POSTPONE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanPostpone());
    case PT_MSG_ARCHIVE:
      // The operation runs only when the matching Can check passes, and here always with
      // from_duplication false; the flag reports whether both succeeded.
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanArchive() && b.Archive(false));
    case PT_MSG_ANNUL:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanAnnul() && b.Annul(false));
    case PT_MSG_POSTPONE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanPostpone() && b.Postpone());
    case PT_MSG_HOST_INT_ARRAY:
      return IntArray();
    case PT_MSG_AUX_VALUE2:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Int(b.GetAuxValue2());
    case PT_MSG_CAN_ACCEPT_CALL:
      return WithCall(PT_BLANK_FLAG_MIN_SIZE,
                      [&](tRMTCall* call) { return Flag(b.CanAcceptCall(call)); });
    default:
      return false;
  }
}

}  // namespace

// Resolves the host handle to a registered blank and runs one message on it. The result is set in
// stages: no-object until the blank is found, not-handled once it is, then whatever the case sets,
// or failed if anything throws.
bool DispatchBlankMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* raw,
                          std::int32_t* result) {
  SetResult(result, PT_RESULT_NO_OBJECT);
  const auto reference = WireOf(handle);
  // A handle that does not convert, or that converts to reference 0, names no blank.
  if (!reference || *reference == 0) {
    // Releasing the form with no blank still hides the shared form and swallows any error from it.
    if (code == PT_MSG_RELEASE_FORM) {
      if (auto& form = PluginDescriptor().SharedForm) {
        try {
          form->Hide();
        } catch (...) {
          // The answer is "no blank" either way.
        }
      }
    }
    return false;
  }
  tObjectManager* manager = ObjectManager();
  tBlankObject* blank = manager != nullptr ? manager->FindBlank(*reference) : nullptr;
  if (blank == nullptr) return false;
  SetResult(result, PT_RESULT_NOT_HANDLED);
  try {
    // BusyGuard keeps the blank alive while the message runs. It goes out of scope before the
    // catch, so a throwing operation still releases it.
    BusyGuard busy(blank);
    return BlankMessage(*blank, RecordView::OfHost(raw), result).Run(code);
  } catch (...) {
    SetResult(result, PT_RESULT_FAILED);
    return false;
  }
}

}  // namespace transit
