/*
 * Fills a print template's {\Name} and {\Name,"format"} fields with macro values, and trims the
 * result so that no line ends in blanks. ExpandTemplate scans the layout and has ParseField split
 * each field. It asks the source for the field's value, and Render turns that value into text by
 * its type through FormatInt or FormatDateTime. A value of several lines, or the History listing,
 * continues on later lines indented to the field's column. DeskField answers the desk's own field
 * names from a blank's data text.
 */
#include "print.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "text.h"
#include "transit_host.h"

namespace desk {

namespace {

// The name and the optional format found between the braces of one field.
struct Field {
  std::string name;
  std::string format;
};

// Takes the text between the braces, backslash first. The name ends at a comma or a blank. A
// format runs from the first quote after the comma to the last quote, so `\Time,"HH:NN"` gives
// Time and HH:NN. A comma with fewer than two quotes after it makes the field malformed.
std::optional<Field> ParseField(std::string_view inside) {
  if (inside.empty() || inside[0] != '\\') return std::nullopt;
  Field field;
  std::size_t i = 1;
  while (i < inside.size() && inside[i] != ',' && inside[i] != ' ') field.name += inside[i++];
  if (i < inside.size() && inside[i] == ',') {
    const std::size_t open = inside.find('"', i);
    const std::size_t close = open == std::string_view::npos ? open : inside.rfind('"');
    if (close == std::string_view::npos || close == open) return std::nullopt;
    field.format = std::string(inside.substr(open + 1, close - open - 1));
  }
  return field;
}

// An integer format: text around one %d with optional flags "-" and "0", a width and a
// precision. Anything else falls back to plain decimal.
std::string FormatInt(const std::string& format, std::int32_t value) {
  const std::size_t percent = format.find('%');
  if (percent == std::string::npos) return std::to_string(value);
  std::size_t i = percent + 1;
  bool left = false, zero = false;
  for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
    (format[i] == '-' ? left : zero) = true;
  }
  // Reads digits only while the value so far is below 3. So "%12d" reads 12, but "%123d" stops at
  // 12 and leaves '3' before the 'd', which falls back to plain decimal.
  const auto digits = [&]() {
    std::size_t n = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 3) {
      n = n * 10 + static_cast<std::size_t>(format[i++] - '0');
    }
    return n;
  };
  const std::size_t width = digits();
  std::size_t precision = 0;
  if (i < format.size() && format[i] == '.') {
    ++i;
    precision = digits();
  }
  if (i >= format.size() || format[i] != 'd' || format.find('%', i) != std::string::npos) {
    return std::to_string(value);
  }
  // Widened to 64 bits so that negating the lowest int32 cannot overflow.
  const std::int64_t wide = value;
  std::string number = std::to_string(wide < 0 ? -wide : wide);
  // Precision pads the digits with zeros before the sign goes on: "%.3d" with 7 gives "007".
  if (number.size() < precision) number.insert(0, precision - number.size(), '0');
  if (wide < 0) number.insert(0, 1, '-');
  if (number.size() < width) {
    const std::size_t pad = width - number.size();
    if (left) {
      number.append(pad, ' ');
    } else {
      // Zero padding goes after a minus sign, so "No %05d." with -42 gives "No -0042.". With "-"
      // the blanks go after the number instead, so "%-4d" with 7 gives "7" and three blanks.
      number.insert(wide < 0 && zero ? 1 : 0, pad, zero && precision == 0 ? '0' : ' ');
    }
  }
  return format.substr(0, percent) + number + format.substr(i + 1);
}

std::string Render(const MacroValue& value, const std::string& format) {
  switch (value.type) {
    case PT_VALUE_TYPE_INT: {
      std::int32_t number = 0;
      // Copies at most 4 bytes into a zeroed int, so shorter data leaves the high bytes zero; the
      // byte order is the machine's.
      std::memcpy(&number, value.data.data(), std::min<std::size_t>(4, value.data.size()));
      return FormatInt(format, number);
    }
    case PT_VALUE_TYPE_DATETIME: {
      double time = 0;
      std::memcpy(&time, value.data.data(), std::min<std::size_t>(8, value.data.size()));
      // A time of zero or less prints as nothing.
      return time > 0 ? FormatDateTime(format.empty() ? "DD.MM.YYYY HH:NN" : format, time) : "";
    }
    default:
      return value.data;
  }
}

// Only the bytes a to z change, so code page 1251 letters keep their case.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

}  // namespace

