/*
 * Keeps the transit form's decisions in plain functions over texts, flags and a blank, so the form
 * only gathers state, calls them and shows what they return. A single table of the text fields
 * links each control name to the blank's getter and setter, its lookup kind and its side, and the
 * field functions search it by name. Enabling is worked out from a gathered edit state. Commits
 * parse the masked date and time texts, with fallbacks, and keep the order time no earlier than
 * creation. The lookup functions decide whether leaving a code or place edit queries the
 * directory, and turn its answer lines into pick-list rows and messages.
 */
#include "forms/transit_rules.h"

#include <array>

#include "base/cp1251.h"
#include "base/format.h"
#include "base/lists.h"
#include "transit/transit_blank.h"
#include "transit_host.h"

namespace transit {

namespace {

// The order here is the tab order that TransitTextFields promises, and the last member is true
// only for the four source fields. The phones entry stores through StoreDestPhones rather than a
// plain setter.
constexpr std::array<tTransitTextField, 10> kTextFields = {{
    {"edSourcePlace", &tTransitMTF::GetSourcePlace, &tTransitMTF::SetSourcePlace,
     tFieldLookup::kSourcePlace, true},
    {"edSourceCode", &tTransitMTF::GetSourceCode, &tTransitMTF::SetSourceCode,
     tFieldLookup::kSourceCode, true},
    {"edSourceOper", &tTransitMTF::GetSourceOper, &tTransitMTF::SetSourceOper, tFieldLookup::kNone,
     true},
    {"edSourceNOrder", &tTransitMTF::GetSourceNOrder, &tTransitMTF::SetSourceNOrder,
     tFieldLookup::kNone, true},
    {"edDestPlace", &tTransitMTF::GetDestPlace, &tTransitMTF::SetDestPlace,
     tFieldLookup::kDestPlace, false},
    {"edDestCode", &tTransitMTF::GetDestCode, &tTransitMTF::SetDestCode, tFieldLookup::kDestCode,
     false},
    {"edDestPhones", &tTransitMTF::GetDestPhones, &tTransitMTF::StoreDestPhones,
     tFieldLookup::kDestPhones, false},
    {"edDestName", &tTransitMTF::GetDestName, &tTransitMTF::SetDestName, tFieldLookup::kNone,
     false},
    // The designed names of the called side's operator and order number are in capitals.
    {"EDDESTOPER", &tTransitMTF::GetDestOper, &tTransitMTF::SetDestOper, tFieldLookup::kNone,
     false},
    {"EDDESTNORDER", &tTransitMTF::GetDestNOrder, &tTransitMTF::SetDestNOrder, tFieldLookup::kNone,
     false},
}};

// Digits with blanks around them, as a masked edit shows a number; none for anything else.
std::optional<int> MaskNumber(std::string_view text) {
  // Trim lets the mask's blanks around the digits pass. Allowing at most four digits caps the
  // value at 9999, so the int cannot overflow: " 07 " gives 7, and "12345" gives none.
  text = Trim(text);
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The date is split at its first two dots. Everything after the second dot is the year, so a third
// dot makes the year fail in MaskNumber. Day and month ranges are left to IsValidDate.
std::optional<TDateTime> ParseMaskDate(std::string_view text) {
  const std::size_t first = text.find('.');
  // When there is no first dot, second stays npos, so the single check below covers both missing
  // dots.
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto day = MaskNumber(text.substr(0, first));
  const auto month = MaskNumber(text.substr(first + 1, second - first - 1));
  const auto year = MaskNumber(text.substr(second + 1));
  if (!day || !month || !year || !IsValidDate(*year, *month, *day)) return std::nullopt;
  return EncodeDate(*year, *month, *day);
}

// Seconds are always zero. The part after the colon must be a plain number, so "12:30:00" gives
// none.
std::optional<TDateTime> ParseMaskTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hours = MaskNumber(text.substr(0, colon));
  const auto minutes = MaskNumber(text.substr(colon + 1));
  if (!hours || !minutes || !IsValidTime(*hours, *minutes, 0, 0)) return std::nullopt;
  return EncodeTime(*hours, *minutes, 0, 0);
}

}  // namespace

std::span<const tTransitTextField> TransitTextFields() {
  return kTextFields;
}

// A linear search with exact, case-sensitive comparison, so "EDDESTOPER" only matches in capitals.
// A control that is not in the table gives nullptr.
const tTransitTextField* FindTransitTextField(std::string_view control) {
  for (const tTransitTextField& field : kTextFields) {
    if (control == field.Control) return &field;
  }
  return nullptr;
}

// Only the phones are trimmed for display; every other field is shown as stored.
std::string ShownFieldText(const tTransitMTF& blank, const tTransitTextField& field) {
  const std::string& value = (blank.*field.Get)();
  return field.Lookup == tFieldLookup::kDestPhones ? std::string(Trim(value)) : value;
}

// The more the blank has progressed, the fewer fields stay editable. Attaching a connection locks
// the category, the source, the called point and the order time. Any talk, a dialled side B or a
// cost makes the phones append-only.
tTransitEnabling TransitEnabling(const tTransitEditState& s) {
  tTransitEnabling e;
  e.Category = s.NoConn;
  e.Source = s.NoTalk && s.NoConn;
  e.DestPoint = s.NoTalk && s.NoConn && s.FreeB && s.NoCost;
  e.PhonesReadOnly = !(s.NoTalk && s.FreeB && s.NoCost);
  e.OrderTime = s.NoConn;
  // The duration is set while the order may still be executed and no talk is running.
  e.Duration = s.TariffOpen && s.CalledNumber && s.CanExecute && (s.NoConn || !s.ConnTalking);
  return e;
}

// With 90 talk seconds, a duration of 60 is refused and 120 is committed. A -1 is committed only
// while there is no talk at all, so once talk exists the duration can no longer be cleared.
bool CommitsOrderedDuration(int duration, std::int32_t talk_seconds) {
  return duration >= talk_seconds || (talk_seconds == 0 && duration < 0);
}

// The date and the time fall back separately. An unreadable date with a readable time gives today
// plus that time, and the result is the sum of the two values.
TDateTime OrderTimeOf(std::string_view date_text, std::string_view time_text, TDateTime today,
                      TDateTime time_now) {
  return ParseMaskDate(date_text).value_or(today) + ParseMaskTime(time_text).value_or(time_now);
}

TDateTime OrderTimeNotBefore(TDateTime order_time, TDateTime created) {
  return created > order_time ? created : order_time;
}

// " 123, 456, " becomes "123, 456". Only one comma is dropped, so "1,," becomes "1,". The second
// Trim removes a blank that stood before the dropped comma.
std::string PhonesToStore(std::string_view text) {
  std::string_view phones = Trim(text);
  if (phones.ends_with(',')) phones.remove_suffix(1);
  return std::string(Trim(phones));
}

int CategoryIndexOf(std::string_view name) {
  return IndexOfCommaItem(CategoryList(), name);
}

// Both negative and too-large indexes give an empty text instead of reading outside the list.
std::string CategoryText(std::int32_t index) {
  const auto& categories = CategoryList();
  return index >= 0 && index < static_cast<std::int32_t>(categories.size())
             ? categories[static_cast<std::size_t>(index)]
             : std::string();
}

// With stored "495", the edit " 495 " and a town already shown, there is no lookup. If the town is
// empty, "495" is looked up again so the town gets filled in.
std::optional<std::string> CodeToLookUp(bool modified, std::string_view code_text,
                                        std::string_view stored, std::string_view place_text) {
  if (!modified) return std::nullopt;
  std::string code(Trim(code_text));
  // The same code with its place already there needs no lookup.
  if (code.empty() || (code == stored && !Trim(place_text).empty())) return std::nullopt;
  return code;
}

// An unmodified place with a code gives no search. A modified place equal to the stored one, with
// a code present, gives no search either. Any other non-empty place is searched.
bool PlaceNeedsSearch(bool modified, std::string_view place_text, std::string_view stored,
                      std::string_view code_text) {
  // An unmodified place with an empty code is looked up again.
  const bool has_code = !Trim(code_text).empty();
  if (!modified && has_code) return false;
  const std::string_view name = Trim(place_text);
  if (name.empty()) return false;
  return !(name == stored && has_code);
}

std::string CodeNotFoundText(std::string_view number) {
  std::string text("Код \""_cp);
  text += number;
  text += "\"не найден в базе данных!"_cp;
  return text;
}

std::string_view PlaceNotFoundText() {
  return "Город не найден в базе данных!"_cp;
}

// The town is the last item and the code the first. Cutting the town to 25 characters before
// "%-25s" pads it keeps the codes in one column. An empty line gives a row of blanks.
std::vector<std::string> PlaceRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  rows.reserve(lines.size());
  for (const std::string& line : lines) {
    const std::vector<std::string> items = ParseCommaList(line);
    const std::string shown =
        items.empty() ? std::string() : std::string(Trim(items.back())).substr(0, 25);
    rows.push_back(Format("%-25s %s"_cp, {shown, items.empty() ? std::string() : items.front()}));
  }
  return rows;
}

