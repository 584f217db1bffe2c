#include "frame/dispatch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/blank_object.h"
#include "frame/descriptor.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

namespace {

// A pointer-sized handle that names a 32-bit reference; wider values name nothing.
std::optional<WireHandle> WireOf(PT_Handle handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value > std::numeric_limits<WireHandle>::max()) return std::nullopt;
  return static_cast<WireHandle>(value);
}

// The bytes [offset, offset + length) of the record as a text, when both are above 0 and the
// range lies inside the record. `outside` is set when the host gave a range beyond the record.
std::optional<std::string_view> TextIn(RecordView record, std::int32_t length, std::int32_t offset,
                                       bool& outside) {
  outside = false;
  if (length <= 0 || offset <= 0) return std::nullopt;
  if (!record.Fits(offset, length)) {
    outside = true;
    return std::nullopt;
  }
  const auto bytes =
      record.Bytes(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- class messages ------------------------------------------------------------------------

bool CreateBlank(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_CREATE_MIN_SIZE, result)) return false;
  record.SetU32(PT_CREATE_REFERENCE, 0);
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  tObjectManager* manager = ObjectManager();
  if (blank_class == nullptr || manager == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  bool outside = false;
  const auto text =
      TextIn(record, record.I32(PT_CREATE_TEXT_LENGTH), record.I32(PT_CREATE_TEXT_OFFSET), outside);
  if (outside) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  const std::int32_t id_low = record.I32(PT_CREATE_ID_LOW);
  const std::int32_t id_high = record.I32(PT_CREATE_ID_HIGH);
  WireHandle reference = 0;
  try {
    std::unique_ptr<tBlankObject> blank = blank_class->Create(
        record.U32(PT_CREATE_HOST_HANDLE), record.U32(PT_CREATE_SESSION), id_high, id_low);
    // Only the form makes blanks with id -1/-1, directly.
    if (blank && !(id_low == -1 && id_high == -1)) {
      std::int32_t init_result = PT_RESULT_DONE;
      if (blank->InitFromData(text, &init_result)) {
        tBlankObject* raw = blank.get();
        reference = manager->RegisterBlank(std::move(blank));
        try {
          BusyGuard busy(raw);
          raw->AfterCreate(text.has_value());
          raw->ForgetBlankId();
        } catch (...) {
          // The host is told the blank does not exist, so it must not stay registered.
          manager->Release(ObjectKind::kBlank, reference);
          reference = 0;
        }
      }
    }
  } catch (...) {
    reference = 0;
  }
  if (reference == 0) {
    SetResult(result, PT_RESULT_BLANK_NOT_CREATED);
    return false;
  }
  record.SetU32(PT_CREATE_REFERENCE, reference);
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool MacroValue(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_MACRO_MIN_SIZE, result)) return false;
  tObjectManager* manager = ObjectManager();
  tBlankObject* blank =
      manager != nullptr ? manager->FindBlank(record.U32(PT_MACRO_BLANK)) : nullptr;
  if (blank == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  const std::int32_t area_size = record.I32(PT_MACRO_AREA_SIZE);
  const std::int32_t area_offset = record.I32(PT_MACRO_AREA_OFFSET);
  if (area_size <= 0 || area_offset <= 0 || !record.Fits(area_offset, PT_VALUE_AREA_HEADER)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  const auto room = record.Size() - static_cast<std::uint32_t>(area_offset);
  const RecordView area(record.Data() + area_offset,
                        std::min(static_cast<std::uint32_t>(area_size), room));
  std::string name = record.FixedText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE);
  name.resize(std::min<std::size_t>(name.size(), PT_MACRO_NAME_SIZE - 1));
  const std::int32_t kind_id = record.I32(PT_MACRO_KIND_ID);
  BusyGuard busy(blank);
  try {
    std::string text;
    blank->GetMacroValue(kind_id, name, {}, area, text);
  } catch (...) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool BlankKinds(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_KINDS_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  // The buffer the host declares, cut to what its record holds.
  const std::int32_t declared = record.I32(PT_KINDS_SIZE) / 4;
  const auto room = static_cast<std::int32_t>((record.Size() - PT_KINDS_BUFFER) / 4);
  std::int32_t count = std::min(declared, room);
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(std::max(count, 0)));
  const bool ok = blank_class->GetBlankKinds(kinds.empty() ? nullptr : kinds.data(), count);
  if (ok) {
    const auto written =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), kinds.size());
    record.CopyIn(PT_KINDS_BUFFER, kinds.data(), written * sizeof(std::int32_t));
  }
  record.SetI32(PT_KINDS_SIZE, count * 4);
  SetResult(result, ok ? PT_RESULT_DONE : PT_RESULT_FAILED);
  return ok;
}

