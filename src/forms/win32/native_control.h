// The native controls of the Win32 toolkit: one window per neutral control, of a system class
// (subclassed) or of the project's own, with its messages handed to the neutral control first.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "forms/toolkit.h"

namespace transit::win32 {

class Win32Toolkit;

// A native control of `kind` under `parent` (nullptr for a top-level form); its window is
// missing (and every call does nothing) when the system refused to create it.
[[nodiscard]] std::unique_ptr<tNativeControl> CreateNativeControl(Win32Toolkit& toolkit,
                                                                  tControlKind kind,
                                                                  tNativeControl* parent,
                                                                  tControlEvents* events);

// Destroys windows without telling their neutral controls (which may be gone) anything.
void DestroyQuietly(const std::vector<HWND>& windows);

}  // namespace transit::win32
