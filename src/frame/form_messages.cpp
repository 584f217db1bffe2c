// Form messages: the shared form's preview, hiding and origin, and the short description of a
// blank given by its data text.
#include <optional>
#include <string>
#include <string_view>

#include "frame/descriptor.h"
#include "frame/dispatch.h"
#include "frame/dispatch_detail.h"
#include "frame/record.h"

namespace transit {

namespace {

using dispatch_detail::TextIn;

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

}  // namespace transit
