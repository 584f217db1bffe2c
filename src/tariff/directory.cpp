/*
 * Wraps the tariff engine's directory and number-forms requests. Each function builds a
 * fixed-layout record, fills the query fields, runs it through ExecTariffRequest and reads text
 * fields back out of the answered record. Any status other than kStatusDone is passed back before
 * the record is read. Point names arrive as one comma-separated field, which SplitPointNames
 * breaks into separate names.
 */
#include "tariff/directory.h"

#include <algorithm>

#include "base/cp1251.h"
#include "base/lists.h"
#include "frame/host.h"
#include "tariff/tariff_record.h"

namespace transit {

namespace {

using tariff::GetText;
using tariff::kStatusDone;
using tariff::kStatusTooSmall;
using tariff::PutText;

// The directory record: the query, then `slots` entries of `entry_size` bytes, each with its
// size field set.
OwnedRecord DirectoryRecord(std::int32_t mode, std::string_view text, std::size_t max_chars,
                            std::int32_t capacity, std::int32_t slots, std::uint32_t entry_size) {
  // The header runs up to PT_TAR_DIR_ENTRIES and the slots follow it back to back, so two slots of
  // entry_size bytes make the record that header plus 2 * entry_size.
  OwnedRecord record(PT_TAR_DIR_ENTRIES + static_cast<std::uint32_t>(slots) * entry_size);
  RecordView view = record.View();
  PutText(view, PT_TAR_DIR_TEXT, PT_TAR_DIR_TEXT_SIZE, max_chars, text);
  view.SetI32(PT_TAR_DIR_MODE, mode);
  view.SetI32(PT_TAR_DIR_COUNT, capacity);
  view.SetI32(PT_TAR_DIR_FIRST, PT_TAR_DIR_ENTRIES);
  // Every slot has its size field stamped before the request, not just the slots the engine will
  // fill.
  for (std::int32_t i = 0; i < slots; ++i) {
    view.SetU32(PT_TAR_DIR_ENTRIES + static_cast<std::size_t>(i) * entry_size + PT_TAR_DIR_E_SIZE,
                entry_size);
  }
  return record;
}

// The number of entries the engine returned, never more than the record holds.
std::int32_t ReturnedCount(RecordView view, std::int32_t slots) {
  // A negative count becomes 0 and one above slots is cut to slots, so reading entries never runs
  // past the record.
  return std::clamp(view.I32(PT_TAR_DIR_COUNT), 0, slots);
}

}  // namespace

std::vector<std::string> SplitPointNames(std::string_view names) {
  std::vector<std::string> out;
  // A do-while, so an empty input still yields one empty name; "a,,b" gives "A", "", "B", and "a,"
  // gives only "A" because the loop stops once the rest is empty.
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
  // Only one or two entries are asked for: 0 becomes 1 and 5 becomes 2.
  capacity = std::clamp(capacity, 1, 2);
  OwnedRecord record = DirectoryRecord(PT_TAR_DIR_BY_CODE, code, PT_TAR_DIR_CODE_CHARS, capacity,
                                       capacity, PT_TAR_DIR_DETAIL_SIZE);
  const std::int32_t status =
      ExecTariffRequest(PT_TAR_KIND_DIRECTORY, record.View(), MakeTariffKey(-1, database_index));
  // On failure names has already been cleared but details keeps its old values.
  if (status != kStatusDone) return status;
  // Only the first entry is read, even when two were asked for.
  const RecordView entry = record.View().Sub(PT_TAR_DIR_ENTRIES, PT_TAR_DIR_DETAIL_SIZE);
  if (names != nullptr) {
    *names = SplitPointNames(GetText(entry, PT_TAR_DIR_E_NAMES, PT_TAR_DIR_E_NAMES_SIZE));
  }
  for (std::size_t i = 0; i < details.service_lists.size(); ++i) {
    details.service_lists[i] =
        GetText(entry, PT_TAR_DIR_E_LISTS + i * PT_TAR_DIR_E_LIST_STEP, PT_TAR_DIR_E_LIST_SIZE);
  }
  details.extra_value = entry.I32(PT_TAR_DIR_E_EXTRA_VALUE);
  details.code_tag = entry.I32(PT_TAR_DIR_E_CODE_TAG);
  return status;
}

std::int32_t FindPointsByName(std::int32_t database_index, std::string_view mask,
                              std::vector<std::string>* lines) {
  // Without a list to fill, nothing is queried.
  if (lines == nullptr) return kStatusTooSmall;
  OwnedRecord record =
      DirectoryRecord(PT_TAR_DIR_BY_NAME, mask, PT_TAR_DIR_MASK_CHARS, PT_TAR_DIR_NAME_CAPACITY,
                      PT_TAR_DIR_NAME_SLOTS, PT_TAR_DIR_POINT_SIZE);
  RecordView view = record.View();
  const std::int32_t status =
      ExecTariffRequest(PT_TAR_KIND_DIRECTORY, view, MakeTariffKey(-1, database_index));
  if (status != kStatusDone) return status;
  // The caller's list is cleared only after the request succeeds, so a failed query leaves it as
  // it was.
  lines->clear();
  const std::int32_t count = ReturnedCount(view, PT_TAR_DIR_NAME_SLOTS);
  if (count == 0) return status;
  const std::string prefix = LongDistancePrefix();
  // A '%' anywhere keeps every name. Otherwise a name must start with the mask exactly as given,
  // and an empty mask keeps none.
  const bool every_name = mask.find('%') != std::string_view::npos;
  for (std::int32_t i = 0; i < count; ++i) {
    const RecordView entry =
        view.Sub(PT_TAR_DIR_ENTRIES + static_cast<std::size_t>(i) * PT_TAR_DIR_POINT_SIZE,
                 PT_TAR_DIR_POINT_SIZE);
    std::string code = GetText(entry, PT_TAR_DIR_E_CODE, PT_TAR_DIR_E_CODE_SIZE);
    // With a prefix "8", the code "8495" is shown as "495". An empty prefix changes nothing.
    if (code.starts_with(prefix)) code.erase(0, prefix.size());
    for (std::string& name :
         SplitPointNames(GetText(entry, PT_TAR_DIR_E_NAMES, PT_TAR_DIR_E_NAMES_SIZE))) {
      if (every_name || (!mask.empty() && name.starts_with(mask))) {
        // Each kept name becomes its own "code,name" line, so one entry with three names can give
        // three lines.
        lines->push_back(JoinCommaList({code, std::move(name)}));
      }
    }
  }
  return status;
}

void GetNumberForms(std::int32_t tar_number, std::string_view number, ResolvedNumber& forms) {
  // Both forms start as the number itself, so an empty number, a failed request or an unmatched
  // prefix returns it unchanged. spare_form is left as it was in those cases.
  forms.tariff_form = std::string(number);
  forms.host_form = std::string(number);
  if (number.empty()) return;
  OwnedRecord record(PT_TAR_FORMS_SIZE);
  RecordView view = record.View();
  view.SetI32(PT_TAR_FORMS_TAR_NUMBER, tar_number);
  PutText(view, PT_TAR_FORMS_NUMBER, PT_TAR_NUMBER_SIZE, PT_TAR_NUMBER_CHARS, number);
  // The four answer fields are set to empty text first, so a field the engine leaves unwritten
  // reads back empty.
  for (std::size_t field : {PT_TAR_FORMS_MATCHED, PT_TAR_FORMS_HOST_PREFIX,
                            PT_TAR_FORMS_TARIFF_PREFIX, PT_TAR_FORMS_SPARE_PREFIX}) {
    view.SetFixedText(field, PT_TAR_NUMBER_SIZE, "");
  }
  if (ExecTariffRequest(PT_TAR_KIND_FORMS, view, KeyOf(-1, 0)) != kStatusDone) return;
  const std::string matched = GetText(view, PT_TAR_FORMS_MATCHED, PT_TAR_NUMBER_SIZE);
  // Only the matched prefix is swapped. For the number "84951234567", a match "8495" and a tariff
  // prefix "7495", the rest is "1234567" and the tariff form is "74951234567".
  if (matched.empty() || !number.starts_with(matched)) return;
  const std::string rest(number.substr(matched.size()));
  forms.tariff_form = GetText(view, PT_TAR_FORMS_TARIFF_PREFIX, PT_TAR_NUMBER_SIZE) + rest;
  forms.spare_form = GetText(view, PT_TAR_FORMS_SPARE_PREFIX, PT_TAR_NUMBER_SIZE) + rest;
  forms.host_form = GetText(view, PT_TAR_FORMS_HOST_PREFIX, PT_TAR_NUMBER_SIZE) + rest;
}

}  // namespace transit
