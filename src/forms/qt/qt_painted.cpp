// The kinds that show something and take no typing: panels and the tab set, which the neutral
// controls paint through the canvas; labels (a symbol-font label shows the header glyphs) and
// images; group boxes; the page area.
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/source_glyph.h"

namespace transit {

namespace {

// A text of the symbol font (glyph codes) as drawn in `font`: each glyph's Unicode character, or
// its letter where the font and its fallbacks lack it.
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

// A panel or the tab set: the neutral control paints it.
class QtPainted final : public QtControl {
 public:
  using QtControl::QtControl;

 protected:
  bool KindEvent(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::Paint) return false;
    QPainter painter(widget_);
    QtCanvas canvas(painter);
    events_->Paint(canvas);
    return true;
  }
};

class QtLabel final : public QtControl {
 public:
  QtLabel(tControlKind kind, QLabel* label, tControlEvents* events)
      : QtControl(kind, label, events) {}

  void SetFont(const tFont& font) override {
    symbol_ = font.Family == tFont::tFamily::kSymbol;
    QtControl::SetFont(font);
  }
  void SetText(std::string_view text) override;
  void SetAlignment(int alignment) override {
    Label()->setAlignment(ToQtAlignment(alignment));
    Label()->setWordWrap((alignment & align::kWordBreak) != 0);
  }
  void SetIcon(tIcon icon) override;

 private:
  QLabel* Label() const { return As<QLabel>(); }

  // The font is the symbol font: the text is glyph codes.
  bool symbol_ = false;
};

void QtLabel::SetText(std::string_view text) {
  caption_ = FromCp1251(text);
  if (symbol_) {
    Label()->setTextFormat(Qt::PlainText);
    Label()->setText(SymbolText(text, Label()->font()));
    return;
  }
  const bool accelerator = caption_.contains(QLatin1Char('&'));
  Label()->setTextFormat(accelerator ? Qt::RichText : Qt::PlainText);
  Label()->setText(accelerator ? AcceleratorRichText(caption_) : caption_);
}

void QtLabel::SetIcon(tIcon icon) {
  QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
  switch (icon) {
    case tIcon::kNone:
      Label()->clear();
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
  Label()->setPixmap(Label()->style()->standardIcon(pixmap).pixmap(32, 32));
}

class QtGroupBox final : public QtControl {
 public:
  QtGroupBox(QGroupBox* box, tControlEvents* events)
      : QtControl(tControlKind::kGroupBox, box, events) {}

  void SetText(std::string_view text) override { As<QGroupBox>()->setTitle(FromCp1251(text)); }
  std::string Text() const override { return ToCp1251(As<QGroupBox>()->title()); }
};

// Holds the pages and shows one of them.
class QtPageArea final : public QtControl {
 public:
  QtPageArea(QStackedWidget* stack, tControlEvents* events)
      : QtControl(tControlKind::kPageArea, stack, events) {}

  void Adopt(QWidget* child) override { As<QStackedWidget>()->addWidget(child); }
  void SetCurrentPage(tNativeControl* page) override {
    if (QWidget* widget = WidgetOf(page)) As<QStackedWidget>()->setCurrentWidget(widget);
  }
};

}  // namespace

std::unique_ptr<QtControl> NewQtPainted(tControlKind kind, QWidget* parent,
                                        tControlEvents* events) {
  return std::make_unique<QtPainted>(kind, new QWidget(parent), events);
}

std::unique_ptr<QtControl> NewQtLabel(tControlKind kind, QWidget* parent, tControlEvents* events) {
  return std::make_unique<QtLabel>(kind, new QLabel(parent), events);
}

std::unique_ptr<QtControl> NewQtGroupBox(QWidget* parent, tControlEvents* events) {
  return std::make_unique<QtGroupBox>(new QGroupBox(parent), events);
}

std::unique_ptr<QtControl> NewQtPageArea(QWidget* parent, tControlEvents* events) {
  return std::make_unique<QtPageArea>(new QStackedWidget(parent), events);
}

}  // namespace transit
