#include "transit/transit_blank.h"

#include <limits>
#include <span>
#include <variant>

#include "base/cp1251.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/lists.h"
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

// A date-time is written only when it is one: a value within the first second of the zero
// point writes the text of the zero point, which would read back as none.
bool IsWrittenTime(TDateTime t) {
  static const std::string zero = DateTimeToText(0);
  return t != 0 && DateTimeToText(t) != zero;
}

}  // namespace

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

void tTransitMTF::StoreDestPhones(std::string_view value) {
  dest_phones_ = Cut(value, kNameSize);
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

// How a field travels in the data text.
enum class tTransitMTF::KeyRule {
  kCategory,  // decimal, always written; a missing or malformed value fails the read
  kText,      // written trimmed when not empty; read as it is, cut to the bound
  kNotes,     // "<key>.Count" and a key "<key>.<n>" per line; cut to the bound
  kTime,      // 14 digits, written when set; 0 when missing or malformed
  kPositive,  // decimal or amount, written when above 0; 0 when missing or malformed
  kInt,       // decimal, always written; 0 when missing or malformed
  kFlag,      // 1 or 0, always written; not 0 reads as set
};

struct tTransitMTF::DataKey {
  std::string_view key;
  std::variant<std::int32_t tTransitMTF::*, std::string tTransitMTF::*, TDateTime tTransitMTF::*,
               Money tTransitMTF::*, bool tTransitMTF::*>
      field;
  KeyRule rule;
  std::size_t bound = std::string::npos;
};

// The transit keys in the order they are written, after the base keys.
std::span<const tTransitMTF::DataKey> tTransitMTF::DataKeys() {
  using T = tTransitMTF;
  using R = KeyRule;
  static const DataKey keys[] = {
      {"4", &T::categ_type_, R::kCategory},
      {"5", &T::source_place_, R::kText, kNameSize},
      {"6", &T::source_code_, R::kText, kCodeSize},
      {"7", &T::source_oper_, R::kText, kCodeSize},
      {"8", &T::source_norder_, R::kText, kCodeSize},
      {"10", &T::dest_code_, R::kText, kCodeSize},
      {"11", &T::dest_place_, R::kText, kNameSize},
      {"12", &T::dest_phones_, R::kText, kNameSize},
      {"13", &T::dest_name_, R::kText, kNameSize},
      {"DestOper", &T::dest_oper_, R::kText},
      {"DestNOrder", &T::dest_norder_, R::kText},
      {"15", &T::serv_notes_, R::kText, kNameSize},
      {"16", &T::services_, R::kText, kNameSize},
      {"17", &T::notes_, R::kNotes, kNotesSize},
      {"19", &T::tar_number_, R::kText, kTarNumberSize},
      {"20", &T::talk_start_, R::kTime},
      {"21", &T::talk_end_, R::kTime},
      {PT_DATA_KEY_TALK_SECONDS, &T::talk_seconds_, R::kPositive},
      {PT_DATA_KEY_FINAL_COST, &T::final_cost_, R::kPositive},
      {PT_DATA_KEY_ACCUM_COST, &T::accum_cost_, R::kPositive},
      {"30", &T::code_tag_, R::kInt},
      {"99.0", &T::tar_activated_, R::kFlag},
  };
  return keys;
}

void tTransitMTF::WriteDataFields(DataTextWriter& out) {
  tRMTBlank::WriteDataFields(out);
  for (const DataKey& k : DataKeys()) {
    const auto& field = k.field;
    switch (k.rule) {
      case KeyRule::kCategory:
      case KeyRule::kInt:
        out.SetInt(k.key, this->*std::get<std::int32_t tTransitMTF::*>(field));
        break;
      case KeyRule::kText:
        out.Set(k.key, Trim(this->*std::get<std::string tTransitMTF::*>(field)));
        break;
      case KeyRule::kNotes: {
        const std::string& notes = this->*std::get<std::string tTransitMTF::*>(field);
        if (Trim(notes).empty()) break;
        const std::vector<std::string_view> lines = SplitLines(notes);
        const std::string prefix = std::string(k.key) + ".";
        out.SetInt(prefix + "Count", static_cast<std::int64_t>(lines.size()));
        for (std::size_t n = 0; n < lines.size(); ++n) {
          out.Set(prefix + IntToStr(static_cast<std::int64_t>(n)), lines[n]);
        }
        break;
      }
      case KeyRule::kTime: {
        const TDateTime time = this->*std::get<TDateTime tTransitMTF::*>(field);
        if (IsWrittenTime(time)) out.SetDateTime(k.key, time);
        break;
      }
      case KeyRule::kPositive:
        if (const auto* seconds = std::get_if<std::int32_t tTransitMTF::*>(&field)) {
          if (this->**seconds > 0) out.SetInt(k.key, this->**seconds);
        } else {
          const Money amount = this->*std::get<Money tTransitMTF::*>(field);
          if (amount > Money()) out.Set(k.key, MoneyToFixedText(amount));
        }
        break;
      case KeyRule::kFlag:
        out.SetInt(k.key, this->*std::get<bool tTransitMTF::*>(field) ? 1 : 0);
        break;
    }
  }
}

void tTransitMTF::ReadDataFields(DataTextReader& data) {
  tRMTBlank::ReadDataFields(data);
  const NameValueList& list = data.Keys();
  // Fields are assigned directly, cut to their bounds: the setters' side effects do not run.
  // The category comes first, so a text without one leaves every transit field as it was.
  for (const DataKey& k : DataKeys()) {
    const auto& field = k.field;
    switch (k.rule) {
      case KeyRule::kCategory: {
        const std::string_view category = list.Get(k.key);
        int value = 0;
        if (!TryStrToInt(category, value)) {
          throw ConversionError("'" + std::string(category) + "' is not a valid integer value");
        }
        this->*std::get<std::int32_t tTransitMTF::*>(field) = value;
        break;
      }
      case KeyRule::kText:
        this->*std::get<std::string tTransitMTF::*>(field) = Cut(list.Get(k.key), k.bound);
        break;
      case KeyRule::kNotes: {
        std::string& notes = this->*std::get<std::string tTransitMTF::*>(field);
        notes.clear();
        const std::string prefix = std::string(k.key) + ".";
        const int lines = list.ReadInt(prefix + "Count", 0);
        // Lines past the bound add nothing, so a huge count reads no further.
        for (int n = 0; n < lines && notes.size() < k.bound; ++n) {
          notes += list.Get(prefix + IntToStr(n));
          notes += "\r\n";
        }
        if (notes.size() > k.bound) notes.resize(k.bound);
        break;
      }
      case KeyRule::kTime:
        this->*std::get<TDateTime tTransitMTF::*>(field) = ReadDateTime(list, k.key, 0);
        break;
      case KeyRule::kPositive:
        if (const auto* seconds = std::get_if<std::int32_t tTransitMTF::*>(&field)) {
          this->** seconds = list.ReadInt(k.key, 0);
        } else {
          this->*std::get<Money tTransitMTF::*>(field) = FixedTextToMoney(list.Get(k.key), Money());
        }
        break;
      case KeyRule::kInt:
        this->*std::get<std::int32_t tTransitMTF::*>(field) = list.ReadInt(k.key, 0);
        break;
      case KeyRule::kFlag:
        this->*std::get<bool tTransitMTF::*>(field) = list.ReadInt(k.key, 0) != 0;
        break;
    }
  }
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
