/*
 * Paints and lays out the form containers. TPanel draws its frame in layers that AlignRect mirrors
 * when it works out the room left for children. TTabSet measures each tab from its text in
 * TabRect, and both painting and mouse hit-testing use that one geometry. TPageArea keeps a list
 * of pages and one active page, and passes the active one to its native control. The setters store
 * the value and invalidate, so the next Paint shows it.
 */
#include "forms/ui/panels.h"

#include <algorithm>

namespace transit::ui {

namespace {

// One bevel line round `r` (its last column and row included), then `r` shrinks by it.
void DrawBevel(tCanvas& canvas, tRect& r, TBevel bevel) {
  if (bevel == TBevel::kNone) return;
  const tColor light = colors::kWhite;
  const tColor dark = colors::kGray;
  // Raised puts the light colour top and left and the dark colour bottom and right; lowered swaps
  // them.
  const tColor top_left = bevel == TBevel::kRaised ? light : dark;
  const tColor bottom_right = bevel == TBevel::kRaised ? dark : light;
  const int right = r.Right() - 1;
  const int bottom = r.Bottom() - 1;
  canvas.Line(r.Left, r.Top, right, r.Top, top_left);
  canvas.Line(r.Left, r.Top, r.Left, bottom, top_left);
  canvas.Line(right, r.Top, right, bottom, bottom_right);
  canvas.Line(r.Left, bottom, right, bottom, bottom_right);
  // Shrinks by one on each side, as {0, 0, 100, 50} becomes {1, 1, 98, 48}, so the next layer
  // draws inside this one. kNone returned earlier without shrinking.
  r = {r.Left + 1, r.Top + 1, r.Width - 2, r.Height - 2};
}

tRect Inset(const tRect& r, int by) {
  return {r.Left + by, r.Top + by, r.Width - 2 * by, r.Height - 2 * by};
}

}  // namespace

// ---- TPanel

TPanel::TPanel(const tCreate& create) : TWinControl(create, tControlKind::kPanel) {}

void TPanel::SetBevelOuter(TBevel bevel) {
  bevel_outer_ = bevel;
  Invalidate();
}

void TPanel::SetBevelInner(TBevel bevel) {
  bevel_inner_ = bevel;
  Invalidate();
}

void TPanel::SetBorderWidth(int width) {
  border_width_ = width;
  Invalidate();
}

void TPanel::SetSingleBorder(bool on) {
  single_border_ = on;
  Invalidate();
}

tRect TPanel::AlignRect() const {
  tRect r = ClientRect();
  if (single_border_) r = Inset(r, 1);
  // The layers counted here are the ones Paint draws: 1 for the single border, BorderWidth, and 1
  // for each bevel other than kNone. With all of them and BorderWidth 2, each side loses 5, so a
  // 200 by 100 client area leaves 190 by 90.
  const int inset = border_width_ + (bevel_outer_ != TBevel::kNone ? 1 : 0) +
                    (bevel_inner_ != TBevel::kNone ? 1 : 0);
  return Inset(r, inset);
}

void TPanel::Paint(tCanvas& canvas) {
  tRect r = ClientRect();
  // A panel without a colour of its own fills nothing, so the parent shows through.
  if (Color()) canvas.FillRect(r, *Color());
  if (single_border_) {
    const int right = r.Right() - 1;
    const int bottom = r.Bottom() - 1;
    canvas.Line(0, 0, right, 0, colors::kBlack);
    canvas.Line(0, 0, 0, bottom, colors::kBlack);
    canvas.Line(right, 0, right, bottom, colors::kBlack);
    canvas.Line(0, bottom, right, bottom, colors::kBlack);
    r = Inset(r, 1);
  }
  DrawBevel(canvas, r, bevel_outer_);
  // The BorderWidth band between the bevels keeps the panel's fill.
  r = Inset(r, border_width_);
  DrawBevel(canvas, r, bevel_inner_);
}

// ---- TTabSet

TTabSet::TTabSet(const tCreate& create) : TControl(create, tControlKind::kTabSet) {}

void TTabSet::SetTabs(const std::vector<std::string>& tabs) {
  tabs_ = tabs;
  const int count = static_cast<int>(tabs_.size());
  // An index past the new list falls back to the first tab, or to -1 when the list is empty,
  // without running OnChange. An index still in range, or -1, stays as it is.
  if (index_ >= count) index_ = count == 0 ? -1 : 0;
  Invalidate();
}

void TTabSet::SetTabIndex(int index) {
  // Out-of-range or unchanged indexes are ignored, so OnChange runs only on a real change.
  if (index < -1 || index >= static_cast<int>(tabs_.size()) || index == index_) return;
  index_ = index;
  Invalidate();
  if (OnChange) OnChange();
}

void TTabSet::SetColors(tColor background, tColor selected, tColor unselected) {
  background_ = background;
  selected_ = selected;
  unselected_ = unselected;
  Invalidate();
}

void TTabSet::SetStartMargin(int margin) {
  start_margin_ = margin;
  Invalidate();
}

tRect TTabSet::TabRect(int index) const {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return {};
  const tFont font = Font();
  int left = start_margin_;
  // Tabs sit side by side from the start margin, each as wide as its text plus 10. With margin 5
  // and text widths 40 and 60, tab 0 is {5, 0, 50, Height() - 2} and tab 1 starts at 55. The loop
  // stops at `index`, which was checked against the list.
  for (int i = 0;; ++i) {
    const int width = Toolkit().TextExtent(font, tabs_[static_cast<std::size_t>(i)]).X + 10;
    if (i == index) return {left, 0, width, Height() - 2};
    left += width;
  }
}

int TTabSet::TabAt(tPoint point) const {
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    // Answers the first tab containing the point.
    if (TabRect(i).Contains(point)) return i;
  }
  return -1;
}

