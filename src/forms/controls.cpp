/*
 * Implements the blank forms' controls and their helpers. TEdit passes each key through the
 * key-down hook, converts a typed character to CP1251 for the key-press hook and forwards the
 * possibly changed character to QLineEdit. TMaskEdit routes typing, deletion, cut and paste
 * through its tEditMask and copies the mask's text back after each change. Tab order is an integer
 * property per child widget, and ScaleControls rescales geometry and set fonts through MulDiv.
 */
#include "forms/controls.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <string>

#include "base/cp1251.h"
#include "forms/qt/qt_text.h"

namespace transit {

QFont SansFont(int pixels, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

TLabel* MakeLabel(QWidget* parent, const char* name, const QRect& bounds, Qt::Alignment align) {
  auto* label = new TLabel(QString(), parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(bounds);
  label->setAlignment(align);
  return label;
}

void SetTextColor(QWidget* control, const QColor& color) {
  QPalette pal = control->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  control->setPalette(pal);
}

// ---- TEdit

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

// The key-down hook runs before anything else; the key-press hook then sees the character already
// in CP1251 and already upper-cased, so it judges the character that would be typed.
void TEdit::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (OnKeyDown) OnKeyDown(key, event->modifiers());

  const QString text = event->text();
  const bool has_char = text.size() == 1 && text.at(0).isPrint();
  char ch = 0;
  if (has_char) {
    ch = ToCp1251(text).front();
    if (upper_case_) ch = UpperChar(ch);
    if (OnKeyPress) OnKeyPress(ch);
  }

  if (key == 0) {
    // The key-down hook took the key; only a character that the key-press hook left is typed.
    if (has_char && ch != 0 && !isReadOnly()) insert(FromCp1251(std::string_view(&ch, 1)));
    event->accept();
    return;
  }
  if (has_char) {
    // The key-press hook zeroed the character, so the key is swallowed.
    if (ch == 0) {
      event->accept();
      return;
    }
    const QString typed = FromCp1251(std::string_view(&ch, 1));
    // The hook or upper-casing changed the character; the event's text cannot be changed, so
    // QLineEdit gets a copy carrying the new one and its acceptance is passed back.
    if (typed != text) {
      QKeyEvent changed(event->type(), event->key(), event->modifiers(), typed,
                        event->isAutoRepeat(), static_cast<quint16>(event->count()));
      QLineEdit::keyPressEvent(&changed);
      event->setAccepted(changed.isAccepted());
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (OnEnter) OnEnter();
}

// ---- TMaskEdit

TMaskEdit::TMaskEdit(QWidget* parent) : TEdit(parent) {
  // A text changed by other means (the edit's own menu) is put back into the mask.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) {
    // There is nothing to re-place without a mask, or when the edited text already is the mask's.
    if (mask_.IsEmpty() || ToCp1251(edited) == mask_.Text()) return;
    const int caret = cursorPosition();
    mask_.SetEditText(ToCp1251(edited));
    ShowTyped(caret);
  });
}

void TMaskEdit::SetEditMask(std::string_view mask) {
  mask_.SetMask(mask);
  setMaxLength(std::max(mask_.Length(), 1));
  setText(FromCp1251(mask_.Text()));
}

void TMaskEdit::SetEditText(const QString& text) {
  mask_.SetEditText(ToCp1251(text));
  setText(FromCp1251(mask_.Text()));
}

void TMaskEdit::ShowTyped(int caret) {
  setText(FromCp1251(mask_.Text()));
  setCursorPosition(std::clamp(caret, 0, mask_.Length()));
  // This comes after setText, which clears the modified flag that typing should set.
  setModified(true);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
  if (mask_.IsEmpty() || isReadOnly()) {
    TEdit::keyPressEvent(event);
    return;
  }
  // What the mask allows is typed here; a text the edit changed by itself would lose its
  // literals and blanks. The current text is the mask's own unless set from outside.
  if (ToCp1251(text()) != mask_.Text()) mask_.SetEditText(ToCp1251(text()));
  const bool selected = hasSelectedText();
  const int start = selected ? static_cast<int>(selectionStart()) : cursorPosition();
  const int length = selected ? static_cast<int>(selectedText().size()) : 0;
  // The clearing is deferred: only keys that replace text clear the selection, so refused keys and
  // keys passed on to TEdit leave it.
  const auto clear_selection = [&] {
    if (selected) mask_.ClearRange(start, length);
  };

  int key = event->key();
  if (OnKeyDown) OnKeyDown(key, event->modifiers());
  if (key == 0) {
    event->accept();
    return;
  }
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    if (selected) {
      clear_selection();
      ShowTyped(start);
    } else {
      ShowTyped(key == Qt::Key_Backspace ? mask_.Backspace(start) : mask_.Delete(start));
    }
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
    if (event->matches(QKeySequence::Cut)) copy();
    clear_selection();
    int caret = start;
    if (event->matches(QKeySequence::Paste)) {
      // Each clipboard character is typed through the mask; a refused one (negative result) leaves
      // the caret, so pasting "1a2" into digit positions types 1 and 2 side by side.
      for (const char c : ToCp1251(QGuiApplication::clipboard()->text())) {
        const int next = mask_.Type(caret, c);
        if (next >= 0) caret = next;
      }
    }
    ShowTyped(caret);
    event->accept();
    return;
  }
  // QLineEdit's own undo and word deletions would change the text past the mask, so these keys do
  // nothing.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
      event->matches(QKeySequence::DeleteEndOfLine) ||
      event->matches(QKeySequence::DeleteStartOfWord) ||
      event->matches(QKeySequence::DeleteEndOfWord)) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool has_char = typed.size() == 1 && typed.at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!has_char) {
    TEdit::keyPressEvent(event);
    return;
  }
  char ch = ToCp1251(typed).front();
  if (OnKeyPress) OnKeyPress(ch);
  event->accept();
  if (ch == 0) return;
  clear_selection();
  const int caret = mask_.Type(start, ch);
  if (caret >= 0) {
    ShowTyped(caret);
  } else if (selected) {
    ShowTyped(start);
  }
}

