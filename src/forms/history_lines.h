// The blank's history as the form lists it: a bold navy date line before the first entry and
// wherever the day changes, then "    HH:NN:SS text" per entry.
#pragma once

#include <vector>

#include "base/datetime.h"
#include "forms/toolkit.h"

namespace transit {

class tBlankHistory;

// What a history view shows, so that a history that only grew is appended to.
struct tHistoryListing {
  int Count = 0;           // entries listed
  TDateTime LastDay = 0;   // the day of the last entry listed
  TDateTime LastTime = 0;  // the last entry listed, to tell a grown history from another one
  std::string LastText;
};

// The lines of entries [from, Count()) of a history, continuing `listing` (from 0: a new one);
// `listing` then describes the whole list.
std::vector<tTextLine> HistoryLines(const tBlankHistory& history, int from,
                                    tHistoryListing& listing);
// The index from which a history continues what `listing` shows: listing.Count when every
// entry listed is still there unchanged and none was added before them, else 0.
int HistoryContinuesAt(const tBlankHistory& history, const tHistoryListing& listing);

}  // namespace transit
