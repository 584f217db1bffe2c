// The native controls of the Win32 toolkit: one window per neutral control, of a system class
// (subclassed) or of the project's own, with its messages handed to the neutral control first.
// Win32Control holds what every kind shares (the window, geometry, fonts, colours, focus, keys,
// mouse, and the notifications a container passes back to its children); each kind adds its own
// in a class of its own (control_kinds.h).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/toolkit.h"
#include "forms/win32/display.h"
#include "forms/win32/window.h"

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

// Tells the controls of this toolkit inside `window` that come into sight with it: those whose
// windows up to it are shown. Called just before `window` is shown, while a text set is not yet
// drawn, or once it is.
void RevealWithin(HWND window);

namespace detail {
// Why the next focus change happens; the control that receives the focus reads it once.
extern tFocusReason pending_reason;
}  // namespace detail

class Win32Control : public tNativeControl, public WindowHandler {
 public:
  Win32Control(Win32Toolkit& toolkit, tControlKind kind, Win32Control* parent,
               tControlEvents* events);
  ~Win32Control() override;
  Win32Control(const Win32Control&) = delete;
  Win32Control& operator=(const Win32Control&) = delete;

  // Creates the window; false when the system refused.
  bool CreateWindowOf();

  [[nodiscard]] HWND Window() const { return hwnd_; }
  [[nodiscard]] tControlKind Kind() const { return kind_; }
  [[nodiscard]] tControlEvents* Events() const { return events_; }

  // ---- every kind
  void SetName(std::string_view name) override { name_ = std::string(name); }
  std::string Name() const override { return name_; }
  void SetGeometry(const tRect& r) override;
  tRect Geometry() const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  void SetEnabled(bool enabled) override;
  // Disabled with any container up to its form.
  bool IsEnabled() const override;
  void SetFont(const tFont& font) override;
  void SetColor(tColorRole role, tColor color) override;
  void SetText(std::string_view text) override;
  std::string Text() const override;
  void SetTabStop(bool tab_stop) override;
  void SetFocus(tFocusReason reason) override;
  bool HasFocus() const override;
  void Invalidate() override;
  void SendKey(std::uint16_t key, std::int32_t shift) override;
  std::uintptr_t NativeHandle() override { return 0; }

  // ---- what one kind only means: ignored here, the kinds override
  void SetReadOnly(bool) override {}
  void SetBorderless(bool borderless) override;
  void SetSelection(int, int) override {}
  int SelStart() const override { return 0; }
  int SelLength() const override { return 0; }
  void SetWantKeys(bool, bool) override {}
  void SetItems(const std::vector<std::string>&) override {}
  void AddItem(std::string_view) override {}
  void DeleteItem(int) override {}
  int ItemCount() const override { return 0; }
  std::string Item(int) const override { return {}; }
  void SetItemIndex(int) override {}
  int ItemIndex() const override { return -1; }
  void SetItemHeight(int) override {}
  void SetChecked(int, bool) override {}
  bool Checked(int) const override { return false; }
  void SetTabStops(const std::vector<int>&) override {}
  void SetLines(const std::vector<tTextLine>&) override {}
  void AppendLines(const std::vector<tTextLine>&) override {}
  void ScrollToEnd() override {}
  void SetCurrentPage(tNativeControl*) override {}
  void SetIcon(tIcon) override {}
  void Show(bool) override {}
  void Hide() override {}
  void Activate() override {}
  bool IsActive() const override { return false; }
  void SetShape(const std::vector<tRect>&) override {}
  void SetWindowStyle(bool, bool, bool) override {}
  void SetOwnerHandle(std::uintptr_t) override {}
  tPoint ClientToScreen(tPoint point) const override;

  // ---- messages
  std::optional<LRESULT> HandleMessage(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) override;
  void WindowDestroyed(HWND) override { Detach(); }

  // The control of a window of this toolkit, or nullptr.
  [[nodiscard]] static Win32Control* Of(HWND window);

  // The control comes into sight (its page or its form is about to show, or shows).
  virtual void Revealed() { ApplyPendingText(); }

