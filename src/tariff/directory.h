// The engine's directory of points and its number prefixes: lookups by code and by name, and
// the prefix forms of a phone number. Every routine answers the status of ExecTariffRequest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/blank_object.h"
#include "frame/record.h"

namespace transit {

// The details of the first point a code lookup returns.
struct PointDetails {
  // Detail texts 1-4: the point's service number lists, as comma lists.
  std::array<std::string, PT_TAR_DIR_E_LIST_COUNT> service_lists;
  std::int32_t extra_value = 0;  // detail value 1: not used by the blanks
  std::int32_t code_tag = 0;     // detail value 2: the code's tag, kept for the host
};

// A names field split at its commas, each name upper-cased; an empty field gives one empty
// name, a comma at the end adds none.
std::vector<std::string> SplitPointNames(std::string_view names);

// Looks a point up by code (at most 16 characters) with room for `capacity` (1 or 2) detailed
// entries and reads the first. On status 0 `names` (when given) receives its names and
// `details` its detail texts and values. Otherwise `details` stays as it was and `names`
// stays cleared.
[[nodiscard]] std::int32_t QueryPointByCode(std::int32_t database_index, std::string_view code,
                                            std::vector<std::string>* names, std::int32_t capacity,
                                            PointDetails& details);

// Searches the points by a name mask (at most 128 characters; the caller passes it upper
// case). On status 0 `lines` receives the comma list "code,name" of every name that starts
// with the mask, or of every name when the mask holds "%"; the long-distance prefix (host
// parameter 111) is dropped from the front of the codes. Status 1 and nothing sent without
// `lines`.
[[nodiscard]] std::int32_t FindPointsByName(std::int32_t database_index, std::string_view mask,
                                            std::vector<std::string>* lines);

// The prefix forms of a number for the calling point `tar_number`. The tariff and host forms
// start as the number; when the engine matches a prefix at the start of the number, each form
// (the spare form too) becomes its replacement prefix followed by the rest of the number.
// Fails silently.
void GetNumberForms(std::int32_t tar_number, std::string_view number, ResolvedNumber& forms);

}  // namespace transit
