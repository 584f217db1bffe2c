#include "forms/win32/subclass.h"

#include <string>

namespace transit::win32 {
namespace {

using SetFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using RemoveFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
using DefFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  // A FARPROC converted to the entry's type by its bits.
  return module != nullptr
             ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
             : nullptr;
}

// The library and its three entries, loaded on first use and kept for the process: the
// subclassed windows call into it until they are destroyed.
struct CommonControls {
  CommonControls() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const HMODULE module = LoadLibraryW((std::wstring(folder, length) + L"\\comctl32.dll").c_str());
    set = Entry<SetFn>(module, "SetWindowSubclass");
    remove = Entry<RemoveFn>(module, "RemoveWindowSubclass");
    def = Entry<DefFn>(module, "DefSubclassProc");
  }
  SetFn set = nullptr;
  RemoveFn remove = nullptr;
  DefFn def = nullptr;
};

const CommonControls& Library() {
  static const CommonControls library;
  return library;
}

}  // namespace

BOOL SetSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  const CommonControls& library = Library();
  return library.set != nullptr ? library.set(window, procedure, id, data) : FALSE;
}

BOOL RemoveSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) {
  const CommonControls& library = Library();
  return library.remove != nullptr ? library.remove(window, procedure, id) : FALSE;
}

LRESULT DefSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const CommonControls& library = Library();
  // Without the library no window was subclassed: the window's own procedure answers.
  return library.def != nullptr ? library.def(window, message, wparam, lparam)
                                : DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace transit::win32
