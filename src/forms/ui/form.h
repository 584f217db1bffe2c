// TForm: the window the blank forms, the pick list and the message dialog are built on.
//
// Keys reach a form in the classic order, whichever of its controls has the focus:
//   1. the shortcuts of the form's popup menu (enabled, visible items only), so an edit does not
//      swallow Del, Home, End, Ins, PgUp or Esc when they are menu shortcuts;
//   2. the form's key preview (FormKeyDown, FormKeyUp), when KeyPreview is on; setting the key
//      to 0 (or Handled) consumes it, a changed key goes on as the new key;
//   3. the dialog keys Tab, Shift+Tab, Enter and Esc (DialogKey), and Alt+character
//      accelerators (DialogChar, always consumed: no beep, nothing typed);
//   4. the focused control (its OnKeyDown and OnKeyPress hooks, then the native control).
// The form moves the focus on Tab itself, from a control or from the form, in its tab order.
// The form also keeps one exit handler per control and runs the handler of the control being
// left: on Tab and Enter (interactively; after Enter the handler may name the next control), on
// an accelerator (interactively), on any other focus change (silently, after the focus moved),
// and from CommitEdits (silently).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/ui/control.h"

namespace transit::ui {

class TButton;
class TPopupMenu;

// An exit handler: Sender is the control being left; Silent forbids talking to the operator;
// FocusTo (entering as nullptr) may name the control that should get the focus.
using TExitProc = std::function<void(TControl* sender, bool silent, TControl*& focus_to)>;

struct tExitProcHolder {
  TExitProc ExitProc;
};

class TForm : public TWinControl {
 public:
  // A hidden top-level window; `bounds` in screen coordinates.
  explicit TForm(std::string_view name, const tRect& bounds = {0, 0, 400, 300});
  ~TForm() override;

  // ---- Exit handlers
  // Stores the handler of a control, replacing an earlier one; an empty handler stores nothing
  // and answers false. The entry goes when the control is destroyed.
  bool RegisterExitProc(TControl* control, TExitProc handler);
  // Runs the control's handler, if any; an error it raises is caught and ignored. Afterwards
  // the control's handler is no longer due (LastFocused is cleared when it is the control).
  void RunExitProc(TControl* control, bool silent, TControl*& focus_to);
  // The control that had the focus after the last focus change and whose handler is still due.
  TControl* LastFocused() const { return last_focused_; }
  // Runs the focused control's handler silently, when that control is enabled.
  virtual void CommitEdits();

  // ---- Focus and tab order
  // The control that has the focus in this form (also while the form is not active).
  TControl* ActiveControl() const { return active_; }
  // Gives a control of this form the focus; a hidden or disabled one is refused. While the form
  // is hidden, the control gets the focus when it is shown.
  void SetActiveControl(TControl* control, tFocusReason reason = tFocusReason::kOther);
  // The next tab stop that can take the focus after `current` in the form's tab order
  // (depth first, each parent's children in their tab order), wrapping around at the ends;
  // nullptr when there is none. `current` nullptr starts before the first.
  TControl* FindNextControl(TControl* current, bool forward) const;

  // ---- Keys
  void SetKeyPreview(bool on) { key_preview_ = on; }
  bool KeyPreview() const { return key_preview_; }
  // The popup menu whose item shortcuts act in the whole form (nullptr for none). Not owned.
  void SetPopupMenu(TPopupMenu* menu) { popup_menu_ = menu; }
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  // Enter clicks the focused button, else the default button; Esc clicks the cancel button.
  // A button of this form; it is forgotten when destroyed.
  void SetDefaultButton(TButton* button) { default_button_ = button; }
  TButton* DefaultButton() const { return default_button_; }
  void SetCancelButton(TButton* button) { cancel_button_ = button; }
  TButton* CancelButton() const { return cancel_button_; }
  // Continues the key being handled as `key` instead: the dialog keys, the accelerators and then
  // the focused control see the new key; the menu shortcuts and the key preview do not.
  void ReplayKey(std::uint16_t key, std::int32_t shift);

