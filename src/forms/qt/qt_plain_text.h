// What the memo and the history share: a QPlainTextEdit with a text, a selection and read-only.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_text.h"

namespace transit {

// The selection calls work in character offsets of the document.
class QtPlainText : public QtControl {
 public:
  QtPlainText(tControlKind kind, QPlainTextEdit* view, tControlEvents* events)
      : QtControl(kind, view, events) {}

  // setting_ is raised while the text is replaced, so change handling that checks it can tell this
  // load from typing.
  void SetText(std::string_view text) override {
    setting_ = true;
    View()->setPlainText(FromCp1251(text));
    setting_ = false;
  }
  std::string Text() const override { return ToCp1251(View()->toPlainText()); }
  void SetReadOnly(bool read_only) override { View()->setReadOnly(read_only); }
  void SetBorderless(bool borderless) override {
    if (borderless) View()->setFrameShape(QFrame::NoFrame);
  }
  // The anchor goes to start and the cursor to start plus length with the anchor kept; for
  // example, start 3 and length 4 select offsets 3 to 7.
  void SetSelection(int start, int length) override {
    QTextCursor cursor = View()->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    View()->setTextCursor(cursor);
  }
  int SelStart() const override { return View()->textCursor().selectionStart(); }
  // Taken from the two ends, so the length is never negative, whichever way the selection was
  // made.
  int SelLength() const override {
    const QTextCursor cursor = View()->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
  }

 protected:
  QPlainTextEdit* View() const { return As<QPlainTextEdit>(); }
  // Does nothing on a read-only view, so inserts from code cannot change a listing.
  void Insert(const QString& text) override {
    if (!View()->isReadOnly()) View()->insertPlainText(text);
  }
};

}  // namespace transit
