#include "transit/transit_blank.h"

#include "base/cp1251.h"
#include "blank/macro_help.h"

namespace transit {

namespace {

// A static zero-terminated text: the literal's bytes are followed by a zero.
constexpr std::string_view kTypeName = "Транзит"_cp;

}  // namespace

const std::vector<std::string>& CategoryList() {
  static const std::vector<std::string> categories = {
      std::string("Обычный"_cp), std::string("Парольный"_cp), std::string("Служебный"_cp),
      std::string("Государ."_cp), std::string("Вне_очереди"_cp)};
  return categories;
}

tTransitMTF::tTransitMTF(WireHandle host_handle, WireHandle session, std::int32_t id_high,
                         std::int32_t id_low)
    : tRMTBlank(host_handle, session, id_high, id_low) {}

const char* tTransitMTF::GetTypeName() const {
  return kTypeName.data();
}

const char* tTransitMTFClass::GetTypeName() const {
  return kTypeName.data();
}

std::string tTransitMTFClass::GetShortInfo(std::optional<std::string_view>) const {
  return {};
}

std::string tTransitMTFClass::GetMacroHelp(std::int32_t kind_id) const {
  std::string text = BaseMacroHelp();
  if (kind_id != KindId()) return text;
  static constexpr std::string_view kLines[] = {
      "%DESTPLACE     Название вызываемого пункта"_cp,
      "%DESTCODE      Код вызываемого пункта"_cp,
      "%DESTPHONES    Телефоны вызываемого абонента"_cp,
      "%DESTNAME      Фамилия вызываемого абонента"_cp,
      "%SOURCEPLACE   Название вызывающего пункта"_cp,
      "%SOURCECODE    Код вызывающего пункта"_cp,
      "%SOURCEOPER    Вызывающий оператор"_cp,
      "%SOURCENORDER  Номер заказа на вызывающей стороне"_cp,
      "%ZAKDUR        Заказанная продолжительность разговора (сек.)"_cp,
      "%SERVICES      Список заказанных услуг"_cp,
      "%SERVNOTES     Список выставленных служебных отметок"_cp,
      "%SHORTTALKINFO Краткая информация о состоявшемся разговоре"_cp,
  };
  bool first = true;
  for (std::string_view line : kLines) {
    if (!first || !text.empty()) text += "\r\n";
    text += line;
    first = false;
  }
  return text;
}

std::unique_ptr<tBlankObject> tTransitMTFClass::Create(WireHandle host_handle, WireHandle session,
                                                       std::int32_t id_high,
                                                       std::int32_t id_low) const {
  return std::make_unique<tTransitMTF>(host_handle, session, id_high, id_low);
}

const tTransitMTFClass& TransitBlankClass() {
  static const tTransitMTFClass blank_class;
  return blank_class;
}

}  // namespace transit
