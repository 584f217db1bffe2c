/*
 * Installs a window subclass on each control so that its six key and character messages pass
 * through a KeySink first. The sink may consume a message or rewrite its key code, and anything it
 * does not consume goes on to the control with that code. RouteKeysOfChildren covers every
 * descendant of a form, and each subclass removes itself on WM_NCDESTROY.
 */
#include "forms/win32/keys.h"

#include "forms/win32/subclass.h"

#include "forms/win32/window.h"

namespace transit::win32 {
namespace {

// The subclass's identifier among the others a control may carry.
constexpr UINT_PTR kKeyRouteId = 0x7472;

bool IsKeyMessage(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK KeyRouteProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR, DWORD_PTR data) {
  // WM_NCDESTROY is a window's last message, so the subclass drops itself here and the routing
  // needs no separate teardown.
  if (message == WM_NCDESTROY) {
    RemoveSubclass(control, &KeyRouteProcedure, kKeyRouteId);
    return DefSubclass(control, message, wparam, lparam);
  }
  return GuardedCall(
      "control keys",
      [&] {
        auto* sink = reinterpret_cast<KeySink*>(data);
        // A copy, so the sink may rewrite the key code that the control then receives.
        WPARAM key = wparam;
        if (IsKeyMessage(message) && sink != nullptr &&
            sink->PreviewKeyMessage(control, message, key, lparam)) {
          return LRESULT{0};
        }
        return DefSubclass(control, message, key, lparam);
      },
      0);
}

BOOL CALLBACK RouteChild(HWND child, LPARAM sink) {
  RouteKeys(child, reinterpret_cast<KeySink*>(sink));
  // TRUE keeps the enumeration going, so every child is routed even when one subclass is refused.
  return TRUE;
}

}  // namespace

bool RouteKeys(HWND control, KeySink* sink) {
  return SetSubclass(control, &KeyRouteProcedure, kKeyRouteId, reinterpret_cast<DWORD_PTR>(sink)) !=
         FALSE;
}

void StopKeyRouting(HWND control) {
  RemoveSubclass(control, &KeyRouteProcedure, kKeyRouteId);
}

void RouteKeysOfChildren(HWND parent, KeySink* sink) {
  // EnumChildWindows walks the descendants too.
  EnumChildWindows(parent, &RouteChild, reinterpret_cast<LPARAM>(sink));
}

bool IsUnusedSystemKey(UINT message, WPARAM wparam) {
  if (message == WM_SYSCHAR) return true;
  return (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) && wparam == VK_MENU;
}

int MessageShiftState() {
  // The high bit of GetKeyState is set while the key is down. Shift and Ctrl held with the left
  // button give 1 | 4 | 8 = 13.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  int state = 0;
  if (down(VK_SHIFT)) state |= 1;
  if (down(VK_MENU)) state |= 2;
  if (down(VK_CONTROL)) state |= 4;
  if (down(VK_LBUTTON)) state |= 8;
  if (down(VK_RBUTTON)) state |= 16;
  if (down(VK_MBUTTON)) state |= 32;
  return state;
}

}  // namespace transit::win32
