#include "transit/transit_blank.h"

#include <limits>

#include "base/cp1251.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/numbers.h"
#include "blank/datetime_text.h"
#include "blank/fixed_text.h"
#include "blank/macro_help.h"
#include "frame/host.h"
#include "frame/record.h"

namespace transit {

namespace {

// A static zero-terminated text: the literal's bytes are followed by a zero.
constexpr std::string_view kTypeName = "Транзит"_cp;

std::string Cut(std::string_view value, std::size_t size) {
  return std::string(value.substr(0, size));
}

// The lines of a text: each ends at CR LF, LF or CR; a final line break starts no other line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, end - i));
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// A date-time is written only when it is one: a value within the first second of the zero
// point writes the text of the zero point, which would read back as none.
bool IsWrittenTime(TDateTime t) {
  static const std::string zero = DateTimeToText(0);
  return t != 0 && DateTimeToText(t) != zero;
}

}  // namespace

std::string GetCommaItem(std::string_view text, int index) {
  const std::vector<std::string> items = ParseCommaList(Trim(text));
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return {};
  return std::string(Trim(items[static_cast<std::size_t>(index)]));
}

std::string RemoveCommaItems(std::string_view first, std::string_view second) {
  const std::vector<std::string> removed = ParseCommaList(first);
  std::vector<std::string> kept;
  for (std::string& item : ParseCommaList(second)) {
    if (IndexOfCommaItem(removed, item) < 0) kept.push_back(std::move(item));
  }
  return JoinCommaList(kept);
}

const std::vector<std::string>& CategoryList() {
  static const std::vector<std::string> categories = {
      std::string("Обычный"_cp), std::string("Парольный"_cp), std::string("Служебный"_cp),
      std::string("Государ."_cp), std::string("Вне_очереди"_cp)};
  return categories;
}

tTransitMTF::tTransitMTF(WireHandle host_handle, WireHandle session, std::int32_t id_high,
                         std::int32_t id_low)
    : tRMTBlank(host_handle, session, id_high, id_low),
      tar_session_(std::make_unique<tTransitBlankTarSession>(*this)) {}

const char* tTransitMTF::GetTypeName() const {
  return kTypeName.data();
}

void tTransitMTF::SetOrderedDuration(std::int32_t seconds) {
  // An ordered duration is not cut below the talk already held; a first one, and a value of
  // zero or less, is always taken.
  if (seconds > 0 && seconds < talk_seconds_ && ordered_duration_ >= 0) return;
  ordered_duration_ = seconds;
}

std::int32_t tTransitMTF::GetTalkLimit() {
  const std::int32_t ordered = GetOrderedDuration();
  return ordered > 0 && ordered < kNoTalkLimit ? ordered : kNoTalkLimit;
}

bool tTransitMTF::WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) {
  const std::string text = GetDataText();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    SetResult(result, PT_RESULT_FAILED);
    return false;
  }
  length = static_cast<std::int32_t>(text.size());
  const bool fits = buffer && buffer.Fits(0, length);
  if (fits) buffer.CopyIn(0, text.data(), text.size());
  SetResult(result, fits ? PT_RESULT_DONE : PT_RESULT_TOO_SMALL);
  return fits;
}

bool tTransitMTF::InitFromData(std::optional<std::string_view> text, std::int32_t* result) {
  if (text && !text->empty()) SetDataText(*text);
  SetResult(result, PT_RESULT_DONE);
  return true;
}

void tTransitMTF::SetSourceCode(std::string_view value) {
  source_code_ = Cut(value, kCodeSize);
}
void tTransitMTF::SetSourcePlace(std::string_view value) {
  source_place_ = Cut(value, kNameSize);
}
void tTransitMTF::SetSourceOper(std::string_view value) {
  source_oper_ = Cut(value, kCodeSize);
}
void tTransitMTF::SetSourceNOrder(std::string_view value) {
  source_norder_ = Cut(value, kCodeSize);
}
void tTransitMTF::SetDestCode(std::string_view value) {
  dest_code_ = Cut(value, kCodeSize);
}
void tTransitMTF::SetDestPlace(std::string_view value) {
  dest_place_ = Cut(value, kNameSize);
}

void tTransitMTF::SetDestPhones(std::string_view value) {
  const std::string normalised = JoinCommaList(ParseCommaList(value));
  new_phones_ = RemoveCommaItems(dest_phones_, normalised);
  dest_phones_ = Cut(normalised, kNameSize);
}

void tTransitMTF::SetDestName(std::string_view value) {
  dest_name_ = Cut(value, kNameSize);
}
void tTransitMTF::SetServNotes(std::string_view value) {
  serv_notes_ = Cut(value, kNameSize);
}
void tTransitMTF::SetServices(std::string_view value) {
  services_ = Cut(value, kNameSize);
}
void tTransitMTF::SetNotes(std::string_view value) {
  // Lines are kept separated by CR LF, as the data text gives them back: a lone CR or LF would
  // grow into CR LF on the way back and push the end of the notes past their bound.
  std::string notes;
  const std::vector<std::string_view> lines = SplitLines(value);
  for (std::size_t n = 0; n < lines.size() && notes.size() < kNotesSize; ++n) {
    notes += lines[n];
    if (n + 1 < lines.size() || value.ends_with('\r') || value.ends_with('\n')) notes += "\r\n";
  }
  notes_ = Cut(notes, kNotesSize);
}
void tTransitMTF::SetTarNumberText(std::string_view value) {
  tar_number_ = Cut(value, kTarNumberSize);
}

