/*
 * Tests for bounds-checked access to byte records and for the writers that fill their value
 * buffers. An OwnedRecord holds the bytes, and View() hands out the RecordView that every read,
 * write, copy and sub-view goes through; any access that leaves the view throws RecordError. The
 * property writers take the buffer's capacity and offset from fixed fields of the record, write
 * only when the value fits, and leave the length they need in the capacity field. WriteMacroValue
 * writes into a value area made of a type byte, a 16-bit length and then the data.
 */
#include "frame/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/errors.h"

namespace transit {
namespace {

// A property-read record of `size` bytes with the value buffer at `offset`.
OwnedRecord PropertyRecord(std::uint32_t size, std::int32_t capacity, std::int32_t offset) {
  // A new record's bytes read as zero, which the checks on refused writes below rely on.
  OwnedRecord record(size);
  // The writers read the buffer's room from the capacity field and its place from the offset
  // field.
  record.View().SetI32(PT_PROP_CAPACITY, capacity);
  record.View().SetI32(PT_PROP_OFFSET, offset);
  return record;
}

TEST(CheckSize, EveryShortPrefixIsTooSmallAndTheMinimumPasses) {
  // Sizes 0 to 20 are each one or more bytes short of the minimum of 21, and each gives TOO_SMALL.
  for (std::uint32_t size = 0; size < 21; ++size) {
    OwnedRecord record(size);
    std::int32_t result = -1;
    EXPECT_FALSE(CheckSize(record.View(), 21, &result)) << size;
    EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  }
  OwnedRecord exact(21);
  std::int32_t result = -1;
  EXPECT_TRUE(CheckSize(exact.View(), 21, &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  // A view with no data gives FAILED, not TOO_SMALL, so a missing record is told apart from a
  // short one.
  EXPECT_FALSE(CheckSize(RecordView(), 9, &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_FALSE(CheckSize(RecordView(), 9, nullptr));  // a null result pointer is fine
}

TEST(RecordView, RefusesEveryAccessOutsideTheRecord) {
  OwnedRecord record(12);
  const RecordView view = record.View();
  // I32(8) reads bytes 8 to 11, the last whole int in 12 bytes; I32(9) would need byte 12.
  EXPECT_NO_THROW(view.I32(8));
  EXPECT_THROW(view.I32(9), RecordError);
  EXPECT_THROW(view.SetU8(12, 1), RecordError);
  EXPECT_THROW(view.Bytes(10, 3), RecordError);
  // Bytes 4 to 12 are nine bytes, one past the end.
  EXPECT_THROW(view.FixedText(4, 9), RecordError);
  EXPECT_FALSE(view.Fits(-1, 1));
  EXPECT_FALSE(view.Fits(12, 1));
  // An empty range that ends exactly at the end fits; the 2^40 length must be refused without the
  // sum wrapping round.
  EXPECT_TRUE(view.Fits(12, 0));
  EXPECT_FALSE(view.Fits(4, std::int64_t{1} << 40));
}

TEST(RecordView, SixtyFourBitValuesAreLittleEndianAndBounded) {
  OwnedRecord record(20);
  const RecordView view = record.View();
  view.SetI64(12, -2);
  EXPECT_EQ(view.I64(12), -2);
  // -2 is stored low word first: 0xFFFFFFFE at 12, then 0xFFFFFFFF at 16.
  EXPECT_EQ(view.U32(12), 0xFFFFFFFEu);
  EXPECT_EQ(view.U32(16), 0xFFFFFFFFu);
  view.SetU64(4, 0x0102030405060708u);
  // The lowest byte, 0x08, lands at offset 4 and the highest, 0x01, at offset 11.
  EXPECT_EQ(view.U8(4), 0x08);
  EXPECT_EQ(view.U8(11), 0x01);
  EXPECT_EQ(view.U64(4), 0x0102030405060708u);
  // From 13 on, fewer than 8 bytes are left in 20, so each start from 13 to 20 is refused.
  for (std::size_t at = 13; at <= 20; ++at) {
    EXPECT_THROW(view.I64(at), RecordError) << at;
    EXPECT_THROW(view.SetU64(at, 1), RecordError) << at;
  }
}

// A sub-view is the bytes it names and no more: every length that reaches past the record is
// refused, and a sub-view cannot be widened past its own end.
TEST(RecordView, SubViewsStayInsideTheirRange) {
  OwnedRecord record(16);
  const RecordView view = record.View();
  for (std::size_t length = 0; length <= 16; ++length) {
    // Each range ends exactly at byte 16; one byte more is refused.
    EXPECT_NO_THROW(view.Sub(16 - length, length)) << length;
    EXPECT_THROW(view.Sub(16 - length, length + 1), RecordError) << length;
  }
  EXPECT_THROW(view.Sub(17, 0), RecordError);
  const RecordView sub = view.Sub(4, 8);
  EXPECT_EQ(sub.Size(), 8u);
  // Offset 4 of a sub-view that starts at 4 is byte 8 of the record.
  sub.SetI32(4, 0x11223344);
  EXPECT_EQ(view.I32(8), 0x11223344);
  // The record has byte 12, but the 8-byte sub-view ends at 8.
  EXPECT_THROW(sub.I32(5), RecordError);
  // 2 + 7 = 9 is more than the sub-view's 8 bytes.
  EXPECT_THROW(sub.Sub(2, 7), RecordError);
  EXPECT_FALSE(RecordView());
  EXPECT_THROW(RecordView().Sub(0, 0), RecordError);
}

TEST(RecordView, CopiesBetweenViewsMayOverlapAndFillsStayInside) {
  OwnedRecord record(16);
  const RecordView view = record.View();
  for (std::uint8_t i = 0; i < 16; ++i) view.SetU8(i, i);
  // Bytes 0 to 7 are copied onto 2 to 9; the result is checked as if the source had been read
  // before any byte was written.
  view.CopyIn(2, view.Sub(0, 8));  // overlapping, forwards
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(view.U8(2 + i), i);
  view.CopyIn(0, view.Sub(2, 8));  // and back
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(view.U8(i), i);
  // 9 + 8 = 17 is one past the 16-byte record.
  EXPECT_THROW(view.CopyIn(9, view.Sub(0, 8)), RecordError);
  EXPECT_EQ(view.U8(9), 7);  // a refused copy writes nothing
  view.Fill(12, 4, 0xAB);
  EXPECT_EQ(view.U32(12), 0xABABABABu);
  // 13 + 4 = 17 is past the end, and byte 15 keeps its 0xAB.
  EXPECT_THROW(view.Fill(13, 4, 0), RecordError);
  EXPECT_EQ(view.U8(15), 0xAB);
}

TEST(RecordView, TextsStopAtTheirBounds) {
  OwnedRecord record(40);
  const RecordView view = record.View();
  // A 5-byte field keeps four characters and puts the terminator at byte 13.
  view.SetFixedText(9, 5, "ABCDEFG");
  EXPECT_EQ(view.FixedText(9, 5), "ABCD");
  EXPECT_EQ(view.U8(13), 0);
  view.Fill(20, 10, 'x');  // no terminator
  // A field full to its end without a zero reads as all 10 bytes.
  EXPECT_EQ(view.FixedText(20, 10), std::string(10, 'x'));
  view.SetFixedText(9, 5, std::string_view());  // an empty view has no data to copy
  EXPECT_EQ(view.FixedText(9, 5), "");
  view.SetShortText(20, 5, std::string_view());
  EXPECT_EQ(view.ShortText(20, 5), "");
  view.SetU8(30, 200);  // a length byte beyond the field
  // The length byte 200 is cut to the field's 5.
  EXPECT_EQ(view.ShortText(30, 5).size(), 5u);
  // A short text zeroes the rest of its field, as a fixed text does.
  view.SetShortText(30, 5, "abcde");
  // The length byte at 30 becomes 2, and the bytes left over from "abcde" up to byte 35 are
  // zeroed.
  view.SetShortText(30, 5, "ab");
  EXPECT_EQ(view.U8(30), 2);
  EXPECT_EQ(view.U8(33), 0);
  EXPECT_EQ(view.U8(35), 0);
}

struct WriterCase {
  const char* name;
  std::int32_t capacity;
  bool ok;
  std::int32_t result;
  // What the capacity field holds after the write.
  std::int32_t capacity_after;
  std::vector<std::uint8_t> written;  // bytes at the buffer
};

class WriteTextCase : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriteTextCase, WritesOnlyWhatFits) {
  const WriterCase& c = GetParam();
  // The buffer at 30 of a 40-byte record has 10 bytes of room.
  OwnedRecord record = PropertyRecord(40, c.capacity, 30);
  // Bytes the writer leaves alone keep 0xEE and show up in the check.
  record.View().Fill(30, 10, 0xEE);
  std::int32_t result = -1;
  EXPECT_EQ(WriteText(record.View(), c.name, &result), c.ok);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(record.View().I32(PT_PROP_CAPACITY), c.capacity_after);
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    EXPECT_EQ(record.View().U8(30 + i), c.written[i]) << i;
  }
}

// The capacity field ends up as the text's length without its terminator, but a write needs one
// byte more: "AB" needs 3, so a capacity of 2 is refused, and "" needs 1.
INSTANTIATE_TEST_SUITE_P(
    Record, WriteTextCase,
    ::testing::Values(WriterCase{"AB", 2, false, PT_RESULT_TOO_SMALL, 2, {0xEE, 0xEE, 0xEE}},
                      WriterCase{"AB", 3, true, PT_RESULT_DONE, 2, {'A', 'B', 0}},
                      WriterCase{"", 1, true, PT_RESULT_DONE, 0, {0, 0xEE}},
                      WriterCase{"", 0, false, PT_RESULT_TOO_SMALL, 0, {0xEE}}));

TEST(WriteFixed, IntIntoThreeBytesIsRefusedAndTellsTheNeededSize) {
  OwnedRecord record = PropertyRecord(40, 3, 30);
  std::int32_t result = -1;
  // An int needs 4 bytes; with 3 the capacity field is set to 4 and the buffer stays zero.
  EXPECT_FALSE(WriteInt(record.View(), 0x01020304, &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  EXPECT_EQ(record.View().I32(PT_PROP_CAPACITY), 4);
  EXPECT_EQ(record.View().I32(30), 0);

  // A double needs 8 bytes, so a capacity of 8 is enough.
  record.View().SetI32(PT_PROP_CAPACITY, 8);
  EXPECT_TRUE(WriteDouble(record.View(), 123.45, &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(record.View().F64(30), 123.45);
  EXPECT_EQ(record.View().I32(PT_PROP_CAPACITY), 8);
}

TEST(WriteFixed, ABufferThatLeavesTheRecordIsRefused) {
  // The capacity is generous but the offset puts the value past the record's end.
  for (std::int32_t offset : {37, 40, 1000, 0x7FFFFFFF}) {
    OwnedRecord record = PropertyRecord(40, 100, offset);
    std::int32_t result = -1;
    EXPECT_FALSE(WriteInt(record.View(), 7, &result)) << offset;
    EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
    EXPECT_FALSE(WriteText(record.View(), "abc", &result)) << offset;
    EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  }
  // Offset 0 means no buffer: the length is reported, nothing is written.
  OwnedRecord record = PropertyRecord(40, 100, 0);
  std::int32_t result = -1;
  // With no buffer the write still succeeds and leaves the length of 4 in the capacity field.
  EXPECT_TRUE(WriteInt(record.View(), 7, &result));
  EXPECT_EQ(record.View().I32(PT_PROP_CAPACITY), 4);
}

TEST(WriteMacroValue, CutsToTheAreaCapacityAndToTheRecord) {
  std::uint8_t bytes[20] = {};
  RecordView area(bytes, sizeof bytes);
  // The length field at byte 1 holds the data's room; the type is byte 0 and the data starts at 3.
  area.SetU16(1, 4);
  WriteMacroValue(area, PT_VALUE_TYPE_TEXT, "0123456789", 10);
  EXPECT_EQ(area.U8(0), PT_VALUE_TYPE_TEXT);
  EXPECT_EQ(area.U16(1), 4);
  // Ten characters in a room of 4 leave "0123" followed by a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 3), 5), std::string("0123\0", 5));

  // A capacity larger than the area that holds it: only the area's bytes are used.
  area.SetU16(1, 500);
  WriteMacroValue(area, PT_VALUE_TYPE_TEXT, std::string(300, 'z').data(), 300);
  // 17 is the 20 bytes of the area less its 3-byte header.
  EXPECT_EQ(area.U16(1), 17);

  // No data with a length of 4 sets the type and a length of 0.
  WriteMacroValue(area, PT_VALUE_TYPE_INT, nullptr, 4);
  EXPECT_EQ(area.U8(0), PT_VALUE_TYPE_INT);
  EXPECT_EQ(area.U16(1), 0);
  WriteMacroValue(RecordView(), 1, "x", 1);  // no area: nothing happens
}

TEST(WriteMacroValue, BinaryValuesGoWholeOrNotAtAll) {
  struct Case {
    std::uint8_t type;
    std::size_t length;
    std::uint16_t capacity;
    std::size_t area_size;  // header included
    bool fits;
  };
  // An int area of 7 bytes is a 3-byte header and 4 data bytes; at 6 bytes the claimed capacity of
  // 4 reaches past the area.
  const Case cases[] = {
      {PT_VALUE_TYPE_INT, 4, 4, 7, true},       {PT_VALUE_TYPE_INT, 4, 3, 7, false},
      {PT_VALUE_TYPE_INT, 4, 1, 7, false},      {PT_VALUE_TYPE_INT, 4, 0, 7, false},
      {PT_VALUE_TYPE_INT, 4, 4, 6, false},  // capacity claimed, the record ends first
      {PT_VALUE_TYPE_DATETIME, 8, 8, 11, true}, {PT_VALUE_TYPE_DATETIME, 8, 7, 11, false},
  };
  const std::uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int{c.type} << " capacity " << c.capacity << " area " << c.area_size);
    std::vector<std::uint8_t> bytes(c.area_size, 0xEE);
    RecordView area(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    area.SetU16(PT_VALUE_AREA_LENGTH, c.capacity);
    if (c.fits) {
      WriteMacroValue(area, c.type, value, c.length);
      EXPECT_EQ(0, std::memcmp(bytes.data() + PT_VALUE_AREA_HEADER, value, c.length));
    } else {
      EXPECT_THROW(WriteMacroValue(area, c.type, value, c.length), ValueTooSmallError);
      for (std::size_t i = PT_VALUE_AREA_HEADER; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE);
    }
    EXPECT_EQ(area.U8(PT_VALUE_AREA_TYPE), c.type);
    EXPECT_EQ(area.U16(PT_VALUE_AREA_LENGTH), c.length);  // written, or the length it needs
  }
}

}  // namespace
}  // namespace transit
