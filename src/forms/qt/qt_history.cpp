// The blank's history: read-only lines with bold and coloured runs.
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_plain_text.h"
#include "forms/qt/qt_text.h"

namespace transit {

namespace {

// Appends lines to a text view's document as paragraphs, laying out only what is new.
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

class QtHistory final : public QtPlainText {
 public:
  QtHistory(QPlainTextEdit* view, tControlEvents* events)
      : QtPlainText(tControlKind::kHistoryView, view, events) {}

  void SetLines(const std::vector<tTextLine>& lines) override { ShowLines(lines, true); }
  void AppendLines(const std::vector<tTextLine>& lines) override { ShowLines(lines, false); }
  void ScrollToEnd() override {
    // The caret at the end, scrolled into view.
    View()->moveCursor(QTextCursor::End);
    View()->ensureCursorVisible();
  }

 private:
  // The lines laid out at once.
  void ShowLines(const std::vector<tTextLine>& lines, bool replace) {
    View()->setUpdatesEnabled(false);
    if (replace) View()->clear();
    AppendTextLines(View()->document(), lines);
    // Always back on: a listing made while the pages switch must not keep that state for good.
    View()->setUpdatesEnabled(true);
  }
};

}  // namespace

std::unique_ptr<QtControl> NewQtHistory(QWidget* parent, tControlEvents* events) {
  // A plain-text view lays out only the lines it shows, however long the history.
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With the bars always on, a range change needs no queued show-or-hide check: a host that runs
  // no loop would collect one per listing.
  for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
    QObject::disconnect(bar, &QAbstractSlider::rangeChanged, view, nullptr);
  }
  return std::make_unique<QtHistory>(view, events);
}

}  // namespace transit
