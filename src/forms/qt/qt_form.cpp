// The form's window: a top-level widget that hears the host's page message, shows modally, takes
// a shape and an owner, and hands its showing, activation and closing up.
#include <QCoreApplication>
#include <QEvent>
#include <QRegion>
#include <QWindow>
#include <functional>
#include <optional>

#include "forms/qt/native_page.h"
#include "forms/qt/qt_control.h"

namespace transit {

namespace {

// A form's window: it hears the page message the host sends to its native window.
class FormWidget final : public QWidget {
 public:
  FormWidget() : QWidget(nullptr, Qt::Window) {}
  std::function<void(bool forward)> OnPage;

 protected:
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override {
    const std::optional<bool> forward =
        PageMessageDirection(type, message, static_cast<WireHandle>(internalWinId()));
    if (forward.has_value() && OnPage) {
      OnPage(*forward);
      return true;
    }
    return QWidget::nativeEvent(type, message, result);
  }
};

class QtForm final : public QtControl {
 public:
  QtForm(FormWidget* window, tControlEvents* events)
      : QtControl(tControlKind::kForm, window, events), window_(window) {
    window_->OnPage = [this](bool forward) { events_->PageMessage(forward); };
  }
  ~QtForm() override {
    if (window_ != nullptr) window_->OnPage = nullptr;
  }

  std::uintptr_t NativeHandle() override { return static_cast<std::uintptr_t>(widget_->winId()); }
  void Show(bool activate) override {
    widget_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    widget_->show();
    if (activate) Activate();
  }
  void Hide() override { widget_->hide(); }
  void Activate() override {
    widget_->raise();
    widget_->activateWindow();
  }
  bool IsActive() const override { return widget_->isActiveWindow(); }
  void SetModal(bool modal) override;
  void SetShape(const std::vector<tRect>& rects) override;
  void SetWindowStyle(bool popup, bool tool, bool stays_on_top) override {
    Qt::WindowFlags flags =
        popup ? Qt::Popup | Qt::FramelessWindowHint : (tool ? Qt::Tool : Qt::Window);
    if (stays_on_top) flags |= Qt::WindowStaysOnTopHint;
    widget_->setWindowFlags(flags);
  }
  void SetOwnerHandle(std::uintptr_t owner) override;

 protected:
  bool KindEvent(QObject* watched, QEvent* event) override;

 private:
  void HiddenByProgram();

  QPointer<FormWidget> window_;
  std::unique_ptr<QWindow> owner_window_;
};

void QtForm::SetModal(bool modal) {
  // A window shown modally that is not a popup is a dialog: a caption with a close box and a
  // size the operator cannot change.
  if (modal && widget_->windowType() != Qt::Popup) {
    const Qt::WindowFlags on_top = widget_->windowFlags() & Qt::WindowStaysOnTopHint;
    widget_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | on_top);
    widget_->setFixedSize(widget_->size());
  }
  widget_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void QtForm::SetShape(const std::vector<tRect>& rects) {
  QRegion region;
  for (const tRect& r : rects) region += QRect(r.Left, r.Top, r.Width, r.Height);
  // A shaped window has no frame: its client area is the whole window.
  if (!region.isEmpty() && !(widget_->windowFlags() & Qt::FramelessWindowHint)) {
    widget_->setWindowFlags(widget_->windowFlags() | Qt::FramelessWindowHint);
  }
  if (region.isEmpty()) {
    widget_->clearMask();
  } else {
    widget_->setMask(region);
  }
}

void QtForm::SetOwnerHandle(std::uintptr_t owner) {
  if (owner == 0) return;
  widget_->winId();
  if (QWindow* window = widget_->windowHandle()) {
    // The foreign window stands for the owner while this control lives; made once per owner.
    if (owner_window_ == nullptr || owner_window_->winId() != static_cast<WId>(owner)) {
      owner_window_.reset(QWindow::fromWinId(static_cast<WId>(owner)));
    }
    window->setTransientParent(owner_window_.get());
  }
}

bool QtForm::KindEvent(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  switch (event->type()) {
    // What the window system does on its own (minimising, restoring) is no showing or hiding of
    // the form.
    case QEvent::Show:
      if (!event->spontaneous()) events_->Shown();
      return false;
    case QEvent::Hide:
      if (!event->spontaneous()) HiddenByProgram();
      return false;
    case QEvent::WindowActivate:
      events_->Activated();
      return false;
    case QEvent::WindowDeactivate:
      events_->Deactivated();
      return false;
    case QEvent::Close:
      if (events_->CloseQuery()) return false;
      event->ignore();
      return true;
    default:
      return false;
  }
}

void QtForm::HiddenByProgram() {
  // Showing posted a repaint to every widget; hidden, they would paint nothing, and a host that
  // runs no loop for a while would keep all of them, show after show.
  QCoreApplication::removePostedEvents(widget_, QEvent::UpdateLater);
  for (QWidget* child : widget_->findChildren<QWidget*>()) {
    QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
  }
  events_->Hidden();
}

}  // namespace

std::unique_ptr<QtControl> NewQtForm(tControlEvents* events) {
  return std::make_unique<QtForm>(new FormWidget, events);
}

}  // namespace transit
