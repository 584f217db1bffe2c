// tBlankHistory: the blank's timestamped history lines, kept in time order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace transit {

class tBlankHistory {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  void Clear() {
    text_.clear();
    entries_.clear();
  }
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
  void LoadFromLines(std::span<const std::string> lines);
  void LoadFromLines(std::span<const std::string_view> lines);

  // Rebuilds a history from compact lines handed over one at a time, as LoadFromLines does.
  class Loader {
   public:
    // Clears the history, making room for about `bytes` of entries. `may_break` tells whether
    // lines may hold CR or LF (lines of a text split at them cannot).
    Loader(tBlankHistory& history, std::size_t bytes, bool may_break);
    // Raises ConversionError for a header with an impossible date or hour.
    void Add(std::string_view line);
    // Puts the entries in order; also after Add raised, keeping the entries read before.
    void Finish();

   private:
    tBlankHistory& history_;
    bool may_break_;
    // The bytes of the text written so far.
    std::size_t size_ = 0;
    // The hour in force (YYYYMMDDHH): the zero point of the date-time scale until the first
    // header.
    char hour_text_[10] = {'1', '8', '9', '9', '1', '2', '3', '0', '0', '0'};
    int hour_ = 0;
    TDateTime date_ = 0;
    // The digits of date_ when it was read from plain digits.
    char date_text_[8] = {};
    bool have_date_ = false;
  };

 private:
  template <typename Line>
  void Load(std::span<const Line> lines);

  // A stored line "YYYYMMDDHHNNSS|text": its bytes in text_.
  struct Entry {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::string_view LineOf(const Entry& entry) const {
    return std::string_view(text_).substr(entry.offset, entry.size);
  }
  // Starts a line at the end of text_ with room for the 14-digit time and the bar.
  char* BeginLine();
  // Ends the line begun at `offset`: blanks line breaks in its text, answers its entry.
  Entry EndLine(std::size_t offset);

  // The lines back to back, in the order they were stored, so that a history of many entries
  // costs one allocation, not one per entry.
  std::string text_;
  // Sorted.
  std::vector<Entry> entries_;
};

template <typename Visit>
void tBlankHistory::VisitCompactParts(Visit&& visit) const {
  // Every stored line starts with its 14-digit time, so the clock hour is its first ten digits;
  // comparing them (not hours computed in floating point) keeps an entry at a full hour out of
  // the hour before.
  std::string_view hour;
  for (const Entry& entry : entries_) {
    const std::string_view stored = LineOf(entry);
    if (hour.empty() || stored.substr(0, 10) != hour) {
      hour = stored.substr(0, 10);
      visit(std::string_view("H"), hour, std::string_view());
    }
    visit(std::string_view("I"), stored.substr(10, 4), stored.substr(15));
  }
}

}  // namespace transit