// Only the town is trimmed; the code is kept exactly as ParseCommaList returned it.
std::optional<tPlaceAndCode> PlaceOfLine(std::string_view line) {
  const std::vector<std::string> items = ParseCommaList(line);
  if (items.size() < 2) return std::nullopt;
  return tPlaceAndCode{std::string(Trim(items.back())), items.front()};
}

// 125 seconds gives minutes 2 and seconds 5, shown as "   2:05" inside the text.
std::string TalkInfoText(std::int32_t seconds) {
  if (seconds < 1) return {};
  return Format("  Разговор %4d:%2.2dс."_cp, {seconds / 60, seconds % 60});
}

// The seconds only decide whether there is any text; the text itself comes from the start time.
std::string TalkDateText(std::int32_t seconds, TDateTime start) {
  if (seconds < 1) return {};
  return FormatDateTime("DD.MM.YYYY HH:NN"_cp, start);
}

tListKeyAction ListKeyAction(std::uint16_t key, std::int32_t shift, bool has_selection) {
  // Only Shift, Alt and Ctrl are kept, so other bits in the shift state do not matter. The space
  // bar must come without any of these, and Down must come with Alt alone.
  const std::int32_t held = shift & (PT_SHIFT_SHIFT | PT_SHIFT_ALT | PT_SHIFT_CTRL);
  if ((key == PT_VK_SPACE && held == 0) || (key == PT_VK_DOWN && held == PT_SHIFT_ALT)) {
    return tListKeyAction::kOffer;
  }
  // Backspace removes an item whatever modifiers are held; without a selection it is left to the
  // list box.
  if (key == PT_VK_BACK && has_selection) return tListKeyAction::kRemove;
  return tListKeyAction::kNone;
}

}  // namespace transit
