// Window subclassing of the common controls library, loaded at run time from the system folder.
// comctl32.dll is not one of the system's known DLLs: imported, it would be looked for where the
// host lets its library load search, which may be the host's own folder only, and the DLL would
// not load at all.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace transit::win32 {

BOOL SetSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data);
BOOL RemoveSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id);
LRESULT DefSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace transit::win32
