/*
 * Converts CP1251 bytes to and from QString by way of UTF-8, and turns an ampersand caption into
 * HTML.
 */
#include "forms/qt/qt_text.h"

#include "base/cp1251.h"

namespace transit {

QString FromCp1251(std::string_view text) {
  const std::string utf8 = Cp1251ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp1251(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString AcceleratorRichText(const QString& caption) {
  QString html;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    QChar c = caption.at(i);
    bool underline = false;
    if (c == QLatin1Char('&')) {
      // A lone trailing '&' is dropped; "&File" gives "<u>F</u>ile", while "a&&b" gives "a&amp;b".
      if (i + 1 >= caption.size()) break;
      c = caption.at(++i);
      underline = c != QLatin1Char('&');
    }
    // Spaces become &nbsp; so rich text keeps runs of them.
    const QString piece =
        c == QLatin1Char(' ') ? QStringLiteral("&nbsp;") : QString(c).toHtmlEscaped();
    html += underline ? QStringLiteral("<u>") + piece + QStringLiteral("</u>") : piece;
  }
  return html;
}

}  // namespace transit
