/*
 * Builds the macro help from a fixed table of lines, each marked with the _cp literal. The lines
 * are joined with CR LF in table order.
 */
#include "blank/macro_help.h"

#include "base/cp1251.h"

namespace transit {

std::string BaseMacroHelp() {
  static constexpr std::string_view kLines[] = {
      "%NORDER      Номер заказа"_cp,
      "%PAYMTYPE    Тип бланка"_cp,
      "%NOW         Текущие дата и время"_cp,
      "%ORDERTIME   Время создания бланка"_cp,
      "%PROCTIME    Заказанное время разговора"_cp,
      "%CLOSETIME   Время закрытия бланка"_cp,
      "%STATUS      Статус заказа"_cp,
      "%CUROPER     ID оператора, работающего с бланком"_cp,
      "%FIRSTOPER   ID оператора, создавшего бланк"_cp,
      "%LASTOPER    ID последнего оператора, работавшего с бланком"_cp,
      "%HISTORY     История исполнения заказа"_cp,
  };
  std::string text;
  for (std::string_view line : kLines) {
    // The separator goes before every line but the first, so the text has no trailing line end.
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace transit
