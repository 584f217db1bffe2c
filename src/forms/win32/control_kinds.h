// The kinds of native control of the Win32 toolkit, each over Win32Control: the form's window
// (form_window.cpp), edits, memos and buttons (edit_control.cpp), lists and check lists
// (list_control.cpp), the history's rich edit (history_view.cpp), and the kinds the project
// paints itself (painted_control.cpp).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/win32/modal.h"
#include "forms/win32/native_control.h"

namespace transit::win32 {

// A top-level window of the plug-in: a popup with a caption and a frame, owned by the host's main
// window, shaped by the form; message 2024 turns its page.
class FormWindow final : public Win32Control {
 public:
  FormWindow(Win32Toolkit& toolkit, Win32Control* parent, tControlEvents* events)
      : Win32Control(toolkit, tControlKind::kForm, parent, events) {}

  void SetGeometry(const tRect& r) override;
  tRect Geometry() const override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  // A form that a modal window disabled for a while still counts as enabled, as the operator
  // will find it so.
  bool IsEnabled() const override;
  // The child to focus when the hidden form is activated: focusing it now would activate the
  // hidden window (the system activates the top-level window of the window it focuses).
  void FocusOnActivation(HWND child) { last_focus_ = child; }
  std::string Text() const override { return NativeText(); }
  std::uintptr_t NativeHandle() override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
  void Show(bool activate) override;
  void Hide() override;
  void Activate() override;
  bool IsActive() const override;
  void SetShape(const std::vector<tRect>& rects) override;
  void SetWindowStyle(bool popup, bool tool, bool stays_on_top) override;
  void SetModal(bool modal) override;
  void SetOwnerHandle(std::uintptr_t owner) override;
  // Shown modally now: the application's other windows are disabled for it.
  [[nodiscard]] bool IsShownModally() const { return disabled_ != nullptr; }

  // Inside a form's tControlEvents::Deactivated: the form of this toolkit that takes the
  // activation, or nullptr (a window of the host, of another program, or none).
  [[nodiscard]] static tNativeControl* ActivationTaker();

 protected:
  HWND CreateNative(HWND parent_window) override;
  std::optional<LRESULT> KindMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  LRESULT ActivateMessage(WPARAM wparam, LPARAM lparam);
  // Hides the window; a modal one enables the windows it disabled first, so that the system
  // hands the activation back to them.
  void HideWindow();
  // Sets the shape as the window's region, where the window's frame now puts the client area.
  void ApplyShape();

  bool disabled_by_program_ = false;
  HWND last_focus_ = nullptr;
  bool modal_ = false;
  // The shape in client coordinates; empty for the whole window.
  std::vector<tRect> shape_;
  // While shown modally: the application's other windows, disabled.
  std::unique_ptr<DisabledWindows> disabled_;
};

// What edits, memos and the history's rich edit share: a text with a selection, read-only.
class TextFieldControl : public Win32Control {
 public:
  using Win32Control::Win32Control;
  void SetReadOnly(bool read_only) override;
  void SetSelection(int start, int length) override;
  int SelStart() const override;
  int SelLength() const override;
  void ScrollToEnd() override;

 protected:
  bool IsField() const override { return true; }
  // The selection's first and last character.
  std::pair<DWORD, DWORD> Selection() const;
};

// A borderless-capable EDIT: one line (edits, masked edits) or several (memos).
class EditControl final : public TextFieldControl {
 public:
  using TextFieldControl::TextFieldControl;
  void SetText(std::string_view text) override;
  std::string Text() const override;
  void SetSelection(int start, int length) override;
  void SetWantKeys(bool tabs, bool returns) override;

 protected:
  HWND CreateNative(HWND parent_window) override;
  std::optional<LRESULT> KindMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool TypesTab() const override { return kind_ == tControlKind::kMemo && want_tabs_; }
  bool TypesReturn() const override { return kind_ == tControlKind::kMemo && want_returns_; }
  void Notified(WORD code) override;
  bool AlwaysAnswersColours() const override { return true; }
  std::wstring WindowTextOf(std::string_view text) const override;

