// The controls the blank forms are built from: edits with a modified flag, upper-case input,
// key hooks and masks; memos that may take Tab and Enter; labels with an accelerator caption
// and a focus control. Plus the per-parent tab order and the form scaling helpers.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <functional>
#include <string_view>
#include <vector>

#include "forms/mask.h"

namespace transit {

// A one-line edit. The modified flag is QLineEdit's (set by typing, cleared by setText).
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

  // Typed letters become upper case by the CP1251 rules.
  void SetUpperCase(bool upper) { upper_case_ = upper; }
  bool UpperCase() const { return upper_case_; }
  // No border: the forms draw a line under the edit instead.
  void SetBorderless(bool borderless) { setFrame(!borderless); }

  // Key-down hook: sees the key first; setting it to 0 keeps the key from the edit (a typed
  // character still reaches the key-press hook, as with a separate character message).
  std::function<void(int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
  // Key-press hook: the typed CP1251 character; setting it to 0 types nothing.
  std::function<void(char& ch)> OnKeyPress;
  // Runs after the edit got the focus.
  std::function<void()> OnEnter;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool upper_case_ = false;
};

// An edit with an input mask written in the classic notation "mask;save literals;blank":
// "9" an optional digit, "0" a required digit, "/" the date separator ".", ":" the time
// separator, "!" blanks of empty optional positions in front; other characters are literals.
// The text (EditText) holds the literals and a blank for every empty position.
class TMaskEdit : public TEdit {
  Q_OBJECT

 public:
  explicit TMaskEdit(QWidget* parent = nullptr);

  void SetEditMask(std::string_view mask);
  // The text with literals and blanks, as it is shown.
  QString EditText() const { return text(); }
  // Puts a text into the mask: the digit groups between the literals are placed in their
  // positions, right-aligned when the mask starts with "!". The modified flag is cleared.
  void SetEditText(const QString& text);

 protected:
  // Typing, Backspace and Del follow the mask's rules; cut, paste and undo are taken through
  // them too.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows the mask's text with the caret at `caret`, as typed by the operator.
  void ShowTyped(int caret);

  tEditMask mask_;
};

// A multi-line text. WantTabs and WantReturns say whether Tab and Enter are typed into it or
// move the focus.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  void SetWantTabs(bool want) {
    want_tabs_ = want;
    setTabChangesFocus(!want);
  }
  bool WantTabs() const { return want_tabs_; }
  void SetWantReturns(bool want) { want_returns_ = want; }
  bool WantReturns() const { return want_returns_; }
  bool Modified() const { return document()->isModified(); }
  void SetModified(bool modified) { document()->setModified(modified); }

 private:
  bool want_tabs_ = false;
  bool want_returns_ = true;
};

// A label whose caption may carry an accelerator ("&Заказ №"): the letter after "&" is shown
// underlined, "&&" shows one ampersand. Alt with that letter focuses the focus control.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(const QString& caption = {}, QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  void SetFocusControl(QWidget* control) { focus_control_ = control; }
  QWidget* FocusControl() const { return focus_control_; }

 private:
  QString caption_;
  QWidget* focus_control_ = nullptr;
};

// The caption a control shows, with its "&": a TLabel's caption, a plain label's text, a
// button's text, a group box's title; empty for other controls.
QString ControlCaption(const QWidget* control);

// Tab order among the windowed children of one parent: creation order until SetTabOrder
// places a control, after which the whole parent's order is fixed.
std::vector<QWidget*> TabOrderList(const QWidget* parent);
void SetTabOrder(QWidget* control, int index);
// A control takes Tab focus (a tab stop).
bool IsTabStop(const QWidget* control);
// A control is shown and enabled, its parents included.
bool CanFocus(const QWidget* control);

// The designed "MS Sans Serif" font of `pixels` height, drawn with its metric-compatible
// equivalent.
QFont SansFont(int pixels, bool bold = false);
// A label of the given name and bounds with a caption alignment.
TLabel* MakeLabel(QWidget* parent, const char* name, const QRect& bounds, Qt::Alignment align);
// The colour of a control's text in every state, disabled included.
void SetTextColor(QWidget* control, const QColor& color);

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);
// The primary screen's rectangle; (0, 0, 1024, 768) without a screen.
QRect ScreenRect();
// Scales a window and its controls by m : d: positions, sizes and explicitly set fonts.
void ScaleControls(QWidget* root, int m, int d);

}  // namespace transit
