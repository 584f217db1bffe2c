// The base blank's print operations: the default template and the base macro values.
#include <cmath>
#include <cstdint>

#include "base/cp1251.h"
#include "base/format.h"
#include "blank/print.h"

#include "blank/blank.h"
#include "frame/descriptor.h"
#include "frame/record.h"

namespace transit {

namespace {

// Used for NOW and the three time macros whenever the template gives no format of its own.
constexpr std::string_view kDefaultTimeFormat = "DD.MM.YYYY HH:NN";

void WriteInt(RecordView area, std::int32_t value) {
  WriteMacroValue(area, PT_VALUE_TYPE_INT, &value, sizeof value);
}

void WriteTime(RecordView area, TDateTime value) {
  WriteMacroValue(area, PT_VALUE_TYPE_DATETIME, &value, sizeof value);
}

// Only these four statuses have a text; any other status gives an empty view, so STATUS then
// prints nothing and writes an empty text value.
std::string_view StatusText(std::int32_t status) {
  switch (status) {
    case blank_status::kArchived:
      return "Архивирован"_cp;
    case blank_status::kAnnulled:
      return "Аннулирован"_cp;
    case blank_status::kPostponed:
      return "Отложен"_cp;
    case blank_status::kInService:
      return "На обслуживании"_cp;
    default:
      return {};
  }
}

// An empty format picks the macro's default: Or("", "%d") is "%d", while Or("%05d", "%d") is
// "%05d".
std::string_view Or(std::string_view format, std::string_view fallback) {
  return format.empty() ? fallback : format;
}

}  // namespace

void WriteMacroText(RecordView area, std::string_view text) {
  WriteMacroValue(area, PT_VALUE_TYPE_TEXT, text.data(), text.size());
}

// The day of a TDateTime is its integer part, so entries at 45000.25 and 45000.75 share one date
// line and one at 45001.1 starts another.
std::string HistoryListing(const tBlankHistory& history) {
  std::string listing;
  bool first = true;
  double day = 0;
  for (int i = 0; i < history.Count(); ++i) {
    TDateTime time = 0;
    std::string text;
    history.GetEntry(i, time, text);
    // `first` forces the opening date line even when the first entry's day truncates to 0, the
    // value `day` starts from.
    if (first || std::trunc(time) != day) {
      listing += FormatDateTime("DD MMMM YYYY", time);
      listing += "\r\n";
      day = std::trunc(time);
      first = false;
    }
    listing += FormatDateTime("  HH:NN:SS ", time);
    listing += text;
    listing += "\r\n";
  }
  return listing;
}

void ZakDurValue(std::int32_t seconds, std::string_view format, RecordView area,
                 std::string& text) {
  // A negative duration means none: the text is emptied and the area is typed as a zero-length
  // text instead of an integer.
  if (seconds < 0) {
    text.clear();
    WriteMacroText(area, text);
    return;
  }
  // Hours are not wrapped at a day: 90061 seconds gives 90061, 25, 1 and 1 as the four arguments.
  text = Format(Or(format, "%d"), {seconds, seconds / 3600, (seconds % 3600) / 60, seconds % 60});
  WriteInt(area, seconds);
}

std::string tRMTBlank::GetDefaultPrintTemplate() {
  std::string text;
  text += "  Заказ № "_cp;
  text += "{\\Norder   }  от {\\OrderTime,\"DD.MM.YYYY HH:NN\"}"_cp;
  text += "\r\n\r\n";
  text += "  История: "_cp;
  text += "\r\n";
  text += std::string(10, ' ') + "{\\History" + std::string(38, ' ') + "}";
  return text;
}

// The name is upper-cased, so "norder" and "NOrder" match alike. Each branch fills `text` with the
// printed form; all but HISTORY and unknown names also write the typed value into `area`, and an
// unknown name leaves `text` empty.
void tRMTBlank::GetMacroValue(std::int32_t, std::string_view name, std::string_view format,
                              RecordView area, std::string& text) {
  const std::string macro = UpperCase(name);
  // A time macro: empty for no time, else formatted and typed as a date-time.
  auto time_value = [&](TDateTime value) {
    // Zero or a negative time counts as none and prints as an empty text value.
    if (value <= 0) {
      text.clear();
      WriteMacroText(area, text);
      return;
    }
    text = FormatDateTime(Or(format, kDefaultTimeFormat), value);
    WriteTime(area, value);
  };
  // An operator macro: empty for none (negative), else formatted and typed as an integer.
  auto operator_value = [&](std::int32_t value) {
    if (value < 0) {
      text.clear();
      WriteMacroText(area, text);
      return;
    }
    text = Format(Or(format, "%d"), {value});
    WriteInt(area, value);
  };

  if (macro == "NORDER") {
    const std::int32_t number = GetOrderNumber();
    text = Format(Or(format, "%d"), {number});
    WriteInt(area, number);
  } else if (macro == "PAYMTYPE") {
    const std::string_view type_name = GetTypeName();
    text = Format(Or(format, "%s"), {type_name});
    WriteMacroText(area, type_name);
  } else if (macro == "NOW") {
    // NOW is never empty, unlike the stored times below.
    const TDateTime now = Now();
    text = FormatDateTime(Or(format, kDefaultTimeFormat), now);
    WriteTime(area, now);
  } else if (macro == "ORDERTIME") {
    time_value(GetCreateTime());
  } else if (macro == "PROCTIME") {
    time_value(GetOrderTime());
  } else if (macro == "CLOSETIME") {
    time_value(GetCloseTime());
  } else if (macro == "ZAKDUR") {
    ZakDurValue(GetOrderedDuration(), format, area, text);
  } else if (macro == "STATUS") {
    // The format is ignored; the fixed status text goes to both outputs.
    text = StatusText(GetStatus());
    WriteMacroText(area, text);
  } else if (macro == "CUROPER") {
    operator_value(GetCurOper());
  } else if (macro == "FIRSTOPER") {
    operator_value(GetFirstOper());
  } else if (macro == "LASTOPER") {
    operator_value(GetLastOper());
  } else if (macro == "HISTORY") {
    text = HistoryListing(history_);
  } else {
    text.clear();
  }
}

}  // namespace transit
