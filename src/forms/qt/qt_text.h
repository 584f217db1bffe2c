// The one conversion between the plug-in's CP1251 texts and Qt strings, and the rich text of
// an accelerator caption.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace transit {

QString FromCp1251(std::string_view text);
// Characters that CP1251 lacks become '?'.
std::string ToCp1251(const QString& text);

// The rich text that shows a caption's accelerator letter (after "&") underlined; "&&" shows
// one ampersand.
QString AcceleratorRichText(const QString& caption);

}  // namespace transit
