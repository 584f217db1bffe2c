#include "tariff/directory.h"

#include <algorithm>

#include "base/cp1251.h"
#include "base/lists.h"
#include "frame/host.h"
#include "tariff/tariff_record.h"

namespace transit {

namespace {

using namespace tariff;

// Number-prefix record (kind 25).
constexpr std::size_t kFormsTarNumber = 48;
constexpr std::size_t kFormsNumber = 56;
constexpr std::size_t kFormsMatched = 125;
constexpr std::size_t kFormsReplacement1 = 194;
constexpr std::size_t kFormsReplacement2 = 263;
constexpr std::size_t kFormsReplacement3 = 332;
constexpr std::size_t kFormsTextWidth = 69;
constexpr std::size_t kFormsNumberChars = 64;

// The directory record: the query, then `slots` entries of `entry_size` bytes, each with its
// size field set.
OwnedRecord DirectoryRecord(std::int32_t mode, std::string_view text, std::size_t max_chars,
                            std::int32_t capacity, std::int32_t slots, std::uint32_t entry_size) {
  OwnedRecord record(kDirEntries + static_cast<std::uint32_t>(slots) * entry_size);
  RecordView view = record.View();
  PutText(view, kDirText, kDirTextWidth, max_chars, text);
  view.SetI32(kDirMode, mode);
  view.SetI32(kDirCount, capacity);
  view.SetI32(kDirFirstOffset, static_cast<std::int32_t>(kDirEntries));
  for (std::int32_t i = 0; i < slots; ++i) {
    view.SetU32(kDirEntries + static_cast<std::size_t>(i) * entry_size, entry_size);
  }
  return record;
}

// The number of entries the engine returned, never more than the record holds.
std::int32_t ReturnedCount(RecordView view, std::int32_t slots) {
  return std::clamp(view.I32(kDirCount), 0, slots);
}

}  // namespace

std::vector<std::string> SplitPointNames(std::string_view names) {
  std::vector<std::string> out;
  do {
    const std::size_t comma = names.find(',');
    out.push_back(UpperCase(names.substr(0, comma)));
    names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
  } while (!names.empty());
  return out;
}

std::int32_t QueryPointByCode(std::int32_t database_index, std::string_view code,
                              std::vector<std::string>* names, std::int32_t capacity,
                              PointDetails& details) {
  if (names != nullptr) names->clear();
  capacity = std::clamp(capacity, 1, 2);
  OwnedRecord record =
      DirectoryRecord(0, code, kDirCodeChars, capacity, capacity, kDetailEntrySize);
  RecordView view = record.View();
  const std::int32_t status =
      ExecTariffRequest(kKindDirectory, view, MakeTariffKey(-1, database_index));
  if (status != kStatusDone) return status;
  const std::size_t entry = kDirEntries;
  if (names != nullptr)
    *names = SplitPointNames(GetText(view, entry + kEntryNames, kEntryNamesWidth));
  for (std::size_t i = 0; i < details.texts.size(); ++i) {
    details.texts[i] =
        GetText(view, entry + kEntryDetails + i * kEntryDetailStep, kEntryDetailWidth);
  }
  details.value1 = view.I32(entry + kEntryValue1);
  details.value2 = view.I32(entry + kEntryValue2);
  return status;
}

std::int32_t FindPointsByName(std::int32_t database_index, std::string_view mask,
                              std::vector<std::string>* lines) {
  if (lines == nullptr) return kStatusTooSmall;
  OwnedRecord record = DirectoryRecord(1, mask, kDirMaskChars, kNameSearchCapacity,
                                       kNameSearchSlots, kPointEntrySize);
  RecordView view = record.View();
  const std::int32_t status =
      ExecTariffRequest(kKindDirectory, view, MakeTariffKey(-1, database_index));
  if (status != kStatusDone) return status;
  lines->clear();
  const std::int32_t count = ReturnedCount(view, kNameSearchSlots);
  if (count == 0) return status;
  const std::string prefix = LongDistancePrefix();
  const bool every_name = mask.find('%') != std::string_view::npos;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirEntries + static_cast<std::size_t>(i) * kPointEntrySize;
    std::string code = GetText(view, entry + kEntryCode, kEntryCodeWidth);
    if (code.starts_with(prefix)) code.erase(0, prefix.size());
    for (std::string& name :
         SplitPointNames(GetText(view, entry + kEntryNames, kEntryNamesWidth))) {
      if (every_name || (!mask.empty() && name.starts_with(mask))) {
        lines->push_back(JoinCommaList({code, std::move(name)}));
      }
    }
  }
  return status;
}

void GetNumberForms(std::int32_t tar_number, std::string_view number, std::string& form2,
                    std::string& form3, std::string& form1) {
  form2 = std::string(number);
  form1 = std::string(number);
  if (number.empty()) return;
  OwnedRecord record(kNumberFormsSize);
  RecordView view = record.View();
  view.SetI32(kFormsTarNumber, tar_number);
  PutText(view, kFormsNumber, kFormsTextWidth, kFormsNumberChars, number);
  for (std::size_t field :
       {kFormsMatched, kFormsReplacement1, kFormsReplacement2, kFormsReplacement3}) {
    view.SetFixedText(field, kFormsTextWidth, "");
  }
  if (ExecTariffRequest(kKindNumberForms, view, KeyOf(-1, 0)) != kStatusDone) return;
  const std::string matched = GetText(view, kFormsMatched, kFormsTextWidth);
  if (matched.empty() || !number.starts_with(matched)) return;
  const std::string_view rest = number.substr(matched.size());
  form2 = GetText(view, kFormsReplacement2, kFormsTextWidth) + std::string(rest);
  form3 = GetText(view, kFormsReplacement3, kFormsTextWidth) + std::string(rest);
  form1 = GetText(view, kFormsReplacement1, kFormsTextWidth) + std::string(rest);
}

}  // namespace transit
