// The Qt toolkit's native controls: QtControl holds the widget and the event filter that hands
// its events up before the widget acts; one class per kind of control derives from it, each in
// a file of its own: the form's window (qt_form.cpp), edits, memos and buttons (qt_edit.cpp),
// lists and check lists (qt_list.cpp), the history (qt_history.cpp), and the kinds the project
// paints or that only show something (qt_painted.cpp). The toolkit's services each have a file
// too: the canvas, the timer, the modal loop, the popup menu and the clipboard.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "forms/toolkit.h"

class QKeyEvent;
class QPainter;

namespace transit {

QColor ToQColor(tColor c);
QFont ToQFont(const tFont& font);
Qt::Alignment ToQtAlignment(int alignment);

// Draws on a widget inside its paint event.
class QtCanvas final : public tCanvas {
 public:
  explicit QtCanvas(QPainter& painter) : painter_(painter) {}
  void FillRect(const tRect& rect, tColor color) override;
  void Line(int x1, int y1, int x2, int y2, tColor color) override;
  void Text(const tRect& rect, std::string_view text, const tFont& font, tColor color,
            int alignment, bool accelerator) override;

 private:
  QPainter& painter_;
};

// One native control: the widget, and the filter that hands its events up first. What every
// kind does is here; a setter that means nothing for a kind does nothing.
class QtControl : public QObject, public tNativeControl {
 public:
  QtControl(tControlKind kind, QWidget* widget, tControlEvents* events);
  ~QtControl() override;

  QWidget* Widget() const { return widget_; }
  tControlEvents* Events() const { return events_; }
  // A child widget was made inside this control.
  virtual void Adopt(QWidget* /*child*/) {}

  // ---- every kind
  void SetName(std::string_view name) override;
  std::string Name() const override;
  void SetGeometry(const tRect& r) override;
  tRect Geometry() const override;
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  bool IsVisible() const override { return widget_->isVisible(); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  bool IsEnabled() const override { return widget_->isEnabled(); }
  void SetFont(const tFont& font) override { widget_->setFont(ToQFont(font)); }
  void SetColor(tColorRole role, tColor color) override;
  // The caption a kind without a text of its own keeps (a form's is its window title).
  void SetText(std::string_view text) override;
  std::string Text() const override;
  void SetTabStop(bool tab_stop) override;
  void SetFocus(tFocusReason reason) override;
  bool HasFocus() const override { return widget_->hasFocus(); }
  void Invalidate() override { widget_->update(); }
  void SendKey(std::uint16_t key, std::int32_t shift) override;
  std::uintptr_t NativeHandle() override { return 0; }
  tPoint ClientToScreen(tPoint point) const override;

  // ---- what only some kinds do
  void SetReadOnly(bool /*read_only*/) override {}
  void SetBorderless(bool /*borderless*/) override {}
  void SetSelection(int /*start*/, int /*length*/) override {}
  int SelStart() const override { return 0; }
  int SelLength() const override { return 0; }
  void SetWantKeys(bool /*tabs*/, bool /*returns*/) override {}
  void SetItems(const std::vector<std::string>& /*items*/) override {}
  void AddItem(std::string_view /*item*/) override {}
  void DeleteItem(int /*index*/) override {}
  int ItemCount() const override { return 0; }
  std::string Item(int /*index*/) const override { return {}; }
  void SetItemIndex(int /*index*/) override {}
  int ItemIndex() const override { return -1; }
  void SetItemHeight(int /*pixels*/) override {}
  void SetChecked(int /*index*/, bool /*checked*/) override {}
  bool Checked(int /*index*/) const override { return false; }
  void SetTabStops(const std::vector<int>& /*stops*/) override {}
  void SetLines(const std::vector<tTextLine>& /*lines*/) override {}
  void AppendLines(const std::vector<tTextLine>& /*lines*/) override {}
  void ScrollToEnd() override {}
  void SetCurrentPage(tNativeControl* /*page*/) override {}
  void SetIcon(tIcon /*icon*/) override {}
  void Show(bool /*activate*/) override {}
  void Hide() override {}
  void Activate() override {}
  bool IsActive() const override { return false; }
  void SetShape(const std::vector<tRect>& /*rects*/) override {}
  void SetWindowStyle(bool /*popup*/, bool /*tool*/, bool /*stays_on_top*/) override {}
  void SetOwnerHandle(std::uintptr_t /*owner*/) override {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The events of one kind (painting, a window's showing); answers whether the event is taken.
  virtual bool KindEvent(QObject* /*watched*/, QEvent* /*event*/) { return false; }
  // Types a text at the caret of a field that is not read-only.
  virtual void Insert(const QString& /*text*/) {}

  template <class W>
  W* As() const {
    return static_cast<W*>(widget_.data());
  }

  tControlKind kind_;
  QPointer<QWidget> widget_;
  tControlEvents* events_;
  // Set while the program changes what the operator could change: no notice goes up.
  bool setting_ = false;
  QString caption_;

 private:
  bool KeyEvent(QObject* watched, QEvent* event);
  bool FocusEvent(QObject* watched, QEvent* event);
  bool MouseEvent(QEvent* event);
  // Keys go to the control with the focus in its window (the window itself when none has it);
  // a key its parents see again on its way up is not handed up twice.
  bool IsKeyTarget() const;
  // Sends an event to the widget past this filter.
  void Deliver(QEvent* event);
  // Key-down first, then the character; what the neutral control leaves goes to the widget.
  bool KeyPress(QKeyEvent* key);
  // Offers the character; answers whether the widget must not see the key.
  bool TypeChar(QKeyEvent* key, const QString& text);
};

// The control of each kind, made by the files of their kinds.
std::unique_ptr<QtControl> NewQtForm(tControlEvents* events);
std::unique_ptr<QtControl> NewQtLineEdit(tControlKind kind, QWidget* parent,
                                         tControlEvents* events);
std::unique_ptr<QtControl> NewQtMemo(QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtButton(QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtList(tControlKind kind, QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtHistory(QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtPainted(tControlKind kind, QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtLabel(tControlKind kind, QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtGroupBox(QWidget* parent, tControlEvents* events);
std::unique_ptr<QtControl> NewQtPageArea(QWidget* parent, tControlEvents* events);

}  // namespace transit
