/*
 * Counts the windows, GDI objects, device contexts, menus and timers that a module holds, so that
 * tests can compare snapshots. CountObjectsOf rewrites the module's import address table so that
 * its calls to sixteen named system functions go to wrappers in this file. Those wrappers record
 * created handles in file-scope sets and a DC balance, and drop them again on deletion. HeldNow
 * first prunes entries the system has already destroyed, then counts the thread's windows, reads
 * private memory and returns a HeldObjects snapshot. Handles created before CountObjectsOf patches
 * a module are never recorded.
 */
#include "held_objects.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace transit::win32::test {
namespace {

// Sets keyed by handle, so a handle that is inserted twice is counted once.
std::set<HGDIOBJ> gdi_objects;
std::set<HMENU> menus;
std::set<std::pair<HWND, UINT_PTR>> timers;
// A running balance of successful GetDC calls minus successful ReleaseDC calls, not a set.
// Releasing a DC obtained before hooking therefore drives it below zero.
long dcs = 0;

// Failed creation returns null, which is passed through unrecorded.
template <typename Handle>
Handle Made(Handle handle) {
  if (handle != nullptr) gdi_objects.insert(handle);
  return handle;
}

HFONT WINAPI CountedCreateFontIndirectW(const LOGFONTW* font) {
  return Made(CreateFontIndirectW(font));
}
HBRUSH WINAPI CountedCreateSolidBrush(COLORREF colour) {
  return Made(CreateSolidBrush(colour));
}
HPEN WINAPI CountedCreatePen(int style, int width, COLORREF colour) {
  return Made(CreatePen(style, width, colour));
}
HRGN WINAPI CountedCreateRectRgn(int left, int top, int right, int bottom) {
  return Made(CreateRectRgn(left, top, right, bottom));
}
HRGN WINAPI CountedCreateRectRgnIndirect(const RECT* rect) {
  return Made(CreateRectRgnIndirect(rect));
}
HDC WINAPI CountedCreateCompatibleDC(HDC dc) {
  return Made(CreateCompatibleDC(dc));
}
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
  gdi_objects.erase(object);
  return DeleteObject(object);
}
BOOL WINAPI CountedDeleteDC(HDC dc) {
  gdi_objects.erase(dc);
  return DeleteDC(dc);
}
// A region given to a window belongs to the system from then on.
int WINAPI CountedSetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  const int set = SetWindowRgn(window, region, redraw);
  if (set != 0) gdi_objects.erase(region);
  return set;
}
HDC WINAPI CountedGetDC(HWND window) {
  HDC dc = GetDC(window);
  if (dc != nullptr) ++dcs;
  return dc;
}
int WINAPI CountedReleaseDC(HWND window, HDC dc) {
  const int released = ReleaseDC(window, dc);
  if (released != 0) --dcs;
  return released;
}
HMENU WINAPI CountedCreateMenu() {
  HMENU menu = CreateMenu();
  if (menu != nullptr) menus.insert(menu);
  return menu;
}
HMENU WINAPI CountedCreatePopupMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu != nullptr) menus.insert(menu);
  return menu;
}
BOOL WINAPI CountedDestroyMenu(HMENU menu) {
  menus.erase(menu);
  return DestroyMenu(menu);
}
// A windowless timer ignores id and gets a fresh one as the return value, which KillTimer(nullptr,
// id) later names. So that value is the key. With a window, the caller's id is the key.
UINT_PTR WINAPI CountedSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  const UINT_PTR timer = SetTimer(window, id, elapse, procedure);
  if (timer != 0) timers.insert({window, window != nullptr ? id : timer});
  return timer;
}
BOOL WINAPI CountedKillTimer(HWND window, UINT_PTR id) {
  timers.erase({window, id});
  return KillTimer(window, id);
}

struct Hook {
  const char* name;
  void* counted;
};

template <typename Function>
void* Address(Function* function) {
  return reinterpret_cast<void*>(function);
}

