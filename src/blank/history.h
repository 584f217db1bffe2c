// tBlankHistory: the blank's timestamped history lines, kept in time order.
#pragma once

#include <functional>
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
  // index it went to. Entries of one second are ordered by their text, ignoring letter case; a
  // new equal line goes first.
  int AddEntry(std::string_view text, TDateTime time);
  // Time 0 and an empty text, and false, for an index outside the list.
  bool GetEntry(int index, TDateTime& time, std::string& text) const;

  // The compact form of data texts: an "H" line per clock hour ("H" and YYYYMMDDHH), then an
  // "I" line per entry of that hour ("I", NNSS and the text).
  void SaveToLines(std::vector<std::string>& lines) const;
  // The same, line by line; the view is valid during the call only.
  void VisitCompactLines(const std::function<void(std::string_view)>& visit) const;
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

}  // namespace transit
