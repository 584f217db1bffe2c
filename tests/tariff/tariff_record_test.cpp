/*
 * Tests the free functions that build, check and send tariff records, pack tariff keys, fetch
 * error texts and round times. The ExecTest cases inspect the message the fake host received: a
 * 13-byte head with the total size at 0 and the record size at 9, then the record, then a trailing
 * zero. They also check how much of the answer is copied back into the caller's record.
 */
#include "tariff/tariff_record.h"

#include <cmath>
#include <limits>

#include "base/cp1251.h"
#include "tariff_fixture.h"

namespace transit::testing {
namespace {

// Size 50 goes at offset 0 and bytes 4 to 49 are zeroed. A size of 1000 on a 60-byte view is
// limited to the view, so byte 60 keeps its 0xEE.
TEST(TariffRecord, InitZeroFillsAndSetsTheSize) {
  std::vector<std::uint8_t> bytes(64, 0xEE);
  InitTariffRecord(RecordView(bytes.data(), 60), 50);
  EXPECT_EQ(RecordView(bytes.data(), 64).I32(0), 50);
  for (std::size_t i = 4; i < 50; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Never beyond the record, even when the size says more.
  InitTariffRecord(RecordView(bytes.data(), 60), 1000);
  EXPECT_EQ(bytes[60], 0xEE);
}

TEST(TariffRecord, CheckByTheSizeField) {
  struct Row {
    const char* name;
    std::uint32_t allocated;  // 0: absent
    std::int32_t size_field;
    std::int32_t status;
    std::int32_t code;
  };
  // Status 1 with code 4 means the record is absent or its size field is below the minimum of 48,
  // negative included. Status 3 with code 1 means the size field claims more than was allocated,
  // or there is no room to read it. Exactly 48 passes.
  const Row rows[] = {
      {"absent", 0, 0, 1, 4},
      {"47", 64, 47, 1, 4},
      {"negative", 64, -5, 1, 4},
      {"48", 48, 48, 0, 0},
      {"beyond the record", 64, 65, 3, 1},
      {"no room for a size", 3, 0, 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // At least four bytes are allocated so the size field can always be written, even when the
    // view is shorter or absent.
    std::vector<std::uint8_t> bytes(std::max<std::uint32_t>(row.allocated, 4), 0);
    std::memcpy(bytes.data(), &row.size_field, 4);
    const RecordView view =
        row.allocated == 0 ? RecordView() : RecordView(bytes.data(), row.allocated);
    std::int32_t code = -1;
    EXPECT_EQ(CheckTariffRecord(view, 48, &code), row.status);
    EXPECT_EQ(code, row.code);
  }
}

TEST(TariffKey, MakeAndSplit) {
  // The low identifier fills the low 32 bits, and the low four bits of the high part become the
  // database index above them. So 0x12 gives index 2, and 0x7F3 gives 3.
  EXPECT_EQ(MakeTariffKey(5, 0x12), 0x2'00000005u);
  EXPECT_EQ(MakeTariffKey(-1, -1), 0xF'FFFFFFFFu);
  std::int32_t low = 0, index = 0;
  // An index of 15, the all-ones four-bit value, splits back as -1.
  SplitTariffKey(MakeTariffKey(-1, 15), low, index);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(index, -1);
  SplitTariffKey(KeyOf(7, 0x7F3), low, index);
  EXPECT_EQ(low, 7);
  EXPECT_EQ(index, 3);
}

using ExecTest = TariffTest;

TEST_F(ExecTest, ARecordTooSmallOrUnreadableIsNotSent) {
  // A 47-byte record or an absent one gets status 1, code 4. A size field of 2000 on 109 bytes
  // gets status 3, code 1. None of them reaches the host.
  OwnedRecord small(47);
  std::int32_t code = -1;
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_LIMIT, small.View(), 1, &code), 1);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_LIMIT, RecordView(), 1, &code), 1);
  EXPECT_EQ(code, 4);
  OwnedRecord lying(109);
  lying.View().SetI32(0, 2000);
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_SESSION, lying.View(), 1, &code), 3);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(TariffRequests(), 0u);
}

TEST_F(ExecTest, TheMessageCarriesTheRecordAndTheHeadComesBack) {
  OwnedRecord record(PT_TAR_SESSION_SIZE);
  std::int32_t code = -1;
  // Key low -2 and high 0x31 go to handle 0 as PT_REQ_TARIFF. The 123-byte message is the 109-byte
  // record plus 14 bytes around it.
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_SESSION, record.View(), KeyOf(-2, 0x31), &code), 0);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(host.Requests().size(), 1u);
  const FakeHost::Request& r = host.Requests()[0];
  EXPECT_EQ(r.handle, 0u);
  EXPECT_EQ(r.code, PT_REQ_TARIFF);
  ASSERT_EQ(r.bytes.size(), 109u + 14);
  const RecordView message(const_cast<std::uint8_t*>(r.bytes.data()), 123);
  EXPECT_EQ(message.U32(0), 123u);
  EXPECT_EQ(message.U32(9), 109u);
  EXPECT_EQ(r.bytes.back(), 0);
  EXPECT_TRUE(SameBytes(Sent()[0], Expected(109, 21, -2, 0x31).bytes));
  // The engine's answer is in the record now: status and error code 0.
  EXPECT_EQ(record.View().I32(24), 0);
  EXPECT_EQ(record.View().I32(28), 0);
}

