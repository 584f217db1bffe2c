// The forms' toolkit drawn with Qt 6 Widgets: every native control is a Qt widget, its events
// reach the neutral control through an event filter that runs before the widget's own handling.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "forms/toolkit.h"

namespace transit {

class QtToolkit final : public QObject, public tToolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  std::unique_ptr<tNativeControl> Create(tControlKind kind, tNativeControl* parent,
                                         tControlEvents* events) override;
  std::unique_ptr<tNativeTimer> CreateTimer(std::function<void()> on_timer) override;
  std::unique_ptr<tModalLoop> CreateModalLoop() override;
  int PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) override;
  tRect ScreenRect() const override;
  int ScreenDpi() const override;
  tPoint TextExtent(const tFont& font, std::string_view text) const override;
  bool KeyDownNow(std::uint16_t key) const override;
  tNativeControl* FocusedControl() const override;
  // In type_ahead.cpp.
  std::unique_ptr<tHeldKeys> HoldTypeAhead(tNativeControl* form) override;
  tNativeControl* ActivationTaker() const override;
  std::string ClipboardText() const override;
  void SetClipboardText(std::string_view text) override;

 private:
  void OnFocusChanged(QWidget* old_widget, QWidget* now);
};

// The Qt toolkit, created on first use and installed as the forms' toolkit. Needs a
// QApplication; goes with it at the latest.
QtToolkit& InstallQtToolkit();
// Uninstalls and destroys the Qt toolkit, when there is one. Every control it made is gone by
// then.
void RemoveQtToolkit();

// The widget behind a native control of the Qt toolkit (nullptr for none or another toolkit's).
QWidget* WidgetOf(tNativeControl* control);
// The native control a widget stands for, or nullptr.
tNativeControl* ControlOfWidget(const QWidget* widget);

}  // namespace transit
