/*
 * Routes one host message to the class, blank or form group chosen by its family. The group's
 * outcome is then reported both in the record header and through the result pointer. A null record
 * skips the header size check and the write-back.
 */
#include "frame/dispatch.h"

#include "frame/record.h"

namespace transit {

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
  // Reset after the header check, so an unknown family or a group that sets nothing answers
  // NOT_HANDLED.
  code_result = PT_RESULT_NOT_HANDLED;
  switch (PT_FAMILY_OF(code)) {
    case PT_FAMILY_CLASS:
      answer = DispatchClassMessage(handle, code, raw, &code_result);
      break;
    case PT_FAMILY_BLANK:
      answer = DispatchBlankMessage(handle, code, raw, &code_result);
      break;
    case PT_FAMILY_FORM:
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
