#include "forms/qt/qt_toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "base/cp1251.h"
#include "forms/qt/native_page.h"
#include "forms/qt/qt_text.h"
#include "forms/qt/virtual_keys.h"
#include "forms/source_glyph.h"

namespace transit {

namespace {

const char kControlProperty[] = "transitNativeControl";
const char kTabOrderProperty[] = "transitTabOrder";

// The character a key event types: its printable text, or with Alt held (the system character)
// the key's own character when the event carries no text.
QString TypedText(const QKeyEvent* key) {
  const QString text = key->text();
  if (text.size() == 1 && text.at(0).isPrint()) return text;
  if ((key->modifiers() & Qt::AltModifier) && key->key() > 0 && key->key() < 0x10000 &&
      QChar(key->key()).isPrint()) {
    return QString(QChar(key->key()));
  }
  return {};
}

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

QColor ToQColor(tColor c) {
  return QColor(c.R, c.G, c.B);
}

QFont ToQFont(const tFont& font) {
  QString family;
  switch (font.Family) {
    case tFont::tFamily::kMono:
      family = QStringLiteral("Liberation Mono");
      break;
    case tFont::tFamily::kSans:
    case tFont::tFamily::kArial:
      family = QStringLiteral("Liberation Sans");
      break;
    case tFont::tFamily::kSymbol: {
      // The header glyphs are drawn as their Unicode equivalents, from faces that have them.
      QFont symbols;
      symbols.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
      symbols.setPixelSize(std::max(font.Pixels, 1));
      return symbols;
    }
  }
  QFont q(family);
  q.setPixelSize(std::max(font.Pixels, 1));
  q.setBold(font.Bold);
  q.setItalic(font.Italic);
  q.setUnderline(font.Underline);
  return q;
}

// A text of the symbol font (glyph codes) as drawn in `font`: each glyph's Unicode character,
// or its letter where the font and its fallbacks lack it.
QString SymbolText(std::string_view codes, const QFont& font) {
  QString shown;
  const QFontMetrics metrics(font);
  for (const char c : codes) {
    const auto code = static_cast<std::uint8_t>(c);
    const char32_t code_point = source_glyph::CodePoint(code);
    if (code_point == 0) continue;
    const char letter = source_glyph::Letter(code);
    shown += metrics.inFontUcs4(code_point) ? QString::fromUcs4(&code_point, 1)
                                            : FromCp1251(std::string_view(&letter, 1));
  }
  return shown;
}

Qt::Alignment ToQtAlignment(int alignment) {
  Qt::Alignment a;
  if (alignment & align::kRight)
    a |= Qt::AlignRight;
  else if (alignment & align::kHCenter)
    a |= Qt::AlignHCenter;
  else
    a |= Qt::AlignLeft;
  if (alignment & align::kBottom)
    a |= Qt::AlignBottom;
  else if (alignment & align::kVCenter)
    a |= Qt::AlignVCenter;
  else
    a |= Qt::AlignTop;
  return a;
}

tFocusReason FromQtReason(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
      return tFocusReason::kTab;
    case Qt::BacktabFocusReason:
      return tFocusReason::kBacktab;
    case Qt::MouseFocusReason:
      return tFocusReason::kMouse;
    case Qt::ShortcutFocusReason:
      return tFocusReason::kShortcut;
    case Qt::ActiveWindowFocusReason:
      return tFocusReason::kActiveWindow;
    case Qt::PopupFocusReason:
      return tFocusReason::kPopup;
    default:
      return tFocusReason::kOther;
  }
}

Qt::FocusReason ToQtReason(tFocusReason reason) {
  switch (reason) {
    case tFocusReason::kTab:
      return Qt::TabFocusReason;
    case tFocusReason::kBacktab:
      return Qt::BacktabFocusReason;
    case tFocusReason::kMouse:
      return Qt::MouseFocusReason;
    case tFocusReason::kShortcut:
      return Qt::ShortcutFocusReason;
    case tFocusReason::kActiveWindow:
      return Qt::ActiveWindowFocusReason;
    case tFocusReason::kPopup:
      return Qt::PopupFocusReason;
    case tFocusReason::kOther:
      break;
  }
  return Qt::OtherFocusReason;
}

class QtCanvas final : public tCanvas {
 public:
  explicit QtCanvas(QPainter& painter) : painter_(painter) {}

