#include "frame/entry.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "base/cp1251.h"
#include "base/format.h"
#include "frame/descriptor.h"
#include "frame/dispatch.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "log/log.h"

namespace transit {

namespace {

// The application's owner window as it was before PT_Initialize.
PT_Handle g_saved_owner = nullptr;
// A failed start: result 1 and the log line with the reason.
bool InitializeFailed(std::int32_t* result, std::string_view reason) {
  SetResult(result, PT_RESULT_ERROR);
  LogMessage("PT_Initialize -> FAIL Message:" + std::string(reason));
  return false;
}

}  // namespace

bool Initialize(PT_Handle main_window, std::int32_t* type_id, const char** type_name,
                PT_HostCallback callback, std::int32_t* result) {
  if (!IsLogOpen()) OpenLog();
  StartObjectManager();
  SetResult(result, PT_RESULT_FAILED);
  tPluginDescriptor& d = PluginDescriptor();
  if (d.BlankClass == nullptr) return false;
  try {
    if (d.FormClass != nullptr) {
      if (!d.FormClass->StartApplication()) {
        return InitializeFailed(result, "no widget application for the forms");
      }
      g_saved_owner = d.FormClass->ApplicationOwner();
      d.FormClass->SetApplicationOwner(main_window);
    }
    if (type_id != nullptr) *type_id = d.BlankClass->GetTypeId();
    if (type_name != nullptr) *type_name = d.BlankClass->GetTypeName();
    d.HostCallback = callback;
    if (d.FormClass != nullptr) {
      d.SharedForm = d.FormClass->CreateForm();
      if (d.SharedForm) d.SharedForm->Hide();
    }
    if (d.InitCallback != nullptr) return d.InitCallback(result);
    SetResult(result, PT_RESULT_DONE);
    return true;
  } catch (const std::exception& e) {
    return InitializeFailed(result, e.what());
  } catch (...) {
    return InitializeFailed(result, {});
  }
}

bool ProcessMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                    std::int32_t* result) {
  try {
    MessageHandlerFn handler = PluginDescriptor().MessageHandler;
    if (handler == nullptr) handler = &DispatchHostMessage;
    return handler(handle, code, record, result);
  } catch (...) {
    SetResult(result, PT_RESULT_ERROR);
    return false;
  }
}

bool Finalize(std::int32_t* result) {
  tPluginDescriptor& d = PluginDescriptor();
  bool answer = true;
  try {
    if (d.FormClass != nullptr) d.FormClass->SetApplicationOwner(g_saved_owner);
  } catch (...) {
    // Shut-down goes on.
  }
  g_saved_owner = nullptr;
  d.HostCallback = nullptr;
  try {
    if (d.FiniCallback != nullptr) {
      answer = d.FiniCallback(result);
    } else {
      SetResult(result, PT_RESULT_DONE);
    }
  } catch (...) {
    SetResult(result, PT_RESULT_ERROR);
    answer = false;
  }
  d.SharedForm.reset();
  if (const tObjectManager* registry = ObjectManager(); registry && registry->Count() > 0) {
    LogMessage(Format("Зависших объектов: %d"_cp, {static_cast<std::int64_t>(registry->Count())}));
  }
  StopObjectManager();
  try {
    if (d.FormClass != nullptr) d.FormClass->ReleaseApplication();
  } catch (...) {
    // Nothing is left to clean up after the application.
  }
  CloseLog();
  return answer;
}

}  // namespace transit
