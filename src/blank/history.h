// tBlankHistory: the blank's timestamped history lines, kept in time order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace transit {

class tBlankHistory {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  void Clear() { lines_.clear(); }
  // Stores the entry with its time cut to the second and its line breaks as blanks; answers the
  // index it went to. Entries of one second are ordered by their text, ignoring letter case,
  // then by their bytes; a new line equal to a stored one goes first.
  int AddEntry(std::string_view text, TDateTime time);
  // Time 0 and an empty text, and false, for an index outside the list.
  bool GetEntry(int index, TDateTime& time, std::string& text) const;

  // The compact form of data texts: an "H" line per clock hour ("H" and YYYYMMDDHH), then an
  // "I" line per entry of that hour ("I", NNSS and the text).
  void SaveToLines(std::vector<std::string>& lines) const;
  // The same, line by line, each line in three parts: visit(kind "H" or "I", digits, text).
  template <typename Visit>
  void VisitCompactParts(Visit&& visit) const;
  // The number of lines SaveToLines writes.
  int CompactLineCount() const;
  // Rebuilds the history from the compact form. Unreadable lines are skipped. A header with an
  // impossible date or hour raises ConversionError; the entries read before it stay.
  void LoadFromLines(const std::vector<std::string>& lines);
  void LoadFromLines(const std::vector<std::string_view>& lines);

 private:
  template <typename Line>
  void Load(const std::vector<Line>& lines);

  // "YYYYMMDDHHNNSS|text", sorted.
  std::vector<std::string> lines_;
};

template <typename Visit>
void tBlankHistory::VisitCompactParts(Visit&& visit) const {
  // Every stored line starts with its 14-digit time, so the clock hour is its first ten digits;
  // comparing them (not hours computed in floating point) keeps an entry at a full hour out of
  // the hour before.
  std::string_view hour;
  for (const std::string& entry : lines_) {
    const std::string_view stored(entry);
    if (hour.empty() || stored.substr(0, 10) != hour) {
      hour = stored.substr(0, 10);
      visit(std::string_view("H"), hour, std::string_view());
    }
    visit(std::string_view("I"), stored.substr(10, 4), stored.substr(15));
  }
}

}  // namespace transit
