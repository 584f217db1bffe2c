// What the operator's screen shows, decided without a window: a queue row's columns and whether
// it matches the search, the texts of side B's line and of the talk, and whether a new order is
// still empty. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "line.h"
#include "text.h"

namespace desk {

// The columns of a queue row beside its number and one-line description.
struct RowColumns {
  std::string ordered;   // "DD.MM HH:NN", the time the talk is ordered for
  std::string category;  // the order's category
  std::string talk;      // "M:SS", empty before a talk
  std::string amount;    // the final amount, else the amount so far; empty when none
};
RowColumns ColumnsOf(const DataText& data);

// Whether the blank `id` with data text `data` matches the operator's search: the search's words
// each found (ignoring letter case) in its number, phones, towns, codes or surname. An empty
// search matches every blank.
bool MatchesSearch(std::int64_t id, const DataText& data, const std::string& search);

// A new order with nothing entered: no code, town, phone, name, operator, order number,
// services, notes, talk or amount.
bool IsEmptyOrder(const DataText& data);

// "M:SS" of a count of seconds ("75" gives "1:15"), hours as more minutes.
std::string MinutesSeconds(std::int32_t seconds);

// The line of side B once dialled: the number and the entry as the operator knows it, and what
// kind of number it is.
std::string DialledLine(const DialEntry& entry);
// The line of side B when the talk is over: cut by the switch at the limit, else hung up.
std::string TalkEndLine(const TalkState& state);
// The talk clock: the seconds held and, while the blank warns, the seconds left.
std::string TalkClock(const TalkState& state);

}  // namespace desk
