/*
 * Checks the dial address list and its entries against the byte layout the host reads. A list
 * keeps at most ten entries and writes a 4-byte count followed by slots of 401 bytes each. An
 * entry writes its fields at fixed offsets, cuts texts that are too long, and can be read back
 * from a record of at least 401 bytes.
 */
#include "frame/dial_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"
#include "support/wire_dial_entry.h"

namespace transit {
namespace {

using testing::WireDialEntry;

TEST(DialAddressList, KeepsTheFirstTenAndAnswersNoneOutsideTheCount) {
  tRMTDialAddressList list;
  // Twelve entries numbered "0" to "11" are added, but the count stops at ten, so entries "0" to
  // "9" are kept.
  for (int i = 0; i < 12; ++i) {
    DialAddressEntry entry;
    entry.SetNumber(std::to_string(i));
    list.Add(entry);
  }
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.Entry(9)->Number(), "9");
  EXPECT_FALSE(list.Entry(10).has_value());
  EXPECT_FALSE(list.Entry(-1).has_value());
  // Filling the buffer with 0xCC shows which bytes WriteTo actually writes.
  std::vector<std::uint8_t> wire(tRMTDialAddressList::kWireSize, 0xCC);
  const RecordView out(wire.data(), static_cast<std::uint32_t>(wire.size()));
  list.WriteTo(out);
  EXPECT_EQ(out.I32(0), 10);
  // The tenth slot begins after the 4-byte count and nine slots: 4 + 9 * 401 = 3613.
  EXPECT_EQ(WireDialEntry::Read(out, 4 + 9 * 401).number, "9");
  // The eleventh slot is never written.
  EXPECT_EQ(wire[4 + 10 * 401], 0);
  // 4415 bytes is the 4-byte count plus eleven slots of 401 bytes.
  EXPECT_EQ(wire.size(), 4415u);
  // A target one byte short is refused before anything is written.
  wire.assign(wire.size(), 0xCC);
  EXPECT_THROW(list.WriteTo(RecordView(wire.data(), 4414)), RecordError);
  // The buffer is refilled with 0xCC, and out still views it, so a count still reading 0xCCCCCCCC
  // shows the refused write touched nothing.
  EXPECT_EQ(out.U32(0), 0xCCCCCCCCu);
}

TEST(DialAddressEntry, FieldsLieWhereTheHostReadsThemAndTextsAreCut) {
  DialAddressEntry entry;
  entry.SetChannel(-1);
  entry.SetCallerValueE(-2);
  entry.SetCallerValueF(77);
  // Each text is longer than its field: 40 digits become 32, 120 becomes 100, 51 becomes 50 and 60
  // becomes 50, as the checks below show.
  entry.SetNumber(std::string(40, '7'));
  entry.SetKind(1);
  entry.SetDisplay(std::string(120, 'd'));
  entry.SetPlace("place");
  entry.SetDisplay2(std::string(51, 'e'));
  entry.SetName(std::string(60, 'n'));
  std::vector<std::uint8_t> bytes(401);
  const RecordView view(bytes.data(), 401);
  entry.WriteTo(view);
  const WireDialEntry wire = WireDialEntry::Read(view, 0);
  EXPECT_EQ(wire.channel, -1);
  EXPECT_EQ(wire.value_e, -2);
  EXPECT_EQ(wire.value_f, 77);
  EXPECT_EQ(wire.number, std::string(32, '7'));
  EXPECT_EQ(wire.kind, 1);
  EXPECT_EQ(wire.display, std::string(100, 'd'));
  EXPECT_EQ(wire.place, "place");
  EXPECT_EQ(wire.display2, std::string(50, 'e'));
  EXPECT_EQ(wire.name, std::string(50, 'n'));
  EXPECT_TRUE(wire.reserved_zero);

  // A shorter text leaves no trace of the longer one it replaces.
  entry.SetDisplay("ab");
  entry.WriteTo(view);
  // The display length byte sits at 46 and its characters start at 47, so byte 49 is the first
  // byte after "ab". It held 'd' before and must now be zero.
  EXPECT_EQ(view.U8(46), 2);
  EXPECT_EQ(view.U8(46 + 3), 0);
  EXPECT_EQ(DialAddressEntry::From(view).Display(), "ab");
  // 400 bytes is one short of an entry.
  EXPECT_THROW(DialAddressEntry::From(RecordView(bytes.data(), 400)), RecordError);
}

}  // namespace
}  // namespace transit
