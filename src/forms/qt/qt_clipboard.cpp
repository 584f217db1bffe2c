// The clipboard's text, as CP1251.
#include <QClipboard>
#include <QGuiApplication>

#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"

namespace transit {

// Goes through QGuiApplication's clipboard, so the application must already have been started.
std::string QtToolkit::ClipboardText() const {
  return ToCp1251(QGuiApplication::clipboard()->text());
}

void QtToolkit::SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(FromCp1251(text));
}

}  // namespace transit