 private:
  bool want_tabs_ = false;
  bool want_returns_ = true;
  // A text was given while the edit had no focus: the caret goes to its end on entry.
  bool caret_to_end_ = false;
};

// The history: a read-only RichEdit of Msftedit.dll, its lines inserted in one batch.
class HistoryView final : public TextFieldControl {
 public:
  HistoryView(Win32Toolkit& toolkit, Win32Control* parent, tControlEvents* events)
      : TextFieldControl(toolkit, tControlKind::kHistoryView, parent, events) {}
  std::string Text() const override;
  void SetColor(tColorRole role, tColor color) override;
  // Out of sight (its page or its form hidden), the lines are kept and listed once the view is
  // revealed, painted, focused or read: a bind fills a page that nobody looks at yet.
  void SetLines(const std::vector<tTextLine>& lines) override;
  void AppendLines(const std::vector<tTextLine>& lines) override;
  void ScrollToEnd() override;
  void SetSelection(int start, int length) override;
  int SelStart() const override;
  int SelLength() const override;
  void Revealed() override;

 protected:
  HWND CreateNative(HWND parent_window) override;
  std::wstring WindowTextOf(std::string_view text) const override;
  std::optional<LRESULT> KindMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // What waits to be listed: the listing replaced (or appended to), and scrolled to its end.
  struct Pending {
    bool replace = false;
    std::vector<tTextLine> lines;
    bool scroll_to_end = false;
  };
  // Lists what waits, if anything. Const for the readers: the view shows what it was given.
  void ListPending() const;
  void ListNow(const Pending& pending);

  // The caret's removal is posted once for the messages before it.
  bool caret_removal_posted_ = false;
  mutable std::optional<Pending> pending_;
  // A fresh, empty control of the same settings in this one's place.
  void Renew();
  // The lines as one RTF text inserted at the end in one message: one layout for the whole
  // listing, however long.
  void AddLines(const std::vector<tTextLine>& lines);
  std::string LinesRtf(const std::vector<tTextLine>& lines) const;
};

// A push button; Enter clicks it.
class PushButton final : public Win32Control {
 public:
  PushButton(Win32Toolkit& toolkit, Win32Control* parent, tControlEvents* events)
      : Win32Control(toolkit, tControlKind::kButton, parent, events) {}
  // The default button wears the heavier frame.
  void SetDefault(bool is_default) override;

 protected:
  HWND CreateNative(HWND parent_window) override;
  std::optional<LRESULT> KindKey(const tKeyEvent& down, bool modified) override;
  void Notified(WORD code) override;
};

// A LISTBOX (single choice) or an owner-drawn one with a check box per row, whose row height
// is answered while it is created.
class ListControl final : public Win32Control {
 public:
  using Win32Control::Win32Control;
  void SetItems(const std::vector<std::string>& items) override;
  void AddItem(std::string_view item) override;
  void DeleteItem(int index) override;
  int ItemCount() const override;
  std::string Item(int index) const override;
  void SetItemIndex(int index) override;
  int ItemIndex() const override;
  void SetItemHeight(int pixels) override;
  void SetChecked(int index, bool checked) override;
  bool Checked(int index) const override;
  void SetTabStops(const std::vector<int>& stops) override;
  int ItemAt(tPoint point) const override;

 protected:
  HWND CreateNative(HWND parent_window) override;
  std::optional<LRESULT> KindKey(const tKeyEvent& down, bool modified) override;
  std::optional<LRESULT> KindMouse(UINT message, WPARAM wparam, LPARAM lparam,
                                   const tMouseEvent& event) override;
  void Notified(WORD code) override;
  int MeasuredItemHeight() const override { return item_height_; }
  void DrawItem(const DRAWITEMSTRUCT& draw) override;
  bool IsField() const override { return true; }

 private:
  bool IsList() const { return hwnd_ != nullptr; }
  void AddRow(std::string_view text);
  void InvalidateItem(int index);
  void Toggle(int index);

  int item_height_ = 16;
  std::vector<bool> checks_;
  std::vector<int> tab_stops_;
};

// The kinds the project draws itself on a window of its own class: panels, group boxes, the page
// area, labels, the tab set and images. Panels and the tab set paint through the neutral
// control's canvas; the others here. Containers pass their children's notifications back.
class PaintedControl final : public Win32Control {
 public:
  using Win32Control::Win32Control;
  void SetCurrentPage(tNativeControl* page) override;
  void SetIcon(tIcon icon) override;
  void SetAlignment(int alignment) override;

 protected:
  HWND CreateNative(HWND parent_window) override;
  void PaintContent(HDC dc, const RECT& client) override;

 private:
  void PaintLabel(HDC dc, RECT client);
  void PaintGroupBox(HDC dc, const RECT& client);
  void PaintIcon(HDC dc) const;

  tIcon icon_ = tIcon::kNone;
  // A label's alignment (align::*) once the form sets one.
  std::optional<int> alignment_;
};

}  // namespace transit::win32
