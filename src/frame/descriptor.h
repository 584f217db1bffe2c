// The registration record: how the concrete blank kind and its form plug into the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/object.h"
#include "transit_host.h"

namespace transit {

class tBlankObject;

// What the frame needs of the one shared form.
class tSharedForm {
 public:
  virtual ~tSharedForm() = default;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual WireHandle WindowHandle() const = 0;
  // Shows a blank described by a data text, read-only; none shows an empty blank.
  virtual void ShowPreview(std::optional<std::string_view> data_text) = 0;
  struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  virtual Point GetScreenOrigin() = 0;
};

// The form class: creates the shared form and owns the application it lives in.
class tFormClass {
 public:
  virtual ~tFormClass() = default;
  // First step of start-up: the application the forms live in. False when none can be had.
  virtual bool StartApplication() { return true; }
  // The application object's owner window (the host's main window while the plug-in runs).
  virtual PT_Handle ApplicationOwner() = 0;
  virtual void SetApplicationOwner(PT_Handle window) = 0;
  virtual std::unique_ptr<tSharedForm> CreateForm() = 0;
  // Last step of shut-down, after every form and blank is gone.
  virtual void ReleaseApplication() {}
};

// The blank class: the class operations of the concrete blank kind and its constructor.
class tBlankClass {
 public:
  virtual ~tBlankClass() = default;
  virtual std::int32_t GetTypeId() const = 0;
  // Static zero-terminated CP1251 text, valid while the library is loaded.
  virtual const char* GetTypeName() const = 0;
  // One-line description of a blank given by its data text (none: no text).
  virtual std::string GetShortInfo(std::optional<std::string_view> data_text) const = 0;
  // Writes the kind id (PT_KIND_ID) into buffer[0] when count >= 1; count := 1.
  virtual bool GetBlankKinds(std::int32_t* buffer, std::int32_t& count) const;
  virtual std::string GetMacroHelp(std::int32_t kind_id) const = 0;
  virtual std::int32_t GetClassParam() const { return -1; }
  virtual std::unique_ptr<tBlankObject> Create(WireHandle host_handle, WireHandle session,
                                               std::int32_t id_high, std::int32_t id_low) const = 0;

  std::int32_t KindId() const { return PT_KIND_ID(GetTypeId()); }
};

using InitCallbackFn = bool (*)(std::int32_t* result);
using FiniCallbackFn = bool (*)(std::int32_t* result);
using MessageHandlerFn = bool (*)(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                                  std::int32_t* result);

struct tPluginDescriptor {
  const tBlankClass* BlankClass = nullptr;
  tFormClass* FormClass = nullptr;
  InitCallbackFn InitCallback = nullptr;
  MessageHandlerFn MessageHandler = nullptr;
  std::unique_ptr<tSharedForm> SharedForm;
  PT_HostCallback HostCallback = nullptr;
  FiniCallbackFn FiniCallback = nullptr;
};

tPluginDescriptor& PluginDescriptor();

// Stores the five values (no message handler: the frame's own dispatcher) and empties the
// shared form. Called once while the library loads.
void RegisterPlugin(const tBlankClass* blank_class, tFormClass* form_class,
                    InitCallbackFn init_callback, MessageHandlerFn message_handler,
                    FiniCallbackFn fini_callback);

}  // namespace transit