  void FillRect(const tRect& rect, tColor color) override {
    painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width, rect.Height), ToQColor(color));
  }
  void Line(int x1, int y1, int x2, int y2, tColor color) override {
    painter_.setPen(ToQColor(color));
    painter_.drawLine(x1, y1, x2, y2);
  }
  void Text(const tRect& rect, std::string_view text, const tFont& font, tColor color,
            int alignment, bool accelerator) override {
    painter_.setFont(ToQFont(font));
    painter_.setPen(ToQColor(color));
    int flags = static_cast<int>(ToQtAlignment(alignment));
    if (alignment & align::kWordBreak) flags |= Qt::TextWordWrap;
    if (accelerator) flags |= Qt::TextShowMnemonic;
    painter_.drawText(QRect(rect.Left, rect.Top, rect.Width, rect.Height), flags, FromCp1251(text));
  }

 private:
  QPainter& painter_;
};

// One native control: the widget, and the filter that hands its events up first.
class QtControl final : public QObject, public tNativeControl {
 public:
  QtControl(tControlKind kind, QWidget* widget, tControlEvents* events)
      : kind_(kind), widget_(widget), events_(events) {
    widget_->setProperty(
        kControlProperty,
        QVariant::fromValue(static_cast<void*>(static_cast<tNativeControl*>(this))));
    widget_->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) {
      area->viewport()->installEventFilter(this);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      QObject::connect(edit, &QLineEdit::textEdited, this, [this] { events_->Changed(); });
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_);
               memo != nullptr && kind_ == tControlKind::kMemo) {
      QObject::connect(memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!setting_) events_->Changed();
      });
    } else if (auto* list = qobject_cast<QListWidget*>(widget_)) {
      QObject::connect(list, &QListWidget::currentRowChanged, this,
                       [this] { events_->SelectionChanged(); });
      QObject::connect(list, &QListWidget::itemChanged, this, [this] {
        if (!setting_) events_->SelectionChanged();
      });
      QObject::connect(list, &QListWidget::itemActivated, this, [this] { events_->Click(); });
    } else if (auto* button = qobject_cast<QPushButton*>(widget_)) {
      QObject::connect(button, &QPushButton::clicked, this, [this] { events_->Click(); });
    }
    if (auto* form = dynamic_cast<FormWidget*>(widget_.data())) {
      form->OnPage = [this](bool forward) { events_->PageMessage(forward); };
    }
  }

  ~QtControl() override {
    if (widget_ == nullptr) return;
    widget_->removeEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) {
      area->viewport()->removeEventFilter(this);
    }
    widget_->setProperty(kControlProperty, QVariant());
    if (auto* form = dynamic_cast<FormWidget*>(widget_.data())) form->OnPage = nullptr;
    // The widget goes with its control, a child too: the neutral controls destroy their
    // children first, and a control may be destroyed alone.
    delete widget_.data();
  }

  QWidget* Widget() const { return widget_; }
  tControlEvents* Events() const { return events_; }

  // ---- every kind
  void SetName(std::string_view name) override {
    widget_->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  std::string Name() const override { return widget_->objectName().toStdString(); }
  void SetGeometry(const tRect& r) override {
    widget_->setGeometry(r.Left, r.Top, r.Width, r.Height);
  }
  tRect Geometry() const override {
    const QRect g = widget_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  bool IsVisible() const override { return widget_->isVisible(); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  bool IsEnabled() const override { return widget_->isEnabled(); }
  void SetFont(const tFont& font) override {
    symbol_ = font.Family == tFont::tFamily::kSymbol;
    widget_->setFont(ToQFont(font));
  }
  void SetColor(tColorRole role, tColor color) override {
    QPalette pal = widget_->palette();
    const QColor c = ToQColor(color);
    switch (role) {
      case tColorRole::kBackground: {
        // A container's colour is its own background's: the text areas inside keep theirs. A
        // scrolled view's colour is its text area's: its scroll bars keep the surroundings'.
        const bool container = kind_ == tControlKind::kPanel || kind_ == tControlKind::kForm ||
                               kind_ == tControlKind::kGroupBox ||
                               kind_ == tControlKind::kPageArea || kind_ == tControlKind::kTabSet;
        if (qobject_cast<QAbstractScrollArea*>(widget_) == nullptr) {
          pal.setColor(QPalette::Window, c);
        }
        if (!container) pal.setColor(QPalette::Base, c);
        widget_->setAutoFillBackground(kind_ == tControlKind::kPanel ||
                                       kind_ == tControlKind::kForm);
        break;
      }
      case tColorRole::kText:
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        break;
      case tColorRole::kDisabledText:
        pal.setColor(QPalette::Disabled, QPalette::WindowText, c);
        pal.setColor(QPalette::Disabled, QPalette::Text, c);
        break;
    }
    widget_->setPalette(pal);
  }
  void SetText(std::string_view text) override {
    const QString q = FromCp1251(text);
    setting_ = true;
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      edit->setText(q);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      memo->setPlainText(q);
    } else if (auto* label = qobject_cast<QLabel*>(widget_)) {
      caption_ = q;
      if (symbol_) {
        label->setTextFormat(Qt::PlainText);
        label->setText(SymbolText(text, label->font()));
        setting_ = false;
        return;
      }
      const bool accelerator = q.contains(QLatin1Char('&'));
      label->setTextFormat(accelerator ? Qt::RichText : Qt::PlainText);
      label->setText(accelerator ? AcceleratorRichText(q) : q);
    } else if (auto* button = qobject_cast<QPushButton*>(widget_)) {
      button->setText(q);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget_)) {
      box->setTitle(q);
    } else {
      caption_ = q;
      widget_->setWindowTitle(q);
    }
    setting_ = false;
  }
  std::string Text() const override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return ToCp1251(edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      return ToCp1251(memo->toPlainText());
    }
    if (auto* button = qobject_cast<QPushButton*>(widget_)) return ToCp1251(button->text());
    if (auto* box = qobject_cast<QGroupBox*>(widget_)) return ToCp1251(box->title());
    return ToCp1251(caption_);
  }
  void SetTabStop(bool tab_stop) override {
    widget_->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  void SetTabOrder(int index) override {
    widget_->setProperty(kTabOrderProperty, index);
    QWidget* parent = widget_->parentWidget();
    if (parent == nullptr) return;
    // The placed siblings, chained in their order.
    std::vector<std::pair<int, QWidget*>> placed;
    for (QObject* child : parent->children()) {
      auto* sibling = qobject_cast<QWidget*>(child);
      if (sibling == nullptr) continue;
      const QVariant order = sibling->property(kTabOrderProperty);
      if (order.isValid()) placed.emplace_back(order.toInt(), sibling);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < placed.size(); ++i) {
      QWidget::setTabOrder(placed[i - 1].second, placed[i].second);
    }
  }
  void SendKey(std::uint16_t key, std::int32_t shift) override {
    const int qt_key = QtKeyOf(key);
    const Qt::KeyboardModifiers modifiers = ModifiersOf(shift);
    QString text;
    if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || qt_key == Qt::Key_Space) {
      text = QChar(qt_key);
    } else if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
      text = (modifiers & Qt::ShiftModifier) ? QChar(qt_key) : QChar(qt_key).toLower();
    }
    QKeyEvent event(QEvent::KeyPress, qt_key, modifiers, text);
    if (KeyPress(&event)) return;
    Deliver(&event);
  }
  void SetFocus(tFocusReason reason) override { widget_->setFocus(ToQtReason(reason)); }
  bool HasFocus() const override { return widget_->hasFocus(); }
  void Invalidate() override { widget_->update(); }
  std::uintptr_t NativeHandle() override {
    return kind_ == tControlKind::kForm ? static_cast<std::uintptr_t>(widget_->winId()) : 0;
  }

  // ---- edits and memos
  void SetReadOnly(bool read_only) override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setReadOnly(read_only);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) memo->setReadOnly(read_only);
  }
  void SetBorderless(bool borderless) override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setFrame(!borderless);
    if (auto* frame = qobject_cast<QFrame*>(widget_)) {
      if (borderless) frame->setFrameShape(QFrame::NoFrame);
    }
  }
  void SetSelection(int start, int length) override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      if (length == 0) {
        edit->deselect();
        edit->setCursorPosition(start);
      } else {
        edit->setSelection(start, length);
      }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      QTextCursor cursor = memo->textCursor();
      cursor.setPosition(start);
      cursor.setPosition(start + length, QTextCursor::KeepAnchor);
      memo->setTextCursor(cursor);
    }
  }
  int SelStart() const override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      return edit->hasSelectedText() ? static_cast<int>(edit->selectionStart())
                                     : edit->cursorPosition();
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      return memo->textCursor().selectionStart();
    }
    return 0;
  }
  int SelLength() const override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      return static_cast<int>(edit->selectedText().size());
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      const QTextCursor cursor = memo->textCursor();
      return cursor.selectionEnd() - cursor.selectionStart();
    }
    return 0;
  }
  void SetWantKeys(bool tabs, bool returns) override {
    want_returns_ = returns;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) memo->setTabChangesFocus(!tabs);
  }

  // ---- lists
  void SetItems(const std::vector<std::string>& items) override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    if (list == nullptr) return;
    setting_ = true;
    list->clear();
    for (const std::string& item : items) AddItemTo(list, item);
    setting_ = false;
  }
  void AddItem(std::string_view item) override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    if (list == nullptr) return;
    setting_ = true;
    AddItemTo(list, item);
    setting_ = false;
  }
  void DeleteItem(int index) override {
    if (auto* list = qobject_cast<QListWidget*>(widget_)) delete list->takeItem(index);
  }
  int ItemCount() const override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    return list != nullptr ? list->count() : 0;
  }
  std::string Item(int index) const override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
    return item != nullptr ? ToCp1251(item->text()) : std::string();
  }
  void SetItemIndex(int index) override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    if (list == nullptr) return;
    if (index < 0) {
      list->clearSelection();
      list->setCurrentItem(nullptr);
    } else {
      list->setCurrentRow(index);
    }
  }
  int ItemIndex() const override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    return list != nullptr ? list->currentRow() : -1;
  }
  void SetItemHeight(int pixels) override {
    item_height_ = pixels;
    auto* list = qobject_cast<QListWidget*>(widget_);
    if (list == nullptr) return;
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(0, pixels));
  }
  void SetChecked(int index, bool checked) override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
    if (item == nullptr) return;
    setting_ = true;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    setting_ = false;
  }
  bool Checked(int index) const override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
    return item != nullptr && item->checkState() == Qt::Checked;
  }
  int ItemAt(tPoint point) const override {
    auto* list = qobject_cast<QListWidget*>(widget_);
    if (list == nullptr) return -1;
    QListWidgetItem* item = list->itemAt(list->viewport()->mapFrom(list, QPoint(point.X, point.Y)));
    return item != nullptr ? list->row(item) : -1;
  }
  void SetAlignment(int alignment) override {
    if (auto* label = qobject_cast<QLabel*>(widget_)) {
      label->setAlignment(ToQtAlignment(alignment));
      label->setWordWrap((alignment & align::kWordBreak) != 0);
    }
  }
  void SetDefault(bool is_default) override {
    if (auto* button = qobject_cast<QPushButton*>(widget_)) button->setDefault(is_default);
  }
  void SetModal(bool modal) override {
    if (!widget_->isWindow()) return;
    // A window shown modally that is not a popup is a dialog: a caption with a close box and a
    // size the operator cannot change.
    if (modal && widget_->windowType() != Qt::Popup) {
      const Qt::WindowFlags on_top = widget_->windowFlags() & Qt::WindowStaysOnTopHint;
      widget_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              on_top);
      widget_->setFixedSize(widget_->size());
    }
    widget_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  }
  void SetTabStops(const std::vector<int>& stops) override {
    if (stops.empty()) return;
    if (auto* list = qobject_cast<QListWidget*>(widget_)) {
      list->setProperty("transitTabStop", stops.front());
    }
  }

  // ---- history view
  void SetLines(const std::vector<tTextLine>& lines) override { ShowLines(lines, true); }
  void AppendLines(const std::vector<tTextLine>& lines) override { ShowLines(lines, false); }
  void ScrollToEnd() override {
    auto* view = qobject_cast<QPlainTextEdit*>(widget_);
    if (view == nullptr || kind_ != tControlKind::kHistoryView) return;
    // The caret at the end, scrolled into view.
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
  }

  // ---- page area
  void SetCurrentPage(tNativeControl* page) override {
    auto* stack = qobject_cast<QStackedWidget*>(widget_);
    QWidget* widget = WidgetOf(page);
    if (stack != nullptr && widget != nullptr) stack->setCurrentWidget(widget);
  }

  // ---- image
  void SetIcon(tIcon icon) override {
    auto* label = qobject_cast<QLabel*>(widget_);
    if (label == nullptr) return;
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (icon) {
      case tIcon::kNone:
        label->clear();
        return;
      case tIcon::kWarning:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
      case tIcon::kError:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
      case tIcon::kInformation:
        break;
      case tIcon::kQuestion:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    }
    label->setPixmap(label->style()->standardIcon(pixmap).pixmap(32, 32));
  }

  // ---- form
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
  void SetShape(const std::vector<tRect>& rects) override {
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
  void SetWindowStyle(bool popup, bool tool, bool stays_on_top) override {
    Qt::WindowFlags flags =
        popup ? Qt::Popup | Qt::FramelessWindowHint : (tool ? Qt::Tool : Qt::Window);
    if (stays_on_top) flags |= Qt::WindowStaysOnTopHint;
    widget_->setWindowFlags(flags);
  }
  void SetOwnerHandle(std::uintptr_t owner) override {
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
  tPoint ClientToScreen(tPoint point) const override {
    const QPoint p = widget_->mapToGlobal(QPoint(point.X, point.Y));
    return {p.x(), p.y()};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (widget_ == nullptr) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        return watched == widget_ && IsKeyTarget() && KeyPress(static_cast<QKeyEvent*>(event));
      case QEvent::KeyRelease: {
        if (watched != widget_ || !IsKeyTarget()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        tKeyEvent up{VirtualKeyOf(key->key()),
                     ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons()),
                     key->isAutoRepeat(), false};
        return events_->KeyUp(up) || up.Handled;
      }
      case QEvent::FocusIn: {
        if (watched != widget_) return false;
        // The control takes the focus first (an edit entered with Tab selects its text, a list
        // gets its current row), then the neutral control hears of the entry and may change that.
        const tFocusReason reason = FromQtReason(static_cast<QFocusEvent*>(event)->reason());
        static_cast<QObject*>(widget_)->event(event);
        events_->FocusIn(reason);
        return true;
      }
      case QEvent::FocusOut:
        if (watched == widget_) {
          events_->FocusOut(FromQtReason(static_cast<QFocusEvent*>(event)->reason()));
        }
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        tMouseEvent m;
        m.Kind = event->type() == QEvent::MouseButtonPress     ? tMouseEvent::tKind::kPress
                 : event->type() == QEvent::MouseButtonRelease ? tMouseEvent::tKind::kRelease
                                                               : tMouseEvent::tKind::kDoubleClick;
        const QPoint local = widget_->mapFromGlobal(mouse->globalPosition().toPoint());
        m.X = local.x();
        m.Y = local.y();
        m.ScreenX = static_cast<int>(mouse->globalPosition().x());
        m.ScreenY = static_cast<int>(mouse->globalPosition().y());
        m.Shift = ShiftFlagsOf(mouse->modifiers(), mouse->buttons() | mouse->button());
        return events_->Mouse(m);
      }
      case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        tMouseEvent m;
        m.Kind = tMouseEvent::tKind::kContextMenu;
        m.X = menu->pos().x();
        m.Y = menu->pos().y();
        m.ScreenX = menu->globalPos().x();
        m.ScreenY = menu->globalPos().y();
        return events_->Mouse(m);
      }
      case QEvent::Paint:
        if (watched == widget_ &&
            (kind_ == tControlKind::kPanel || kind_ == tControlKind::kTabSet)) {
          QPainter painter(widget_);
          QtCanvas canvas(painter);
          events_->Paint(canvas);
          return true;
        }
        return false;
      case QEvent::Resize:
        if (watched == widget_) events_->Resized();
        return false;
      // What the window system does on its own (minimising, restoring) is no showing or hiding
      // of the form.
      case QEvent::Show:
        if (watched == widget_ && kind_ == tControlKind::kForm && !event->spontaneous()) {
          events_->Shown();
        }
        return false;
      case QEvent::Hide:
        if (watched == widget_ && kind_ == tControlKind::kForm && !event->spontaneous()) {
          // Showing posted a repaint to every widget; hidden, they would paint nothing, and a
          // host that runs no loop for a while would keep all of them, show after show.
          QCoreApplication::removePostedEvents(widget_, QEvent::UpdateLater);
          for (QWidget* child : widget_->findChildren<QWidget*>()) {
            QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
          }
          events_->Hidden();
        }
        return false;
      case QEvent::WindowActivate:
        if (watched == widget_) events_->Activated();
        return false;
      case QEvent::WindowDeactivate:
        if (watched == widget_) events_->Deactivated();
        return false;
      case QEvent::Close:
        if (watched == widget_ && !events_->CloseQuery()) {
          event->ignore();
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  // Keys go to the control with the focus in its window (the window itself when none has it);
  // a key its parents see again on its way up is not handed up twice.
  bool IsKeyTarget() const {
    const QWidget* focus = widget_->window()->focusWidget();
    return focus != nullptr ? focus == widget_ : widget_->isWindow();
  }

  // Sends an event to the widget past this filter.
  void Deliver(QEvent* event) {
    widget_->removeEventFilter(this);
    QApplication::sendEvent(widget_, event);
    if (widget_ != nullptr) widget_->installEventFilter(this);
  }

  // Key-down first, then the character; what the neutral control leaves goes to the widget.
  bool KeyPress(QKeyEvent* key) {
    tKeyEvent down{VirtualKeyOf(key->key()),
                   ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons()),
                   key->isAutoRepeat(), false};
    const std::uint16_t code = down.Key;
    if (events_->KeyDown(down) || down.Handled) return true;
    // A key the neutral control set to 0 is taken; a key without a code was never one.
    const bool taken = down.Key == 0 && code != 0;
    const QString text = TypedText(key);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
      // The system character: offered with Alt in its flags, never typed by the widget.
      if (text.isEmpty()) return taken;
      const std::string cp = ToCp1251(text);
      tCharEvent ch{cp.empty() ? '\0' : cp.front(),
                    ShiftFlagsOf(modifiers, QApplication::mouseButtons())};
      return events_->Char(ch) || taken;
    }
    const bool has_char =
        !text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
    if (taken) {
      // The key is taken; its character may still be typed, as a separate message would.
      if (has_char && !TypeChar(key, text)) Insert(text);
      return true;
    }
    if (!has_char) return false;
    return TypeChar(key, text);
  }

  // Offers the character; answers whether the widget must not see the key.
  bool TypeChar(QKeyEvent* key, const QString& text) {
    const std::string cp = ToCp1251(text);
    tCharEvent ch{cp.empty() ? '\0' : cp.front(),
                  ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons())};
    if (events_->Char(ch)) return true;
    if (ch.Char == 0) return true;
    const QString typed = FromCp1251(std::string_view(&ch.Char, 1));
    if (typed == text) return false;
    QKeyEvent changed(key->type(), key->key(), key->modifiers(), typed, key->isAutoRepeat(),
                      static_cast<quint16>(key->count()));
    Deliver(&changed);
    return true;
  }

  // Types a text at the caret of an edit or memo that is not read-only.
  void Insert(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
      if (!edit->isReadOnly()) edit->insert(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_)) {
      if (!memo->isReadOnly()) memo->insertPlainText(text);
    }
  }

  void AddItemTo(QListWidget* list, std::string_view text) {
    auto* item = new QListWidgetItem(FromCp1251(text), list);
    item->setSizeHint(QSize(0, item_height_));
    if (kind_ == tControlKind::kCheckListBox) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }

  tControlKind kind_;
  QPointer<QWidget> widget_;
  std::unique_ptr<QWindow> owner_window_;
  tControlEvents* events_;
  bool setting_ = false;
  bool want_returns_ = true;
  int item_height_ = 16;
  // The history view's lines, laid out at once.
  void ShowLines(const std::vector<tTextLine>& lines, bool replace) {
    auto* view = qobject_cast<QPlainTextEdit*>(widget_);
    if (view == nullptr || kind_ != tControlKind::kHistoryView) return;
    view->setUpdatesEnabled(false);
    if (replace) view->clear();
    AppendTextLines(view->document(), lines);
    // Always back on: a listing made while the pages switch must not keep that state for good.
    view->setUpdatesEnabled(true);
  }

  QString caption_;
  // The font is the symbol font: a label's text is glyph codes.
  bool symbol_ = false;
};

