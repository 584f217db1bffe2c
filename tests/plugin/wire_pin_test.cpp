// Every constant of the host header against the protocol's tables (wire_pins.h): which one is
// wrong, and that none is left out.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/wire_pins.h"
#include "transit_host.h"

namespace {

using transit_pins::kPins;
using transit_pins::Pin;

static_assert(transit_pins::AllPinsHold(), "a constant of the host header differs from the tables");

TEST(WirePin, EveryConstantHasTheTablesValue) {
  for (const Pin& pin : kPins) EXPECT_EQ(pin.header, pin.table) << pin.name;
}

// A constant added to the header without a row here would go unchecked.
TEST(WirePin, EveryConstantOfTheHeaderIsPinned) {
  std::ifstream file(TRANSIT_HOST_HEADER);
  ASSERT_TRUE(file) << TRANSIT_HOST_HEADER;
  std::stringstream text;
  text << file.rdbuf();
  const std::string header = text.str();
  std::set<std::string> declared;
  const std::regex enumerator(R"(\b(PT_[A-Z0-9_]+)\s*=)");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), enumerator);
       it != std::sregex_iterator(); ++it) {
    declared.insert((*it)[1]);
  }
  std::set<std::string> pinned;
  for (const Pin& pin : kPins) {
    EXPECT_TRUE(pinned.insert(pin.name).second) << pin.name << " pinned twice";
  }
  for (const std::string& name : declared) EXPECT_EQ(pinned.count(name), 1u) << name;
  for (const std::string& name : pinned) EXPECT_EQ(declared.count(name), 1u) << name;
}

// The header's macros: a code's family, the kind id, the data-text keys a host reads.
TEST(WirePin, Macros) {
  const std::pair<std::int32_t, std::int32_t> families[] = {
      {PT_MSG_RELEASE_BLANK, 0},      {PT_REQ_FORWARD_KEY, 0},   {PT_REQ_RETURN_TO_QUEUE, 0x10000},
      {PT_MSG_CALL_STATE, 0x30000},   {PT_REQ_EXECUTE, 0x30000}, {0x3FFFF, 0x30000},
      {PT_MSG_FORM_PREVIEW, 0x50000}, {PT_REQ_TARIFF, 0x50000}};
  for (const auto& [code, family] : families) EXPECT_EQ(PT_FAMILY_OF(code), family) << code;
  EXPECT_EQ(PT_KIND_ID(7), 1700);
  EXPECT_STREQ(PT_DATA_KEY_STATUS, "99.-1");
  EXPECT_STREQ(PT_DATA_KEY_TALK_SECONDS, "22");
  EXPECT_STREQ(PT_DATA_KEY_FINAL_COST, "23");
  EXPECT_STREQ(PT_DATA_KEY_ACCUM_COST, "25");
}

TEST(WirePin, TariffRecordSizeOfEveryKind) {
  const std::pair<std::int32_t, std::uint32_t> sizes[] = {
      {5, 263},   {20, 137},  {21, 109},  {25, 401},  {30, 1328}, {31, 1190},
      {40, 1194}, {50, 1146}, {60, 1270}, {70, 7660}, {71, 1174}, {72, 1206},
      {80, 2300}, {300, 193}, {0, 0},     {26, 0},    {-1, 0}};
  for (const auto& [kind, size] : sizes) EXPECT_EQ(PT_TarRecordSize(kind), size) << kind;
}

TEST(WirePin, PageMessageAtomName) {
  EXPECT_STREQ(PT_PAGE_MESSAGE_ATOM, "_TRANSIT_FORM_PAGE");
}

// The ranges that records derive from others, recomputed from the tables' own words.
TEST(WirePin, DerivedSizesAddUp) {
  // The dial list: a count and eleven entries; the message puts it at +10.
  EXPECT_EQ(PT_DIAL_LIST_SIZE, 4 + 11 * 401);
  EXPECT_EQ(PT_DIAL_MIN_SIZE, 10 + 4415);
  // A name search holds 101 slots of 158 bytes after the directory head: 16151 bytes.
  EXPECT_EQ(PT_TAR_DIRECTORY_HEAD_SIZE + PT_TAR_DIR_NAME_SLOTS * PT_TAR_DIR_POINT_SIZE, 16151);
  // Kind 80 holds two parts after its head; the 4-byte item of kind 20 ends the record.
  EXPECT_EQ(PT_TAR_PARTS_SLOTS + PT_TAR_PARTS_MAX * PT_TAR_PART_SIZE, 2300);
  EXPECT_EQ(PT_TAR_OPEN_ITEM + PT_TAR_OPEN_ITEM_WIDTH, 137);
  // The call information record offers its capacity after +13.
  EXPECT_EQ(PT_CALL_INFO_TEXT + PT_CALL_INFO_CAPACITY, 32782);
  // Each service number list of a directory entry ends where the next begins, the last before
  // the first detail value.
  EXPECT_EQ(PT_TAR_DIR_E_LISTS + 3 * PT_TAR_DIR_E_LIST_STEP + PT_TAR_DIR_E_LIST_SIZE + 4, 498);
  EXPECT_EQ(sizeof(PT_Bool), 1u);
}

}  // namespace
