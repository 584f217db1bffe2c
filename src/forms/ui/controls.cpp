/*
 * Wraps native controls: each setter passes its value to Native(), and a field keeps a copy
 * wherever a getter reads it back. Edits keep a modified flag that SetText clears and Changed
 * sets. TMaskEdit treats its tEditMask as the model. Keys and characters change the mask first.
 * ShowTyped then writes the mask's text and caret to the native edit and raises the change. Resync
 * pulls a text the native edit altered back into the mask. A button's default and cancel state
 * lives on its form.
 */
#include "forms/ui/controls.h"

#include <algorithm>

#include "base/cp1251.h"
#include "forms/ui/form.h"

namespace transit::ui {

// ---- TLabel

TLabel::TLabel(const tCreate& create) : TControl(create, tControlKind::kLabel) {
  // The native control starts with the default alignment, so it matches alignment_ before any
  // SetAlignment.
  Native()->SetAlignment(alignment_);
}

void TLabel::SetText(std::string_view text) {
  // Stored before the base call because Text and AcceleratorCaption read caption_, not the native
  // text.
  caption_ = text;
  TControl::SetText(text);
}

void TLabel::SetAlignment(int alignment) {
  alignment_ = alignment;
  Native()->SetAlignment(alignment);
}

// ---- TCustomEdit

void TCustomEdit::SetText(std::string_view text) {
  TControl::SetText(text);
  // Cleared after the text is in place, so a text set by code leaves Modified false.
  modified_ = false;
}

void TCustomEdit::Changed() {
  // Set before the base call, so whatever that call runs already sees Modified true.
  modified_ = true;
  TControl::Changed();
}

void TCustomEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  Native()->SetReadOnly(read_only);
}

void TCustomEdit::SetBorderless(bool borderless) {
  Native()->SetBorderless(borderless);
}

void TCustomEdit::SetSelection(int start, int length) {
  Native()->SetSelection(start, length);
}

int TCustomEdit::SelStart() const {
  return Native()->SelStart();
}

int TCustomEdit::SelLength() const {
  return Native()->SelLength();
}

// ---- TEdit

TEdit::TEdit(const tCreate& create) : TEdit(create, tControlKind::kEdit) {}

TEdit::TEdit(const tCreate& create, tControlKind kind) : TCustomEdit(create, kind) {}

bool TEdit::ControlChar(tCharEvent& event) {
  // Applied before the base call, so the base handler and the native control get the upper-case
  // character.
  if (upper_case_) event.Char = UpperChar(event.Char);
  return TControl::ControlChar(event);
}

void TEdit::SelectAll() {
  // Text "ABC" gives SetSelection(0, 3).
  SetSelection(0, static_cast<int>(Text().size()));
}

// ---- TMaskEdit

TMaskEdit::TMaskEdit(const tCreate& create) : TEdit(create, tControlKind::kMaskEdit) {}

void TMaskEdit::SetEditMask(std::string_view mask) {
  mask_.SetMask(mask);
  // Goes through TEdit::SetText: the literals and blanks are shown and the modified flag is
  // cleared.
  TEdit::SetText(mask_.Text());
}

void TMaskEdit::SetEditText(std::string_view text) {
  if (mask_.IsEmpty()) {
    TEdit::SetText(text);
    return;
  }
  mask_.SetEditText(text);
  // Calls TEdit::SetText, not this class's SetText, which would lead back here.
  TEdit::SetText(mask_.Text());
}

void TMaskEdit::SetText(std::string_view text) {
  SetEditText(text);
}

void TMaskEdit::ShowTyped(int caret) {
  // Sets the native text directly rather than through SetText, so the modified flag is not cleared
  // before Changed sets it.
  Native()->SetText(mask_.Text());
  // The caret is kept inside the text: 12 with a mask length of 10 becomes 10.
  Native()->SetSelection(std::clamp(caret, 0, mask_.Length()), 0);
  TEdit::Changed();  // the operator's change: modified, OnChange
}

void TMaskEdit::Resync() {
  const std::string shown = Text();
  if (shown != mask_.Text()) mask_.SetEditText(shown);
}

void TMaskEdit::Changed() {
  // A text changed by other means (the edit's own menu) is put back into the mask.
  if (!mask_.IsEmpty() && Text() != mask_.Text()) {
    // Read before the mask is rewritten, because ShowTyped replaces the native text and selection.
    const int caret = SelStart();
    mask_.SetEditText(Text());
    // ShowTyped already calls TEdit::Changed, and the return keeps it from being called twice.
    ShowTyped(caret);
    return;
  }
  TEdit::Changed();
}

