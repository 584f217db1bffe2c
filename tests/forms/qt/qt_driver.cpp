// The form tests' driver over Qt widgets: controls are found by object name, keys go through
// the window system as QTest sends them.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <map>
#include <memory>

#include "../driver.h"
#include "../test_app.h"
#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/qt/virtual_keys.h"

namespace transit::test {

namespace {

// Converts the grab to 32-bit RGB and copies it into the flat pixel vector row after row, y outer
// and x inner, so the vector holds Width × Height values. The mask drops the alpha byte of each
// QRgb and keeps only red, green and blue.
tImage ImageOf(const QImage& grabbed) {
  const QImage rgb = grabbed.convertToFormat(QImage::Format_RGB32);
  tImage image;
  image.Width = rgb.width();
  image.Height = rgb.height();
  // The product is taken in std::size_t so a large image cannot overflow int, and reserving it up
  // front avoids reallocation during the push_back loop.
  image.Pixels.reserve(static_cast<std::size_t>(image.Width) *
                       static_cast<std::size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) image.Pixels.push_back(rgb.pixel(x, y) & 0xFFFFFFu);
  }
  return image;
}

// Counts the posted events that reach a window or its widgets.
class EventCounter : public QObject {
 public:
  explicit EventCounter(QWidget* window) : window_(window) {}
  // Counts each event whose target is the window itself or one of its descendants, and counts
  // UpdateLater events once more as repaints. Returning false lets every event go on to its
  // target, so counting never changes what the widgets receive. With a null window nothing is
  // counted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (window_ != nullptr && widget != nullptr &&
        (widget == window_ || window_->isAncestorOf(widget))) {
      ++count.Total;
      if (event->type() == QEvent::UpdateLater) ++count.Repaints;
    }
    return false;
  }
  tEventCount count;

 private:
  QWidget* window_;
};

