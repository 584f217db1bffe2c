/*
 * Implements what every native control shares, plus the converters from the toolkit's colour, font
 * and alignment to Qt's. A QtControl tags its widget with a property pointing back to the control,
 * so ControlOfWidget can find it from any widget, and filters the widget's events, and its
 * viewport's for a scroll area, so they reach the neutral control through tControlEvents before
 * the widget acts. A key press goes up first as a key-down and then as a character; whatever the
 * neutral control leaves or changes reaches the widget through Deliver, which sends past the
 * filter so nothing is handed up twice. Derived kinds add their own events through KindEvent and
 * their typing through Insert.
 */
#include "forms/qt/qt_control.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <algorithm>

#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/qt/virtual_keys.h"

namespace transit {

namespace {

const char kControlProperty[] = "transitNativeControl";

// The character a key event types: its printable text, or with Alt held (the system character)
// the key's own character when the event carries no text.
QString TypedText(const QKeyEvent* key) {
  const QString text = key->text();
  // For example, text "a" is returned as is; Alt+A with no text gives "A" from the key code, and a
  // control character such as a Tab's text yields nothing without Alt.
  if (text.size() == 1 && text.at(0).isPrint()) return text;
  // The bound below 0x10000 keeps Qt's special keys such as Escape, whose codes lie far above it,
  // from turning into a character.
  if ((key->modifiers() & Qt::AltModifier) && key->key() > 0 && key->key() < 0x10000 &&
      QChar(key->key()).isPrint()) {
    return QString(QChar(key->key()));
  }
  return {};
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
  // kOther ends here, and so does any value outside the enum.
  return Qt::OtherFocusReason;
}

}  // namespace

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
      // Pixel sizes of zero or below are raised to 1. The symbol face takes only the size: bold,
      // italic and underline are not applied to it.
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

// Right wins over HCenter and Bottom over VCenter: kRight|kHCenter aligns right, and 0 gives top
// left.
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

QtControl::QtControl(tControlKind kind, QWidget* widget, tControlEvents* events)
    : kind_(kind), widget_(widget), events_(events) {
  // The pointer is cast to the tNativeControl base before it becomes void*, because
  // ControlOfWidget casts it back to that same base.
  widget_->setProperty(kControlProperty,
                       QVariant::fromValue(static_cast<void*>(static_cast<tNativeControl*>(this))));
  widget_->installEventFilter(this);
  // A scroll area receives its mouse and paint events on its viewport, not on itself, so the
  // viewport is filtered too.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) {
    area->viewport()->installEventFilter(this);
  }
}

QtControl::~QtControl() {
  // widget_ is a QPointer: if Qt has already destroyed the widget, it reads null and there is
  // nothing left to undo.
  if (widget_ == nullptr) return;
  widget_->removeEventFilter(this);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) {
    area->viewport()->removeEventFilter(this);
  }
  // Clearing the property first keeps ControlOfWidget from answering with this control for a
  // widget that is being deleted.
  widget_->setProperty(kControlProperty, QVariant());
  // The widget goes with its control, a child too: the neutral controls destroy their children
  // first, and a control may be destroyed alone.
  delete widget_.data();
}

tNativeControl* ControlOfWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  return static_cast<tNativeControl*>(widget->property(kControlProperty).value<void*>());
}

