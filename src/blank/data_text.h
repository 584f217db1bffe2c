// Data texts: the key=value lines in which the host stores a blank, and the history inside them.
//
//   DataTextWriter out;
//   out.SetInt("0", 0);
//   out.Set("5", place);       // an empty value writes no line
//   std::string text = out.Take();  // "0=0\r\n5=...\r\n"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/lists.h"
#include "blank/history.h"

namespace transit {

// Writes a data text line by line. Every key is written once, so each line is appended: the
// same text as setting the keys one by one on an empty name=value list, without the lookups.
class DataTextWriter {
 public:
  // An empty value writes nothing. A line break inside a value would end the line and let the
  // rest pass for a line of its own (another key, when it holds "="), so CR and LF are
  // written as blanks.
  void Set(std::string_view key, std::string_view value) { SetParts(key, value, {}, {}); }
  // The same with a value made of three parts.
  void SetParts(std::string_view key, std::string_view a, std::string_view b, std::string_view c);
  // The same for parts known to hold no line break.
  void SetPlainParts(std::string_view key, std::string_view a, std::string_view b,
                     std::string_view c);
  void SetInt(std::string_view key, std::int64_t value);
  void SetDateTime(std::string_view key, TDateTime value);
  void Reserve(std::size_t bytes) {
    if (text_.size() < bytes) text_.resize(bytes);
  }
  std::string Take() {
    text_.resize(size_);
    size_ = 0;
    return std::move(text_);
  }

 private:
  // Room for n more bytes at the end; text_ is grown in steps and only size_ bytes count.
  char* Room(std::size_t n);
  void Put(char*& at, std::string_view part);

  std::string text_;
  std::size_t size_ = 0;
};

// The history under "H.Count" and "H.0", "H.1", ... (nothing for an empty history).
void WriteHistory(DataTextWriter& out, const tBlankHistory& history);

// Reads a data text: its keys, looked up by name, and apart from them the history lines
// ("H.<n>" keys), which make up most of a long text and are only read in sequence.
//
// The reader holds views into the text it was given, which must outlive it.
class DataTextReader {
 public:
  explicit DataTextReader(std::string_view text);
  DataTextReader(const DataTextReader&) = delete;
  DataTextReader& operator=(const DataTextReader&) = delete;

  // Every line but the history lines.
  const NameValueList& Keys() const { return keys_; }
  // Clears the history and rebuilds it from "H.Count" and the history lines. A header with an
  // impossible date raises ConversionError (see tBlankHistory::LoadFromLines).
  void ReadHistory(tBlankHistory& history);

 private:
  // A history line met while the keys are read.
  void MeetHistoryLine(std::int64_t n, std::string_view line);

  std::string_view text_;
  // The history is built while the keys are read, as long as its lines come the way a blank
  // writes them: after the count, in index order, each once. Otherwise ReadHistory reads the
  // text again. Declared before keys_, which is read in its constructor.
  tBlankHistory history_;
  std::optional<tBlankHistory::Loader> loader_;
  bool building_ = true;
  bool count_met_ = false;
  int count_ = 0;
  std::int64_t last_index_ = -1;
  NameValueList keys_;
};

// The same on whole texts: the history's keys set into the text (other lines kept), and read.
std::string AddHistoryToText(std::string_view text, const tBlankHistory& history);
void ReadHistoryFromText(std::string_view text, tBlankHistory& history);

// The date-time of a key, `fallback` when it is missing or not a date-time.
TDateTime ReadDateTime(const NameValueList& list, std::string_view key, TDateTime fallback);

}  // namespace transit
