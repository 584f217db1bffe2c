// The transit blank's print operations: its template file and its macro values.
#include <fstream>
#include <iterator>
#include <utility>

#include "base/cp1251.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/lists.h"
#include "blank/print.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

// The file is opened by this relative name, so it is looked up in the process's working directory.
constexpr std::string_view kTemplateFile = "Transit.fmt";

// The talk summary's default format: a quoted number format, then the start time pattern.
constexpr std::string_view kShortTalkInfoFormat =
    "\"Разговор %4d:%2.2dс. \"DD\".\"MM\".\"YYYY HH\":\"NN"_cp;

}  // namespace

std::string tTransitMTF::GetDefaultPrintTemplate() {
  // Binary mode hands the bytes over unchanged and leaves line ends to SplitLines.
  std::ifstream file{std::string(kTemplateFile), std::ios::binary};
  // A missing file or a read error throws FileError rather than giving an empty template.
  if (!file) throw FileError("cannot open " + std::string(kTemplateFile));
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw FileError("cannot read " + std::string(kTemplateFile));
  // Each line comes back with CR LF, whatever ended it in the file.
  std::string text;
  // The extra sixteenth leaves room for the CR characters added below.
  text.reserve(content.size() + content.size() / 16);
  for (std::string_view line : SplitLines(content)) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void tTransitMTF::GetMacroValue(std::int32_t kind_id, std::string_view name,
                                std::string_view format, RecordView area, std::string& text) {
  // A request for another kind gets empty text, and nothing is written to the area.
  if (kind_id != KindId()) {
    text.clear();
    return;
  }
  // Names are matched in upper case, so "destcode" and "DestCode" both find DESTCODE.
  const std::string macro = UpperCase(name);
  const std::pair<std::string_view, const std::string*> text_macros[] = {
      {"DESTPLACE", &GetDestPlace()},     {"DESTCODE", &GetDestCode()},
      {"DESTPHONES", &GetDestPhones()},   {"DESTNAME", &GetDestName()},
      {"SOURCEPLACE", &GetSourcePlace()}, {"SOURCECODE", &GetSourceCode()},
      {"SOURCEOPER", &GetSourceOper()},   {"SOURCENORDER", &GetSourceNOrder()},
      {"SERVICES", &GetServices()},       {"SERVNOTES", &GetServNotes()},
  };
  for (const auto& [macro_name, field] : text_macros) {
    if (macro == macro_name) {
      // An empty format gives the field's text as it is.
      text = Format(format.empty() ? "%s" : format, {*field});
      WriteMacroText(area, text);
      return;
    }
  }
  if (macro == "ZAKDUR") {
    ZakDurValue(GetOrderedDuration(), format, area, text);
  } else if (macro == "SHORTTALKINFO") {
    const std::int32_t seconds = GetTalkSeconds();
    text.clear();
    // A talk under one second writes empty text to the area.
    if (seconds >= 1) {
      // The pattern is filled with the start time first. Its quoted part passes through as literal
      // text, which leaves the number format for Format to fill: 125 seconds become 2 and 05.
      const std::string numbers =
          FormatDateTime(format.empty() ? kShortTalkInfoFormat : format, GetTalkStart());
      text = Format(numbers, {seconds / 60, seconds % 60});
    }
    WriteMacroText(area, text);
  } else {
    // Any other macro goes to the base blank.
    tRMTBlank::GetMacroValue(kind_id, name, format, area, text);
  }
}

}  // namespace transit