// ---- TMemo

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
}

// ---- TLabel

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
  SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  // Rich text is used only with an "&" to render the underlined accelerator; other captions stay
  // plain so markup-like text shows literally.
  if (caption.contains(QLatin1Char('&'))) {
    setTextFormat(Qt::RichText);
    setText(AcceleratorRichText(caption));
  } else {
    setTextFormat(Qt::PlainText);
    setText(caption);
  }
}

QString ControlCaption(const QWidget* control) {
  // TLabel is checked first because it is a QLabel whose text() holds the rendered rich text, not
  // the caption with its "&".
  if (const auto* label = qobject_cast<const TLabel*>(control)) return label->Caption();
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
  return {};
}

// ---- Tab order

namespace {

const char kTabOrderProperty[] = "transitTabOrder";

}  // namespace

std::vector<QWidget*> TabOrderList(const QWidget* parent) {
  std::vector<std::pair<int, QWidget*>> keyed;
  int index = 0;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Top-level windows and labels never take part in the tab order.
    if (widget == nullptr || widget->isWindow() || qobject_cast<QLabel*>(widget) != nullptr)
      continue;
    const QVariant order = widget->property(kTabOrderProperty);
    // Controls added after the order was fixed come last, in creation order.
    keyed.emplace_back(order.isValid() ? order.toInt() : (1 << 20) + index, widget);
    ++index;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QWidget*> list;
  list.reserve(keyed.size());
  for (const auto& [key, widget] : keyed) list.push_back(widget);
  return list;
}

void SetTabOrder(QWidget* control, int index) {
  QWidget* parent = control->parentWidget();
  if (parent == nullptr) return;
  std::vector<QWidget*> list = TabOrderList(parent);
  list.erase(std::remove(list.begin(), list.end(), control), list.end());
  // Out-of-range indexes are clamped: with three other siblings, 10 becomes 3 and the control goes
  // last.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, control);
  // Every sibling is renumbered 0 to n−1, so once one control is placed the whole parent's order
  // is fixed.
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i]->setProperty(kTabOrderProperty, static_cast<int>(i));
  }
}

bool IsTabStop(const QWidget* control) {
  return !control->isWindow() && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool CanFocus(const QWidget* control) {
  return control->isVisible() && control->isEnabled();
}

// ---- Scaling

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is formed in 64 bits so a × b cannot overflow before the division.
  const long long product = static_cast<long long>(a) * b;
  long long quotient = product / c;
  const long long remainder = product % c;
  // The quotient moves away from zero when twice the remainder reaches the divisor: 5·1/2 gives 2
  // remainder 1, hence 3; −5·1/2 gives −2 remainder −1, hence −3.
  if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -static_cast<long long>(c) : c)) {
    quotient += (product < 0) != (c < 0) ? -1 : 1;
  }
  return static_cast<int>(quotient);
}

QRect ScreenRect() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
  return QRect(0, 0, 1024, 768);
}

namespace {

void ScaleFont(QWidget* widget, int m, int d) {
  if (!widget->testAttribute(Qt::WA_SetFont)) return;  // an inherited font follows its parent
  QFont font = widget->font();
  // A font has either a pixel or a point size set, and the other reads −1; whichever is set is
  // scaled, never below 1.
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, MulDiv(font.pixelSize(), m, d)));
  } else if (font.pointSize() > 0) {
    font.setPointSize(std::max(1, MulDiv(font.pointSize(), m, d)));
  }
  widget->setFont(font);
}

void ScaleGeometry(QWidget* widget, int m, int d, bool move) {
  const QRect r = widget->geometry();
  const QSize size(MulDiv(r.width(), m, d), MulDiv(r.height(), m, d));
  // A fixed-size widget would clamp resize back to its old size, so its fixed size is scaled as
  // well.
  if (widget->minimumSize() == widget->maximumSize()) widget->setFixedSize(size);
  if (move) {
    widget->setGeometry(MulDiv(r.x(), m, d), MulDiv(r.y(), m, d), size.width(), size.height());
  } else {
    widget->resize(size);
  }
}

}  // namespace

void ScaleControls(QWidget* root, int m, int d) {
  // Equal factors change nothing, and d == 0 would make MulDiv return −1 for every value.
  if (m == d || d == 0) return;
  ScaleGeometry(root, m, d, false);
  ScaleFont(root, m, d);
  // findChildren reaches every descendant once; positions are relative to each parent, so scaling
  // each by the same ratio keeps the layout.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (child->isWindow() || child->window() != root->window()) continue;
    ScaleGeometry(child, m, d, true);
    ScaleFont(child, m, d);
  }
}

}  // namespace transit
