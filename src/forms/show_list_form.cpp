/*
 * Builds a borderless modal popup that holds two lists and shows one of them: the single-choice
 * list for ShowPickList and the check list for ShowCheckList. Each call creates a fresh form and
 * fills the list. Place then sizes it and positions it against an edit or a screen point, clipped
 * to an area. The popup is shown modally while keys typed before it are held for the owner's form.
 * Enter, Escape and a left click on the pick list set the modal result and ChosenIndex, and
 * callers read the choice or the check states back only when the result is OK.
 */
#include "forms/show_list_form.h"

#include <algorithm>
#include <memory>

#include "blank/confirm.h"

namespace transit {

namespace {

// The designed size before scaling and placement; the lists start 1 pixel inside each edge, so at
// design size they are 267 by 205 at (1, 1).
constexpr int kDesignWidth = 269;
constexpr int kDesignHeight = 207;
// The row height at a screen 1024 pixels wide; narrower screens scale it in the constructor.
constexpr int kItemHeight = 16;
constexpr int kFontPixels = 13;
// The popup's own border is the one-pixel line of its frame panel, drawn inside the popup; the
// widest item gets 10 pixels beside it.
constexpr int kBorderWidth = 0;

// Both lists get the same font, borderless look and tab stop, and both fill the frame inside its
// one-pixel line, so either can be the one shown.
template <class T>
T* MakeList(ui::TWinControl* parent, std::string_view name) {
  auto* list = parent->Add<T>(name, {1, 1, kDesignWidth - 2, kDesignHeight - 2});
  list->SetFont(tFont{tFont::tFamily::kMono, kFontPixels});
  list->SetBorderless(true);
  // Black on the toolkit's list background (white); a colour of the list's own would also tint
  // the outline of the check boxes.
  list->SetTextColor(colors::kBlack);
  list->SetTabStop(true);
  return list;
}

// The popup's origin in screen coordinates.
tPoint Origin(const ui::TControl* edit, int y, int x) {
  // Without an edit, (x, y) are already screen coordinates; note the y-before-x argument order.
  return edit != nullptr ? edit->ClientToScreen({x, y}) : tPoint{x, y};
}

// Sizes and places the popup for its rows; it only shrinks to stay inside the bounds.
void Place(TShowListForm& form, const ui::TListBox& list, const ui::TControl* edit, int y, int x,
           int width, int height, const ui::TControl* bounds) {
  const tPoint origin = Origin(edit, y, x);
  int top = origin.Y;
  int left = origin.X;
  // The form's current width stays when width is below 0 and is neither -2 with an edit nor -1,
  // which is replaced below by the widest item.
  int w = form.Width();
  if (width >= 0) {
    w = width;
  } else if (width == -2 && edit != nullptr) {
    w = edit->Width();
  }
  const int count = list.ItemCount();
  // One row more than the items, with a minimum of three: 5 items give 6 rows, 96 pixels at
  // 16-pixel rows, and 0, 1 or 2 items give 3 rows. The height argument never sets the size.
  const int rows = count > 2 ? count + 1 : 3;
  int h = form.ItemHeight() * rows;
  // With -3 or -4 the top moves up by the height plus 2, so the bottom sits 2 pixels above the
  // origin: a 96-pixel popup at y 500 gets top 402.
  if (edit != nullptr && (height == -3 || height == -4)) top -= h + 2;
  if (width == -1) {
    const tFont font = list.Font();
    int widest = 0;
    for (int i = 0; i < count; ++i) {
      widest = std::max(widest, Toolkit().TextExtent(font, list.Item(i)).X);
    }
    // The widest row's text width plus 10; kBorderWidth is 0, so the doubled border adds nothing.
    w = widest + 2 * kBorderWidth + 10;
  }

  // Clipping only shrinks the popup and never moves it back inside: a popup with top -20 and
  // height 96 in an area starting at 0 becomes top 0 and height 76, and an overhang past the
  // bottom or right is cut off the size.
  const tRect area = bounds != nullptr ? bounds->ScreenBounds() : ui::ScreenRect();
  if (top < area.Top) {
    h -= area.Top - top;
    top = area.Top;
  }
  if (left < area.Left) {
    w -= area.Left - left;
    left = area.Left;
  }
  if (top + h > area.Bottom()) h -= top + h - area.Bottom();
  if (left + w > area.Right()) w -= left + w - area.Right();
  // A popup wholly outside the area would get a negative size, so it is clamped to 0.
  form.SetPopupBounds({left, top, std::max(w, 0), std::max(h, 0)});
}

// Shows the popup modally with the keys typed before it held back for the form of `edit`.
int ShowHoldingTypeAhead(TShowListForm& popup, const ui::TControl* edit) {
  // Keys are held for the form that owns the edit, so that keys typed before the popup opened
  // reach that form's focused control after the popup closes and not the popup.
  const ui::TForm* owner = edit != nullptr ? edit->Form() : nullptr;
  const std::unique_ptr<tHeldKeys> held =
      owner != nullptr ? Toolkit().HoldTypeAhead(owner->Native()) : nullptr;
  // Release runs only after the modal loop has returned. With no edit, no owner form, or a toolkit
  // that answers nullptr, nothing is held.
  const int result = popup.ShowModal();
  if (held != nullptr) held->Release();
  return result;
}

}  // namespace

TShowListForm::TShowListForm() : ui::TForm("ShowListForm", {0, 0, kDesignWidth, kDesignHeight}) {
  // The popup flag is set, and key preview lets FormKeyDown see Enter and Escape while a list has
  // the focus.
  SetWindowStyle(true, false, false);
  SetKeyPreview(true);
  frame_ = Add<ui::TPanel>("pnlFrame", ClientRect());
  frame_->SetSingleBorder(true);
  lb_items_ = MakeList<ui::TListBox>(frame_, "lbItems");
  clb_items_ = MakeList<ui::TCheckListBox>(frame_, "clbItems");
  // The pick list is the default; UseCheckList swaps which of the two lists is visible.
  clb_items_->SetVisible(false);
  // lbItems' tab stops are not set: the rows hold no tabs.
  lb_items_->OnMouse = [this](const tMouseEvent& event) { return ListMouse(event); };
  const int screen_width = ui::ScreenRect().Width;
  // Below 1024 pixels of screen width, the controls and the row height scale by screen_width/1024:
  // at 768 the row becomes 16*768/1024 = 12.
  if (screen_width < 1024) {
    ui::ScaleControls(this, screen_width, 1024);
    item_height_ = ui::MulDiv(kItemHeight, screen_width, 1024);
  }
  lb_items_->SetItemHeight(item_height_);
  clb_items_->SetItemHeight(item_height_);
}

// Both lists are placed, visible or not, so a later UseCheckList needs no new placement; popup
// sizes below 2 give the lists a size of 0 instead of a negative one.
void TShowListForm::SetPopupBounds(const tRect& bounds) {
  SetBounds(bounds);
  frame_->SetBounds(ClientRect());
  const tRect inside{1, 1, std::max(bounds.Width - 2, 0), std::max(bounds.Height - 2, 0)};
  lb_items_->SetBounds(inside);
  clb_items_->SetBounds(inside);
}

void TShowListForm::UseCheckList() {
  lb_items_->SetVisible(false);
  clb_items_->SetVisible(true);
}

// The pick list wins when both are visible; nullptr comes only when neither is shown.
ui::TListBox* TShowListForm::VisibleList() const {
  if (lb_items_->Visible()) return lb_items_;
  if (clb_items_->Visible()) return clb_items_;
  return nullptr;
}

int TShowListForm::GetChosenIndex() const {
  const ui::TListBox* list = VisibleList();
  return list != nullptr ? list->ItemIndex() : -1;
}

// Gives Enter something to choose: a non-empty list with no selection gets row 0, and a
// preselected row is kept.
void TShowListForm::SelectFirstWhenNone() {
  ui::TListBox* list = VisibleList();
  if (list != nullptr && list->ItemCount() > 0 && list->ItemIndex() < 0) list->SetItemIndex(0);
}

// On show, the visible list also takes the focus so that keys reach it at once; activation only
// repeats the selection.
void TShowListForm::FormShow() {
  SelectFirstWhenNone();
  if (ui::TListBox* list = VisibleList()) SetActiveControl(list, tFocusReason::kActiveWindow);
}

void TShowListForm::FormActivate() {
  SelectFirstWhenNone();
}

void TShowListForm::FormKeyDown(tKeyEvent& event) {
  switch (event.Key) {
    case PT_VK_RETURN:
      ChosenIndex = GetChosenIndex();
      // Enter on a list with no selection (index -1) closes as cancel, so the keyboard never
      // yields OK without a choice.
      SetModalResult(ChosenIndex >= 0 ? modal_result::kOk : modal_result::kCancel);
      event.Handled = true;
      break;
    case PT_VK_ESCAPE:
      SetModalResult(modal_result::kCancel);
      event.Handled = true;
      break;
    default:
      break;
  }
}

// A left button pressed on a row of the pick list chooses it; nothing else reaches the list.
bool TShowListForm::ListMouse(const tMouseEvent& event) {
  // Moves, releases and presses without the left button do nothing here, yet they are still
  // reported as consumed.
  if (event.Kind != tMouseEvent::tKind::kPress) return true;
  if ((event.Shift & PT_SHIFT_LEFT_BUTTON) == 0) return true;
  const int row = lb_items_->ItemAt({event.X, event.Y});
  if (row >= 0) lb_items_->SetItemIndex(row);
  // A click below the last row keeps the current selection and still closes with OK. ChosenIndex
  // is then that selection, which is row 0 after FormShow when there are rows, or -1 for an empty
  // list.
  ChosenIndex = GetChosenIndex();
  SetModalResult(modal_result::kOk);
  return true;
}

int ShowPickList(ui::TControl* edit, int y, int x, int width, int height,
                 const std::vector<std::string>& items, int item_index, ui::TControl* bounds) {
  // The form lives only for this call; ChosenIndex is read before it is destroyed.
  const auto form = std::make_unique<TShowListForm>();
  ui::TListBox& list = *form->lbItems();
  list.SetItems(items);
  Place(*form, list, edit, y, x, width, height, bounds);
  // An item_index out of range is ignored, which leaves FormShow to select row 0.
  if (item_index >= 0 && item_index < list.ItemCount()) list.SetItemIndex(item_index);
  const int result = ShowHoldingTypeAhead(*form, edit);
  // Anything but OK answers -1; after OK the answer can still be -1 from a click on an empty list.
  return result == modal_result::kOk ? form->ChosenIndex : -1;
}

bool ShowCheckList(ui::TControl* edit, int y, int x, int width, int height,
                   std::vector<TCheckItem>& items, ui::TControl* bounds) {
  const auto form = std::make_unique<TShowListForm>();
  // Switched before filling, so that FormShow and GetChosenIndex work on the check list.
  form->UseCheckList();
  ui::TCheckListBox& list = *form->clbItems();
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const TCheckItem& entry : items) texts.push_back(entry.text);
  list.SetItems(texts);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only a value of exactly 1 checks a row; 0, 2 or -1 all start unchecked.
    list.SetChecked(static_cast<int>(i), items[i].value == 1);
  }
  Place(*form, list, edit, y, x, width, height, bounds);
  // Escape, or any close without OK, returns before the write-back below, so every value stays as
  // it came in.
  if (ShowHoldingTypeAhead(*form, edit) != modal_result::kOk) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Every value becomes 0 or 1, so a value of 2 that was passed in comes back as 0.
    items[i].value = list.Checked(static_cast<int>(i)) ? 1 : 0;
  }
  return true;
}

}  // namespace transit