void QtControl::SetName(std::string_view name) {
  // The name is read as Latin-1 and given back through toStdString as UTF-8, so only ASCII names
  // come back unchanged.
  widget_->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

std::string QtControl::Name() const {
  return widget_->objectName().toStdString();
}

void QtControl::SetGeometry(const tRect& r) {
  widget_->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

tRect QtControl::Geometry() const {
  const QRect g = widget_->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void QtControl::SetColor(tColorRole role, tColor color) {
  QPalette pal = widget_->palette();
  const QColor c = ToQColor(color);
  switch (role) {
    case tColorRole::kBackground: {
      // A container's colour is its own background's: the text areas inside keep theirs. A
      // scrolled view's colour is its text area's: its scroll bars keep the surroundings'.
      const bool container = kind_ == tControlKind::kPanel || kind_ == tControlKind::kForm ||
                             kind_ == tControlKind::kGroupBox || kind_ == tControlKind::kPageArea ||
                             kind_ == tControlKind::kTabSet;
      if (qobject_cast<QAbstractScrollArea*>(widget_) == nullptr) {
        pal.setColor(QPalette::Window, c);
      }
      if (!container) pal.setColor(QPalette::Base, c);
      // Only panels and forms paint their Window colour themselves; on other kinds the colour
      // shows only where the widget or its style draws with it.
      widget_->setAutoFillBackground(kind_ == tControlKind::kPanel || kind_ == tControlKind::kForm);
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

void QtControl::SetText(std::string_view text) {
  // The caption is kept beside the window title, so Text answers what was set even for a kind
  // whose widget shows no title.
  caption_ = FromCp1251(text);
  widget_->setWindowTitle(caption_);
}

std::string QtControl::Text() const {
  return ToCp1251(caption_);
}

void QtControl::SetTabStop(bool tab_stop) {
  // Without a tab stop a click still gives the control the focus, but Tab passes over it.
  widget_->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void QtControl::SetFocus(tFocusReason reason) {
  widget_->setFocus(ToQtReason(reason));
}

void QtControl::SendKey(std::uint16_t key, std::int32_t shift) {
  const int qt_key = QtKeyOf(key);
  const Qt::KeyboardModifiers modifiers = ModifiersOf(shift);
  QString text;
  // Only digits, space and letters get text: virtual key 'A' gives Qt::Key_A with text "a", or "A"
  // with Shift; other keys, Enter included, carry no text.
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || qt_key == Qt::Key_Space) {
    text = QChar(qt_key);
  } else if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    text = (modifiers & Qt::ShiftModifier) ? QChar(qt_key) : QChar(qt_key).toLower();
  }
  QKeyEvent event(QEvent::KeyPress, qt_key, modifiers, text);
  // The key goes through the same path as a typed one, so the neutral control hears it first; only
  // a key it leaves reaches the widget.
  if (KeyPress(&event)) return;
  Deliver(&event);
}

tPoint QtControl::ClientToScreen(tPoint point) const {
  const QPoint p = widget_->mapToGlobal(QPoint(point.X, point.Y));
  return {p.x(), p.y()};
}

bool QtControl::eventFilter(QObject* watched, QEvent* event) {
  // Once the widget is destroyed the QPointer reads null and every event is let through.
  if (widget_ == nullptr) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return KeyEvent(watched, event);
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      return FocusEvent(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
      return MouseEvent(event);
    case QEvent::Resize:
      // Resizes of a scroll area's viewport also pass this filter; only the widget's own are
      // reported.
      if (watched == widget_) events_->Resized();
      return false;
    default:
      return KindEvent(watched, event);
  }
}

bool QtControl::KeyEvent(QObject* watched, QEvent* event) {
  // A key is seen again by each ancestor's filter as it propagates; only the control that is the
  // key target hands it up.
  if (watched != widget_ || !IsKeyTarget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyPress) return KeyPress(key);
  tKeyEvent up{VirtualKeyOf(key->key()),
               ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons()), key->isAutoRepeat(),
               false};
  // The neutral control takes the key either by answering true or by setting Handled.
  return events_->KeyUp(up) || up.Handled;
}

bool QtControl::FocusEvent(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  const tFocusReason reason = FromQtReason(static_cast<QFocusEvent*>(event)->reason());
  if (event->type() == QEvent::FocusOut) {
    events_->FocusOut(reason);
    // Focus loss is reported and then left to the widget as usual.
    return false;
  }
  // The control takes the focus first (an edit entered with Tab selects its text, a list gets
  // its current row), then the neutral control hears of the entry and may change that.
  static_cast<QObject*>(widget_)->event(event);
  events_->FocusIn(reason);
  return true;
}

bool QtControl::MouseEvent(QEvent* event) {
  tMouseEvent m;
  if (event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    m.Kind = tMouseEvent::tKind::kContextMenu;
    m.X = menu->pos().x();
    m.Y = menu->pos().y();
    m.ScreenX = menu->globalPos().x();
    m.ScreenY = menu->globalPos().y();
    return events_->Mouse(m);
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  m.Kind = event->type() == QEvent::MouseButtonPress     ? tMouseEvent::tKind::kPress
           : event->type() == QEvent::MouseButtonRelease ? tMouseEvent::tKind::kRelease
                                                         : tMouseEvent::tKind::kDoubleClick;
  // Mapping from the global position makes X and Y relative to the control's widget even when the
  // event came from a scroll area's viewport.
  const QPoint local = widget_->mapFromGlobal(mouse->globalPosition().toPoint());
  m.X = local.x();
  m.Y = local.y();
  m.ScreenX = static_cast<int>(mouse->globalPosition().x());
  m.ScreenY = static_cast<int>(mouse->globalPosition().y());
  // On a release buttons() no longer holds the released button; adding button() keeps it in the
  // shift flags.
  m.Shift = ShiftFlagsOf(mouse->modifiers(), mouse->buttons() | mouse->button());
  return events_->Mouse(m);
}

bool QtControl::IsKeyTarget() const {
  const QWidget* focus = widget_->window()->focusWidget();
  // A form with no focused child takes keys itself; once an edit inside it has the focus, only the
  // edit does.
  return focus != nullptr ? focus == widget_ : widget_->isWindow();
}

void QtControl::Deliver(QEvent* event) {
  // The filter is taken off during the send so this event is not handed up again; the QPointer is
  // checked afterwards because handling the event may destroy the widget.
  widget_->removeEventFilter(this);
  QApplication::sendEvent(widget_, event);
  if (widget_ != nullptr) widget_->installEventFilter(this);
}

bool QtControl::KeyPress(QKeyEvent* key) {
  tKeyEvent down{VirtualKeyOf(key->key()),
                 ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons()), key->isAutoRepeat(),
                 false};
  // The code is kept before the call so a key the neutral control zeroed can be told from one that
  // never had a code.
  const std::uint16_t code = down.Key;
  if (events_->KeyDown(down) || down.Handled) return true;
  // A key the neutral control set to 0 is taken; a key without a code was never one.
  const bool taken = down.Key == 0 && code != 0;
  const QString text = TypedText(key);
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  // Alt without Ctrl or Meta: the character goes up as a system character and is never typed by
  // the widget; with no text, an untaken key still reaches the widget.
  if ((modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
    // The system character: offered with Alt in its flags, never typed by the widget.
    if (text.isEmpty()) return taken;
    const std::string cp = ToCp1251(text);
    // Only the first CP1251 byte is offered; an empty conversion is offered as character 0.
    tCharEvent ch{cp.empty() ? '\0' : cp.front(),
                  ShiftFlagsOf(modifiers, QApplication::mouseButtons())};
    return events_->Char(ch) || taken;
  }
  const bool has_char = !text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
  if (taken) {
    // The key is taken; its character may still be typed, as a separate message would.
    if (has_char && !TypeChar(key, text)) Insert(text);
    return true;
  }
  // Keys with Ctrl or Meta, and keys without text, go to the widget untouched.
  if (!has_char) return false;
  return TypeChar(key, text);
}

bool QtControl::TypeChar(QKeyEvent* key, const QString& text) {
  const std::string cp = ToCp1251(text);
  tCharEvent ch{cp.empty() ? '\0' : cp.front(),
                ShiftFlagsOf(key->modifiers(), QApplication::mouseButtons())};
  // The neutral control may take the character, swallow it by setting it to 0, or replace it: 'a'
  // changed to 'A' sends the widget a new key event with text "A" in place of the original, while
  // an unchanged character lets the original key through.
  if (events_->Char(ch)) return true;
  if (ch.Char == 0) return true;
  const QString typed = FromCp1251(std::string_view(&ch.Char, 1));
  if (typed == text) return false;
  QKeyEvent changed(key->type(), key->key(), key->modifiers(), typed, key->isAutoRepeat(),
                    static_cast<quint16>(key->count()));
  Deliver(&changed);
  return true;
}

}  // namespace transit
