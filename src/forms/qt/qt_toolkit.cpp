/*
 * Implements the forms' toolkit on Qt. Create picks a control class for each kind and hands the
 * new widget to its parent control, while timers, modal loops, screen metrics and key state map
 * directly onto Qt calls. Focus changes reported by the application go through OnFocusChanged,
 * which passes on each side's control and form events. One instance lives in g_toolkit, parented
 * to qApp so it goes with the application; its destroyed hook clears the pointer.
 */
#include "forms/qt/qt_toolkit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWindow>
#include <utility>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_loops.h"
#include "forms/qt/qt_text.h"
#include "forms/ui/focus_notice.h"

namespace transit {

namespace {

std::unique_ptr<QtControl> NewControl(tControlKind kind, QWidget* parent, tControlEvents* events) {
  // A form gets no parent widget, so it becomes a top-level window.
  switch (kind) {
    case tControlKind::kForm:
      return NewQtForm(events);
    case tControlKind::kPanel:
    case tControlKind::kTabSet:
      return NewQtPainted(kind, parent, events);
    case tControlKind::kLabel:
    case tControlKind::kImage:
      return NewQtLabel(kind, parent, events);
    case tControlKind::kEdit:
    case tControlKind::kMaskEdit:
      return NewQtLineEdit(kind, parent, events);
    case tControlKind::kListBox:
    case tControlKind::kCheckListBox:
      return NewQtList(kind, parent, events);
    case tControlKind::kMemo:
      return NewQtMemo(parent, events);
    case tControlKind::kHistoryView:
      return NewQtHistory(parent, events);
    case tControlKind::kPageArea:
      return NewQtPageArea(parent, events);
    case tControlKind::kButton:
      return NewQtButton(parent, events);
    case tControlKind::kGroupBox:
      return NewQtGroupBox(parent, events);
  }
  // Any kind the switch does not name falls back to a painted widget.
  return NewQtPainted(kind, parent, events);
}

tControlEvents* FormEventsOf(const QWidget* widget) {
  // The form found is the widget's top-level window; a null widget, or a window that stands for no
  // control, gives nullptr.
  auto* form = dynamic_cast<QtControl*>(ControlOfWidget(widget ? widget->window() : nullptr));
  return form != nullptr ? form->Events() : nullptr;
}

// The installed Qt toolkit; it goes with the application, whose focus notification it hears.
QtToolkit* g_toolkit = nullptr;

}  // namespace

QWidget* WidgetOf(tNativeControl* control) {
  auto* qt = dynamic_cast<QtControl*>(control);
  return qt != nullptr ? qt->Widget() : nullptr;
}

QtToolkit::QtToolkit() {
  QObject::connect(qApp, &QApplication::focusChanged, this, &QtToolkit::OnFocusChanged);
}

QtToolkit::~QtToolkit() {
  // Clears the installed toolkit only when it is this one, so a toolkit installed later stays in
  // place.
  if (HasToolkit() && &Toolkit() == this) SetToolkit(nullptr);
}

std::unique_ptr<tNativeControl> QtToolkit::Create(tControlKind kind, tNativeControl* parent,
                                                  tControlEvents* events) {
  // A null parent, or one from another toolkit, leaves the new widget without a parent.
  auto* parent_control = dynamic_cast<QtControl*>(parent);
  // A child goes with its parent widget; a window goes with its control.
  std::unique_ptr<QtControl> control =
      NewControl(kind, parent_control != nullptr ? parent_control->Widget() : nullptr, events);
  // Adopt runs after creation so that a container can place the child itself, as the page area
  // does when it adds each child as a page.
  if (parent_control != nullptr) parent_control->Adopt(control->Widget());
  return control;
}

std::unique_ptr<tNativeTimer> QtToolkit::CreateTimer(std::function<void()> on_timer) {
  return std::make_unique<QtTimer>(std::move(on_timer));
}

std::unique_ptr<tModalLoop> QtToolkit::CreateModalLoop() {
  return std::make_unique<QtModalLoop>();
}

tRect QtToolkit::ScreenRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen, a fixed size of 1024 by 768 is reported.
  if (screen == nullptr) return {0, 0, 1024, 768};
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

int QtToolkit::ScreenDpi() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Reports 96 when there is no screen.
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
}

tPoint QtToolkit::TextExtent(const tFont& font, std::string_view text) const {
  const QFontMetrics metrics(ToQFont(font));
  // The width is the advance of the converted text; the height is the font's line height, whatever
  // the text.
  return {metrics.horizontalAdvance(FromCp1251(text)), metrics.height()};
}

bool QtToolkit::KeyDownNow(std::uint16_t key) const {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  // Only Shift, Control and Alt (PT_VK_MENU) can be answered from the modifier state; any other
  // key reports as up.
  switch (key) {
    case PT_VK_SHIFT:
      return held & Qt::ShiftModifier;
    case PT_VK_CONTROL:
      return held & Qt::ControlModifier;
    case PT_VK_MENU:
      return held & Qt::AltModifier;
    default:
      return false;
  }
}

tNativeControl* QtToolkit::FocusedControl() const {
  return ControlOfWidget(QApplication::focusWidget());
}

tNativeControl* QtToolkit::ActivationTaker() const {
  // Qt names the new focus window before it tells the old one it is no longer active.
  const QWindow* window = QGuiApplication::focusWindow();
  if (window == nullptr) return nullptr;
  // Finds the top-level widget whose native window is the focus window.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) return ControlOfWidget(top);
  }
  return nullptr;
}

void QtToolkit::OnFocusChanged(QWidget* old_widget, QWidget* now) {
  // Either side may be null, as when focus comes from or goes to no widget.
  ui::TellFocusMoved(ControlOfWidget(old_widget), FormEventsOf(old_widget), ControlOfWidget(now),
                     FormEventsOf(now));
}

QtToolkit& InstallQtToolkit() {
  // Later calls reuse the same instance and only install it again.
  if (g_toolkit == nullptr) {
    g_toolkit = new QtToolkit;
    // Clears the pointer however the toolkit goes, whether through RemoveQtToolkit or with qApp.
    QObject::connect(g_toolkit, &QObject::destroyed, [] { g_toolkit = nullptr; });
    g_toolkit->setParent(qApp);
  }
  SetToolkit(g_toolkit);
  return *g_toolkit;
}

void RemoveQtToolkit() {
  // Deleting a null pointer does nothing when no toolkit exists.
  delete g_toolkit;  // uninstalls itself
}

}  // namespace transit