bool TMaskEdit::ControlKeyDown(tKeyEvent& event) {
  if (mask_.IsEmpty() || ReadOnly()) return TEdit::ControlKeyDown(event);
  // What the mask allows is typed here; a text the edit changed by itself would lose its
  // literals and blanks.
  Resync();
  const int start = SelStart();
  const int length = SelLength();
  // When the base handling took the key, or cleared Key to 0, the mask is left alone.
  if (TEdit::ControlKeyDown(event) || event.Key == 0) return false;
  const std::uint16_t key = event.Key;
  const bool ctrl = event.Has(PT_SHIFT_CTRL);
  const bool shift = event.Has(PT_SHIFT_SHIFT);
  const auto clear_selection = [&] {
    if (length > 0) mask_.ClearRange(start, length);
  };
  // Cut is Ctrl+X or Shift+Del, copy is Ctrl+C or Ctrl+Ins, paste is Ctrl+V or Shift+Ins.
  const bool cut = (ctrl && key == 'X') || (shift && key == PT_VK_DELETE);
  const bool copy = ctrl && (key == 'C' || key == PT_VK_INSERT);
  const bool paste = (ctrl && key == 'V') || (shift && key == PT_VK_INSERT);
  if (copy) return false;  // the native control copies
  if (cut || paste) {
    if (cut && length > 0) {
      // The clipboard gets the selected slice of the mask's text, literals included.
      Toolkit().SetClipboardText(std::string_view(mask_.Text()).substr(start, length));
    }
    // A paste also replaces the selection.
    clear_selection();
    int caret = start;
    if (paste) {
      for (const char c : Toolkit().ClipboardText()) {
        // Type returns the next caret or a negative value; a refused character is skipped, and the
        // caret stays where it was.
        const int next = mask_.Type(caret, c);
        if (next >= 0) caret = next;
      }
    }
    ShowTyped(caret);
    // Handled keeps the native control from also doing its own cut or paste.
    event.Handled = true;
    return true;
  }
  if (key == PT_VK_BACK || key == PT_VK_DELETE) {
    if (length > 0) {
      clear_selection();
      ShowTyped(start);
    } else {
      // Without a selection, the mask removes one position and gives back the caret to show.
      ShowTyped(key == PT_VK_BACK ? mask_.Backspace(start) : mask_.Delete(start));
    }
    event.Handled = true;
    return true;
  }
  // Undo, redo and the word and line deletions would take the text out of the mask.
  if (ctrl && (key == 'Z' || key == 'Y' || key == 'K')) {
    event.Handled = true;
    return true;
  }
  // Other keys, such as arrows and Home, are left to the native edit.
  return false;
}

bool TMaskEdit::ControlChar(tCharEvent& event) {
  if (mask_.IsEmpty() || ReadOnly()) return TEdit::ControlChar(event);
  // Calls TControl's handler directly, so TEdit's upper-casing does not apply to masked typing.
  TControl::ControlChar(event);
  // A handler that cleared the character swallows it.
  if (event.Char == 0) return true;
  Resync();
  const int start = SelStart();
  const int length = SelLength();
  if (length > 0) mask_.ClearRange(start, length);
  const int caret = mask_.Type(start, event.Char);
  if (caret >= 0) {
    ShowTyped(caret);
  } else if (length > 0) {
    ShowTyped(start);
  }
  return true;
}

// ---- TMemo

TMemo::TMemo(const tCreate& create) : TCustomEdit(create, tControlKind::kMemo) {
  // Both flags always go to the native control together.
  Native()->SetWantKeys(want_tabs_, want_returns_);
}

void TMemo::SetWantTabs(bool want) {
  want_tabs_ = want;
  Native()->SetWantKeys(want_tabs_, want_returns_);
}

void TMemo::SetWantReturns(bool want) {
  want_returns_ = want;
  Native()->SetWantKeys(want_tabs_, want_returns_);
}

// ---- TButton

TButton::TButton(const tCreate& create) : TControl(create, tControlKind::kButton) {}