QWidget* NewWidget(tControlKind kind, QWidget* parent) {
  switch (kind) {
    case tControlKind::kForm:
      return new FormWidget;
    case tControlKind::kPanel:
    case tControlKind::kTabSet:
      return new QWidget(parent);
    case tControlKind::kLabel:
    case tControlKind::kImage:
      return new QLabel(parent);
    case tControlKind::kEdit:
    case tControlKind::kMaskEdit:
      return new QLineEdit(parent);
    case tControlKind::kListBox:
    case tControlKind::kCheckListBox: {
      auto* list = new QListWidget(parent);
      list->setUniformItemSizes(true);
      return list;
    }
    case tControlKind::kMemo:
      return new QPlainTextEdit(parent);
    case tControlKind::kHistoryView: {
      // A plain-text view lays out only the lines it shows, however long the history.
      auto* view = new QPlainTextEdit(parent);
      view->setReadOnly(true);
      view->setLineWrapMode(QPlainTextEdit::NoWrap);
      view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      // With the bars always on, a range change needs no queued show-or-hide check: a host that
      // runs no loop would collect one per listing.
      for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        QObject::disconnect(bar, &QAbstractSlider::rangeChanged, view, nullptr);
      }
      return view;
    }
    case tControlKind::kPageArea:
      return new QStackedWidget(parent);
    case tControlKind::kButton:
      return new QPushButton(parent);
    case tControlKind::kGroupBox:
      return new QGroupBox(parent);
  }
  return new QWidget(parent);
}

