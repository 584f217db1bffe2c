// The old forms' pick list, check list and font adjustment over Qt widgets, kept for the
// base and transit forms that are still built on Qt widgets. Nothing else includes this.
#pragma once

#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/show_list_form.h"

class QListWidget;

namespace transit {

class TQtShowListForm : public TForm {
  Q_OBJECT

 public:
  explicit TQtShowListForm(QWidget* owner = nullptr);

  QListWidget* lbItems() const { return lb_items_; }
  QListWidget* clbItems() const { return clb_items_; }
  int ItemHeight() const { return item_height_; }
  // Switches to the check list: lbItems hidden, clbItems fills the form.
  void UseCheckList();
  // The selected index of the visible list, or -1.
  int GetChosenIndex() const;

  // The index chosen by Enter or by the mouse.
  int ChosenIndex = -1;

 protected:
  bool FormKeyDown(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QListWidget* VisibleList() const;
  void SelectFirstWhenNone();

  QListWidget* lb_items_ = nullptr;
  QListWidget* clb_items_ = nullptr;
  int item_height_ = 16;
};

// Shows a pick list and answers the chosen index, or -1 when the operator cancelled.
// edit: the control the popup belongs to (nullptr for none); (x, y) are in its client
// coordinates, or screen coordinates without it. width: >= 0 pixels, -1 as wide as the widest
// item, -2 as wide as edit. height: the rows always decide; -3 and -4 (with edit) place the
// popup above (x, y) with its bottom 2 pixels above. item_index: preselected when valid.
// bounds: the control whose client area the popup stays inside, nullptr for the screen.
int ShowPickList(QWidget* edit, int y, int x, int width, int height,
                 const std::vector<std::string>& items, int item_index, QWidget* bounds);
// Shows a check list; on confirmation writes 1 (checked) or 0 into every item's value and
// answers true. On cancel the values are left as they were.
bool ShowCheckList(QWidget* edit, int y, int x, int width, int height,
                   std::vector<TCheckItem>& items, QWidget* bounds);

// At a resolution other than 96 dpi: "MS Sans Serif" becomes "Arial" in the control and all
// its children, and with shrink_non_edits every child that is not an edit control and whose
// font is above 9 points loses 2 points. Fonts sized in pixels keep their size.
void AdjustFormFonts(QWidget* control, bool shrink_non_edits);

}  // namespace transit
