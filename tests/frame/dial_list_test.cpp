#include "frame/dial_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace transit {
namespace {

TEST(DialAddressList, KeepsTheFirstTenAndAnswersNoneOutsideTheCount) {
  tRMTDialAddressList list;
  for (int i = 0; i < 12; ++i) {
    DialAddressEntry entry;
    entry.SetNumber(std::to_string(i));
    list.Add(entry);
  }
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.Entry(9)->Number(), "9");
  EXPECT_FALSE(list.Entry(10).has_value());
  EXPECT_FALSE(list.Entry(-1).has_value());
  std::vector<std::uint8_t> wire(tRMTDialAddressList::kWireSize, 0xCC);
  list.WriteTo(wire.data());
  // The eleventh slot is never written.
  EXPECT_EQ(wire[4 + 10 * 401], 0);
  EXPECT_EQ(wire.size(), 4415u);
}

TEST(DialAddressEntry, TextsAreCutToTheirFields) {
  DialAddressEntry entry;
  entry.SetNumber(std::string(40, '7'));
  entry.SetDisplay(std::string(120, 'd'));
  entry.SetName(std::string(60, 'n'));
  entry.SetKind(1);
  entry.SetValue1(-2);
  EXPECT_EQ(entry.Number(), std::string(32, '7'));
  EXPECT_EQ(entry.Display(), std::string(100, 'd'));
  EXPECT_EQ(entry.Name(), std::string(50, 'n'));
  EXPECT_EQ(entry.Raw()[PT_DIAL_ENTRY_PLACE], 0);  // the display did not spill into the place
  EXPECT_EQ(entry.Kind(), 1);
  EXPECT_EQ(entry.Value1(), -2);
  EXPECT_EQ(entry.Raw()[300], 0);
}

}  // namespace
}  // namespace transit