 protected:
  // ---- what a kind adds
  // Creates hwnd_ under `parent_window` (nullptr for a form) with the helpers below.
  virtual HWND CreateNative(HWND parent_window) = 0;
  // The messages of this kind, before the shared handling; nullopt lets the shared handling run.
  virtual std::optional<LRESULT> KindMessage(UINT, WPARAM, LPARAM) { return std::nullopt; }
  // A key the neutral control let through, before the native control sees it; nullopt passes it
  // on. `modified` tells whether Alt or Ctrl is held.
  virtual std::optional<LRESULT> KindKey(const tKeyEvent&, bool /*modified*/) {
    return std::nullopt;
  }
  // Whether Tab and Enter type into the control (a memo that wants them).
  virtual bool TypesTab() const { return false; }
  virtual bool TypesReturn() const { return false; }
  // A mouse message the neutral control let through; nullopt passes it on.
  virtual std::optional<LRESULT> KindMouse(UINT, WPARAM, LPARAM, const tMouseEvent&) {
    return std::nullopt;
  }
  // A notification (WM_COMMAND) that this control sent its parent.
  virtual void Notified(WORD) {}
  // Owner-drawn rows (WM_MEASUREITEM, WM_DRAWITEM) that this control asked its parent for.
  virtual int MeasuredItemHeight() const { return 0; }
  virtual void DrawItem(const DRAWITEMSTRUCT&) {}
  // Whether the control is a field (an edit or a list), whose default colours are the window's.
  virtual bool IsField() const { return false; }
  // An edit answers its colours even when none were set (see AnswerColours).
  virtual bool AlwaysAnswersColours() const { return false; }
  // The client area of a control of the project's own class, in `dc` with the control's font.
  virtual void PaintContent(HDC, const RECT&) {}
  // The text of SetText as the window holds it.
  virtual std::wstring WindowTextOf(std::string_view text) const { return Widen(text); }

  // ---- for the kinds
  // A window of a system class (subclassed once created).
  HWND CreateSystemControl(HWND parent_window, const wchar_t* class_name, DWORD style);
  // A child window of the project's own class.
  HWND CreateOwnChild(HWND parent_window, DWORD style, DWORD ex_style);
  LRESULT CallDefault(UINT message, WPARAM wparam, LPARAM lparam);
  // The characters that TranslateMessage already queued for a key the form consumed.
  void DropQueuedCharacters();
  COLORREF EffectiveBackground() const;
  COLORREF EffectiveText() const;
  HFONT PaintFont() const;
  tFont DesignedFont() const;
  // The native window's own text, as the control shows it (or will once in sight).
  std::string NativeText() const;
  // Sets the text that SetText kept while the control was out of sight; the text fields call it
  // before they work on their text's characters (selection, caret).
  void ApplyPendingText();
  // The background colour the control was given, if any.
  [[nodiscard]] std::optional<COLORREF> Background() const { return background_; }
  // Puts `fresh` (a window the kind made in the same parent) in the place of the control's
  // window, among its siblings too, and destroys the old one without a word to the neutral
  // control.
  void ReplaceWindow(HWND fresh);

  Win32Toolkit& toolkit_;
  const tControlKind kind_;
  Win32Control* const parent_;
  tControlEvents* const events_;
  // False once the control is destroyed: a neutral control may destroy this one from inside an
  // event, after which nothing of it may be touched.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND hwnd_ = nullptr;
  int id_ = 0;
  bool own_class_ = false;
  std::string caption_;
  // While the program changes the control: its notifications are not the operator's.
  bool setting_ = false;

 private:
  static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR data);
  // The notifications and requests that a child window sends its parent, answered by the
  // child's own control (a native group box or panel would keep them).
  std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam);
  // Sets the font of this window, and of the child windows at every depth that have none of
  // their own.
  void ApplyFont(HFONT font);
  // The window no longer reaches this object.
  void Detach();
  // `consumed` (when given) learns whether the neutral control consumed the key.
  std::optional<LRESULT> KeyDownMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                        bool* consumed = nullptr);
  // The shift state of a key or character message, or of the key being replayed.
  std::int32_t ShiftOf(UINT message, LPARAM lparam) const;
  std::optional<LRESULT> CharMessage(UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> MouseMessage(UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> ContextMenuMessage(WPARAM wparam, LPARAM lparam);
  // The colours of a system control, answered to its parent's colour message.
  HBRUSH AnswerColours(HDC dc);
  LRESULT EraseBackground(HDC dc);
  void Paint();

  std::string name_;
  tFont font_;
  bool has_font_ = false;
  std::optional<COLORREF> background_;
  std::optional<COLORREF> text_;
  std::optional<COLORREF> disabled_text_;
  ControlColours colours_;
  // Sets the window's text, unless both it and the text are empty.
  void SetWindowTextOnce(const std::wstring& text);

  // The shift state of the key SendKey replays.
  std::optional<std::int32_t> replay_shift_;
  // The window's text, given while the control was out of sight.
  std::optional<std::wstring> pending_text_;
};

}  // namespace transit::win32