  // ---- Window
  // Shows the window, activating it when `activate`.
  void Show(bool activate = true);
  void Hide();
  bool IsVisible() const;
  bool IsActive() const;
  void Activate();
  // Asks the window to close: CloseQuery decides; a modal form then ends with Cancel, another
  // is hidden.
  void Close();
  // The native handle of the window (X11 window id, HWND).
  std::uintptr_t WindowHandle() const;
  void SetCaption(std::string_view caption) { SetText(caption); }
  std::string Caption() const { return Text(); }
  // The window region, rectangles in client coordinates; empty for the whole window.
  void SetShape(const std::vector<tRect>& rects);
  const std::vector<tRect>& Shape() const { return shape_; }
  void SetWindowStyle(bool popup, bool tool, bool stays_on_top);
  bool IsPopup() const { return popup_; }
  // The native window that owns this one (the host's main window), 0 for none.
  void SetOwnerHandle(std::uintptr_t owner);

  // ---- Modal showing
  // Shows the form modally, on the toolkit's modal loop, until a modal result is set or the
  // form is closed (result 2, Cancel); then hides it, reactivates the form that was active
  // before and answers the result. The host's own events go on meanwhile.
  int ShowModal();
  // A result other than 0 ends ShowModal.
  void SetModalResult(int result);
  int ModalResult() const { return modal_result_; }
  // Shown by ShowModal now.
  bool IsModal() const { return modal_; }

  // The live forms of the plug-in, in creation order.
  static const std::vector<TForm*>& Forms();
  // The form whose window is this native control, or nullptr.
  static TForm* FormOf(const tNativeControl* native);

 protected:
  // Key preview: set event.Key to 0 or event.Handled to consume the key; a changed key goes on.
  virtual void FormKeyDown(tKeyEvent& /*event*/) {}
  virtual void FormKeyUp(tKeyEvent& /*event*/) {}
  // Tab, Shift+Tab, Enter and Esc; answers true when handled.
  virtual bool DialogKey(tKeyEvent& event);
  // Alt+character: the accelerator search through the control tree.
  virtual void DialogChar(char ch);
  // Runs after the focus moved to `control` inside this form: the handler of the control that
  // was left runs silently.
  virtual void SetFocusedControl(TControl* control);

  // Notifications from the window.
  virtual void FormShow() {}
  virtual void FormHide() {}
  virtual void FormActivate() {}
  // Another ordinary window of the plug-in took the activation (not a window of the host, not
  // a modal window or popup of the plug-in, such as this form's own pick list).
  virtual void FormDeactivate() {}
  // The page message: the next page when `forward`, else the previous one.
  virtual void FormPageMessage(bool /*forward*/) {}
  // The window is asked to close; answer false to keep it open.
  virtual bool FormCloseQuery() { return true; }
  // The context-menu click or key on the form or a control without a menu of its own, at a
  // screen point. Opens the popup menu there by default.
  virtual void FormContextMenu(tPoint screen);

  // ---- tControlEvents of the window
  void Shown() override;
  void Hidden() override;
  void Activated() override;
  void Deactivated() override;
  bool CloseQuery() override;
  void PageMessage(bool forward) override;
  void FocusChanged(tNativeControl* old_control, tNativeControl* now) override;

 private:
  friend class TControl;

  // The form's part of the key path, before the focused control's own; answers true when the
  // key is consumed.
  bool PreviewKeyDown(TControl* control, tKeyEvent& event);
  bool PreviewKeyUp(tKeyEvent& event);
  bool PreviewChar(tCharEvent& event);
  // A control of this form is going.
  void Forget(const TControl* control);
  TControl* ControlOf(const tNativeControl* native);
  // Whether a control is (still) on this form.
  bool Owns(const TControl* control) const;
  // Tab's move: the focus to the tab stop after (or before) `current`, nullptr being the form.
  void FocusNext(TControl* current, bool forward);

  // ExitProcList: (control, holder).
  std::vector<std::pair<const TControl*, std::unique_ptr<tExitProcHolder>>> exit_procs_;
  TControl* active_ = nullptr;
  TControl* last_focused_ = nullptr;
  bool key_preview_ = false;
  // A replayed key passes the shortcuts and the key preview.
  bool replaying_ = false;
  bool destroying_ = false;
  bool popup_ = false;
  TPopupMenu* popup_menu_ = nullptr;
  TButton* default_button_ = nullptr;
  TButton* cancel_button_ = nullptr;
  int modal_result_ = 0;
  bool modal_ = false;
  // The loop ShowModal runs; it lives on ShowModal's stack, so the form may go while it runs.
  tModalLoop* modal_loop_ = nullptr;
  // Cleared when the form is destroyed: a modal loop or a click may outlive it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<tRect> shape_;
};

}  // namespace transit::ui