bool MacroHelp(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_HELP_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  const std::int32_t capacity = record.I32(PT_HELP_CAPACITY);
  const std::int32_t offset = record.I32(PT_HELP_OFFSET);
  // The text and its zero must lie inside the record, after the header.
  if (capacity < 0 || offset < PT_REC_HEADER_SIZE ||
      !record.Fits(offset, static_cast<std::int64_t>(capacity) + 1)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  const std::string text = blank_class->GetMacroHelp(record.I32(PT_HELP_KIND_ID));
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity));
  record.CopyIn(static_cast<std::size_t>(offset), text.data(), n);
  record.SetU8(static_cast<std::size_t>(offset) + n, 0);
  if (text.size() < static_cast<std::size_t>(capacity)) {
    record.SetI32(PT_HELP_CAPACITY, static_cast<std::int32_t>(text.size()));
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool ClassParam(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_CLASS_PARAM_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  record.SetI32(PT_CLASS_PARAM_VALUE, blank_class->GetClassParam());
  return true;
}

bool ReleaseBlank(PT_Handle handle, std::int32_t* result) {
  SetResult(result, PT_RESULT_DONE);
  const auto reference = WireOf(handle);
  tObjectManager* manager = ObjectManager();
  if (!reference || manager == nullptr) return false;
  return manager->Release(ObjectKind::kBlank, *reference);
}

// ---- blank messages ------------------------------------------------------------------------

// Runs one blank message on a blank that stays alive while it runs.
class BlankMessage {
 public:
  BlankMessage(tBlankObject& blank, RecordView record, std::int32_t* result)
      : blank_(blank), record_(record), result_(result) {}

  bool Run(std::int32_t code);

 private:
  bool Size(std::uint32_t minimum) { return CheckSize(record_, minimum, result_); }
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

bool BlankMessage::DataText() {
  if (!Size(PT_DATA_TEXT_MIN_SIZE)) return false;
  const std::int32_t capacity = record_.I32(PT_DATA_TEXT_CAPACITY);
  std::int32_t size = capacity;
  if (capacity > 0 && !record_.Fits(PT_DATA_TEXT_BUFFER, capacity)) {
    // The declared buffer leaves the record: report the needed length and copy nothing.
    size = 0;
    blank_.WriteDataText(nullptr, size, nullptr);
    record_.SetI32(PT_DATA_TEXT_CAPACITY, size);
    SetResult(result_, PT_RESULT_TOO_SMALL);
    return false;
  }
  const bool ok = blank_.WriteDataText(record_.Data() + PT_DATA_TEXT_BUFFER, size, result_);
  record_.SetI32(PT_DATA_TEXT_CAPACITY, size);
  return ok;
}

bool BlankMessage::IntArray() {
  if (!Size(PT_INT_ARRAY_MIN_SIZE)) return false;
  const std::int32_t count = record_.I32(PT_INT_ARRAY_COUNT);
  if (count < 0 || !record_.Fits(PT_INT_ARRAY_VALUES, static_cast<std::int64_t>(count) * 4)) {
    SetResult(result_, PT_RESULT_TOO_SMALL);
    return false;
  }
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  if (count > 0) {
    std::memcpy(values.data(), record_.Bytes(PT_INT_ARRAY_VALUES, values.size() * 4).data(),
                values.size() * 4);
  }
  blank_.OnHostIntArray(record_.I32(PT_BLANK_ARG), values, record_.U8(PT_INT_ARRAY_BYTE));
  return true;
}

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
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanDial());
    case PT_MSG_CAN_DIAL_SIDE:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.CanDialSide(Side()));
    case PT_MSG_HAS_CALL:
      return Size(PT_BLANK_FLAG_MIN_SIZE) && Flag(b.HasCall(Side()));
    case PT_MSG_RESOLVE_NUMBER: {
      if (!Size(PT_RESOLVE_MIN_SIZE)) return false;
      const ResolvedNumber texts =
          b.ResolveNumber(record_.ShortText(PT_RESOLVE_NUMBER, PT_RESOLVE_TEXT_WIDTH));
      record_.SetShortText(PT_RESOLVE_FIRST, PT_RESOLVE_TEXT_WIDTH, texts.first);
      record_.SetShortText(PT_RESOLVE_SECOND, PT_RESOLVE_TEXT_WIDTH, texts.second);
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
      if (list != nullptr) {
        list->WriteTo(record_.Bytes(PT_DIAL_LIST, PT_DIAL_LIST_SIZE).data());
      } else {
        record_.SetI32(PT_DIAL_LIST, 0);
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

bool DispatchClassMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* raw,
                          std::int32_t* result) {
  const RecordView record = RecordView::OfHost(raw);
  try {
    switch (code) {
      case PT_MSG_RELEASE_BLANK:
        return ReleaseBlank(handle, result);
      case PT_MSG_CREATE_BLANK:
        return CreateBlank(record, result);
      case PT_MSG_MACRO_VALUE:
        return MacroValue(record, result);
      case PT_MSG_BLANK_KINDS:
        return BlankKinds(record, result);
      case PT_MSG_MACRO_HELP:
        return MacroHelp(record, result);
      case PT_MSG_CLASS_PARAM:
        return ClassParam(record, result);
      default:
        SetResult(result, PT_RESULT_NOT_HANDLED);
        return false;
    }
  } catch (...) {
    SetResult(result, code == PT_MSG_MACRO_VALUE ? PT_RESULT_MACRO_FAILED : PT_RESULT_FAILED);
    return false;
  }
}

bool DispatchBlankMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* raw,
                          std::int32_t* result) {
  SetResult(result, PT_RESULT_NO_OBJECT);
  const auto reference = WireOf(handle);
  if (!reference || *reference == 0) {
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
    BusyGuard busy(blank);
    return BlankMessage(*blank, RecordView::OfHost(raw), result).Run(code);
  } catch (...) {
    SetResult(result, PT_RESULT_FAILED);
    return false;
  }
}