// Implements tFormDriver over Qt: Window turns an id into a top-level widget, Find looks up a
// control by object name inside it, and the other methods drive the result with QTest or with
// events sent directly. Widgets made by OpenHostWindow are owned by host_windows_.
class QtDriver final : public tFormDriver {
 public:
  void InstallToolkit() override { InstallQtToolkit(); }
  void Activate(tWindowId window) override {
    if (QWidget* w = Window(window)) ShowActive(w);
  }
  bool Has(tWindowId window, std::string_view name) override {
    return Find(window, name) != nullptr;
  }
  void Focus(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    if (control == nullptr) return;
    control->setFocus(Qt::MouseFocusReason);
    // Focus can arrive later through the window system, so this keeps processing events for up to
    // 2000 ms until the control reports focus, and fails the test if it never does.
    QTRY_VERIFY_WITH_TIMEOUT(control->hasFocus(), 2000);
  }
  void SelectAll(tWindowId window, std::string_view name) override {
    if (auto* edit = qobject_cast<QLineEdit*>(Find(window, name))) edit->selectAll();
  }
  void Press(tWindowId window, std::uint16_t key, std::int32_t shift) override {
    QWidget* w = Window(window);
    if (w == nullptr) return;
    // Shift with Tab is sent as Key_Backtab because Qt reports a backward tab as that key. The
    // click goes to the widget's QWindow, so it takes the window-system path to whichever widget
    // has focus.
    Qt::Key qt_key = static_cast<Qt::Key>(QtKeyOf(key));
    if (key == PT_VK_TAB && (shift & PT_SHIFT_SHIFT)) qt_key = Qt::Key_Backtab;
    QTest::keyClick(w->windowHandle(), qt_key, ModifiersOf(shift));
  }
  void Type(tWindowId window, std::string_view text) override {
    QWidget* w = Window(window);
    if (w != nullptr) test::Type(w, FromCp1251(text));
  }
  void TypeChar(tWindowId window, char ch, std::int32_t shift) override {
    QWidget* w = Window(window);
    if (w == nullptr) return;
    // The single CP1251 byte becomes a QString. The key code is the Unicode value of its
    // upper-case form, so 'a' is sent as Qt key 'A' with the text "a".
    const QString text = FromCp1251(std::string_view(&ch, 1));
    KeyText(w, static_cast<Qt::Key>(text.toUpper().at(0).unicode()), text, ModifiersOf(shift));
  }
  void Click(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    if (control != nullptr) QTest::mouseClick(control, Qt::LeftButton);
  }
  void RightClick(tWindowId window, std::string_view name, int x, int y) override {
    QWidget* control = Find(window, name);
    if (control == nullptr) return;
    // The event has a mouse reason and the point (x, y) in control coordinates, with the global
    // point mapped through the control. sendEvent delivers it synchronously, so the control's menu
    // handling runs before this returns.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(x, y),
                            control->mapToGlobal(QPoint(x, y)));
    QApplication::sendEvent(control, &click);
  }
  std::vector<std::string> MenuRows() override {
    std::vector<std::string> rows;
    // Rows are read only when the active popup is a QMenu; otherwise the list is empty.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* action : menu->actions()) rows.push_back(ToCp1251(action->text()));
    }
    return rows;
  }
  std::string Text(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    if (control == nullptr) return {};
    // A control the toolkit wraps answers its own Text. Otherwise the text depends on the widget
    // kind (line edit, plain text edit, label), with the window title as the last resort, each
    // converted to CP1251.
    if (tNativeControl* native = ControlOfWidget(control)) return native->Text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return ToCp1251(edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
      return ToCp1251(memo->toPlainText());
    }
    if (auto* label = qobject_cast<QLabel*>(control)) return ToCp1251(label->text());
    return ToCp1251(control->windowTitle());
  }
  std::vector<std::string> Items(tWindowId window, std::string_view name) override {
    std::vector<std::string> items;
    auto* list = qobject_cast<QListWidget*>(Find(window, name));
    if (list == nullptr) return items;
    for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1251(list->item(i)->text()));
    return items;
  }
  bool IsEnabled(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    return control != nullptr && control->isEnabled();
  }
  bool IsVisible(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    return control != nullptr && control->isVisible();
  }
  bool HasFocus(tWindowId window, std::string_view name) override {
    QWidget* control = Find(window, name);
    return control != nullptr && control->hasFocus();
  }
  std::string FocusedName() override {
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName().toStdString() : std::string();
  }
  tWindowId ModalWindow() override {
    QWidget* modal = QApplication::activeModalWidget();
    // 0 stands for no modal window. The same 0, when passed back to Window, picks whatever is
    // active.
    return modal != nullptr ? static_cast<tWindowId>(modal->winId()) : 0;
  }
  void Process() override { QApplication::processEvents(); }
  // The filter is installed on the application so it sees events for every object. It is removed
  // before returning because the counter lives on the stack and must not be left installed after
  // it is destroyed.
  tEventCount ProcessCounting(tWindowId window) override {
    EventCounter counter(Window(window));
    qApp->installEventFilter(&counter);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    return counter.count;
  }
  void Post(std::function<void()> action) override {
    // The queued invocation runs the action from a later pass of the event loop, not from inside
    // this call.
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
  }
  void Wait(int milliseconds) override { QTest::qWait(milliseconds); }
  bool SaveImage(tWindowId window, std::string_view file_name) override {
    QWidget* w = Window(window);
    // Returns false when the window is unknown or the save fails.
    return w != nullptr && w->grab().save(ArtifactPath(QString::fromUtf8(
                               file_name.data(), static_cast<qsizetype>(file_name.size()))));
  }
  // A control's part of what the window's screen holds (a scrolled view's viewport); the window
  // as it draws itself for an empty name.
  tImage Grab(tWindowId window, std::string_view name) override {
    // A named control's pixels are cut from the screen's capture of the whole window, not from the
    // widget's own rendering. The cut rectangle is the control's origin mapped into window
    // coordinates, with the control's size.
    QWidget* w = Window(window);
    if (w == nullptr) return {};
    if (name.empty()) return ImageOf(w->grab().toImage());
    QWidget* control = Find(window, name);
    if (control == nullptr) return {};
    if (auto* scrolled = qobject_cast<QAbstractScrollArea*>(control))
      control = scrolled->viewport();
    const QImage screen = w->screen()->grabWindow(w->winId()).toImage();
    return ImageOf(screen.copy(QRect(control->mapTo(w, QPoint(0, 0)), control->size())));
  }
  bool SaveImage(const tImage& image, std::string_view file_name) override {
    // Each pixel gets an opaque alpha byte ORed in, matching the 0xFFRRGGBB values that
    // Format_RGB32 holds.
    if (image.Empty()) return false;
    QImage out(image.Width, image.Height, QImage::Format_RGB32);
    for (int y = 0; y < image.Height; ++y) {
      for (int x = 0; x < image.Width; ++x) out.setPixel(x, y, 0xFF000000u | image.At(x, y));
    }
    return out.save(ArtifactPath(
        QString::fromUtf8(file_name.data(), static_cast<qsizetype>(file_name.size()))));
  }

  // The form with popups of its own painted where they stand on the screen.
  tImage GrabWindows(const std::vector<tWindowId>& windows) override {
    // The canvas covers the union of the frame geometries of every id that resolves to a window;
    // unknown ids are skipped. Uncovered parts stay dark gray. Each window is drawn at its offset
    // from the union's corner: with windows at (100,100) and (150,300), the second lands at
    // (50,200).
    QRect area;
    std::vector<QWidget*> shown;
    for (const tWindowId id : windows) {
      if (QWidget* w = Window(id)) {
        shown.push_back(w);
        area = area.united(w->frameGeometry());
      }
    }
    if (shown.empty()) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    for (QWidget* w : shown) painter.drawPixmap(w->pos() - area.topLeft(), w->grab());
    // Painting must be ended before ImageOf reads the image.
    painter.end();
    return ImageOf(image);
  }
  tWindowId OpenHostWindow() override {
    // The id is the native window id. The map owns the widget, so erasing its entry in
    // CloseHostWindow destroys it; an id that is not in the map is ignored.
    auto window = std::make_unique<QWidget>();
    ShowActive(window.get());
    const auto id = static_cast<tWindowId>(window->winId());
    host_windows_[id] = std::move(window);
    return id;
  }
  void CloseHostWindow(tWindowId window) override { host_windows_.erase(window); }
  void Minimise(tWindowId window, bool minimised) override {
    if (QWidget* w = Window(window)) {
      w->setWindowState(minimised ? Qt::WindowMinimized : Qt::WindowNoState);
    }
    // Pending events are processed so the state change has taken effect before the caller checks
    // the window.
    Process();
  }

 private:
  std::map<tWindowId, std::unique_ptr<QWidget>> host_windows_;

  // Id 0 means the window in use: an active popup first, then the active modal widget, then the
  // active window. Other ids are compared with internalWinId, which, unlike winId, does not create
  // a native handle for widgets that have none.
  static QWidget* Window(tWindowId window) {
    if (window == 0) {
      if (QWidget* popup = QApplication::activePopupWidget()) return popup;
      QWidget* modal = QApplication::activeModalWidget();
      return modal != nullptr ? modal : QApplication::activeWindow();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->internalWinId() == static_cast<WId>(window)) return w;
    }
    return nullptr;
  }
  static QWidget* Find(tWindowId window, std::string_view name) {
    QWidget* w = Window(window);
    if (w == nullptr) return nullptr;
    // Names are read as Latin-1. The window matches by its own name before the recursive search,
    // which returns the first descendant with that name.
    const QString wanted = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    if (w->objectName() == wanted) return w;
    return w->findChild<QWidget*>(wanted);
  }
};

}  // namespace

tFormDriver& Driver() {
  // One driver serves the whole process and is created on first use.
  static QtDriver driver;
  return driver;
}

}  // namespace transit::test
