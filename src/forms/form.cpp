#include "forms/form.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "forms/controls.h"
#include "forms/qt/qt_text.h"
#include "frame/activity.h"

namespace transit {

namespace {

// Whether a multi-line control types this key itself instead of leaving it to the form.
bool TakesDialogKey(const QWidget* control, bool tab) {
  if (const auto* memo = qobject_cast<const TMemo*>(control)) {
    return tab ? memo->WantTabs() : memo->WantReturns();
  }
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control)) {
    return tab ? !plain->tabChangesFocus() : !plain->isReadOnly();
  }
  if (const auto* rich = qobject_cast<const QTextEdit*>(control)) {
    return tab ? !rich->tabChangesFocus() : !rich->isReadOnly();
  }
  return false;
}

void AppendTabOrder(const QWidget* parent, std::vector<QWidget*>& list) {
  for (QWidget* child : TabOrderList(parent)) {
    list.push_back(child);
    // A tab stop is one control; its inner parts are not searched.
    if (!IsTabStop(child) && qobject_cast<QAbstractScrollArea*>(child) == nullptr) {
      AppendTabOrder(child, list);
    }
  }
}

// One step of the accelerator search: whether `control` matched `accel` ("&" and the upper-case
// character); a match may name the control to focus.
bool FindAccelerator(QWidget* control, const std::string& accel, QWidget** target) {
  const auto matches = [&] {
    return UpperCase(ToCp1251(ControlCaption(control))).find(accel) != std::string::npos;
  };
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (!matches()) return false;
    const auto* own = qobject_cast<TLabel*>(label);
    QWidget* focus = own != nullptr ? own->FocusControl() : label->buddy();
    if (focus != nullptr && CanFocus(focus)) *target = focus;
    return true;
  }
  if (auto* radio = qobject_cast<QRadioButton*>(control)) {
    if (!matches()) return false;
    if (CanFocus(radio)) radio->setChecked(true);
    return true;
  }
  if (qobject_cast<QPushButton*>(control) != nullptr ||
      qobject_cast<QToolButton*>(control) != nullptr) {
    if (!matches()) return false;
    if (CanFocus(control)) static_cast<QAbstractButton*>(control)->click();
    return true;
  }
  if (auto* box = qobject_cast<QGroupBox*>(control); box != nullptr && matches()) {
    if (CanFocus(box)) {
      for (QObject* child : box->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && qobject_cast<QLabel*>(widget) == nullptr &&
            CanFocus(widget)) {
          *target = widget;
          break;
        }
      }
    }
    return true;
  }
  if (!CanFocus(control)) return false;
  for (QObject* child : control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow() && FindAccelerator(widget, accel, target)) {
      return true;
    }
  }
  return false;
}

QAction* FindMenuShortcut(const QMenu* menu, const QKeySequence& key) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (const QMenu* sub = action->menu()) {
      if (QAction* found = FindMenuShortcut(sub, key)) return found;
      continue;
    }
    if (action->isEnabled() && action->shortcuts().contains(key)) return action;
  }
  return nullptr;
}

}  // namespace

bool IsDialogChar(const QKeyEvent* event, QChar* ch) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  QChar c;
  const QString text = event->text();
  if (text.size() == 1 && text.at(0).isPrint()) {
    c = text.at(0);
  } else if (event->key() > 0 && event->key() < 0x10000 && QChar(event->key()).isPrint()) {
    c = QChar(event->key());  // key codes below the special keys are the character itself
  } else {
    return false;
  }
  if (ch != nullptr) *ch = c;
  return true;
}

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, &TForm::OnFocusChanged);
}

TForm::~TForm() {
  // Children are destroyed after this part of the object; their focus changes must not reach
  // the hook any more.
  disconnect(qApp, &QApplication::focusChanged, this, &TForm::OnFocusChanged);
  qApp->removeEventFilter(this);
  if (modal_loop_ != nullptr) modal_loop_->exit();
  // The children die after this part of the form: their destruction must not reach the list.
  for (const auto& entry : exit_procs_) disconnect(entry.first, nullptr, this, nullptr);
  exit_procs_.clear();
}

