// Type-ahead for the Qt toolkit: the keys the X server already sent while the plug-in was busy
// are taken from the queue before a new window opens, and given to the form they were typed at
// once the code that opened the window has finished.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <vector>

#include "forms/qt/qt_toolkit.h"

namespace transit {

namespace {

class QtHeldKeys final : public QObject, public tHeldKeys {
 public:
  explicit QtHeldKeys(QWidget* form) : form_(form) {
    qApp->installEventFilter(this);
    QGuiApplication::sync();
    qApp->removeEventFilter(this);
  }

  void Release() override {
    if (keys_.empty() || form_ == nullptr) return;
    QMetaObject::invokeMethod(
        form_,
        [form = form_, keys = std::move(keys_)] {
          for (const Key& key : keys) {
            if (form == nullptr || !form->isVisible()) return;
            QWidget* target = form->focusWidget() != nullptr ? form->focusWidget() : form.data();
            QKeyEvent event(key.type, key.key, key.modifiers, key.text, key.repeat);
            QCoreApplication::sendEvent(target, &event);
          }
        },
        Qt::QueuedConnection);
    keys_.clear();
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
      event->accept();  // no shortcut acts on a held key
      return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Taken where it is first seen (the window), so it goes no further.
    const auto* key = static_cast<const QKeyEvent*>(event);
    keys_.push_back({type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
    return true;
  }

 private:
  struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool repeat;
  };
  QPointer<QWidget> form_;
  std::vector<Key> keys_;
};

}  // namespace

std::unique_ptr<tHeldKeys> QtToolkit::HoldTypeAhead(tNativeControl* form) {
  QWidget* widget = WidgetOf(form);
  if (widget == nullptr) return nullptr;
  return std::make_unique<QtHeldKeys>(widget->window());
}

}  // namespace transit