class QtTimer final : public tNativeTimer {
 public:
  explicit QtTimer(std::function<void()> on_timer) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(on_timer));
  }
  void Start(int milliseconds) override { timer_.start(milliseconds); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class QtModalLoop final : public tModalLoop {
 public:
  void Run() override {
    if (quit_) return;
    loop_.exec(QEventLoop::DialogExec);
  }
  void Quit() override {
    quit_ = true;
    loop_.quit();
  }

 private:
  QEventLoop loop_;
  bool quit_ = false;
};

}  // namespace

QWidget* WidgetOf(tNativeControl* control) {
  auto* qt = dynamic_cast<QtControl*>(control);
  return qt != nullptr ? qt->Widget() : nullptr;
}

void AppendTextLines(QTextDocument* document, const std::vector<tTextLine>& lines) {
  // A read-only listing keeps no undo steps.
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  bool first = document->isEmpty();
  for (const tTextLine& line : lines) {
    if (!first) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    first = false;
    for (const tTextRun& run : line) {
      QTextCharFormat format;
      if (run.Bold) format.setFontWeight(QFont::Bold);
      if (run.Color != colors::kBlack) format.setForeground(ToQColor(run.Color));
      cursor.insertText(FromCp1251(run.Text), format);
    }
  }
  cursor.endEditBlock();
}