// ---- Exit handlers

bool TForm::RegisterExitProc(QWidget* control, TExitProc handler) {
  if (!handler || control == nullptr) return false;
  for (auto& [entry_control, holder] : exit_procs_) {
    if (entry_control == control) {
      holder->ExitProc = std::move(handler);
      return true;
    }
  }
  exit_procs_.emplace_back(control,
                           std::make_unique<tExitProcHolder>(tExitProcHolder{std::move(handler)}));
  connect(control, &QObject::destroyed, this, [this, control] {
    std::erase_if(exit_procs_, [control](const auto& entry) { return entry.first == control; });
  });
  return true;
}

void TForm::RunExitProc(QWidget* control, bool silent, QWidget*& focus_to) {
  TExitProc handler;
  for (const auto& [entry_control, holder] : exit_procs_) {
    if (entry_control == control && holder)
      handler = holder->ExitProc;  // a copy: the handler may re-register
  }
  if (handler) {
    try {
      handler(control, silent, focus_to);
    } catch (...) {
      // A failing handler must not stop the focus movement or reach the host.
    }
  }
  if (last_focused_ == control) last_focused_ = nullptr;
}

void TForm::CommitEdits() {
  QWidget* active = focusWidget();
  if (active != nullptr && active->isEnabled()) {
    QWidget* scratch = nullptr;
    RunExitProc(active, true, scratch);
  }
}

// ---- Focus

void TForm::SetActiveControl(QWidget* control, Qt::FocusReason reason) {
  if (control != nullptr) control->setFocus(reason);
}

QWidget* TForm::FindNextControl(QWidget* current, bool forward) const {
  std::vector<QWidget*> list;
  AppendTabOrder(this, list);
  const int count = static_cast<int>(list.size());
  if (count == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (list[i] == current) start = i;
  }
  if (start < 0) start = forward ? count - 1 : 0;
  int i = start;
  do {
    i = forward ? (i + 1) % count : (i == 0 ? count : i) - 1;
    if (IsTabStop(list[i]) && CanFocus(list[i])) return list[i];
  } while (i != start);
  return nullptr;
}

void TForm::OnFocusChanged(QWidget* /*old_widget*/, QWidget* now) {
  if (now == nullptr || now->window() != this) return;
  SetFocusedControl(now);
}

void TForm::SetFocusedControl(QWidget* control) {
  // The handler is due only when the focus went to another control: a window that gets its
  // focus back (after a popup, say) has not left its control.
  const QPointer<QWidget> left = last_focused_;
  if (left != nullptr && left != control) {
    QWidget* scratch = nullptr;
    RunExitProc(left, true, scratch);
  }
  last_focused_ = focusWidget();
}

// ---- Keys

void TForm::SetDefaultButton(QPushButton* button) {
  default_button_ = button;
  if (button != nullptr) button->setDefault(true);
}

QAction* TForm::FindShortcut(const QKeyEvent* event) const {
  if (popup_menu_ == nullptr) return nullptr;
  const QKeySequence key(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier,
                                         static_cast<Qt::Key>(event->key())));
  return FindMenuShortcut(popup_menu_, key);
}

bool TForm::FormKeyDown(QKeyEvent* /*event*/) {
  return false;
}
bool TForm::FormKeyUp(QKeyEvent* /*event*/) {
  return false;
}