TEST_F(ExecTest, RefusalsGiveTheirStatusAndCode) {
  OwnedRecord record(PT_TAR_SESSION_SIZE);
  std::int32_t code = -1;
  // An engine refusal returns status 1 with its code. A refusal by the host itself returns 3 with
  // the preset code 1.
  engine.Refuse(PT_TAR_KIND_SESSION, 150);
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_SESSION, record.View(), 1, &code), 1);
  EXPECT_EQ(code, 150);
  engine.RefuseByHost(PT_TAR_KIND_SESSION);
  EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_SESSION, record.View(), 1, &code), 3);
  EXPECT_EQ(code, 1);
}

// The host names the length of its answer; the copy never leaves the record, and an answer
// that does not reach the status leaves the preset "failed" in place.
TEST_F(ExecTest, AnAnswerLengthIsLimitedToTheRecord) {
  struct Row {
    std::int32_t answered_length;
    std::int32_t status;
    std::int32_t code;
    std::uint8_t byte_100;
  };
  // The handler fills the answer with 0xAB and writes code 77 and status 0. A huge length copies
  // only the record's 109 bytes, so byte 100 becomes 0xAB. Lengths of -1 and 0 copy nothing. A
  // length of 32 covers offsets 24 to 31 but not byte 100.
  const Row rows[] = {{100000, 0, 77, 0xAB}, {-1, 3, 1, 0}, {0, 3, 1, 0}, {32, 0, 77, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answered_length);
    host.On(PT_REQ_TARIFF, [&](WireHandle, RecordView m) {
      m.Fill(13, m.Size() - 13, 0xAB);
      m.SetI32(13 + 24, 77);
      m.SetI32(13 + 28, 0);
      m.SetI32(9, row.answered_length);
      return true;
    });
    // Sixteen 0x5A guard bytes after the record must survive every row.
    std::vector<std::uint8_t> bytes(109 + 16, 0x5A);  // a guard after the record
    const RecordView view(bytes.data(), 109);
    InitTariffRecord(view, 109);
    std::int32_t code = -1;
    EXPECT_EQ(ExecTariffRequest(PT_TAR_KIND_SESSION, view, 1, &code), row.status);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(bytes[100], row.byte_100);
    for (std::size_t i = 109; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
  }
}

TEST_F(ExecTest, ErrorTexts) {
  EXPECT_EQ(GetTariffErrorText(3, TariffEngine::kErrNoPoint), "Пункт не найден"_cp);
  ASSERT_EQ(host.Requests().size(), 1u);
  const auto& bytes = host.Requests()[0].bytes;
  ASSERT_EQ(bytes.size(), 1046u);
  // The error text request is 1046 bytes: all zero except the size at 0, the database index at 9
  // and the code at 13.
  Expected e(1046, 0, 0, 0);
  std::fill(e.bytes.begin(), e.bytes.end(), 0);
  e.I32(0, 1046).I32(9, 3).I32(13, TariffEngine::kErrNoPoint);
  EXPECT_TRUE(SameBytes(bytes, e.bytes));

  // An unknown code gets an empty text.
  EXPECT_EQ(GetTariffErrorText(3, 12345), "");  // the host refuses an unknown code
  host.On(PT_REQ_TARIFF_ERROR_TEXT, [](WireHandle, RecordView m) {
    // A reply filled with 'x' from offset 17 to the end has no terminator. The text is cut at 1024
    // characters.
    m.Fill(17, m.Size() - 17, 'x');
    return true;
  });
  EXPECT_EQ(GetTariffErrorText(3, 1), Repeat('x', 1024));
}

TEST(TariffTime, SecondsAndMinuteMiddles) {
  const double t = EncodeDateTime(2013, 4, 17, 10, 15, 20, 750);
  // ToWholeSecond truncates to the second and ToMinuteMiddle moves to the 30th second of the
  // minute: 10:15:20.750 becomes 10:15:20 and 10:15:30.
  EXPECT_EQ(ToWholeSecond(t), TableSecond(t));
  EXPECT_EQ(ToMinuteMiddle(t), TableMinuteMiddle(t));
  EXPECT_EQ(DecodeDateTime(ToMinuteMiddle(t)), (CivilDateTime{2013, 4, 17, 10, 15, 30, 0}));
  EXPECT_EQ(DecodeDateTime(ToWholeSecond(t)), (CivilDateTime{2013, 4, 17, 10, 15, 20, 0}));
  // Before 30 December 1899 the truncation goes toward zero.
  EXPECT_EQ(ToWholeSecond(-1.25 - 0.4 / 86400), -1.25);
  EXPECT_EQ(ToWholeSecond(0), 0);
  // NaN and infinity pass through unchanged.
  EXPECT_TRUE(std::isnan(ToWholeSecond(std::nan(""))));
  EXPECT_EQ(ToMinuteMiddle(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

// A time on a whole second whose double lies just below it keeps its second.
TEST(TariffTime, ASecondIsNotLostToTheDoublesError) {
  int checked = 0;
  for (int s = 0; s < 86400; ++s) {
    const double t = EncodeDate(2013, 4, 17) + EncodeTime(s / 3600, s / 60 % 60, s % 60, 0);
    // Only the seconds whose day fraction times 86400 truncates below its rounded value are
    // checked, because plain truncation would lose one of those seconds. checked must be positive,
    // which proves at least one second was tested.
    if (std::trunc(t * 86400) == std::round(t * 86400)) continue;
    ++checked;
    EXPECT_EQ(DecodeDateTime(ToWholeSecond(t)).second, s % 60) << s;
    EXPECT_EQ(DecodeDateTime(ToMinuteMiddle(t)).minute, s / 60 % 60) << s;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace transit::testing
