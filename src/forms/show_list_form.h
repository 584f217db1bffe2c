// TShowListForm: a borderless popup next to an edit that offers a list to choose from, as a
// single-choice pick list or as a check list. One popup is created per use and shown modally.
//
//   const int chosen = ShowPickList(edit, edit->Height(), 0, -2, -1, names, -1, nullptr);
#pragma once

#include <string>
#include <vector>

#include "forms/ui/controls.h"
#include "forms/ui/form.h"
#include "forms/ui/panels.h"

namespace transit {

// A check-list row: its CP1251 text and its associated value (1 checked, anything else not).
struct TCheckItem {
  std::string text;
  int value = 0;
};

class TShowListForm : public ui::TForm {
 public:
  TShowListForm();

  ui::TListBox* lbItems() const { return lb_items_; }
  ui::TCheckListBox* clbItems() const { return clb_items_; }
  // The rows' height at the screen's scale.
  int ItemHeight() const { return item_height_; }
  // Switches to the check list: lbItems hidden, clbItems shown.
  void UseCheckList();
  // The selected index of the visible list, or -1.
  int GetChosenIndex() const;
  // Places the popup in screen coordinates; the lists fill it inside its one-pixel border.
  void SetPopupBounds(const tRect& bounds);

  // The index chosen by Enter or by the mouse.
  int ChosenIndex = -1;

 protected:
  void FormKeyDown(tKeyEvent& event) override;
  void FormShow() override;
  void FormActivate() override;

 private:
  // The list that is shown, or nullptr.
  ui::TListBox* VisibleList() const;
  void SelectFirstWhenNone();
  bool ListMouse(const tMouseEvent& event);

  // The black line around the popup; the lists lie inside it.
  ui::TPanel* frame_ = nullptr;
  ui::TListBox* lb_items_ = nullptr;
  ui::TCheckListBox* clb_items_ = nullptr;
  int item_height_ = 16;
};

// Shows a pick list and answers the chosen index, or -1 when the operator cancelled.
// edit: the control the popup belongs to (nullptr for none); (x, y) are in its client
// coordinates, or screen coordinates without it. width: >= 0 pixels, -1 as wide as the widest
// item, -2 as wide as edit. height: the rows always decide; -3 and -4 (with edit) place the
// popup above (x, y) with its bottom 2 pixels above. item_index: preselected when valid.
// bounds: the control whose client area the popup stays inside, nullptr for the screen.
int ShowPickList(ui::TControl* edit, int y, int x, int width, int height,
                 const std::vector<std::string>& items, int item_index, ui::TControl* bounds);
// Shows a check list; on confirmation writes 1 (checked) or 0 into every item's value and
// answers true. On cancel the values are left as they were.
bool ShowCheckList(ui::TControl* edit, int y, int x, int width, int height,
                   std::vector<TCheckItem>& items, ui::TControl* bounds);

}  // namespace transit
