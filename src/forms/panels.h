// The containers of the blank forms: a panel with the classic border, border width and bevels,
// and a tab set whose tabs choose the page of a page control.
#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>
#include <functional>

namespace transit {

enum class TBevel { kNone, kLowered, kRaised };

// A panel painted in the classic manner, outside in: an optional one-pixel black border (the
// window's own, outside the client area), the outer bevel, BorderWidth pixels of the panel's
// colour, the inner bevel. Children are placed in the client rectangle's coordinates.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

  void SetColor(const QColor& color);
  QColor Color() const { return color_; }
  void SetBevelOuter(TBevel bevel) { bevel_outer_ = bevel, update(); }
  void SetBevelInner(TBevel bevel) { bevel_inner_ = bevel, update(); }
  void SetBorderWidth(int width) { border_width_ = width, update(); }
  // A single border: one black line around the panel, outside its client area.
  void SetSingleBorder(bool on);

  // Where the client area starts inside the panel.
  QPoint ClientOrigin() const { return single_border_ ? QPoint(1, 1) : QPoint(0, 0); }
  // The rectangle that aligned children fill, in the panel's coordinates.
  QRect AlignRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  TBevel bevel_outer_ = TBevel::kNone;
  TBevel bevel_inner_ = TBevel::kNone;
  int border_width_ = 0;
  bool single_border_ = false;
};

// A row of tabs at the bottom edge of a page area. It takes no focus: the pages are chosen by
// the mouse, by the program and by the page message.
class TTabSet : public QWidget {
  Q_OBJECT

 public:
  explicit TTabSet(QWidget* parent = nullptr);

  void SetTabs(const QStringList& tabs);
  const QStringList& Tabs() const { return tabs_; }
  // Selects a tab (-1 for none) and runs OnChange when the index changed.
  void SetTabIndex(int index);
  int TabIndex() const { return index_; }
  void SetColors(const QColor& background, const QColor& selected, const QColor& unselected);
  void SetStartMargin(int margin) { start_margin_ = margin, update(); }
  // The tab under a point, or -1.
  int TabAt(const QPoint& point) const;
  QRect TabRect(int index) const;

  std::function<void(int index)> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QStringList tabs_;
  int index_ = -1;
  int start_margin_ = 5;
  QColor background_;
  QColor selected_;
  QColor unselected_;
};

// A panel of the given name and bounds.
TPanel* MakePanel(QWidget* parent, const char* name, const QRect& bounds);

}  // namespace transit
