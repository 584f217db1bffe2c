// Edits, masked edits, memos and push buttons.
#include <QLineEdit>
#include <QPushButton>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_plain_text.h"
#include "forms/qt/qt_text.h"

namespace transit {

namespace {

// One line of text: an edit, or a masked edit whose typing the neutral control decides.
class QtLineEdit final : public QtControl {
 public:
  QtLineEdit(tControlKind kind, QLineEdit* edit, tControlEvents* events)
      : QtControl(kind, edit, events) {
    // textEdited fires for the operator's editing but not for setText, so the program's own
    // changes send no Changed notice.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { events_->Changed(); });
  }

  void SetText(std::string_view text) override { Edit()->setText(FromCp1251(text)); }
  std::string Text() const override { return ToCp1251(Edit()->text()); }
  void SetReadOnly(bool read_only) override { Edit()->setReadOnly(read_only); }
  void SetBorderless(bool borderless) override { Edit()->setFrame(!borderless); }
  // A length of 0 clears any selection and puts the caret at start: SetSelection(3, 0) places it
  // after the third character.
  void SetSelection(int start, int length) override {
    if (length == 0) {
      Edit()->deselect();
      Edit()->setCursorPosition(start);
    } else {
      Edit()->setSelection(start, length);
    }
  }
  // With nothing selected the start is the caret, which agrees with a SelLength of 0.
  int SelStart() const override {
    return Edit()->hasSelectedText() ? static_cast<int>(Edit()->selectionStart())
                                     : Edit()->cursorPosition();
  }
  int SelLength() const override { return static_cast<int>(Edit()->selectedText().size()); }

 protected:
  // The text replaces any selection, as QLineEdit::insert does; a read-only field types nothing,
  // even for a key the neutral control took.
  void Insert(const QString& text) override {
    if (!Edit()->isReadOnly()) Edit()->insert(text);
  }

 private:
  QLineEdit* Edit() const { return As<QLineEdit>(); }
};

// Several lines of plain text; Tab types into it or moves on, as the form says.
class QtMemo final : public QtPlainText {
 public:
  QtMemo(QPlainTextEdit* memo, tControlEvents* events)
      : QtPlainText(tControlKind::kMemo, memo, events) {
    // textChanged fires on the program's own changes too; setting_ marks those, so only the
    // operator's edits are reported.
    QObject::connect(memo, &QPlainTextEdit::textChanged, this, [this] {
      if (!setting_) events_->Changed();
    });
  }

  // With tabs wanted, Tab types a tab; otherwise it moves the focus on. The returns setting has no
  // effect here.
  void SetWantKeys(bool tabs, bool /*returns*/) override { View()->setTabChangesFocus(!tabs); }
};

class QtButton final : public QtControl {
 public:
  QtButton(QPushButton* button, tControlEvents* events)
      : QtControl(tControlKind::kButton, button, events) {
    // clicked fires for a mouse click, for activation from the keyboard and for a programmatic
    // click.
    QObject::connect(button, &QPushButton::clicked, this, [this] { events_->Click(); });
  }

  void SetText(std::string_view text) override { Button()->setText(FromCp1251(text)); }
  std::string Text() const override { return ToCp1251(Button()->text()); }
  void SetDefault(bool is_default) override { Button()->setDefault(is_default); }

 private:
  QPushButton* Button() const { return As<QPushButton>(); }
};

}  // namespace

std::unique_ptr<QtControl> NewQtLineEdit(tControlKind kind, QWidget* parent,
                                         tControlEvents* events) {
  // The parent owns the new widget in Qt terms, but the control's destructor deletes it first, so
  // the widget goes when its control does.
  return std::make_unique<QtLineEdit>(kind, new QLineEdit(parent), events);
}

std::unique_ptr<QtControl> NewQtMemo(QWidget* parent, tControlEvents* events) {
  return std::make_unique<QtMemo>(new QPlainTextEdit(parent), events);
}

std::unique_ptr<QtControl> NewQtButton(QWidget* parent, tControlEvents* events) {
  return std::make_unique<QtButton>(new QPushButton(parent), events);
}

}  // namespace transit
