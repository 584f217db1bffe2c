// TForm: the window the blank forms, the pick list and the message dialog are built on.
//
// Keys reach a form in the classic order, whichever of its controls has the focus:
//   1. the shortcuts of the form's popup menu (enabled items only), so an edit does not
//      swallow Del, Home, End, Ins, PgUp or Esc when they are menu shortcuts;
//   2. the form's key preview (FormKeyDown, FormKeyUp), when KeyPreview is on;
//   3. the dialog keys Tab, Shift+Tab and Enter (DialogKey) and Alt+character accelerators
//      (DialogChar, always consumed: no beep, nothing typed);
//   4. the focused control.
// The form also keeps one exit handler per control and runs the handler of the control being
// left: on Tab and Enter (interactively; the handler may name the next control), on an
// accelerator (interactively), on any other focus change (silently, after the focus moved),
// and from CommitEdits (silently).
#pragma once

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEventLoop;
class QKeyEvent;
class QAction;

namespace transit {

// An exit handler: Sender is the control being left; Silent forbids talking to the operator;
// FocusTo (entering as nullptr) may name the control that should get the focus.
using TExitProc = std::function<void(QWidget* sender, bool silent, QWidget*& focus_to)>;

struct tExitProcHolder {
  TExitProc ExitProc;
};

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  ~TForm() override;

  // ---- Exit handlers
  // Stores the handler of a control, replacing an earlier one; an empty handler stores nothing
  // and answers false.
  bool RegisterExitProc(QWidget* control, TExitProc handler);
  // Runs the control's handler, if any; an error it raises is caught and ignored. Afterwards
  // the control's handler is no longer due (LastFocused is cleared when it is the control).
  void RunExitProc(QWidget* control, bool silent, QWidget*& focus_to);
  // The control that had the focus after the last focus change and whose handler is still due.
  QWidget* LastFocused() const { return last_focused_; }
  // Runs the focused control's handler silently, when that control is enabled.
  virtual void CommitEdits();

  // ---- Focus and tab order
  // The control that has the focus in this form (also while the form is not active).
  QWidget* ActiveControl() const { return focusWidget(); }
  void SetActiveControl(QWidget* control, Qt::FocusReason reason = Qt::OtherFocusReason);
  // The next tab stop that can take the focus after `current` in the form's tab order
  // (depth first, each parent's children in their tab order), wrapping around at the ends;
  // nullptr when there is none.
  QWidget* FindNextControl(QWidget* current, bool forward) const;

  // ---- Keys
  void SetKeyPreview(bool on) { key_preview_ = on; }
  bool KeyPreview() const { return key_preview_; }
  // The popup menu whose item shortcuts act in the whole form (nullptr for none). Not owned.
  void SetPopupMenu(QMenu* menu) { popup_menu_ = menu; }
  QMenu* PopupMenu() const { return popup_menu_; }
  // Enter clicks the focused button, else the default button; Esc clicks the cancel button.
  void SetDefaultButton(QPushButton* button);
  void SetCancelButton(QPushButton* button) { cancel_button_ = button; }

  // Continues the key being handled as `qt_key` instead: the dialog keys, the accelerators and
  // then the focused control see the new key; the menu shortcuts and the key preview do not.
  void ReplayKey(int qt_key, Qt::KeyboardModifiers modifiers);

  // ---- Modal showing
  // Shows the form modally until a modal result is set or the form is closed (result 2,
  // Cancel); then hides it, reactivates the window that was active before and answers the
  // result.
  int ShowModal();
  // A result other than 0 ends ShowModal.
  void SetModalResult(int result);
  int ModalResult() const { return modal_result_; }

 protected:
  // Key preview; answer true to consume the key.
  virtual bool FormKeyDown(QKeyEvent* event);
  virtual bool FormKeyUp(QKeyEvent* event);
  // Tab, Shift+Tab and Enter; answer true when handled.
  virtual bool DialogKey(QKeyEvent* event);
  // Alt+character: the accelerator search through the control tree.
  virtual void DialogChar(QChar ch);
  // Runs after the focus moved to `control` inside this form: the handler of the control that
  // was left runs silently.
  virtual void SetFocusedControl(QWidget* control);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The enabled popup-menu item whose shortcut is this key, or nullptr.
  QAction* FindShortcut(const QKeyEvent* event) const;
  void OnFocusChanged(QWidget* old_widget, QWidget* now);

  // ExitProcList: (control, holder). An entry goes with its control, so a control created later
  // at the same address starts without a handler.
  std::vector<std::pair<const QWidget*, std::unique_ptr<tExitProcHolder>>> exit_procs_;
  // A replayed key passes the shortcuts and the key preview.
  bool replaying_ = false;
  QPointer<QWidget> last_focused_;
  bool key_preview_ = false;
  QPointer<QMenu> popup_menu_;
  QPointer<QPushButton> default_button_;
  QPointer<QPushButton> cancel_button_;
  int modal_result_ = 0;
  QEventLoop* modal_loop_ = nullptr;
};

// Whether an event is Alt with a character (Ctrl not held), and that character.
bool IsDialogChar(const QKeyEvent* event, QChar* ch = nullptr);

}  // namespace transit
