#include "frame/entry.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "base/cp1251.h"
#include "base/format.h"
#include "frame/activity.h"
#include "frame/descriptor.h"
#include "frame/dispatch.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "log/log.h"

namespace transit {

namespace {

// The application's owner window as it was before PT_Initialize.
PT_Handle g_saved_owner = nullptr;
// A PT_Initialize answered true and no PT_Finalize came since.
bool g_running = false;

// A start or shut-down the plug-in cannot carry out now: result 2, nothing changed.
bool Refused(std::int32_t* result, std::string_view line) {
  SetResult(result, PT_RESULT_FAILED);
  LogMessage(std::string(line));
  return false;
}

// A failed start: result 1 and the log line with the reason.
bool InitializeFailed(std::int32_t* result, std::string_view reason) {
  SetResult(result, PT_RESULT_ERROR);
  LogMessage("PT_Initialize -> FAIL Message:" + std::string(reason));
  return false;
}

}  // namespace

bool Initialize(PT_Handle main_window, std::int32_t* type_id, const char** type_name,
                PT_HostCallback callback, std::int32_t* result) {
  // Inside a request or a modal window the plug-in's objects are in use further down.
  if (ActivityScope::Depth() > 0) {
    return Refused(result, "PT_Initialize -> REFUSED: called while the plug-in is running code");
  }
  // A second start would replace the registry and the form under the host's live blanks.
  if (g_running) return Refused(result, "PT_Initialize -> REFUSED: already initialized");
  const ActivityScope active;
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
    bool started = true;
    if (d.InitCallback != nullptr) {
      started = d.InitCallback(result);
    } else {
      SetResult(result, PT_RESULT_DONE);
    }
    g_running = started;
    return started;
  } catch (const std::exception& e) {
    return InitializeFailed(result, e.what());
  } catch (...) {
    return InitializeFailed(result, {});
  }
}

bool ProcessMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                    std::int32_t* result) {
  bool answer = false;
  {
    const ActivityScope active(ActivityScope::Kind::kMessage);
    try {
      MessageHandlerFn handler = PluginDescriptor().MessageHandler;
      if (handler == nullptr) handler = &DispatchHostMessage;
      answer = handler(handle, code, record, result);
    } catch (...) {
      SetResult(result, PT_RESULT_ERROR);
      answer = false;
    }
  }
  // The outermost message leaves no wrapper of a call or connection behind.
  SweepCallWrappers();
  return answer;
}

bool Finalize(std::int32_t* result) {
  // The code that sent the request (or runs the modal window) goes on with the plug-in's
  // objects when the host returns; shut-down has to wait for the outermost call.
  if (ActivityScope::Depth() > 0) {
    return Refused(result, "PT_Finalize -> REFUSED: called while the plug-in is running code");
  }
  const ActivityScope active;
  g_running = false;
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