void TButton::SetDefault(bool on) {
  TForm* form = Form();
  // Without a form, the native default look is not changed either.
  if (form == nullptr) return;
  if (on) {
    // The form keeps one default button: the previous one loses its native default look.
    if (TButton* old = form->DefaultButton(); old != nullptr && old != this) {
      old->Native()->SetDefault(false);
    }
    form->SetDefaultButton(this);
  } else if (form->DefaultButton() == this) {
    form->SetDefaultButton(nullptr);
  }
  // Turning the flag off for a button that is not the form's default only changes its own look.
  Native()->SetDefault(on);
}

bool TButton::Default() const {
  const TForm* form = Form();
  return form != nullptr && form->DefaultButton() == this;
}

void TButton::SetCancel(bool on) {
  TForm* form = Form();
  if (form == nullptr) return;
  if (on) {
    // Cancel has no native look; it exists only on the form.
    form->SetCancelButton(this);
  } else if (form->CancelButton() == this) {
    form->SetCancelButton(nullptr);
  }
}

bool TButton::Cancel() const {
  const TForm* form = Form();
  return form != nullptr && form->CancelButton() == this;
}

void TButton::Click() {
  if (!EnabledInTree()) return;
  TForm* form = Form();
  // Read before OnClick, so a ModalResult changed inside the handler applies from the next click.
  const int result = modal_result_;
  TControl::Click();
  // OnClick may have closed the form; the result is set on a form that is still there.
  if (result != 0 && form != nullptr &&
      std::find(TForm::Forms().begin(), TForm::Forms().end(), form) != TForm::Forms().end()) {
    // A non-zero result quits the form's modal loop when one is running.
    form->SetModalResult(result);
  }
}

// ---- TListBox

TListBox::TListBox(const tCreate& create) : TListBox(create, tControlKind::kListBox) {}

TListBox::TListBox(const tCreate& create, tControlKind kind) : TControl(create, kind) {}

void TListBox::SetItems(const std::vector<std::string>& items) {
  Native()->SetItems(items);
}

std::vector<std::string> TListBox::Items() const {
  std::vector<std::string> items;
  const int count = ItemCount();
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) items.push_back(Item(i));
  return items;
}

void TListBox::AddItem(std::string_view item) {
  Native()->AddItem(item);
}

void TListBox::DeleteItem(int index) {
  // Indexes out of range are ignored.
  if (index >= 0 && index < ItemCount()) Native()->DeleteItem(index);
}

int TListBox::ItemCount() const {
  return Native()->ItemCount();
}

std::string TListBox::Item(int index) const {
  return Native()->Item(index);
}

void TListBox::SetItemIndex(int index) {
  // Out of range becomes -1, which clears the selection: index 5 in 3 rows gives -1.
  Native()->SetItemIndex(index >= 0 && index < ItemCount() ? index : -1);
}

int TListBox::ItemIndex() const {
  return Native()->ItemIndex();
}

void TListBox::SetItemHeight(int pixels) {
  item_height_ = pixels;
  Native()->SetItemHeight(pixels);
}

void TListBox::SetTabStops(const std::vector<int>& stops) {
  Native()->SetTabStops(stops);
}

int TListBox::ItemAt(tPoint point) const {
  return Native()->ItemAt(point);
}

void TListBox::SetBorderless(bool borderless) {
  Native()->SetBorderless(borderless);
}

// ---- TCheckListBox

TCheckListBox::TCheckListBox(const tCreate& create)
    : TListBox(create, tControlKind::kCheckListBox) {}

void TCheckListBox::SetChecked(int index, bool checked) {
  Native()->SetChecked(index, checked);
}

bool TCheckListBox::Checked(int index) const {
  return Native()->Checked(index);
}

// ---- THistoryView

THistoryView::THistoryView(const tCreate& create) : TControl(create, tControlKind::kHistoryView) {}

void THistoryView::SetLines(const std::vector<tTextLine>& lines) {
  Native()->SetLines(lines);
}

void THistoryView::AppendLines(const std::vector<tTextLine>& lines) {
  Native()->AppendLines(lines);
}

void THistoryView::ScrollToEnd() {
  Native()->ScrollToEnd();
}

void THistoryView::SetBorderless(bool borderless) {
  Native()->SetBorderless(borderless);
}

std::string THistoryView::Text() const {
  return TControl::Text();
}

// ---- TGroupBox, TImage

TGroupBox::TGroupBox(const tCreate& create) : TWinControl(create, tControlKind::kGroupBox) {}

TImage::TImage(const tCreate& create) : TControl(create, tControlKind::kImage) {}

void TImage::SetIcon(tIcon icon) {
  icon_ = icon;
  Native()->SetIcon(icon);
}

}  // namespace transit::ui