tNativeControl* ControlOfWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  return static_cast<tNativeControl*>(widget->property(kControlProperty).value<void*>());
}

QtToolkit::QtToolkit() {
  QObject::connect(qApp, &QApplication::focusChanged, this, &QtToolkit::OnFocusChanged);
}

QtToolkit::~QtToolkit() {
  if (HasToolkit() && &Toolkit() == this) SetToolkit(nullptr);
}

std::unique_ptr<tNativeControl> QtToolkit::Create(tControlKind kind, tNativeControl* parent,
                                                  tControlEvents* events) {
  QWidget* parent_widget = WidgetOf(parent);
  QWidget* widget = NewWidget(kind, parent_widget);
  if (auto* stack = qobject_cast<QStackedWidget*>(parent_widget)) stack->addWidget(widget);
  // A child goes with its parent widget; a window goes with its control.
  return std::make_unique<QtControl>(kind, widget, events);
}

std::unique_ptr<tNativeTimer> QtToolkit::CreateTimer(std::function<void()> on_timer) {
  return std::make_unique<QtTimer>(std::move(on_timer));
}

std::unique_ptr<tModalLoop> QtToolkit::CreateModalLoop() {
  return std::make_unique<QtModalLoop>();
}

int QtToolkit::PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) {
  QMenu menu;
  for (const tMenuRow& row : rows) {
    if (row.Separator) {
      menu.addSeparator();
      continue;
    }
    // The shortcut's text as the forms write it, at the right; the form matches the keys.
    QString caption = FromCp1251(row.Caption);
    if (!row.ShortCut.empty()) caption += QLatin1Char('\t') + FromCp1251(row.ShortCut);
    QAction* action = menu.addAction(caption);
    action->setData(row.Id);
    action->setEnabled(row.Enabled);
  }
  QAction* chosen = menu.exec(QPoint(screen.X, screen.Y));
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

tRect QtToolkit::ScreenRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 1024, 768};
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

