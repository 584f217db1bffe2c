// The engine's directory of points and its number prefixes: lookups by code and by name, and
// the prefix forms of a phone number. Every routine answers the status of ExecTariffRequest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.h"

namespace transit {

namespace tariff {
inline constexpr std::size_t kDirText = 48;  // code or name mask, char[129]
inline constexpr std::size_t kDirTextWidth = 129;
inline constexpr std::size_t kDirCodeChars = 16;
inline constexpr std::size_t kDirMaskChars = 128;
inline constexpr std::size_t kDirMode = 181;   // 0 by code, 1 by name mask
inline constexpr std::size_t kDirCount = 185;  // in capacity, out entries returned
inline constexpr std::size_t kDirFirstOffset = 189;
inline constexpr std::uint32_t kDirEntries = 193;
inline constexpr std::uint32_t kPointEntrySize = 158;
inline constexpr std::uint32_t kDetailEntrySize = 506;
inline constexpr std::size_t kEntryCode = 4;  // char[17]
inline constexpr std::size_t kEntryCodeWidth = 17;
inline constexpr std::size_t kEntryNames = 25;  // char[129]
inline constexpr std::size_t kEntryNamesWidth = 129;
inline constexpr std::size_t kEntryDetails = 158;  // four char[81], 85 bytes apart
inline constexpr std::size_t kEntryDetailStep = 85;
inline constexpr std::size_t kEntryDetailWidth = 81;
inline constexpr std::size_t kEntryValue1 = 498;
inline constexpr std::size_t kEntryValue2 = 502;
inline constexpr std::int32_t kNameSearchCapacity = 100;
inline constexpr std::int32_t kNameSearchSlots = 101;
inline constexpr std::uint32_t kNameSearchSize = kDirEntries + kNameSearchSlots * kPointEntrySize;
}  // namespace tariff

// The details of the first point a code lookup returns.
struct PointDetails {
  std::array<std::string, 4> texts;
  std::int32_t value1 = 0;
  std::int32_t value2 = 0;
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

// The prefix forms of a number for the calling point `tar_number`. form2 and form1 start as
// the number; when the engine matches a prefix at the start of the number, each form becomes
// its replacement prefix followed by the rest of the number (form3 too). Fails silently.
void GetNumberForms(std::int32_t tar_number, std::string_view number, std::string& form2,
                    std::string& form3, std::string& form1);

}  // namespace transit