bool TForm::DialogKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    if (cancel_button_ == nullptr || !CanFocus(cancel_button_)) return false;
    cancel_button_->click();
    return true;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (!enter && !tab) return false;
  if (enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
      button->click();
      return true;
    }
    if (default_button_ != nullptr && CanFocus(default_button_)) {
      default_button_->click();
      return true;
    }
  }

  // This path runs the handler itself; the focus change that follows must not run it again.
  last_focused_ = nullptr;
  const QPointer<QWidget> current = focusWidget();
  if (current == nullptr || !current->isEnabled() || TakesDialogKey(current, tab)) return false;

  QWidget* focus_to = nullptr;
  RunExitProc(current, false, focus_to);
  bool forward = true;
  if (tab) {
    // After Tab the focus always moves on; only Enter follows the handler's wish.
    focus_to = nullptr;
    forward = key != Qt::Key_Backtab && !(mods & Qt::ShiftModifier);
  }
  if (focus_to != nullptr && CanFocus(focus_to)) {
    SetActiveControl(focus_to, Qt::OtherFocusReason);
  } else {
    QWidget* next = FindNextControl(current, forward);
    if (next != nullptr && next != focusWidget()) {
      SetActiveControl(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
  }
  return true;
}

void TForm::DialogChar(QChar ch) {
  const std::string accel = "&" + UpperCase(ToCp1251(QString(ch)));
  QWidget* target = nullptr;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow() && FindAccelerator(widget, accel, &target)) break;
  }
  if (target == nullptr) return;
  const QPointer<QWidget> guarded = target;
  QWidget* active = focusWidget();
  if (active != nullptr && CanFocus(active)) {
    QWidget* scratch = nullptr;  // the handler's wish is not followed here
    RunExitProc(active, false, scratch);
  }
  if (guarded != nullptr && CanFocus(guarded)) SetActiveControl(guarded, Qt::ShortcutFocusReason);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
    return false;
  }
  // The application filter sees a key at the window, at the focused widget and again at each
  // parent it propagates to: act at the focused widget only.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return false;
  const QWidget* focus = focusWidget();
  if (widget != (focus != nullptr ? focus : this)) return false;

  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // Keys the form handles itself are kept from Qt's shortcut map and from the edits, which
    // claim Del, Home, End and Backspace for themselves.
    if (FindShortcut(key) != nullptr || IsDialogChar(key)) {
      key->accept();
      return true;
    }
    return false;
  }
  if (type == QEvent::KeyRelease) return key_preview_ && !replaying_ && FormKeyUp(key);
  if (replaying_) return false;

  if (QAction* action = FindShortcut(key)) {
    action->trigger();
    return true;
  }
  if (key_preview_ && FormKeyDown(key)) return true;
  if (DialogKey(key)) return true;
  QChar ch;
  if (IsDialogChar(key, &ch)) {
    DialogChar(ch);
    return true;
  }
  return false;
}

void TForm::ReplayKey(int qt_key, Qt::KeyboardModifiers modifiers) {
  QString text;
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || qt_key == Qt::Key_Space) {
    text = QChar(qt_key);
  } else if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    text = (modifiers & Qt::ShiftModifier) ? QChar(qt_key) : QChar(qt_key).toLower();
  }
  QKeyEvent event(QEvent::KeyPress, qt_key, modifiers, text);
  if (DialogKey(&event)) return;
  QChar ch;
  if (IsDialogChar(&event, &ch)) {
    DialogChar(ch);
    return;
  }
  QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
  replaying_ = true;
  QCoreApplication::sendEvent(target, &event);
  replaying_ = false;
}

// ---- Modal showing

int TForm::ShowModal() {
  const QPointer<QWidget> previous = QApplication::activeWindow();
  const QPointer<TForm> self = this;
  modal_result_ = modal_result::kNone;
  setWindowModality(Qt::ApplicationModal);
  show();
  activateWindow();
  if (modal_result_ == modal_result::kNone) {
    // The host's loop runs meanwhile and may call the exports: the caller's objects are in use.
    const ActivityScope active;
    QEventLoop loop;
    modal_loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (self == nullptr) return modal_result::kCancel;  // destroyed while shown
    modal_loop_ = nullptr;
  }
  hide();
  setWindowModality(Qt::NonModal);
  // Without a window manager nothing gives the focus back to the form that opened this one.
  if (previous != nullptr && previous != this && previous->isVisible()) previous->activateWindow();
  return modal_result_;
}

void TForm::SetModalResult(int result) {
  modal_result_ = result;
  if (result != modal_result::kNone && modal_loop_ != nullptr) modal_loop_->quit();
}

void TForm::closeEvent(QCloseEvent* event) {
  if (modal_loop_ != nullptr && modal_result_ == modal_result::kNone) {
    SetModalResult(modal_result::kCancel);
  }
  QWidget::closeEvent(event);
}

}  // namespace transit
