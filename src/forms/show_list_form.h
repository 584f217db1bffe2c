// TShowListForm: a borderless popup next to an edit that offers a list to choose from, as a
// single-choice pick list or as a check list. One popup is created per use and shown modally.
//
//   const int chosen = ShowPickList(edit, edit->height(), 0, -2, -1, names, -1, nullptr);
#pragma once

#include <string>
#include <vector>

namespace transit {

// A check-list row: its CP1251 text and its associated value (1 checked, anything else not).
struct TCheckItem {
  std::string text;
  int value = 0;
};

}  // namespace transit