std::string ExpandTemplate(std::string_view layout, const MacroSource& source,
                           const std::vector<std::string>& history) {
  std::string out;
  std::size_t line_start = 0;  // where the line being written starts in `out`
  // Drops the blanks at the end of the line being written, looking back no further than
  // line_start. A final '\r' stays in place, so "AB  \r" becomes "AB\r".
  const auto end_line = [&]() {
    const std::size_t cr = out.size() > line_start && out.back() == '\r' ? 1 : 0;
    std::size_t end = out.size() - cr;
    while (end > line_start && out[end - 1] == ' ') --end;
    out.erase(end, out.size() - cr - end);
  };
  const auto append = [&](std::string_view piece) {
    for (const char c : piece) {
      // Each newline closes a line: that line is trimmed first, then line_start moves past the
      // newline.
      if (c == '\n') {
        end_line();
        out += c;
        line_start = out.size();
      } else {
        out += c;
      }
    }
  };
  // Lines after a value's first start at the field's column.
  const auto append_lines = [&](const std::vector<std::string>& lines, std::size_t column) {
    for (std::size_t n = 0; n < lines.size(); ++n) {
      // The "\r\n" goes through append, so the previous line is trimmed before the indent starts
      // the next one.
      if (n > 0) append("\r\n" + std::string(column, ' '));
      append(lines[n]);
    }
  };
  std::size_t i = 0;
  while (i < layout.size()) {
    const std::size_t open = layout.find("{\\", i);
    if (open == std::string_view::npos) {
      append(layout.substr(i));
      break;
    }
    // A field closes on its own line, before the next one opens; each byte is looked at once.
    std::size_t close = open + 2;
    while (close < layout.size() && layout[close] != '}' && layout[close] != '\n' &&
           layout.compare(close, 2, "{\\") != 0)
      ++close;
    const std::optional<Field> field = close < layout.size() && layout[close] == '}'
                                           ? ParseField(layout.substr(open + 1, close - open - 1))
                                           : std::nullopt;
    // The field is either unclosed or malformed. Its text is copied up to close, and scanning
    // resumes at close. If close is another "{\" that field is tried next, and a newline there is
    // copied on the next pass.
    if (!field) {
      // A malformed field stays as it is written; the fields after it are filled all the same.
      append(layout.substr(i, close - i));
      i = close;
      continue;
    }
    append(layout.substr(i, open - i));
    // Counts bytes since the line's start, which is one per character in code page 1251.
    const std::size_t column = out.size() - line_start;
    // History matches in any letter case and takes the host's listing instead of asking the
    // source.
    if (AsciiUpper(field->name) == "HISTORY") {
      append_lines(history, column);
    } else if (const std::optional<MacroValue> typed = source(field->name)) {
      std::vector<std::string> lines;
      std::string value = Render(*typed, field->format);
      for (std::size_t from = 0;;) {
        const std::size_t nl = value.find('\n', from);
        std::string line = value.substr(from, nl == std::string::npos ? nl : nl - from);
        // The value's own CR is dropped, because append_lines writes "\r\n" between lines itself.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
      while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
      append_lines(lines, column);
    }
    i = close + 1;
  }
  // The last line has no newline after it to trigger trimming, so it is trimmed here.
  end_line();
  return out;
}

// Names match in any letter case. A known name without a value gives an empty string rather than
// none.
std::optional<std::string> DeskField(std::string_view name, const DataText& data) {
  const std::string upper = AsciiUpper(std::string(name));
  if (upper == "DESKAMOUNT") {
    const std::optional<Money> final_amount = ParseMoney(data.Get(PT_DATA_KEY_FINAL_COST));
    const std::optional<Money> amount =
        final_amount ? final_amount : ParseMoney(data.Get(PT_DATA_KEY_ACCUM_COST));
    return amount ? FormatMoney(*amount) : std::string();
  }
  if (upper == "DESKCATEGORY") {
    static constexpr const char* kCategories[] = {"Обычный", "Парольный", "Служебный", "Государ.",
                                                  "Вне_очереди"};
    const std::string index = data.Get("4");
    // Only a single digit 0 to 4 picks a category. The UTF-8 name is converted to code page 1251
    // for the printout.
    if (index.size() == 1 && index[0] >= '0' && index[0] <= '4')
      return Utf8ToCp1251(kCategories[index[0] - '0']);
    return std::string();
  }
  if (upper == "DESKNOTES") {
    int count = 0;
    try {
      // A count that is not a number gives 0. At most 255 notes are taken, and a negative count
      // gives none. The notes are keyed "17.0", "17.1" and so on, and are joined by "\r\n".
      count = data.Get("17.Count").empty() ? 0 : std::stoi(data.Get("17.Count"));
    } catch (const std::exception&) {
      count = 0;
    }
    std::string notes;
    for (int n = 0; n < std::min(count, 255); ++n) {
      notes += (n > 0 ? "\r\n" : "") + data.Get("17." + std::to_string(n));
    }
    return notes;
  }
  return std::nullopt;
}

}  // namespace desk
