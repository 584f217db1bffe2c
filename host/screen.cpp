/*
 * Derives the texts of the operator's screen from a blank's data text and the line's state.
 * ColumnsOf fills a queue row, MatchesSearch filters the queue, and IsEmptyOrder recognises an
 * untouched new order. The remaining functions build side B's lines and the talk clock on top of
 * MinutesSeconds.
 */
#include "screen.h"

#include <exception>
#include <vector>

#include "engine.h"
#include "transit_host.h"

namespace desk {

namespace {

// Empty or non-numeric text gives the fallback. std::stoi reads a leading number and ignores what
// follows, so "12a" gives 12.
std::int32_t IntOf(const std::string& text, std::int32_t fallback) {
  try {
    return text.empty() ? fallback : std::stoi(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

std::string MinutesSeconds(std::int32_t seconds) {
  // A negative count shows as "0:00"; 3725 gives "62:05".
  seconds = std::max(seconds, 0);
  const std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" : "") + s;
}

RowColumns ColumnsOf(const DataText& data) {
  static constexpr const char* kCategories[] = {"Обычный", "Парольный", "Служебный", "Государ.",
                                                "Вне_очереди"};
  RowColumns row;
  if (const std::optional<double> ordered = ParseDateTimeText(data.Get("3")))
    row.ordered = FormatDateTime("DD.MM HH:NN", *ordered);
  const std::int32_t category = IntOf(data.Get("4"), -1);
  // Only indexes 0 to 4 name a category. Anything else, including a missing key (-1), leaves the
  // column empty.
  if (category >= 0 && category < 5) row.category = kCategories[category];
  const std::int32_t talk = IntOf(data.Get(PT_DATA_KEY_TALK_SECONDS), 0);
  if (talk > 0) row.talk = MinutesSeconds(talk);
  std::optional<Money> amount = ParseMoney(data.Get(PT_DATA_KEY_FINAL_COST));
  if (!amount) amount = ParseMoney(data.Get(PT_DATA_KEY_ACCUM_COST));
  if (amount) row.amount = FormatMoney(*amount);
  return row;
}

bool MatchesSearch(std::int64_t id, const DataText& data, const std::string& search) {
  std::string haystack = std::to_string(id);
  for (const char* key : {"5", "6", "10", "11", "12", "13"}) haystack += " " + data.Get(key);
  // Both sides are uppercased in code page 1251, and the UTF-8 search is converted first. This
  // makes matching ignore case for Cyrillic letters too.
  haystack = UpperCp1251(haystack);
  const std::string wanted = UpperCp1251(Utf8ToCp1251(search));
  std::size_t i = 0;
  while (i < wanted.size()) {
    const std::size_t end = std::min(wanted.find(' ', i), wanted.size());
    // Each blank-separated word must occur somewhere in the haystack. Runs of blanks make empty
    // words, which are skipped, so a search of only blanks matches every blank.
    if (end > i && haystack.find(wanted.substr(i, end - i)) == std::string::npos) return false;
    i = end + 1;
  }
  return true;
}

bool IsEmptyOrder(const DataText& data) {
  // The order time ("3") and the category ("4") are not among these keys. An order with only those
  // set still counts as empty.
  for (const char* key : {"5", "6", "7", "8", "10", "11", "12", "13", "15", "16", "17.Count",
                          PT_DATA_KEY_TALK_SECONDS, PT_DATA_KEY_FINAL_COST, PT_DATA_KEY_ACCUM_COST,
                          "DestOper", "DestNOrder"}) {
    if (!data.Get(key).empty()) return false;
  }
  return true;
}

std::string DialledLine(const DialEntry& entry) {
  const std::string display = Cp1251ToUtf8(entry.display);
  if (entry.service)
    return "Сторона Б: вызов служебного номера " + display + " (набор " + entry.number + ")";
  return "Сторона Б: вызов " + display + " (набор " + entry.number + ")";
}

std::string TalkEndLine(const TalkState& state) {
  if (state.cut)
    return "Сторона Б: разговор прерван по лимиту времени на " + MinutesSeconds(state.seconds);
  return "Сторона Б: отбой, разговор " + MinutesSeconds(state.seconds);
}

std::string TalkClock(const TalkState& state) {
  std::string clock = "Разговор " + MinutesSeconds(state.seconds);
  if (state.warning) clock += "  · осталось " + std::to_string(state.left) + " с";
  return clock;
}

}  // namespace desk
