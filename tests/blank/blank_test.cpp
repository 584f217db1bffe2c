/*
 * Exercises the blank types through the PluginTest host double. The fixture pins the clock and
 * sets the operator parameter to 12. Tests either build tTestBlank objects directly or register
 * one with CreateBlank and send it property messages. Host requests are scripted with host.On
 * handlers that write into the request record, refused wholesale with RefuseAll, and inspected
 * through Requests and Codes. The checks cover defaults, values fetched from the host with
 * fallbacks when refused, talk warnings, property reads and writes with their result codes,
 * archiving, printing and duplication.
 */
#include "blank/blank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "blank/form.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "support/plugin_fixture.h"

namespace transit::testing {
namespace {

class BlankTest : public PluginTest {
 protected:
  // A fixed clock lets the tests compare times with Now() exactly, and 12 is the operator that
  // GetFirstOper and GetLastOper report.
  void SetUp() override {
    PluginTest::SetUp();
    SetClock([] { return EncodeDateTime(2013, 3, 5, 14, 7, 9, 500); });
    host.SetParam(PT_PARAM_OPERATOR, 12);
  }
  void TearDown() override {
    // Restores the default clock so later tests are not left on the fixed time.
    SetClock({});
    PluginTest::TearDown();
  }
  // A blank made directly, not registered.
  std::unique_ptr<tTestBlank> NewBlank(WireHandle handle = 0, std::int32_t id_high = 16,
                                       std::int32_t id_low = 5) {
    return std::make_unique<tTestBlank>(handle, 0x200, id_high, id_low);
  }
  // A property message on a registered blank.
  bool Property(WireHandle reference, std::int32_t message, std::int32_t code,
                std::int32_t capacity, Message& m, std::int32_t* result) {
    // Every property record carries its value at offset 21, after the code and capacity fields.
    m.I32(PT_PROP_CODE, code).I32(PT_PROP_CAPACITY, capacity).I32(PT_PROP_OFFSET, 21);
    return host.Deliver(reference, message, m.View(), result);
  }
};

TEST_F(BlankTest, ANewBlankHasItsDefaults) {
  auto blank = NewBlank();
  EXPECT_EQ(blank->GetStatus(), -1);
  EXPECT_EQ(blank->GetOrderedDuration(), -1);
  EXPECT_EQ(blank->GetAuxValue2(), -2);
  EXPECT_EQ(blank->GetFirstOper(), 12);
  EXPECT_EQ(blank->GetLastOper(), -1);
  EXPECT_EQ(blank->GetCloseTime(), 0);
  // The order time is the clock value cut to the minute, with seconds and milliseconds dropped.
  EXPECT_EQ(blank->GetOrderTime(), EncodeDateTime(2013, 3, 5, 14, 7, 0, 0));
  host.ClearRequests();
  EXPECT_EQ(blank->GetCreateTime(), Now());  // no host handle: asks nothing
  EXPECT_EQ(blank->GetOrderNumber(), -1);
  EXPECT_TRUE(host.Requests().empty());
  EXPECT_EQ(blank->GetSides(), "AB");
  EXPECT_EQ(blank->GetTitleText(0), "Test");
  EXPECT_EQ(blank->GetTitleText(1), "");
  // Title 2 is three NUL bytes, not an empty string.
  EXPECT_EQ(blank->GetTitleText(2), std::string(3, '\0'));
}

TEST_F(BlankTest, BlankIdIsKnownUntilRegistrationThenAsked) {
  auto blank = NewBlank(0x100, 16, 5);
  EXPECT_EQ(blank->GetBlankId().high, 16);
  EXPECT_EQ(blank->GetBlankId().low, 5);
  // Once the id is forgotten, each read asks the host, whose handler writes 1 at offset 13 and the
  // chosen high part at offset 17.
  blank->ForgetBlankId();
  std::int32_t high = 0;
  host.On(PT_REQ_BLANK_ID, [&](WireHandle, RecordView r) {
    r.SetI32(13, 1);
    r.SetI32(17, high);
    return true;
  });
  for (const auto& [value, index] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{0x1F, -1}, {0x13, 3}, {0, 0}}) {
    high = value;
    EXPECT_EQ(blank->GetDatabaseIndex(), index) << value;
  }
  host.RefuseAll(true);
  // When the request is refused, both parts of the id read as -1.
  EXPECT_EQ(blank->GetBlankId().low, -1);
  EXPECT_EQ(blank->GetBlankId().high, -1);
}

TEST_F(BlankTest, KindsAndDialListsAndCreateTimeFromTheHost) {
  std::int32_t kinds[2] = {0, 0};
  std::int32_t count = 0;
  // count works in both directions: on entry it is the room in kinds, and on return it is the
  // number needed. With no room the call fails and reports 1, and with room for 2 it fills in
  // 1900.
  EXPECT_FALSE(registration.blank_class.GetBlankKinds(kinds, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(kinds[0], 0);
  count = 2;
  EXPECT_TRUE(registration.blank_class.GetBlankKinds(kinds, count));
  EXPECT_EQ(kinds[0], 1900);

  auto blank = NewBlank(0x100);
  // The dial list is the same on every call for one side and differs between sides.
  EXPECT_EQ(blank->GetDialAddressList('A'), blank->GetDialAddressList('A'));
  EXPECT_NE(blank->GetDialAddressList('A'), blank->GetDialAddressList('B'));

  host.RefuseAll(true);
  EXPECT_EQ(blank->GetCreateTime(), Now());  // refused: now
  host.RefuseAll(false);
  host.On(PT_REQ_CREATE_TIME, [](WireHandle, RecordView r) {
    // The host answers with the creation time as a double at offset 9.
    r.SetF64(9, 41000.5);
    return true;
  });
  EXPECT_EQ(blank->GetCreateTime(), 41000.5);
}

TEST_F(BlankTest, CheckTalkLimitWarnsBeforeTheLimit) {
  // Supplies connection 0x66 for the blank, and the next handler records the int at offset 9 of
  // each warning request.
  host.On(PT_REQ_GET_CONN, [](WireHandle, RecordView r) {
    r.SetU32(9, 0x66);
    return true;
  });
  std::vector<std::int32_t> warnings;
  host.On(PT_REQ_TALK_WARNING, [&](WireHandle, RecordView r) {
    warnings.push_back(r.I32(9));
    return true;
  });
  auto blank = NewBlank(0x100);
  blank->talk_limit = 300;
  // Each call sends one warning request: 271 of 300 seconds sends 1, 270 seconds sends 0, and a
  // limit of -1 sends 0.
  for (std::int32_t seconds : {271, 270}) {
    blank->talk_seconds = seconds;
    EXPECT_TRUE(blank->CheckTalkLimit());
  }
  blank->talk_limit = -1;
  blank->talk_seconds = 10000;
  EXPECT_TRUE(blank->CheckTalkLimit());
  EXPECT_EQ(warnings, (std::vector<std::int32_t>{1, 0, 0}));
}

TEST_F(BlankTest, PropertiesAreReadAndWrittenByCode) {
  const WireHandle reference = CreateBlank();
  tTestBlank* blank = registration.blank_class.last;
  blank->cost = Money::FromUnits(123.45);
  blank->side_b = 0x01020304;
  std::int32_t result = -1;

  Message cost(40);
  // 123.45 units travel as a double at offset 21.
  ASSERT_TRUE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_COST, 8, cost, &result));
  EXPECT_EQ(cost.View().F64(21), 123.45);

  Message sides(40);
  // "AB" needs 3 bytes with its terminator, so a capacity of 2 fails with TOO_SMALL and the
  // capacity field still reads 2.
  EXPECT_FALSE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_SIDES, 2, sides, &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  EXPECT_EQ(sides.View().I32(PT_PROP_CAPACITY), 2);
  EXPECT_TRUE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_SIDES, 3, sides, &result));
  EXPECT_EQ(sides.View().FixedText(21, 3), "AB");

  Message side(40);
  // The side selector 'B' goes in at offset 25. The reply keeps it, puts the side value at 21,
  // zeroes offset 26, and reports 5 bytes used.
  side.U8(25, 'B');
  ASSERT_TRUE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_SIDE_VALUE, 6, side, &result));
  EXPECT_EQ(side.View().I32(21), 0x01020304);
  EXPECT_EQ(side.View().U8(25), 'B');
  EXPECT_EQ(side.View().U8(26), 0);
  EXPECT_EQ(side.View().I32(PT_PROP_CAPACITY), 5);

  Message shown(40);
  ASSERT_TRUE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_SHOWN, 4, shown, &result));
  EXPECT_EQ(shown.View().I32(21), 0);

  // Codes 1, 10 and 19 name no property and fail with NO_PROPERTY.
  for (std::int32_t code : {1, 10, 19}) {
    Message m(40);
    EXPECT_FALSE(Property(reference, PT_MSG_GET_PROPERTY, code, 8, m, &result)) << code;
    EXPECT_EQ(result, PT_RESULT_NO_PROPERTY);
  }

  Message write(40);
  write.I32(21, 0x7777);
  // The int written at offset 21 becomes the session handle.
  ASSERT_TRUE(Property(reference, PT_MSG_SET_PROPERTY, PT_PROP_SESSION, 0, write, &result));
  EXPECT_EQ(blank->GetSession()->Handle(), 0x7777u);
  write.I32(21, 95);
  ASSERT_TRUE(Property(reference, PT_MSG_SET_PROPERTY, PT_PROP_TALK_SECONDS, 0, write, &result));
  EXPECT_EQ(blank->talk_seconds, 95);
  EXPECT_FALSE(Property(reference, PT_MSG_SET_PROPERTY, 3, 0, write, &result));
  EXPECT_EQ(result, PT_RESULT_NO_PROPERTY);
  // With offset 0 the value would overwrite the record's own header fields, and the write fails
  // with FAILED.
  write.I32(PT_PROP_OFFSET, 0);
  write.I32(PT_PROP_CODE, PT_PROP_HOST_TAG1);
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_SET_PROPERTY, write.View(), &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  write.I32(PT_PROP_OFFSET, 38);  // the value would leave the record
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_SET_PROPERTY, write.View(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);

  // A getter that raises: the read fails with result 2, in the record as well.
  Message failed(40);
  // fail_reads makes the getter raise. Both the result from Deliver and the record's own result
  // code then show FAILED.
  blank->fail_reads = true;
  EXPECT_FALSE(Property(reference, PT_MSG_GET_PROPERTY, PT_PROP_DEST_NUMBER, 8, failed, &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(failed.ResultCode(), PT_RESULT_FAILED);
  EXPECT_FALSE(failed.Success());
}

TEST_F(BlankTest, ArchiveRecordsWhoAndWhenEvenWhenRefused) {
  auto blank = std::make_unique<tBaseBlank>(0x100);
  host.RefuseAll(true);
  // The refused Archive still stamps the close time with the clock's now, while status and last
  // operator stay -1. The Postpone that the host accepts then records operator 12 and goes out
  // with the blank's handle 0x100.
  EXPECT_FALSE(blank->Archive(false));
  host.RefuseAll(false);
  EXPECT_EQ(blank->GetStatus(), -1);
  EXPECT_EQ(blank->GetCloseTime(), Now());
  EXPECT_EQ(blank->GetLastOper(), -1);
  host.On(PT_REQ_POSTPONE, [](WireHandle, RecordView) { return true; });
  EXPECT_TRUE(blank->Postpone());
  EXPECT_EQ(blank->GetLastOper(), 12);
  EXPECT_EQ(host.Requests().back().handle, 0x100u);
}

TEST_F(BlankTest, PrintAndTextsGoToTheHostInTheirRecords) {
  tBaseBlank blank(0x100);
  host.ClearRequests();
  // With no error text set and an empty host text, nothing is sent. Once "why" is set, exactly one
  // SHOW_TEXT request goes out.
  blank.ShowLastError();
  blank.ShowHostText("");
  EXPECT_TRUE(host.Requests().empty());
  blank.SetLastErrorText("why");
  blank.ShowLastError();
  EXPECT_EQ(host.Codes(), std::vector<std::int32_t>{PT_REQ_SHOW_TEXT});

  host.ClearRequests();
  blank.Print();  // its session is 0x200
  // Printing is wrapped in an open and a close bracket request. The print record is 17 bytes long
  // and carries the kind 1900 at offset 13.
  EXPECT_EQ(host.Codes(),
            (std::vector<std::int32_t>{PT_REQ_OPEN_BRACKET, PT_REQ_PRINT, PT_REQ_CLOSE_BRACKET}));
  RecordView print(const_cast<std::uint8_t*>(host.Requests()[1].bytes.data()), 17);
  EXPECT_EQ(print.I32(13), 1900);
  host.ClearRequests();
  // PrintAs uses the same brackets, with PRINT_AS in the middle.
  blank.PrintAs(3);
  EXPECT_EQ(host.Codes()[1], PT_REQ_PRINT_AS);

  // A duplicate reference the registry does not know is no blank.
  host.On(PT_REQ_DUPLICATE, [](WireHandle, RecordView r) {
    // The host answers the duplicate request with handle 0xFFFF.
    r.SetU32(9, 0xFFFF);
    return true;
  });
  EXPECT_EQ(blank.Duplicate(), nullptr);
}

}  // namespace
}  // namespace transit::testing
