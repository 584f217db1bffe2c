// What a loaded DLL holds of the window system: its GDI objects, display contexts, menus and
// timers, counted by hooks in its import table around every create and delete call it makes,
// and the thread's windows. Wine answers 0 to GetGuiResources, so the DLL's calls are counted.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace transit::win32::test {

struct HeldObjects {
  std::size_t windows = 0;      // the thread's top-level windows and their descendants
  std::size_t gdi_objects = 0;  // fonts, brushes, pens, regions and memory DCs made and alive
  long dcs = 0;                 // GetDC without its ReleaseDC
  std::size_t menus = 0;        // menus made and alive
  std::size_t timers = 0;       // timers set and neither killed nor gone with their window
  std::size_t private_kib = 0;  // the process's private memory

  // The counts only, without the memory.
  [[nodiscard]] bool SameObjects(const HeldObjects& other) const;
  [[nodiscard]] std::string Text() const;
};

// Hooks `module`'s imports of the calls counted. Call once, right after loading it.
// REQUIRES: nothing else patches that module's import table.
void CountObjectsOf(HMODULE module);

// What is held now: objects since deleted by the system (a region given to a window, a menu of a
// destroyed window) are not counted.
[[nodiscard]] HeldObjects HeldNow();

}  // namespace transit::win32::test
