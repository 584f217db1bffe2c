// The controls the forms are made of: labels with an accelerator caption, edits (upper case,
// masks, a modified flag), memos that may take Tab and Enter, buttons with a modal result,
// lists, check lists, the history view, group boxes and images. Texts are CP1251.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/mask.h"
#include "forms/ui/control.h"

namespace transit::ui {

// Static text whose caption may carry an accelerator ("&Заказ №"): the letter after "&" is shown
// underlined, "&&" shows one ampersand. Alt with that letter focuses the focus control. Not
// windowed: it takes no focus and no place in the tab order.
class TLabel : public TControl {
 public:
  explicit TLabel(const tCreate& create);

  void SetCaption(std::string_view caption) { SetText(caption); }
  std::string Caption() const { return Text(); }
  // align::* flags; kWordBreak wraps the caption. Left and top by default.
  void SetAlignment(int alignment);
  int Alignment() const { return alignment_; }
  // The control that Alt with the accelerator focuses; forgotten when it is destroyed.
  void SetFocusControl(TControl* control) { focus_control_ = control; }
  TControl* FocusControl() const { return focus_control_; }

  bool IsWindowed() const override { return false; }
  void SetText(std::string_view text) override;
  std::string Text() const override { return caption_; }
  std::string AcceleratorCaption() const override { return caption_; }

 private:
  friend class TForm;
  std::string caption_;
  int alignment_ = align::kLeft | align::kTop;
  TControl* focus_control_ = nullptr;
};

// What edits and memos share: a text the operator changes, read-only or not, a selection, and a
// modified flag set by the operator's changes and cleared by SetText.
class TCustomEdit : public TControl {
 public:
  void SetText(std::string_view text) override;
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  // No border: the forms draw a line under the edit instead.
  void SetBorderless(bool borderless);
  // The selection in characters; a caret alone is a selection of length 0.
  void SetSelection(int start, int length);
  int SelStart() const;
  int SelLength() const;
  void Clear() { SetText({}); }

 protected:
  TCustomEdit(const tCreate& create, tControlKind kind) : TControl(create, kind) {}
  void Changed() override;

 private:
  bool modified_ = false;
  bool read_only_ = false;
};

// A one-line edit.
class TEdit : public TCustomEdit {
 public:
  explicit TEdit(const tCreate& create);

  // Typed letters become upper case by the CP1251 rules.
  void SetUpperCase(bool upper) { upper_case_ = upper; }
  bool UpperCase() const { return upper_case_; }
  void SelectAll();

 protected:
  TEdit(const tCreate& create, tControlKind kind);
  bool ControlChar(tCharEvent& event) override;

 private:
  bool upper_case_ = false;
};

// An edit with an input mask written in the classic notation "mask;save literals;blank" (see
// forms/mask.h). The text holds the literals and a blank for every empty position; typing,
// Backspace, Del, cut and paste follow the mask's rules.
class TMaskEdit : public TEdit {
 public:
  explicit TMaskEdit(const tCreate& create);

  void SetEditMask(std::string_view mask);
  bool HasMask() const { return !mask_.IsEmpty(); }
  // The text with literals and blanks, as it is shown.
  std::string EditText() const { return Text(); }
  // Puts a text into the mask: the digit groups between the literals are placed in their
  // positions, right-aligned when the mask starts with "!". The modified flag is cleared.
  void SetEditText(std::string_view text);
  // Without a mask the text is shown as given; with one it is put into the mask.
  void SetText(std::string_view text) override;

 protected:
  void Changed() override;
  bool ControlKeyDown(tKeyEvent& event) override;
  bool ControlChar(tCharEvent& event) override;

 private:
  // Shows the mask's text with the caret at `caret`, as typed by the operator.
  void ShowTyped(int caret);
  // Takes the shown text into the mask when something else changed it.
  void Resync();

  tEditMask mask_;
};

// Several lines of plain text. WantTabs and WantReturns say whether Tab and Enter are typed into
// it or move the focus.
class TMemo : public TCustomEdit {
 public:
  explicit TMemo(const tCreate& create);

  void SetWantTabs(bool want);
  bool WantTabs() const { return want_tabs_; }
  void SetWantReturns(bool want);
  bool WantReturns() const { return want_returns_; }

 protected:
  bool WantsDialogKey(bool tab) const override { return tab ? want_tabs_ : want_returns_; }

 private:
  bool want_tabs_ = false;
  bool want_returns_ = true;
};

// A push button. Clicking it runs OnClick and then, when its ModalResult is not 0, sets the
// form's modal result. Default: Enter clicks it; Cancel: Esc clicks it.
class TButton : public TControl {
 public:
  explicit TButton(const tCreate& create);

  void SetCaption(std::string_view caption) { SetText(caption); }
  std::string Caption() const { return Text(); }
  void SetModalResult(int result) { modal_result_ = result; }
  int ModalResult() const { return modal_result_; }
  void SetDefault(bool on);
  bool Default() const;
  void SetCancel(bool on);
  bool Cancel() const;
  // As a click by the operator: nothing when the button is disabled.
  void Click() override;
  std::string AcceleratorCaption() const override { return Text(); }

 private:
  int modal_result_ = 0;
};

// A single-choice list of text rows.
class TListBox : public TControl {
 public:
  explicit TListBox(const tCreate& create);

  void SetItems(const std::vector<std::string>& items);
  std::vector<std::string> Items() const;
  void AddItem(std::string_view item);
  void DeleteItem(int index);
  void Clear() { SetItems({}); }
  int ItemCount() const;
  std::string Item(int index) const;
  // -1 for none; setting -1 removes the selection.
  void SetItemIndex(int index);
  int ItemIndex() const;
  void SetItemHeight(int pixels);
  int ItemHeight() const { return item_height_; }
  // Tab stops of the rows, in pixels.
  void SetTabStops(const std::vector<int>& stops);
  // The row at a point of the client area, or -1.
  int ItemAt(tPoint point) const;
  void SetBorderless(bool borderless);

 protected:
  TListBox(const tCreate& create, tControlKind kind);

 private:
  int item_height_ = 16;
};

// A list of rows with a check box each; the space bar or a click on the box toggles it.
class TCheckListBox : public TListBox {
 public:
  explicit TCheckListBox(const tCreate& create);

  void SetChecked(int index, bool checked);
  bool Checked(int index) const;
};

// Read-only lines with bold and coloured runs (the blank's history).
class THistoryView : public TControl {
 public:
  explicit THistoryView(const tCreate& create);

  void SetLines(const std::vector<tTextLine>& lines);
  // Appends lines without laying out the ones already there.
  void AppendLines(const std::vector<tTextLine>& lines);
  void Clear() { SetLines({}); }
  void ScrollToEnd();
  void SetBorderless(bool borderless);
  // The lines' plain text, separated by "\n".
  std::string Text() const override;
};

// A framed container with a caption; Alt with its accelerator focuses its first windowed child
// that can take the focus.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(const tCreate& create);

  void SetCaption(std::string_view caption) { SetText(caption); }
  std::string Caption() const { return Text(); }
  std::string AcceleratorCaption() const override { return Text(); }
};

// Shows a system icon. Not windowed.
class TImage : public TControl {
 public:
  explicit TImage(const tCreate& create);

  void SetIcon(tIcon icon);
  tIcon Icon() const { return icon_; }
  bool IsWindowed() const override { return false; }

 private:
  tIcon icon_ = tIcon::kNone;
};

}  // namespace transit::ui
