/*
 * Fills a template's fields with macro values in fixed-width slots. Each field's whole text,
 * braces included, is replaced by its value, cut or padded with blanks to that length, so the
 * layout keeps its columns. ParseField reads the name and the quoted format, and Render formats
 * int32 and date-time values through the base formatters.
 */
#include "print_template.h"

#include <cstring>

#include "base/errors.h"
#include "base/format.h"

namespace transit::host {

namespace {

struct Field {
  std::string name;
  std::string format;
};

// The inside of a field: backslash, name, optionally a comma and a quoted format, blanks.
std::optional<Field> ParseField(std::string_view inside) {
  if (inside.empty() || inside[0] != '\\') return std::nullopt;
  Field field;
  std::size_t i = 1;
  while (i < inside.size() && inside[i] != ',' && inside[i] != ' ') field.name += inside[i++];
  if (i < inside.size() && inside[i] == ',') {
    const std::size_t open = inside.find('"', i);
    // The format runs only to the next quote, so a format cannot contain a quote.
    const std::size_t close = open == std::string_view::npos ? open : inside.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    field.format = std::string(inside.substr(open + 1, close - open - 1));
  }
  return field;
}

std::string Render(const MacroValue& value, const std::string& format) {
  switch (value.type) {
    case 2: {
      std::int32_t number = 0;
      std::memcpy(&number, value.data.data(), std::min<std::size_t>(4, value.data.size()));
      return Format(format.empty() ? "%d" : format, {number});
    }
    case 5: {
      double time = 0;
      std::memcpy(&time, value.data.data(), std::min<std::size_t>(8, value.data.size()));
      return FormatDateTime(format.empty() ? "DD.MM.YYYY HH:NN" : format, time);
    }
    default:
      return value.data;
  }
}

}  // namespace

std::string ExpandTemplate(std::string_view text, const MacroSource& source) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("{\\", i);
    // The closing brace may lie on a later line.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    const std::optional<Field> field = close == std::string_view::npos
                                           ? std::nullopt
                                           : ParseField(text.substr(open + 1, close - open - 1));
    // With no further well-formed field, the rest is copied unchanged and expansion stops. So any
    // field after a malformed one stays as written.
    if (!field) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    // For example, `{\Sum}` is 6 bytes wide. "12345678" prints as "123456", and "42" prints as
    // "42" with four blanks.
    const std::size_t width = close - open + 1;
    std::string value;
    if (const std::optional<MacroValue> typed = source(field->name)) {
      try {
        value = Render(*typed, field->format);
      } catch (const Error&) {
        value = "?";
      }
    }
    value.resize(width, ' ');
    out += value;
    i = close + 1;
  }
  return out;
}

}  // namespace transit::host