int QtToolkit::ScreenDpi() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
}

tPoint QtToolkit::TextExtent(const tFont& font, std::string_view text) const {
  const QFontMetrics metrics(ToQFont(font));
  return {metrics.horizontalAdvance(FromCp1251(text)), metrics.height()};
}

bool QtToolkit::KeyDownNow(std::uint16_t key) const {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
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
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) return ControlOfWidget(top);
  }
  return nullptr;
}

std::string QtToolkit::ClipboardText() const {
  return ToCp1251(QGuiApplication::clipboard()->text());
}

void QtToolkit::SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(FromCp1251(text));
}

void QtToolkit::OnFocusChanged(QWidget* old_widget, QWidget* now) {
  // Told to the form of each side: the one the focus left and the one it entered.
  auto* old_form =
      dynamic_cast<QtControl*>(ControlOfWidget(old_widget ? old_widget->window() : nullptr));
  auto* new_form = dynamic_cast<QtControl*>(ControlOfWidget(now ? now->window() : nullptr));
  tNativeControl* from = ControlOfWidget(old_widget);
  tNativeControl* to = ControlOfWidget(now);
  if (new_form != nullptr) new_form->Events()->FocusChanged(from, to);
  if (old_form != nullptr && old_form != new_form) old_form->Events()->FocusChanged(from, nullptr);
}

namespace {

// The installed Qt toolkit; it goes with the application, whose focus notification it hears.
QtToolkit* g_toolkit = nullptr;

}  // namespace

QtToolkit& InstallQtToolkit() {
  if (g_toolkit == nullptr) {
    g_toolkit = new QtToolkit;
    QObject::connect(g_toolkit, &QObject::destroyed, [] { g_toolkit = nullptr; });
    g_toolkit->setParent(qApp);
  }
  SetToolkit(g_toolkit);
  return *g_toolkit;
}

void RemoveQtToolkit() {
  delete g_toolkit;  // uninstalls itself
}

}  // namespace transit
