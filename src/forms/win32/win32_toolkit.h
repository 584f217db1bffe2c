// The forms' toolkit drawn with native Win32 controls. Every native control is a window; its key,
// character, focus and mouse messages reach the neutral control through a subclass (or the
// project's own window procedure) before the control's procedure acts on them, so no thread-wide
// hook is needed. Containers pass their children's notifications back to them.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "forms/toolkit.h"
#include "forms/win32/display.h"
#include "forms/win32/window.h"

namespace transit::win32 {

class Win32Toolkit final : public tToolkit {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  std::unique_ptr<tNativeControl> Create(tControlKind kind, tNativeControl* parent,
                                         tControlEvents* events) override;
  std::unique_ptr<tNativeTimer> CreateTimer(std::function<void()> on_timer) override;
  std::unique_ptr<tModalLoop> CreateModalLoop() override;
  int PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) override;
  tRect ScreenRect() const override;
  int ScreenDpi() const override;
  tPoint TextExtent(const tFont& font, std::string_view text) const override;
  bool KeyDownNow(std::uint16_t key) const override;
  tNativeControl* FocusedControl() const override;
  tNativeControl* ActivationTaker() const override;
  std::string ClipboardText() const override;
  void SetClipboardText(std::string_view text) override;

  // The window classes of this module: the forms' popups and the project's own child controls.
  [[nodiscard]] const WindowClass& FormClass() const { return form_class_; }
  [[nodiscard]] const WindowClass& ChildClass() const { return child_class_; }
  // A hidden window of this module that carries the timers and owns the popup menus when no form
  // of the plug-in is active.
  [[nodiscard]] HWND HelperWindow() const { return helper_; }
  // Msftedit.dll, loaded before the first history view is created and freed with the toolkit,
  // after the forms.
  bool LoadRichEdit();
  // The font of a designed font, kept while the toolkit lives.
  [[nodiscard]] HFONT FontOf(const tFont& font) const;

 private:
  mutable std::map<std::tuple<int, int, bool, bool, bool>, HFONT> fonts_;
  WindowClass form_class_;
  WindowClass child_class_;
  HWND helper_ = nullptr;
  std::unique_ptr<RichEditLibrary> rich_edit_;
};

// The Win32 toolkit, created on first use and installed as the forms' toolkit; DestroyWin32Toolkit
// uninstalls and destroys it (the plug-in does so at finalisation, after its forms), which also
// unregisters the window classes.
Win32Toolkit& InstallWin32Toolkit();
void DestroyWin32Toolkit();

// The native control that a window stands for (nullptr for other windows), and the window of a
// native control of this toolkit (nullptr for another toolkit's).
[[nodiscard]] tNativeControl* ControlOfWindow(HWND window);
[[nodiscard]] HWND WindowOf(tNativeControl* control);

}  // namespace transit::win32
