// The containers of the blank forms: a panel with the classic border, border width and bevels,
// a tab set whose tabs choose a page, and the page area that holds the pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/ui/control.h"

namespace transit::ui {

enum class TBevel { kNone, kLowered, kRaised };

// A panel painted in the classic manner, outside in: an optional one-pixel black border, the
// outer bevel, BorderWidth pixels of the panel's colour, the inner bevel. A panel without a
// colour of its own shows its parent's. Children are placed in the panel's coordinates.
class TPanel : public TWinControl {
 public:
  explicit TPanel(const tCreate& create);

  void SetBevelOuter(TBevel bevel);
  void SetBevelInner(TBevel bevel);
  void SetBorderWidth(int width);
  // A single border: one black line around the panel.
  void SetSingleBorder(bool on);
  TBevel BevelOuter() const { return bevel_outer_; }
  TBevel BevelInner() const { return bevel_inner_; }
  int BorderWidth() const { return border_width_; }
  bool SingleBorder() const { return single_border_; }

  // Where the client area starts inside the panel: (1, 1) with a single border.
  tPoint ClientOrigin() const { return single_border_ ? tPoint{1, 1} : tPoint{0, 0}; }
  // The rectangle that aligned children fill, in the panel's coordinates.
  tRect AlignRect() const;

 protected:
  void Paint(tCanvas& canvas) override;

 private:
  TBevel bevel_outer_ = TBevel::kNone;
  TBevel bevel_inner_ = TBevel::kNone;
  int border_width_ = 0;
  bool single_border_ = false;
};

// A row of tabs at the bottom edge of a page area. It takes no focus: the pages are chosen by
// the mouse, by the program and by the page message. OnChange runs when the index changed.
class TTabSet : public TControl {
 public:
  explicit TTabSet(const tCreate& create);

  void SetTabs(const std::vector<std::string>& tabs);
  const std::vector<std::string>& Tabs() const { return tabs_; }
  // Selects a tab (-1 for none) and runs OnChange when the index changed.
  void SetTabIndex(int index);
  int TabIndex() const { return index_; }
  void SetColors(tColor background, tColor selected, tColor unselected);
  void SetStartMargin(int margin);
  // The tab under a point of the client area, or -1.
  int TabAt(tPoint point) const;
  tRect TabRect(int index) const;

 protected:
  void Paint(tCanvas& canvas) override;
  bool Mouse(const tMouseEvent& event) override;

 private:
  std::vector<std::string> tabs_;
  int index_ = -1;
  int start_margin_ = 5;
  tColor background_ = colors::kButtonFace;
  tColor selected_ = colors::kWhite;
  tColor unselected_ = colors::kButtonFace;
};

// Holds pages (containers filling the area) and shows one at a time; it has no tabs of its own
// and is not a tab stop. The pages that are not active are not showing.
class TPageArea : public TWinControl {
 public:
  explicit TPageArea(const tCreate& create);

  // A new page, last; the first page added becomes the active one.
  TPanel* AddPage(std::string_view name);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPanel* Page(int index) const { return pages_.at(index); }
  // Shows a page of this area; another control is ignored.
  void SetActivePage(TControl* page);
  void SetActivePageIndex(int index);
  TPanel* ActivePage() const { return active_; }
  int ActivePageIndex() const;

 private:
  std::vector<TPanel*> pages_;
  TPanel* active_ = nullptr;
};

}  // namespace transit::ui
