/*
 * Implements the two formatters declared in the header. Format walks the pattern, copying literal
 * text and handing each '%' to a DirectiveParser, which reads index, width, precision and type,
 * takes arguments through a counter shared by every directive of the call, and appends the padded
 * result. FormatDateTime decodes the value once and lets AppendDateTime read the pattern as runs
 * of letters, recursing into the table's own date and time formats for D runs of five or more, C
 * and T.
 */
#include "base/format.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/cp1251.h"
#include "base/errors.h"

namespace transit {

namespace {

// Upper bound for a width, precision or index, whether written in digits or taken by '*'.
constexpr std::int64_t kMaxWidth = 65535;

[[noreturn]] void ThrowInvalid(std::string_view directive) {
  throw FormatError("Format '" + std::string(directive) +
                    "' invalid or incompatible with argument");
}

[[noreturn]] void ThrowNoArgument(std::string_view directive) {
  throw FormatError("No argument for format '" + std::string(directive) + "'");
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Formats one directive; `begin` is the position of its '%'.
class DirectiveParser {
 public:
  // next_arg is the caller's counter, so an index set by one directive carries into the directives
  // after it.
  DirectiveParser(std::string_view format, std::size_t begin, std::span<const FormatArg> args,
                  std::size_t& next_arg)
      : format_(format), begin_(begin), pos_(begin + 1), args_(args), next_arg_(next_arg) {}

  // Reads the directive left to right: a first number is an index only when ':' follows it,
  // otherwise it is already the width. Every '*' takes its argument before the value does, so
  // "%*d" with {5, 42} gives "   42".
  void Append(std::string& out) {
    std::optional<std::int64_t> number = Number();
    if (number && Peek() == ':') {
      ++pos_;
      next_arg_ = static_cast<std::size_t>(*number);
      number.reset();
    }
    bool left = false;
    if (!number) {
      // A '-' is looked for only after an index or at the start, so in "%5-d" the '-' is read as
      // the type letter and raises FormatError.
      if (Peek() == '-') {
        left = true;
        ++pos_;
      }
      number = Number();
    }
    const std::int64_t width = number.value_or(0);
    std::optional<std::int64_t> precision;
    if (Peek() == '.') {
      ++pos_;
      // A '.' without digits or '*' gives precision 0.
      precision = Number().value_or(0);
    }
    // A directive cut off by the end of the pattern, such as a trailing lone '%', is reported with
    // all that is left of it.
    if (pos_ >= format_.size()) ThrowInvalid(format_.substr(begin_));
    const char type = UpperChar(format_[pos_++]);
    if (type != 'D' && type != 'U' && type != 'X' && type != 'S') ThrowInvalid(Directive());

    const FormatArg& arg = Take();
    std::string body;
    if (type == 'S') {
      if (arg.IsInteger()) ThrowInvalid(Directive());
      std::string_view text = arg.Text();
      // Precision keeps the first bytes of a text: "%.2s" of "abc" is "ab"; a shorter text is left
      // whole.
      if (precision && static_cast<std::size_t>(*precision) < text.size()) {
        text = text.substr(0, static_cast<std::size_t>(*precision));
      }
      body = text;
    } else {
      if (!arg.IsInteger()) ThrowInvalid(Directive());
      body = Integer(type, arg, precision.value_or(0));
    }
    // Width never truncates: a body as long as the width or longer is appended as it is.
    const std::size_t w = static_cast<std::size_t>(width);
    if (body.size() >= w) {
      out += body;
    } else if (left) {
      out += body;
      out.append(w - body.size(), ' ');
    } else {
      out.append(w - body.size(), ' ');
      out += body;
    }
  }

  std::size_t End() const { return pos_; }

 private:
  char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }
  std::string_view Directive() const { return format_.substr(begin_, pos_ - begin_); }

  // Running past the last argument, whether by sequence, index or '*', raises the no-argument
  // error.
  const FormatArg& Take() {
    if (next_arg_ >= args_.size()) ThrowNoArgument(Directive());
    return args_[next_arg_++];
  }

  // Digits or "*" (the next argument); nothing when neither is there.
  std::optional<std::int64_t> Number() {
    if (Peek() == '*') {
      ++pos_;
      const FormatArg& arg = Take();
      // A '*' value must be an integer in 0..65535, the same range as written digits.
      if (!arg.IsInteger() || arg.Int() < 0 || arg.Int() > kMaxWidth) ThrowInvalid(Directive());
      return arg.Int();
    }
    if (!IsDigit(Peek())) return std::nullopt;
    std::int64_t value = 0;
    while (IsDigit(Peek())) {
      // Checked after each digit, so a long digit string fails before the value can overflow.
      value = value * 10 + (format_[pos_++] - '0');
      if (value > kMaxWidth) ThrowInvalid(Directive());
    }
    return value;
  }

  static std::string Integer(char type, const FormatArg& arg, std::int64_t precision) {
    const bool wide = arg.kind() == FormatArg::Kind::kInt64;
    const std::int64_t v = arg.Int();
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (type == 'D') {
      negative = v < 0;
      // Negating in unsigned arithmetic gives the magnitude even of the most negative 64-bit
      // value, whose signed negation would overflow.
      magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else {
      // For u and x a 32-bit argument is reread as unsigned 32 bits, so -1 gives 4294967295 or
      // FFFFFFFF; a 64-bit one uses all 64 bits.
      magnitude = wide ? static_cast<std::uint64_t>(v)
                       : static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
    }
    const unsigned base = type == 'X' ? 16 : 10;
    // The longest body is 20 decimal digits of a 64-bit magnitude, written here least significant
    // first.
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
    std::string body;
    body.reserve(n + 1 + static_cast<std::size_t>(precision));
    if (negative) body.push_back('-');
    // Zeros go between sign and digits: precision 2 for -5 gives n = 1, one zero, so "-05". The
    // do-while writes at least one digit, so 0 prints as "0".
    if (static_cast<std::size_t>(precision) > n) {
      body.append(static_cast<std::size_t>(precision) - n, '0');
    }
    while (n > 0) body.push_back(digits[--n]);
    return body;
  }

  std::string_view format_;
  std::size_t begin_;
  std::size_t pos_;
  std::span<const FormatArg> args_;
  std::size_t& next_arg_;
};

// --- FormatDateTime ------------------------------------------------------------------------

constexpr std::string_view kShortMonths[12] = {
    "янв"_cp, "фев"_cp, "мар"_cp, "апр"_cp, "май"_cp, "июн"_cp,
    "июл"_cp, "авг"_cp, "сен"_cp, "окт"_cp, "ноя"_cp, "дек"_cp,
};
constexpr std::string_view kLongMonths[12] = {
    "Январь"_cp, "Февраль"_cp, "Март"_cp,     "Апрель"_cp,  "Май"_cp,    "Июнь"_cp,
    "Июль"_cp,   "Август"_cp,  "Сентябрь"_cp, "Октябрь"_cp, "Ноябрь"_cp, "Декабрь"_cp,
};
constexpr std::string_view kShortDays[7] = {
    "Вс"_cp, "Пн"_cp, "Вт"_cp, "Ср"_cp, "Чт"_cp, "Пт"_cp, "Сб"_cp,
};
constexpr std::string_view kLongDays[7] = {
    "воскресенье"_cp, "понедельник"_cp, "вторник"_cp, "среда"_cp,
    "четверг"_cp,     "пятница"_cp,     "суббота"_cp,
};

// Copies a table of names into the std::array form that DateTimeNames holds.
template <std::size_t N>
std::array<std::string_view, N> ToArray(const std::string_view (&names)[N]) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = names[i];
  return out;
}

// Appends value in decimal with at least `digits` digits, zeros after any minus sign: (7, 2) gives
// "07", (2013, 4) gives "2013".
void AppendNumber(std::string& out, int value, int digits) {
  char buffer[16];
  std::size_t n = 0;
  auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    buffer[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out.push_back('-');
  for (std::size_t i = n; i < static_cast<std::size_t>(digits); ++i) out.push_back('0');
  while (n > 0) out.push_back(buffer[--n]);
}

// Maps a one-based month or weekday to its name; anything outside the table, such as the 0 of an
// undecodable date or of DayOfWeek, gives an empty name.
std::string_view NameAt(std::span<const std::string_view> names, int one_based) {
  if (one_based < 1 || static_cast<std::size_t>(one_based) > names.size()) return {};
  return names[static_cast<std::size_t>(one_based - 1)];
}

// t is passed beside its decoded fields c because day names come from DayOfWeek(t); depth counts
// the table formats entered on the way here.
void AppendDateTime(std::string& out, std::string_view pattern, TDateTime t, const CivilDateTime& c,
                    const DateTimeNames& names, int depth) {
  // The built-in formats nest one level at most; the guard keeps a bad table from looping.
  if (depth > 2) return;
  // The last letter token seen; non-letters leave it unchanged, so in "HH:MM" the MM still follows
  // H and becomes minutes.
  char last_token = ' ';
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char starter = pattern[i++];
    // A run of the same character (exact case) forms one token.
    auto count = [&] {
      std::size_t n = 1;
      while (i < pattern.size() && pattern[i] == starter) {
        ++i;
        ++n;
      }
      return n;
    };
    // Only ASCII lower-case letters are folded; any other byte, CP1251 letters included, stays as
    // it is and reaches the default copy.
    char token = starter >= 'a' && starter <= 'z' ? static_cast<char>(starter - 32) : starter;
    if (token >= 'A' && token <= 'Z') {
      // Any other letter between H and M, even one with no meaning such as 'A', breaks the minute
      // rule.
      if (token == 'M' && last_token == 'H') token = 'N';
      last_token = token;
    }
    switch (token) {
      case 'Y':
        if (count() <= 2) {
          // Two digits of year % 100: 2013 gives "13", 2005 gives "05".
          AppendNumber(out, c.year % 100, 2);
        } else {
          AppendNumber(out, c.year, 4);
        }
        break;
      case 'M':
        switch (count()) {
          case 1:
            AppendNumber(out, c.month, 1);
            break;
          case 2:
            AppendNumber(out, c.month, 2);
            break;
          case 3:
            out += NameAt(names.short_months, c.month);
            break;
          default:
            out += NameAt(names.long_months, c.month);
            break;
        }
        break;
      case 'D':
        switch (count()) {
          case 1:
            AppendNumber(out, c.day, 1);
            break;
          case 2:
            AppendNumber(out, c.day, 2);
            break;
          case 3:
            // DayOfWeek returns 1 for Sunday, which NameAt maps to index 0, matching the table
            // order.
            out += NameAt(names.short_days, DayOfWeek(t));
            break;
          case 4:
            out += NameAt(names.long_days, DayOfWeek(t));
            break;
          case 5:
            AppendDateTime(out, names.short_date_format, t, c, names, depth + 1);
            break;
          default:
            AppendDateTime(out, names.long_date_format, t, c, names, depth + 1);
            break;
        }
        break;
      case 'H':
        AppendNumber(out, c.hour, count() > 1 ? 2 : 1);
        break;
      case 'N':
        AppendNumber(out, c.minute, count() > 1 ? 2 : 1);
        break;
      case 'S':
        AppendNumber(out, c.second, count() > 1 ? 2 : 1);
        break;
      case 'Z': {
        const std::size_t n = count();
        // Runs longer than three still give three digits at least: 5 ms with "ZZ" is "05", with
        // "ZZZZ" "005".
        AppendNumber(out, c.millisecond, static_cast<int>(n > 3 ? 3 : n));
        break;
      }
      case 'T':
        AppendDateTime(out, count() == 1 ? names.short_time_format : names.long_time_format, t, c,
                       names, depth + 1);
        break;
      case 'C':
        // Consuming the run makes "CC" write the date-time once.
        count();
        AppendDateTime(out, names.short_date_format, t, c, names, depth + 1);
        // Milliseconds are not looked at: 00:00:00.500 counts as midnight and prints the date
        // alone.
        if (c.hour != 0 || c.minute != 0 || c.second != 0) {
          out.push_back(' ');
          AppendDateTime(out, names.long_time_format, t, c, names, depth + 1);
        }
        break;
      case '/':
        out.push_back(names.date_separator);
        break;
      case ':':
        out.push_back(names.time_separator);
        break;
      case '"':
      case '\'': {
        // The closing quote must be the same character as the opening one, so the other kind is
        // copied as text inside.
        const std::size_t close = pattern.find(starter, i);
        const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
        out.append(pattern.substr(i, end - i));
        i = close == std::string_view::npos ? end : end + 1;
        break;
      }
      // Other characters are copied one at a time; their run is not consumed, which gives the same
      // output.
      default:
        out.push_back(starter);
        break;
    }
  }
}

}  // namespace

// Literal text between directives is copied one stretch at a time; each directive resumes the scan
// where its parser stopped.
std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next_arg = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    // "%%" is caught before a parser is made, so it takes no argument.
    if (percent + 1 < format.size() && format[percent + 1] == '%') {
      out.push_back('%');
      i = percent + 2;
      continue;
    }
    DirectiveParser directive(format, percent, args, next_arg);
    directive.Append(out);
    i = directive.End();
  }
  return out;
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

// Built on the first call and kept for the program's life; the field order follows the
// DateTimeNames declaration.
const DateTimeNames& DefaultDateTimeNames() {
  static const DateTimeNames names{
      ToArray(kShortMonths),
      ToArray(kLongMonths),
      ToArray(kShortDays),
      ToArray(kLongDays),
      "dd.mm.yyyy",
      "d mmmm yyyy \"г.\""_cp,
      "h:nn",
      "h:nn:ss",
      '.',
      ':',
  };
  return names;
}

std::string FormatDateTime(std::string_view pattern, TDateTime t) {
  return FormatDateTime(pattern, t, DefaultDateTimeNames());
}

std::string FormatDateTime(std::string_view pattern, TDateTime t, const DateTimeNames& names) {
  std::string out;
  out.reserve(pattern.size() + 8);
  const CivilDateTime c = DecodeDateTime(t);
  // A value that decodes as all zeros still prints, with zero numbers and empty names.
  AppendDateTime(out, pattern.empty() ? std::string_view("C") : pattern, t, c, names, 0);
  return out;
}

}  // namespace transit
