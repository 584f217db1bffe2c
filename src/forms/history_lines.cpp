/*
 * Turns a blank's history into listing lines: a date line before the first entry and wherever the
 * day changes, then one timed line per entry. The tHistoryListing passed in records what was
 * listed, so a caller can first ask HistoryContinuesAt where to resume and then pass that index to
 * HistoryLines to append only new entries.
 */
#include "forms/history_lines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/cp1251.h"
#include "base/format.h"
#include "blank/history.h"

namespace transit {

std::vector<tTextLine> HistoryLines(const tBlankHistory& history, int from,
                                    tHistoryListing& listing) {
  if (from <= 0) listing = {};
  std::vector<tTextLine> lines;
  lines.reserve(static_cast<std::size_t>(std::max(history.Count() - from, 0)) + 8);
  TDateTime time = 0;
  std::string text;
  for (int i = std::max(from, 0); i < history.Count(); ++i) {
    if (!history.GetEntry(i, time, text)) continue;
    const TDateTime day = std::floor(time);
    // Entry 0 always gets a date line, even when its day equals a LastDay left in the listing.
    if (i == 0 || day != listing.LastDay) {
      lines.push_back({{FormatDateTime("DD MMMM YYYY"_cp, time), true, colors::kNavy}});
      listing.LastDay = day;
    }
    lines.push_back({{FormatDateTime("    HH:NN:SS "_cp, time) + text, false, colors::kBlack}});
    listing.Count = i + 1;
    listing.LastTime = time;
    listing.LastText = text;
  }
  return lines;
}

int HistoryContinuesAt(const tBlankHistory& history, const tHistoryListing& listing) {
  // A history now shorter than what was listed, or an empty listing, means relisting from entry 0.
  if (listing.Count <= 0 || history.Count() < listing.Count) return 0;
  TDateTime time = 0;
  std::string text;
  // Entries are kept in time order: one added before the last listed shifts it.
  if (!history.GetEntry(listing.Count - 1, time, text)) return 0;
  return time == listing.LastTime && text == listing.LastText ? listing.Count : 0;
}

}  // namespace transit