void tTransitMTF::WriteDataFields(DataTextWriter& out) {
  tRMTBlank::WriteDataFields(out);
  out.SetInt("4", categ_type_);
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"5", &source_place_},         {"6", &source_code_}, {"7", &source_oper_},
      {"8", &source_norder_},        {"10", &dest_code_},  {"11", &dest_place_},
      {"12", &dest_phones_},         {"13", &dest_name_},  {"DestOper", &dest_oper_},
      {"DestNOrder", &dest_norder_}, {"15", &serv_notes_}, {"16", &services_}};
  for (const auto& [key, value] : texts) out.Set(key, Trim(*value));
  if (!Trim(notes_).empty()) {
    const std::vector<std::string_view> lines = SplitLines(notes_);
    out.SetInt("17.Count", static_cast<std::int64_t>(lines.size()));
    for (std::size_t n = 0; n < lines.size(); ++n) {
      out.Set("17." + IntToStr(static_cast<std::int64_t>(n)), lines[n]);
    }
  }
  out.Set("19", Trim(tar_number_));
  if (IsWrittenTime(talk_start_)) out.SetDateTime("20", talk_start_);
  if (IsWrittenTime(talk_end_)) out.SetDateTime("21", talk_end_);
  if (talk_seconds_ > 0) out.SetInt("22", talk_seconds_);
  if (final_cost_ > Money()) out.Set("23", MoneyToFixedText(final_cost_));
  if (accum_cost_ > Money()) out.Set("25", MoneyToFixedText(accum_cost_));
  out.SetInt("30", code_tag_);
  out.SetInt("99.0", tar_activated_ ? 1 : 0);
}

void tTransitMTF::ReadDataFields(DataTextReader& data) {
  tRMTBlank::ReadDataFields(data);
  const NameValueList& list = data.Keys();
  const std::string_view category = list.Get("4");
  int categ_type = 0;
  if (!TryStrToInt(category, categ_type)) {
    throw ConversionError("'" + std::string(category) + "' is not a valid integer value");
  }
  categ_type_ = categ_type;
  // Stored as they are, cut to their bounds; the setters' side effects do not run.
  source_place_ = Cut(list.Get("5"), kNameSize);
  source_code_ = Cut(list.Get("6"), kCodeSize);
  source_oper_ = Cut(list.Get("7"), kCodeSize);
  source_norder_ = Cut(list.Get("8"), kCodeSize);
  dest_code_ = Cut(list.Get("10"), kCodeSize);
  dest_place_ = Cut(list.Get("11"), kNameSize);
  dest_phones_ = Cut(list.Get("12"), kNameSize);
  dest_name_ = Cut(list.Get("13"), kNameSize);
  dest_oper_ = list.Get("DestOper");
  dest_norder_ = list.Get("DestNOrder");
  serv_notes_ = Cut(list.Get("15"), kNameSize);
  services_ = Cut(list.Get("16"), kNameSize);
  tar_number_ = Cut(list.Get("19"), kTarNumberSize);

  notes_.clear();
  const int lines = list.ReadInt("17.Count", 0);
  // Lines past the bound of the notes add nothing, so a huge count reads no further.
  for (int n = 0; n < lines && notes_.size() < kNotesSize; ++n) {
    notes_ += list.Get("17." + IntToStr(n));
    notes_ += "\r\n";
  }
  if (notes_.size() > kNotesSize) notes_.resize(kNotesSize);

  talk_start_ = ReadDateTime(list, "20", 0);
  talk_end_ = ReadDateTime(list, "21", 0);
  talk_seconds_ = list.ReadInt("22", 0);
  final_cost_ = FixedTextToMoney(list.Get("23"), Money());
  accum_cost_ = FixedTextToMoney(list.Get("25"), Money());
  code_tag_ = list.ReadInt("30", 0);
  tar_activated_ = list.ReadInt("99.0", 0) != 0;
}

const char* tTransitMTFClass::GetTypeName() const {
  return kTypeName.data();
}

std::string tTransitMTFClass::GetShortInfo(std::optional<std::string_view> data_text) const {
  if (!data_text) return {};
  try {
    tTransitMTF blank(0, 0, -1, -1);
    blank.SetDataText(*data_text);
    std::string called = blank.GetTarNumberText();
    const std::int32_t status = blank.GetStatus();
    if ((status == blank_status::kArchived || status == blank_status::kAnnulled) &&
        !called.empty()) {
      // The tariffed number without the long-distance prefix and the called code, when it
      // starts with them.
      const std::string& code = blank.GetDestCode();
      const std::string prefix = LongDistancePrefix() + code;
      if (!code.empty() && called.starts_with(prefix)) {
        called = Format("%s (%s)", {blank.GetDestPlace(), called.substr(prefix.size())});
      }
    } else {
      called = Format("%s (%s)", {blank.GetDestPlace(), GetCommaItem(blank.GetDestPhones(), 0)});
    }
    return Format("(%s)%10s -> %s", {blank.GetSourceCode(), blank.GetSourcePlace(), called});
  } catch (...) {
    return {};
  }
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
