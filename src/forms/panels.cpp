/*
 * Paints the classic panel and the tab set with QPainter. TPanel fills its whole rectangle with
 * its colour, then draws from the outside in: the optional black line, the outer bevel, a gap of
 * border width, and the inner bevel. AlignRect subtracts those same insets. TTabSet lays tabs out
 * left to right from the start margin; a left click maps to a tab through TabRect and selects it
 * through SetTabIndex, which runs OnChange.
 */
#include "forms/panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace transit {

namespace {

// Each bevel is one pixel wide, and afterwards r shrinks by one on every side so the next layer
// starts inside it; kNone leaves r as it was. A raised bevel is white at the top and left and grey
// at the bottom and right; a lowered one swaps the two.
void DrawBevel(QPainter& p, QRect& r, TBevel bevel) {
  if (bevel == TBevel::kNone) return;
  const QColor light(Qt::white);
  const QColor dark(0x80, 0x80, 0x80);
  const QColor& top_left = bevel == TBevel::kRaised ? light : dark;
  const QColor& bottom_right = bevel == TBevel::kRaised ? dark : light;
  p.setPen(top_left);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottom_right);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  r.adjust(1, 1, -1, -1);
}

}  // namespace

// ---- TPanel

TPanel::TPanel(QWidget* parent) : QFrame(parent), color_(palette().color(QPalette::Window)) {
  // paintEvent fills the background itself from color_.
  setAutoFillBackground(false);
}

void TPanel::SetColor(const QColor& color) {
  color_ = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color);
  setPalette(pal);
  update();
}

void TPanel::SetSingleBorder(bool on) {
  single_border_ = on;
  update();
}

QRect TPanel::AlignRect() const {
  QRect r = rect();
  // Worked example: a 100x50 panel with a single border, border width 2 and both bevels. The inset
  // is 1 + 2 + 1 + 1 = 5 per side, leaving 90x40 at (5, 5).
  if (single_border_) r.adjust(1, 1, -1, -1);
  const int inset = border_width_ + (bevel_outer_ != TBevel::kNone ? 1 : 0) +
                    (bevel_inner_ != TBevel::kNone ? 1 : 0);
  return r.adjusted(inset, inset, -inset, -inset);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  p.fillRect(r, color_);
  if (single_border_) {
    p.setPen(Qt::black);
    // The size is reduced by one so that the one-pixel outline stays inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  DrawBevel(p, r, bevel_outer_);
  // The gap between the bevels keeps the fill colour painted above.
  r.adjust(border_width_, border_width_, -border_width_, -border_width_);
  DrawBevel(p, r, bevel_inner_);
}

// ---- TTabSet

TTabSet::TTabSet(QWidget* parent)
    : QWidget(parent),
      background_(palette().color(QPalette::Window)),
      selected_(palette().color(QPalette::Base)),
      unselected_(palette().color(QPalette::Button)) {
  setFocusPolicy(Qt::NoFocus);
}

void TTabSet::SetTabs(const QStringList& tabs) {
  tabs_ = tabs;
  // When the index falls outside the new list it is reset to 0, or to -1 for an empty list; this
  // reset does not run OnChange.
  if (index_ >= tabs_.size()) index_ = tabs_.isEmpty() ? -1 : 0;
  update();
}

void TTabSet::SetTabIndex(int index) {
  // Out-of-range indexes and the current index are ignored, without calling OnChange.
  if (index < -1 || index >= tabs_.size() || index == index_) return;
  index_ = index;
  update();
  if (OnChange) OnChange(index_);
}

void TTabSet::SetColors(const QColor& background, const QColor& selected,
                        const QColor& unselected) {
  background_ = background;
  selected_ = selected;
  unselected_ = unselected;
  update();
}

QRect TTabSet::TabRect(int index) const {
  if (index < 0 || index >= tabs_.size()) return {};
  const QFontMetrics metrics(font());
  int left = start_margin_;
  // The loop ends because index is already checked to be in range. Worked example: with start
  // margin 5 and text widths 30 and 40, tab 0 is at x 5 with width 40, and tab 1 is at x 45 with
  // width 50.
  for (int i = 0;; ++i) {
    const int width = metrics.horizontalAdvance(tabs_[i]) + 10;
    if (i == index) return QRect(left, 0, width, height() - 2);
    left += width;
  }
}

int TTabSet::TabAt(const QPoint& point) const {
  for (int i = 0; i < tabs_.size(); ++i) {
    if (TabRect(i).contains(point)) return i;
  }
  return -1;
}

void TTabSet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setPen(Qt::black);
  p.drawLine(0, 0, width() - 1, 0);  // the edge of the page area above
  for (int i = 0; i < tabs_.size(); ++i) {
    const QRect r = TabRect(i);
    const bool selected = i == index_;
    // A tab hangs down from the page area; the selected one joins it.
    const QRect body = selected ? r : r.adjusted(0, 1, 0, 0);
    p.fillRect(body.adjusted(1, 0, -1, 0), selected ? selected_ : unselected_);
    p.setPen(Qt::black);
    p.drawLine(body.left(), body.top(), body.left(), body.bottom());
    p.drawLine(body.left(), body.bottom(), body.right(), body.bottom());
    p.drawLine(body.right(), body.top(), body.right(), body.bottom());
    if (selected) {
      p.setPen(selected_);
      // The edge line across the selected tab's inner width is repainted in its colour, so the tab
      // appears joined to the page area.
      p.drawLine(body.left() + 1, 0, body.right() - 1, 0);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, tabs_[i]);
  }
}

void TTabSet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int index = TabAt(event->position().toPoint());
    if (index >= 0) SetTabIndex(index);
  }
  // The press still reaches the base class after the tab is selected.
  QWidget::mousePressEvent(event);
}

TPanel* MakePanel(QWidget* parent, const char* name, const QRect& bounds) {
  // With a non-null parent, Qt's parent-child ownership frees the panel together with its parent.
  auto* panel = new TPanel(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setGeometry(bounds);
  return panel;
}

}  // namespace transit
