/*
 * Keeps the plug-in's one registration record in a function-local static that RegisterPlugin
 * overwrites, and gives blank classes a default kinds list of exactly one id.
 */
#include "frame/descriptor.h"

#include "frame/dispatch.h"

namespace transit {

bool tBlankClass::GetBlankKinds(std::int32_t* buffer, std::int32_t& count) const {
  // Count is set to 1 even when nothing is written, so a caller with no room learns that one slot
  // is needed.
  const bool written = buffer != nullptr && count >= 1;
  if (written) buffer[0] = KindId();
  count = 1;
  return written;
}

tPluginDescriptor& PluginDescriptor() {
  static tPluginDescriptor descriptor;
  return descriptor;
}

void RegisterPlugin(const tBlankClass* blank_class, tFormClass* form_class,
                    InitCallbackFn init_callback, MessageHandlerFn message_handler,
                    FiniCallbackFn fini_callback) {
  tPluginDescriptor& d = PluginDescriptor();
  d.BlankClass = blank_class;
  d.FormClass = form_class;
  d.InitCallback = init_callback;
  d.MessageHandler = message_handler != nullptr ? message_handler : &DispatchHostMessage;
  d.FiniCallback = fini_callback;
  d.SharedForm.reset();
}

}  // namespace transit