// Each name is matched against the module's by-name imports. Each wrapper must share the signature
// and calling convention of the function it replaces.
const Hook kHooks[] = {
    {"CreateFontIndirectW", Address(&CountedCreateFontIndirectW)},
    {"CreateSolidBrush", Address(&CountedCreateSolidBrush)},
    {"CreatePen", Address(&CountedCreatePen)},
    {"CreateRectRgn", Address(&CountedCreateRectRgn)},
    {"CreateRectRgnIndirect", Address(&CountedCreateRectRgnIndirect)},
    {"CreateCompatibleDC", Address(&CountedCreateCompatibleDC)},
    {"DeleteObject", Address(&CountedDeleteObject)},
    {"DeleteDC", Address(&CountedDeleteDC)},
    {"SetWindowRgn", Address(&CountedSetWindowRgn)},
    {"GetDC", Address(&CountedGetDC)},
    {"ReleaseDC", Address(&CountedReleaseDC)},
    {"CreateMenu", Address(&CountedCreateMenu)},
    {"CreatePopupMenu", Address(&CountedCreatePopupMenu)},
    {"DestroyMenu", Address(&CountedDestroyMenu)},
    {"SetTimer", Address(&CountedSetTimer)},
    {"KillTimer", Address(&CountedKillTimer)},
};

// Every descendant reaches this callback, because EnumChildWindows already descends through all
// levels.
BOOL CALLBACK CountChild(HWND, LPARAM count) {
  ++*reinterpret_cast<std::size_t*>(count);
  return TRUE;
}

// Counts the top-level window itself, then all of its descendants.
BOOL CALLBACK CountTopLevel(HWND window, LPARAM count) {
  ++*reinterpret_cast<std::size_t*>(count);
  EnumChildWindows(window, &CountChild, count);
  return TRUE;
}

}  // namespace

void CountObjectsOf(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew is the byte offset from the image base to the NT headers.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module with no import directory has nothing to patch.
  if (imports.VirtualAddress == 0) return;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    // Names are read from the lookup table; when OriginalFirstThunk is zero, FirstThunk is read
    // instead.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
    // Walks in step with names, so each slot is the address the named import resolves to.
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // Imports by ordinal carry no name to match, so they are left unpatched.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (const Hook& hook : kHooks) {
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), hook.name) != 0) continue;
        DWORD was = 0;
        // The slot is made writable only for the store, then its previous protection is restored.
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.counted);
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
      }
    }
  }
}

HeldObjects HeldNow() {
  // Objects the system deleted on the DLL's behalf are gone from its count.
  std::erase_if(gdi_objects, [](HGDIOBJ object) { return GetObjectType(object) == 0; });
  std::erase_if(menus, [](HMENU menu) { return IsMenu(menu) == FALSE; });
  // Timers with no window cannot be checked this way, so they stay until KillTimer.
  std::erase_if(timers, [](const std::pair<HWND, UINT_PTR>& timer) {
    return timer.first != nullptr && IsWindow(timer.first) == FALSE;
  });
  HeldObjects held;
  // Only windows owned by the calling thread are counted.
  EnumThreadWindows(GetCurrentThreadId(), &CountTopLevel, reinterpret_cast<LPARAM>(&held.windows));
  held.gdi_objects = gdi_objects.size();
  held.dcs = dcs;
  held.menus = menus.size();
  held.timers = timers.size();
  // cb must be set to the size of the extended struct before the call.
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    // Wine leaves PrivateUsage at 0; its commit charge is the process's private memory.
    held.private_kib =
        (memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage) / 1024;
  }
  return held;
}

bool HeldObjects::SameObjects(const HeldObjects& other) const {
  // private_kib is left out, so snapshots compare equal whatever the memory use.
  return windows == other.windows && gdi_objects == other.gdi_objects && dcs == other.dcs &&
         menus == other.menus && timers == other.timers;
}

std::string HeldObjects::Text() const {
  // snprintf truncates at 199 characters, so the text is always terminated.
  char text[200];
  std::snprintf(text, sizeof text,
                "%zu windows, %zu GDI objects, %ld DCs, %zu menus, %zu timers, %zu KiB private",
                windows, gdi_objects, dcs, menus, timers, private_kib);
  return text;
}

}  // namespace transit::win32::test