void TTabSet::Paint(tCanvas& canvas) {
  canvas.FillRect(ClientRect(), background_);
  canvas.Line(0, 0, Width() - 1, 0, colors::kBlack);  // the edge of the page area above
  const tFont font = Font();
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const tRect r = TabRect(i);
    const bool selected = i == index_;
    // A tab hangs down from the page area; the selected one joins it.
    const tRect body = selected ? r : tRect{r.Left, r.Top + 1, r.Width, r.Height - 1};
    const int right = body.Right() - 1;
    const int bottom = body.Bottom() - 1;
    canvas.FillRect({body.Left + 1, body.Top, body.Width - 2, body.Height},
                    selected ? selected_ : unselected_);
    canvas.Line(body.Left, body.Top, body.Left, bottom, colors::kBlack);
    canvas.Line(body.Left, bottom, right, bottom, colors::kBlack);
    canvas.Line(right, body.Top, right, bottom, colors::kBlack);
    // The selected tab's top row, between its side lines, is painted over the black edge in the
    // tab's colour, so the tab opens into the page area.
    if (selected) canvas.Line(body.Left + 1, 0, right - 1, 0, selected_);
    canvas.Text(body, tabs_[static_cast<std::size_t>(i)], font, TextColor(),
                align::kHCenter | align::kVCenter);
  }
}

bool TTabSet::Mouse(const tMouseEvent& event) {
  // The base handler goes first, and when it consumes the event the tab set does nothing. A
  // left-button press on a tab selects it, which may run OnChange. The event is not reported as
  // consumed here.
  if (TControl::Mouse(event)) return true;
  if (event.Kind == tMouseEvent::tKind::kPress && (event.Shift & PT_SHIFT_LEFT_BUTTON) != 0) {
    const int index = TabAt({event.X, event.Y});
    if (index >= 0) SetTabIndex(index);
  }
  return false;
}

// ---- TPageArea

TPageArea::TPageArea(const tCreate& create) : TWinControl(create, tControlKind::kPageArea) {}

TPanel* TPageArea::AddPage(std::string_view name) {
  TPanel* page = Add<TPanel>(name, ClientRect());
  pages_.push_back(page);
  // The first page becomes active through SetActivePage. For any later page the native current
  // page is set back to the active one, so the new page does not take its place.
  if (active_ == nullptr) {
    SetActivePage(page);
  } else {
    Native()->SetCurrentPage(active_->Native());
  }
  return page;
}

void TPageArea::SetActivePage(TControl* page) {
  // A control not among the pages is ignored. Naming the active page again still tells the native
  // control, and no OnChange or tab set is notified.
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  active_ = *it;
  Native()->SetCurrentPage(active_->Native());
}

void TPageArea::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(pages_[static_cast<std::size_t>(index)]);
}

int TPageArea::ActivePageIndex() const {
  const auto it = std::find(pages_.begin(), pages_.end(), active_);
  // Answers -1 while no page has been added.
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

}  // namespace transit::ui
