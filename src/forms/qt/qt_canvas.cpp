/*
 * Carries out the toolkit's drawing calls on the QPainter that a widget's paint event lends it,
 * converting rectangles, colours, fonts, alignments and CP1251 text with the helpers from
 * qt_control.cpp.
 */
#include <QPainter>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_text.h"

namespace transit {

void QtCanvas::FillRect(const tRect& rect, tColor color) {
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width, rect.Height), ToQColor(color));
}

void QtCanvas::Line(int x1, int y1, int x2, int y2, tColor color) {
  painter_.setPen(ToQColor(color));
  painter_.drawLine(x1, y1, x2, y2);
}

void QtCanvas::Text(const tRect& rect, std::string_view text, const tFont& font, tColor color,
                    int alignment, bool accelerator) {
  painter_.setFont(ToQFont(font));
  painter_.setPen(ToQColor(color));
  int flags = static_cast<int>(ToQtAlignment(alignment));
  if (alignment & align::kWordBreak) flags |= Qt::TextWordWrap;
  // Without this flag an ampersand is drawn as itself; with it, it underlines the next character.
  if (accelerator) flags |= Qt::TextShowMnemonic;
  painter_.drawText(QRect(rect.Left, rect.Top, rect.Width, rect.Height), flags, FromCp1251(text));
}

}  // namespace transit
