#include "forms/edit_routines.h"

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <charconv>
#include <climits>
#include <cstdio>

#include "base/cp1251.h"
#include "forms/qt/qt_text.h"

namespace transit {

int PhonesFixedLength = 0;

QFrame* AddEditUnderline(QLineEdit* edit) {
  auto* line = new QFrame(edit->parentWidget());
  line->setGeometry(edit->x(), edit->y() + edit->height() + 1, edit->width(), 1);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QColor(128, 128, 128));
  line->setPalette(palette);
  line->setAutoFillBackground(true);
  line->show();
  return line;
}

std::string DurationText(int seconds) {
  if (seconds < 0) return std::string("    ") + std::string("м."_cp) + "  " + std::string("с."_cp);
  char minutes_text[16];
  char seconds_text[16];
  std::snprintf(minutes_text, sizeof minutes_text, "%4d", seconds / 60);
  std::snprintf(seconds_text, sizeof seconds_text, "%2d", seconds % 60);
  return minutes_text + std::string("м."_cp) + seconds_text + std::string("с."_cp);
}

namespace {

// A trimmed whole number; 0 when empty, -1 when it is not a whole number.
long long DurationPart(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

}  // namespace

int ParseDuration(std::string_view text) {
  const std::size_t minutes_end = text.find("м."_cp);
  if (minutes_end == std::string_view::npos) return -1;
  const long long minutes = DurationPart(text.substr(0, minutes_end));
  const std::string_view rest = text.substr(minutes_end + 2);
  const std::size_t seconds_end = rest.find("с."_cp);
  if (seconds_end == std::string_view::npos) return -1;
  const long long seconds = DurationPart(rest.substr(0, seconds_end));
  if (minutes < 0 || seconds < 0) return -1;
  const long long total = minutes * 60 + seconds;
  return total > INT_MAX ? -1 : static_cast<int>(total);
}

namespace {

std::string TrimmedText(const QLineEdit* edit) {
  return std::string(Trim(ToCp1251(edit->text())));
}

int SelStart(const QLineEdit* edit) {
  return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

bool IsPhoneChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c == ' ' || c == ',' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

}  // namespace

void PhonesEnter(QLineEdit* edit) {
  std::string text = TrimmedText(edit);
  PhonesFixedLength = static_cast<int>(text.size());
  if (!text.empty()) {
    if (text.back() == ',') {
      PhonesFixedLength = static_cast<int>(text.size()) - 1;
    } else {
      text += ',';
    }
  }
  const QString shown = FromCp1251(text);
  if (edit->text() != shown) edit->setText(shown);
  edit->deselect();
  edit->setCursorPosition(static_cast<int>(shown.size()));
}

void PhonesKeyDown(QLineEdit* edit, int& key) {
  if (key == 0 || !edit->isReadOnly()) return;
  if (key == Qt::Key_Backspace && edit->cursorPosition() > PhonesFixedLength + 1) {
    const std::string before = TrimmedText(edit);
    const bool was_modified = edit->isModified();
    edit->setReadOnly(false);
    edit->backspace();
    edit->setReadOnly(true);
    edit->setModified(was_modified || TrimmedText(edit) != before);
  }
  key = 0;
}

void PhonesKeyPress(QLineEdit* edit, char& ch) {
  if (ch == 0 || !edit->isReadOnly()) return;
  const int start = SelStart(edit);
  const bool accepted = start == PhonesFixedLength ? ch == ' ' || ch == ','
                                                   : start > PhonesFixedLength && IsPhoneChar(ch);
  if (accepted) {
    const QString text = edit->text();
    const auto selected = edit->hasSelectedText() ? edit->selectedText().size() : 0;
    edit->setText(text.left(start) + FromCp1251(std::string_view(&ch, 1)) +
                  text.mid(start + selected, 100));
    edit->setModified(true);
    edit->setCursorPosition(start + 1);
  }
  ch = 0;
}

void PhonesExit(QLineEdit* edit) {
  std::string text = TrimmedText(edit);
  if (!text.empty() && text.back() == ',') text.pop_back();
  const QString shown = FromCp1251(text);
  if (shown != edit->text()) {
    const bool modified = edit->isModified();
    edit->setText(shown);
    edit->setModified(modified);
  }
  PhonesFixedLength = static_cast<int>(edit->text().size());
  edit->setCursorPosition(PhonesFixedLength);
}

}  // namespace transit
