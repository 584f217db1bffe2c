// The transit form's rules, free of any control: which fields the operator may edit, what the
// commits write, and the texts of the lookups and of the talk. The form gathers the blank's
// state (each question may re-enter the plug-in), asks these functions and shows the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace transit {

class tBlankHistory;
class tTransitMTF;

// ---- the ten text fields, listed once

enum class tFieldLookup {
  kNone,         // written as typed when left
  kSourceCode,   // the calling code: looked up, the town filled in
  kSourcePlace,  // the calling town: searched by name, the code filled in
  kDestCode,     // the called code: looked up with its service numbers
  kDestPlace,    // the called town: searched by name
  kDestPhones,   // appended to while read-only; stored without a trailing comma
};

struct tTransitTextField {
  const char* Control;  // the designed control name
  const std::string& (tTransitMTF::*Get)() const;
  void (tTransitMTF::*Set)(std::string_view);  // what a commit and a plain exit call
  tFieldLookup Lookup;
  bool Calling;  // side A's field
};

// In the order of the form's tab stops on the main page.
std::span<const tTransitTextField> TransitTextFields();
const tTransitTextField* FindTransitTextField(std::string_view control);
// The text an edit shows for a field (the phones without blanks around them).
std::string ShownFieldText(const tTransitMTF& blank, const tTransitTextField& field);

// ---- what the operator may edit

// The state of a bound transit blank that decides the enabling. The form gathers it.
struct tTransitEditState {
  bool NoTalk = true;         // no talk seconds yet
  bool NoConn = true;         // no connection attached
  bool FreeB = true;          // side B's call, if any, is not dialled to a phone
  bool NoCost = true;         // no accumulated cost
  bool TariffOpen = false;    // the tariff session is open
  bool CalledNumber = false;  // a called number is known
  bool CanExecute = false;    // the blank may be executed
  bool ConnTalking = false;   // the connection is in the talk state
};

struct tTransitEnabling {
  bool Category = true;
  bool Source = true;           // place, code, operator and order number of side A
  bool DestPoint = true;        // the called place and code
  bool PhonesReadOnly = false;  // the phones may only be appended to
  bool OrderTime = true;        // date and time
  bool Duration = false;        // the ordered duration
};

tTransitEnabling TransitEnabling(const tTransitEditState& state);

// ---- commits

// Whether CommitEdits stores a duration read from the edit (-1: none or unreadable): it never
// drops below the talk already held.
bool CommitsOrderedDuration(int duration, std::int32_t talk_seconds);
// The order time the date and time texts give ("DD.MM.YYYY", "HH:NN" with blanks allowed,
// whatever the process locale); `today` and `time_now` stand in for what cannot be read.
TDateTime OrderTimeOf(std::string_view date_text, std::string_view time_text, TDateTime today,
                      TDateTime time_now);
// The time an order date or time exit stores: never before the blank was created.
TDateTime OrderTimeNotBefore(TDateTime order_time, TDateTime created);
// The phones an exit stores: trimmed, one trailing comma dropped.
std::string PhonesToStore(std::string_view text);
// The category index of a shown category name; -1 for none.
int CategoryIndexOf(std::string_view name);
// The name a category index shows; empty when out of range.
std::string CategoryText(std::int32_t index);

// ---- lookups

// The trimmed code to look up when a code edit is left, or none: not modified, empty, or the
// stored code with its town already there.
std::optional<std::string> CodeToLookUp(bool modified, std::string_view code_text,
                                        std::string_view stored, std::string_view place_text);
// Whether leaving a place edit searches the directory by name: modified or without a code,
// not empty, and not the stored place with its code already there.
bool PlaceNeedsSearch(bool modified, std::string_view place_text, std::string_view stored,
                      std::string_view code_text);
// "Код "<number>"не найден в базе данных!"
std::string CodeNotFoundText(std::string_view number);
// The message of a town the directory does not know.
std::string_view PlaceNotFoundText();
// The pick list's rows for the directory's answer lines ("code,...,town"): the town cut to 25
// characters and padded, a blank, the code.
std::vector<std::string> PlaceRows(const std::vector<std::string>& lines);
// The town and the code of an answer line; none when the line has fewer than two items.
struct tPlaceAndCode {
  std::string Place;
  std::string Code;
};
std::optional<tPlaceAndCode> PlaceOfLine(std::string_view line);

// ---- the list boxes of service notes and services

enum class tListKeyAction {
  kNone,    // the list box handles the key itself
  kOffer,   // the check list of what is on offer opens
  kRemove,  // the selected item goes
};
// What a key (PT_VK_*, with PT_SHIFT_* flags) does in a list box of a bound blank: the space bar
// alone and Alt+Down offer, Backspace removes the selected item when there is one.
tListKeyAction ListKeyAction(std::uint16_t key, std::int32_t shift, bool has_selection);

// ---- talk

// "  Разговор %4d:%2.2dс." for a talk of at least one second, else empty.
std::string TalkInfoText(std::int32_t seconds);
// The talk's start "DD.MM.YYYY HH:NN" for a talk of at least one second, else empty.
std::string TalkDateText(std::int32_t seconds, TDateTime start);

}  // namespace transit