namespace {

// Runs one operation of the shared form; a missing form or an error in the operation gives
// `failure` as the result.
template <typename Operation>
bool WithForm(std::int32_t failure, std::int32_t* result, Operation operation) {
  tSharedForm* form = PluginDescriptor().SharedForm.get();
  try {
    if (form != nullptr && operation(*form)) return true;
  } catch (...) {
    // The form could not do it: answered below like a missing form.
  }
  SetResult(result, failure);
  return false;
}

}  // namespace

bool DispatchFormMessage(PT_Handle, std::int32_t code, PT_MessageRecord* raw,
                         std::int32_t* result) {
  const RecordView record = RecordView::OfHost(raw);
  switch (code) {
    case PT_MSG_FORM_PREVIEW: {
      if (!CheckSize(record, PT_PREVIEW_MIN_SIZE, result)) return false;
      bool outside = false;
      const auto text = TextIn(record, record.I32(PT_PREVIEW_TEXT_LENGTH),
                               record.I32(PT_PREVIEW_TEXT_OFFSET), outside);
      if (outside) {
        SetResult(result, PT_RESULT_TOO_SMALL);
        return false;
      }
      return WithForm(PT_RESULT_SHOW_FAILED, result, [&](tSharedForm& form) {
        form.ShowPreview(text);
        record.SetU32(PT_PREVIEW_WINDOW, form.WindowHandle());
        return true;
      });
    }
    case PT_MSG_FORM_HIDE:
      return WithForm(PT_RESULT_HIDE_FAILED, result, [&](tSharedForm& form) {
        form.Hide();
        SetResult(result, PT_RESULT_DONE);
        return true;
      });
    case PT_MSG_FORM_ORIGIN:
      if (!CheckSize(record, PT_ORIGIN_MIN_SIZE, result)) return false;
      return WithForm(PT_RESULT_ERROR, result, [&](tSharedForm& form) {
        const tSharedForm::Point origin = form.GetScreenOrigin();
        record.SetI32(PT_ORIGIN_X, origin.x);
        record.SetI32(PT_ORIGIN_Y, origin.y);
        return true;
      });
    case PT_MSG_FORM_SHORT_INFO: {
      if (!CheckSize(record, PT_SHORT_INFO_MIN_SIZE, result)) return false;
      bool outside = false;
      const auto text = TextIn(record, record.I32(PT_SHORT_INFO_LENGTH),
                               record.I32(PT_SHORT_INFO_OFFSET), outside);
      if (outside) {
        SetResult(result, PT_RESULT_TOO_SMALL);
        return false;
      }
      const tBlankClass* blank_class = PluginDescriptor().BlankClass;
      if (blank_class == nullptr) {
        SetResult(result, PT_RESULT_ERROR);
        return false;
      }
      try {
        // The text may overlap the reply field; it is read in full before the reply is written.
        const std::optional<std::string> copy =
            text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
        const std::string info =
            blank_class->GetShortInfo(copy ? std::optional<std::string_view>(*copy) : std::nullopt);
        record.SetFixedText(PT_SHORT_INFO_TEXT, PT_SHORT_INFO_TEXT_SIZE, info);
        return true;
      } catch (...) {
        SetResult(result, PT_RESULT_ERROR);
        return false;
      }
    }
    default:
      SetResult(result, PT_RESULT_NOT_HANDLED);
      return false;
  }
}

bool DispatchHostMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* raw,
                         std::int32_t* result) {
  const RecordView record = RecordView::OfHost(raw);
  std::int32_t code_result = PT_RESULT_DONE;
  if (record && !CheckSize(record, PT_REC_HEADER_SIZE, &code_result)) {
    SetResult(result, code_result);
    return false;
  }
  // Each group decides its result and lets no error out.
  bool answer = false;
  code_result = PT_RESULT_NOT_HANDLED;
  switch (static_cast<std::uint32_t>(code) >> 16) {
    case 0:
      answer = DispatchClassMessage(handle, code, raw, &code_result);
      break;
    case 3:
      answer = DispatchBlankMessage(handle, code, raw, &code_result);
      break;
    case 5:
      answer = DispatchFormMessage(handle, code, raw, &code_result);
      break;
    default:
      break;
  }
  if (record) {
    record.SetI32(PT_REC_RESULT, code_result);
    record.SetU8(PT_REC_SUCCESS, answer ? 1 : 0);
  }
  SetResult(result, code_result);
  return answer;
}

}  // namespace transit
