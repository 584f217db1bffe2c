/*
 * Drives PT_ProcessMessage through the plugin fixture's host and checks three things for each
 * message code: the result passed back by pointer, the result and fields written into the record,
 * and the operations the test blank logs as strings. Size checks come first, so a record that is
 * too short is answered with PT_RESULT_TOO_SMALL before the blank or form sees it. Some tests
 * clear the descriptor's BlankClass or SharedForm to cover the missing-object answers, and they
 * restore it afterwards so later tests see the fixture unchanged.
 */
#include "frame/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/cp1251.h"

#include "frame/registry.h"
#include "support/plugin_fixture.h"
#include "support/wire_dial_entry.h"

namespace transit::testing {
namespace {

// Each test starts with one blank created for host handle 0x100. blank points to the object the
// registered class made last.
class DispatchTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    reference = CreateBlank(0x100);
    blank = registration.blank_class.last;
    // Creation logs its own calls, so they are cleared here and each test's checks see only what
    // its messages caused.
    blank->calls.clear();
  }
  WireHandle reference = 0;
  tTestBlank* blank = nullptr;
};

TEST_F(DispatchTest, HeaderShorterThanNineBytesIsRefusedUntouched) {
  Message m(9);
  // The size field says 8 bytes, although the header read needs 9.
  m.View().SetU32(PT_REC_SIZE, 8);
  m.I32(PT_REC_RESULT, 1234);
  std::int32_t result = -1;
  EXPECT_FALSE(PT_ProcessMessage(nullptr, PT_MSG_BLANK_KINDS, m.Raw(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  // The refusal leaves the record's result field holding the 1234 written before the call.
  EXPECT_EQ(m.ResultCode(), 1234);
}

TEST_F(DispatchTest, UnknownGroupsAndCodesAreNotHandled) {
  // Codes from unknown groups and unknown codes within a known group both get NOT_HANDLED, in the
  // result pointer and in the record alike.
  for (std::int32_t code : {0x20001, 7, 0x30013, 0x50005, -1}) {
    Message m(64);
    std::int32_t result = -1;
    EXPECT_FALSE(PT_ProcessMessage(AsHandle(reference), code, m.Raw(), &result)) << code;
    EXPECT_EQ(result, PT_RESULT_NOT_HANDLED) << code;
    EXPECT_EQ(m.ResultCode(), PT_RESULT_NOT_HANDLED);
    EXPECT_FALSE(m.Success());
  }
  // Without a record and without a result pointer the message is still answered.
  EXPECT_FALSE(PT_ProcessMessage(nullptr, 0x20001, nullptr, nullptr));
}

TEST_F(DispatchTest, CreationRefusesIdMinusOneAndRefusedTexts) {
  Message m(PT_CREATE_MIN_SIZE);
  m.I32(PT_CREATE_ID_LOW, -1).I32(PT_CREATE_ID_HIGH, -1).I32(PT_CREATE_REFERENCE, 77);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(1, PT_MSG_CREATE_BLANK, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_BLANK_NOT_CREATED);
  // A refused creation writes 0 over the 77 in the reference field, so the host gets no handle
  // back.
  EXPECT_EQ(m.View().U32(PT_CREATE_REFERENCE), 0u);

  // The test class now refuses any creation text. The blank count staying at one shows no blank
  // was kept.
  registration.blank_class.accept_text = false;
  Message text(PT_CREATE_MIN_SIZE + 3);
  // Three text bytes at offset 37 end exactly at the record's end.
  text.I32(PT_CREATE_ID_LOW, 1).I32(PT_CREATE_TEXT_LENGTH, 3).I32(PT_CREATE_TEXT_OFFSET, 37);
  EXPECT_FALSE(host.Deliver(1, PT_MSG_CREATE_BLANK, text.View(), &result));
  EXPECT_EQ(result, PT_RESULT_BLANK_NOT_CREATED);
  EXPECT_EQ(ObjectManager()->Count(), 1u);  // only the fixture's blank

  // A text that would reach past the record is not read.
  text.I32(PT_CREATE_TEXT_LENGTH, 4);
  EXPECT_FALSE(host.Deliver(1, PT_MSG_CREATE_BLANK, text.View(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
}

TEST_F(DispatchTest, CreationRunsInitAfterCreateAndForgetsTheId) {
  const WireHandle second = CreateBlank(0x101, "abc");
  tTestBlank* made = registration.blank_class.last;
  EXPECT_NE(second, reference);
  // The creation text reaches InitFromData before AfterCreate runs.
  EXPECT_EQ(made->calls, (std::vector<std::string>{"InitFromData abc", "AfterCreate taken"}));
  // The host answers the id request with low 8 at offset 13 and high 9 at offset 17. The blank did
  // not keep the id it was created with, so it asks the host again.
  host.On(PT_REQ_BLANK_ID, [](WireHandle, RecordView r) {
    r.SetI32(13, 8);
    r.SetI32(17, 9);
    return true;
  });
  EXPECT_EQ(made->GetBlankId().low, 8);  // asked from the host now
  // The request carries the host handle given at creation, 0x101, not the plugin's reference.
  EXPECT_EQ(host.Requests().back().handle, 0x101u);
}

TEST_F(DispatchTest, ReleaseAnswersWhetherTheBlankExisted) {
  EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
  // The second release finds no blank, so it answers false.
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
  Message m(13);
  std::int32_t result = -1;
  // After release the reference resolves to nothing, the same as a handle that was never issued.
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_CAN_DIAL, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
  EXPECT_FALSE(host.Deliver(0xDEAD, PT_MSG_CAN_DIAL, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
}

TEST_F(DispatchTest, BlankKindsFitOrTellTheNeededSize) {
  struct Case {
    std::int32_t declared;
    std::uint32_t size;
    bool ok;
    std::int32_t result;
  };
  // A declared size of 4 or more passes, even 400, as long as the record itself is 17 bytes. A
  // declared size under 4, including a negative one, fails with result 2, as does a 16-byte
  // record.
  for (const Case& c : {Case{4, 17, true, 0}, Case{3, 17, false, 2}, Case{-8, 17, false, 2},
                        Case{400, 17, true, 0}, Case{400, 16, false, 2}}) {
    Message m(c.size);
    m.I32(PT_KINDS_SIZE, c.declared);
    std::int32_t result = -1;
    EXPECT_EQ(host.Deliver(0, PT_MSG_BLANK_KINDS, m.View(), &result), c.ok) << c.declared;
    EXPECT_EQ(result, c.result);
    // The size field always returns 4, the size needed, whether or not the request was refused.
    EXPECT_EQ(m.View().I32(PT_KINDS_SIZE), 4);
    if (c.ok) {
      EXPECT_EQ(m.View().I32(PT_KINDS_BUFFER), 1900);
    }
  }
}

TEST_F(DispatchTest, MacroHelpCopiesAtMostTheCapacityInsideTheRecord) {
  // "help 1900" is 9 characters.
  struct Case {
    std::int32_t capacity;
    std::int32_t offset;
    std::uint32_t size;
    bool ok;
    std::string text;
    std::int32_t capacity_after;
  };
  // The copy needs capacity plus a terminator inside the record: 21 + 20 + 1 = 42 fits a 42-byte
  // record, but the same in 41 bytes fails. A capacity of 4 gets "help", cut to fit. An offset of
  // 8 lies inside the header, and a negative capacity is refused.
  for (const Case& c : {Case{20, 21, 42, true, "help 1900", 9}, Case{4, 21, 26, true, "help", 4},
                        Case{9, 21, 31, true, "help 1900", 9}, Case{20, 21, 41, false, "", 20},
                        Case{5, 8, 42, false, "", 5}, Case{-1, 21, 42, false, "", -1}}) {
    Message m(c.size);
    m.I32(PT_HELP_KIND_ID, 1900).I32(PT_HELP_CAPACITY, c.capacity).I32(PT_HELP_OFFSET, c.offset);
    std::int32_t result = -1;
    EXPECT_EQ(host.Deliver(0, PT_MSG_MACRO_HELP, m.View(), &result), c.ok) << c.capacity;
    EXPECT_EQ(result, c.ok ? PT_RESULT_DONE : PT_RESULT_TOO_SMALL);
    if (c.ok) {
      // Reading one byte past the text checks that it was terminated.
      EXPECT_EQ(m.View().FixedText(static_cast<std::size_t>(c.offset), c.text.size() + 1), c.text);
    }
    // On success the capacity field becomes the length copied. On refusal it keeps its value.
    EXPECT_EQ(m.View().I32(PT_HELP_CAPACITY), c.capacity_after);
  }
}

TEST_F(DispatchTest, MacroValueLooksTheBlankUpAndFillsTheArea) {
  Message m(100);
  // The lambda rewrites the same 100-byte record for each question. When the area has room, it
  // puts 30 at area offset + 1 so the test can see that this field gets overwritten.
  auto ask = [&](WireHandle blank_ref, const char* name, std::int32_t area_size,
                 std::int32_t area_offset, std::int32_t* result) {
    m.View().SetU32(PT_MACRO_BLANK, blank_ref);
    m.View().SetFixedText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE, name);
    m.I32(PT_MACRO_AREA_SIZE, area_size).I32(PT_MACRO_AREA_OFFSET, area_offset);
    m.I32(PT_MACRO_KIND_ID, 1900);
    if (m.View().Fits(area_offset + 1, 2))
      m.View().SetU16(static_cast<std::size_t>(area_offset) + 1, 30);
    return host.Deliver(0, PT_MSG_MACRO_VALUE, m.View(), result);
  };
  std::int32_t result = -1;
  EXPECT_TRUE(ask(reference, "NORDER", 34, 66, &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(m.View().U8(66), PT_VALUE_TYPE_TEXT);
  // The 30 placed by the lambda is replaced by 15.
  EXPECT_EQ(m.View().U16(67), 15);
  EXPECT_EQ(blank->calls.back(), "GetMacroValue 1900 NORDER");

  EXPECT_FALSE(ask(0xBAD, "NORDER", 34, 66, &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
  // The test blank answers no value for the name "FAIL", and that is reported the same way as a
  // missing blank.
  EXPECT_FALSE(ask(reference, "FAIL", 34, 66, &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
  // An area size of 0 leaves no room even for the value's type byte.
  EXPECT_FALSE(ask(reference, "NORDER", 0, 66, &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  EXPECT_FALSE(ask(reference, "NORDER", 34, 98, &result));  // area header past the record
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  // A 33-character name without terminator is cut to 32.
  m.View().Fill(PT_MACRO_NAME, PT_MACRO_NAME_SIZE, 'N');
  m.I32(PT_MACRO_AREA_SIZE, 34).I32(PT_MACRO_AREA_OFFSET, 66);
  EXPECT_TRUE(host.Deliver(0, PT_MSG_MACRO_VALUE, m.View(), &result));
  EXPECT_EQ(blank->calls.back(), "GetMacroValue 1900 " + std::string(32, 'N'));
}

TEST_F(DispatchTest, ClassParamAndNoBlankClass) {
  Message m(13);
  // With no class-specific value, PT_MSG_CLASS_PARAM answers -1 at offset 9.
  EXPECT_TRUE(host.Deliver(0, PT_MSG_CLASS_PARAM, m.View()));
  EXPECT_EQ(m.View().I32(PT_CLASS_PARAM_VALUE), -1);
  const tBlankClass* saved = PluginDescriptor().BlankClass;
  // Without a blank class, the kinds, macro help and class parameter messages answer NO_OBJECT
  // instead of reading the record.
  PluginDescriptor().BlankClass = nullptr;
  std::int32_t result = -1;
  for (std::int32_t code : {PT_MSG_BLANK_KINDS, PT_MSG_MACRO_HELP, PT_MSG_CLASS_PARAM}) {
    Message big(64);
    EXPECT_FALSE(PT_ProcessMessage(nullptr, code, big.Raw(), &result));
    EXPECT_EQ(result, PT_RESULT_NO_OBJECT) << code;
  }
  PluginDescriptor().BlankClass = saved;
}

// One row per blank message: what reaches the blank and what the record carries back.
struct BlankRow {
  std::int32_t code;
  // The smallest record the code accepts. The loop below also tries one byte less.
  std::uint32_t min_size;
  // Fills the request fields. When empty, the record stays zeroed.
  std::function<void(Message&)> input;
  // The operations the test blank must log, in order. When empty, none must be logged.
  std::vector<std::string> calls;
  // Reads the answer from the record after a successful delivery.
  std::function<void(Message&)> check;
};

TEST_F(DispatchTest, EveryBlankMessageReachesItsOperation) {
  // flag checks the 32-bit answer just after the 9-byte header.
  auto flag = [](std::int32_t expected) {
    return [expected](Message& m) { EXPECT_EQ(m.View().I32(9), expected); };
  };
  // side puts a side letter at offset 9. call puts call handle 0x77 (119) there.
  auto side = [](char s) { return [s](Message& m) { m.U8(9, static_cast<std::uint8_t>(s)); }; };
  auto call = [](Message& m) { m.I32(9, 0x77); };
  const std::vector<BlankRow> rows = {
      {PT_MSG_CAN_DIAL, 13, {}, {"CanDial"}, flag(1)},
      {PT_MSG_CAN_DIAL_SIDE, 13, side('B'), {"CanDialSide B"}, flag(1)},
      {PT_MSG_HAS_CALL, 13, side('A'), {"HasCall A"}, flag(1)},
      {PT_MSG_UPDATE_FORM_STATE, 9, {}, {"UpdateFormState"}, {}},
      {PT_MSG_NOTIFY_CHANGED, 9, {}, {"NotifyChanged"}, {}},
      {PT_MSG_TICK, 9, {}, {"OnTick"}, {}},
      {PT_MSG_HOST_VALUE, 13, [](Message& m) { m.I32(9, 42); }, {"OnHostValue 42"}, {}},
      {PT_MSG_CALL_EVENT,
       17,
       [](Message& m) { m.I32(9, 0x77).I32(13, 5); },
       {"OnCallEvent 119 5"},
       {}},
      {PT_MSG_CALL_UPDATED, 13, call, {"OnCallUpdated"}, {}},
      {PT_MSG_CALL_STATE, 13, call, {"OnCallStateChanged"}, {}},
      {PT_MSG_CALL_NOTIFY, 13, call, {"OnCallNotify"}, {}},
      {PT_MSG_CAN_CONNECT_CALL, 13, call, {"CanConnectCall"}, flag(1)},
      {PT_MSG_BEFORE_CONNECT, 13, {}, {"BeforeConnect"}, flag(1)},
      {PT_MSG_CONN_START, 9, {}, {"OnConnStart"}, {}},
      {PT_MSG_CONN_END, 9, {}, {"OnConnEnd"}, {}},
      {PT_MSG_CAN_TARIFICATE, 13, {}, {"CanTarificate"}, flag(1)},
      {PT_MSG_START_TARIFICATION, 9, {}, {"StartTarification"}, {}},
      {PT_MSG_CONTINUE_TARIFICATION,
       13,
       [](Message& m) { m.U8(9, 3); },
       {"ContinueTarification 3"},
       {}},
      {PT_MSG_TALK_TIME, 14, [](Message& m) { m.I32(9, 61).U8(13, 1); }, {"OnTalkTime 61 1"}, {}},
      {PT_MSG_HOST_NOTIFY, 9, {}, {"OnHostNotify"}, {}},
      {PT_MSG_CALL_NOTIFY2, 13, call, {"OnCallNotify2"}, {}},
      {PT_MSG_AUX_VALUE, 13, {}, {"GetAuxValue"}, flag(77)},
      {PT_MSG_CAN_ARCHIVE, 13, {}, {"CanArchive"}, flag(1)},
      {PT_MSG_CAN_ANNUL, 13, {}, {"CanAnnul"}, flag(1)},
      {PT_MSG_CAN_POSTPONE, 13, {}, {"CanPostpone"}, flag(1)},
      {PT_MSG_ARCHIVE, 13, {}, {"CanArchive", "Archive"}, flag(1)},
      {PT_MSG_ANNUL, 13, {}, {"CanAnnul", "Annul"}, flag(1)},
      {PT_MSG_POSTPONE, 13, {}, {"CanPostpone", "Postpone"}, flag(1)},
      {PT_MSG_HOST_INT_ARRAY,
       26,
       [](Message& m) { m.I32(9, 4).U8(13, 2).I32(14, 2).I32(18, 10).I32(22, 20); },
       {"OnHostIntArray 4 2 10 20"},
       {}},
      {PT_MSG_AUX_VALUE2, 13, {}, {"GetAuxValue2"}, flag(-2)},
      {PT_MSG_CAN_ACCEPT_CALL, 13, call, {"CanAcceptCall"}, flag(1)},
      {PT_MSG_RESOLVE_NUMBER,
       204,
       [](Message& m) { m.View().SetShortText(9, 64, "4951234567"); },
       {"ResolveNumber 4951234567"},
       [](Message& m) {
         // Three slots of 65 bytes each: the number is read at 9, and the two answers are written
         // at 9 + 65 = 74 and 74 + 65 = 139. The last ends at the minimum size of 204.
         EXPECT_EQ(m.View().ShortText(74, 64), "first:4951234567");
         EXPECT_EQ(m.View().ShortText(139, 64), "second");
       }},
      {PT_MSG_SIDE_INFO_TEXT,
       119,
       [](Message& m) { m.I32(9, 2).U8(13, 'B'); },
       {},
       [](Message& m) { EXPECT_EQ(m.View().ShortText(14, 100), "side B kind 2"); }},
      {PT_MSG_TITLE_TEXT,
       114,
       [](Message& m) { m.I32(9, 2); },
       {},
       [](Message& m) { EXPECT_EQ(m.View().ShortText(13, 100), std::string(3, '\0')); }},
  };
  for (const BlankRow& row : rows) {
    SCOPED_TRACE(row.code);
    // One byte short of the minimum: refused, nothing reaches the blank.
    if (row.min_size > 9) {
      Message small(row.min_size);
      if (row.input) row.input(small);
      // The size field, not the buffer's length, is what the dispatcher checks.
      small.View().SetU32(PT_REC_SIZE, row.min_size - 1);
      blank->calls.clear();
      std::int32_t result = -1;
      EXPECT_FALSE(host.Deliver(reference, row.code, small.View(), &result));
      EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
      EXPECT_TRUE(blank->calls.empty());
    }
    Message m(row.min_size);
    if (row.input) row.input(m);
    blank->calls.clear();
    std::int32_t result = -1;
    EXPECT_TRUE(host.Deliver(reference, row.code, m.View(), &result));
    EXPECT_EQ(result, PT_RESULT_DONE);
    EXPECT_EQ(m.ResultCode(), PT_RESULT_DONE);
    EXPECT_TRUE(m.Success());
    // Each checked operation row lists both its check and the operation, so the test shows the
    // check runs first.
    EXPECT_EQ(blank->calls, row.calls);
    if (row.check) row.check(m);
  }
}

TEST_F(DispatchTest, CheckedOperationsAnswerTheirRefusalInTheFlag) {
  // can = false makes every check refuse.
  blank->can = false;
  for (std::int32_t code : {PT_MSG_ARCHIVE, PT_MSG_ANNUL, PT_MSG_POSTPONE}) {
    Message m(13);
    m.I32(9, 55);
    blank->calls.clear();
    std::int32_t result = -1;
    EXPECT_TRUE(host.Deliver(reference, code, m.View(), &result));
    EXPECT_EQ(result, PT_RESULT_DONE);
    // The 55 placed in the flag is overwritten with 0. The message still counts as handled.
    EXPECT_EQ(m.View().I32(9), 0);
    EXPECT_EQ(blank->calls.size(), 1u);  // the check only
  }
}

TEST_F(DispatchTest, CallMessagesWithoutACallFailWithoutTouchingTheBlank) {
  // The fixture's blank has no attached call, so each of these codes fails with FAILED. Neither
  // the call log nor the history gains anything.
  for (std::int32_t code : {PT_MSG_ATTACH_CALL, PT_MSG_DETACH_CALL, PT_MSG_CALL_UPDATED,
                            PT_MSG_CAN_CONNECT_CALL, PT_MSG_CAN_ACCEPT_CALL}) {
    Message m(17);
    std::int32_t result = -1;
    EXPECT_FALSE(host.Deliver(reference, code, m.View(), &result)) << code;
    EXPECT_EQ(result, PT_RESULT_FAILED);
  }
  EXPECT_TRUE(blank->calls.empty());
  EXPECT_EQ(blank->History().Count(), 0);
}

TEST_F(DispatchTest, AttachAndDetachWriteHistoryLines) {
  // The host's channel answer goes at offset 9, and its caller number in the 129-byte field at 13.
  host.On(PT_REQ_CALL_CHANNEL, [](WireHandle, RecordView r) {
    r.SetI32(9, 12);
    return true;
  });
  host.On(PT_REQ_CALLER_NUMBER, [](WireHandle, RecordView r) {
    r.SetFixedText(13, 129, "4951234567");
    return true;
  });
  std::string info;
  host.On(PT_REQ_CALL_INFO, [&](WireHandle, RecordView r) {
    // The record says 14 bytes; the capacity at +9 offers the buffer behind them.
    const RecordView whole(reinterpret_cast<std::uint8_t*>(r.Raw()),
                           static_cast<std::uint32_t>(13 + r.I32(9)));
    // The answer's length goes at offset 9 and its text at 13. On the first attach the text is
    // empty.
    whole.SetI32(9, static_cast<std::int32_t>(info.size()));
    whole.CopyIn(13, info.data(), info.size());
    return true;
  });
  Message m(13);
  m.I32(9, 0x77);
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_ATTACH_CALL, m.View()));
  // The second attach then finds "VIP" and adds it to its history line.
  info = "VIP";
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_ATTACH_CALL, m.View()));
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_DETACH_CALL, m.View()));
  std::vector<std::string> texts;
  for (int i = 0; i < blank->History().Count(); ++i) {
    TDateTime time;
    std::string text;
    blank->History().GetEntry(i, time, text);
    texts.push_back(text);
  }
  // Sorting makes the comparison independent of the order History keeps its entries in.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       std::string("Отсоединен вызов [Канал=12,АОН=4951234567]"_cp),
                       std::string("Присоединен вызов [Канал=12,АОН=4951234567,Инф.=VIP]"_cp),
                       std::string("Присоединен вызов [Канал=12,АОН=4951234567]"_cp)}));
  // 0x77 reaches the blank as 119.
  EXPECT_EQ(blank->calls, (std::vector<std::string>{"OnCallAttached 119", "OnCallAttached 119",
                                                    "OnCallDetached 119"}));
}

TEST_F(DispatchTest, DataTextFitsOrReportsItsLength) {
  blank->data_text = "0=1\r\n1=2\r\n";  // 10 bytes
  struct Case {
    std::int32_t capacity;
    std::uint32_t size;
    bool ok;
    std::int32_t result;
  };
  // A 10-byte text needs capacity 10 and a record of 13 + 10 = 23. Less capacity, a 22-byte
  // record, a capacity the record cannot hold and a negative one all fail with result 7.
  for (const Case& c : {Case{10, 23, true, 0}, Case{9, 23, false, 7}, Case{10, 22, false, 7},
                        Case{0x7FFFFFFF, 23, false, 7}, Case{-5, 23, false, 7}}) {
    Message m(c.size);
    m.I32(PT_DATA_TEXT_CAPACITY, c.capacity);
    std::int32_t result = -1;
    EXPECT_EQ(host.Deliver(reference, PT_MSG_DATA_TEXT, m.View(), &result), c.ok) << c.capacity;
    EXPECT_EQ(result, c.result);
    // The capacity field always returns 10, the length the text needs.
    EXPECT_EQ(m.View().I32(PT_DATA_TEXT_CAPACITY), 10);
    if (c.ok) {
      EXPECT_EQ(m.View().FixedText(13, 10), blank->data_text);
    }
  }
}

TEST_F(DispatchTest, IntArrayCountMustFitTheRecord) {
  // With a count of 2, the 26-byte record is full, as the row in
  // EveryBlankMessageReachesItsOperation shows. A count of 3 needs four more bytes. 0x40000000
  // values of 4 bytes would wrap to 0 in 32 bits, and this is still refused, as is -1.
  for (std::int32_t count : {3, -1, 0x40000000}) {
    Message m(26);
    m.I32(PT_INT_ARRAY_COUNT, count);
    std::int32_t result = -1;
    EXPECT_FALSE(host.Deliver(reference, PT_MSG_HOST_INT_ARRAY, m.View(), &result)) << count;
    EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
  }
  EXPECT_TRUE(blank->calls.empty());
}

TEST_F(DispatchTest, DialAddressListTravelsWholeAndAnEmptyOneAsCountZero) {
  DialAddressEntry old_entry;
  old_entry.SetNumber("111");
  DialAddressEntry new_entry;
  new_entry.SetNumber("222");
  tRMTDialAddressList* list = blank->GetDialAddressList('B');
  list->Add(old_entry);
  list->Add(old_entry);
  // Clear comes before the new entry is added, so the count restarts at 1.
  list->Clear();
  list->Add(new_entry);
  Message m(PT_DIAL_MIN_SIZE);
  m.U8(9, 'B');
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_DIAL_ADDRESSES, m.View()));
  // The side letter is at offset 9, so the count is at 10 and the slots start at 14.
  EXPECT_EQ(m.View().I32(10), 1);
  EXPECT_EQ(WireDialEntry::Read(m.View(), 14).number, "222");
  // The second slot still carries "111" from before Clear: the list's slots are written whole,
  // while the count limits what is valid.
  EXPECT_EQ(WireDialEntry::Read(m.View(), 14 + 401).number, "111");

  Message small(PT_DIAL_MIN_SIZE - 1);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_DIAL_ADDRESSES, small.View(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
}

TEST_F(DispatchTest, ShowAndReleaseTheForm) {
  Message m(13);
  m.I32(9, 3);
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_SHOW_FORM, m.View()));
  // Showing the form writes the form's window id into offset 9.
  EXPECT_EQ(m.View().U32(9), 0x5150u);
  EXPECT_EQ(form->Blank(), blank);
  EXPECT_EQ(form->show_modes, std::vector<std::int32_t>{3});
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_FORM, RecordView()));
  EXPECT_EQ(form->Blank(), nullptr);
  // Release unbinds the form and the blank in both directions.
  EXPECT_EQ(blank->Form(), nullptr);

  // A null handle hides the shared form yet answers "no blank".
  form->visible = true;
  const int hides = form->hides;
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(0, PT_MSG_RELEASE_FORM, RecordView(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
  EXPECT_EQ(form->hides, hides + 1);
}

TEST_F(DispatchTest, CheckTalkLimitFailsWithoutAConnection) {
  Message m(13);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(reference, PT_MSG_CHECK_TALK_LIMIT, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(host.CountOf(PT_REQ_TALK_WARNING), 0u);
}

TEST_F(DispatchTest, FormMessages) {
  Message preview(24);
  // The 3-byte text starts at offset 21 and ends at the 24-byte record's end.
  preview.I32(PT_PREVIEW_TEXT_LENGTH, 3).I32(PT_PREVIEW_TEXT_OFFSET, 21);
  preview.View().CopyIn(PT_PREVIEW_MIN_SIZE, "x=1", 3);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_PREVIEW, preview.View()));
  EXPECT_EQ(form->preview, "x=1");
  EXPECT_EQ(preview.View().U32(9), 0x5150u);
  // A length of 0 clears the preview instead of setting an empty one.
  preview.I32(PT_PREVIEW_TEXT_LENGTH, 0);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_PREVIEW, preview.View()));
  EXPECT_FALSE(form->preview.has_value());

  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
  EXPECT_FALSE(form->visible);

  Message origin(17);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_ORIGIN, origin.View()));
  // The origin's two coordinates come back at offsets 9 and 13.
  EXPECT_EQ(origin.View().I32(9), 12);
  EXPECT_EQ(origin.View().I32(13), 34);

  Message info(1046 + 5);
  // Five text bytes at offset 1046 fill the 1051-byte record. The answer comes back in the
  // 1025-byte field at offset 9.
  info.I32(PT_SHORT_INFO_LENGTH, 5).I32(PT_SHORT_INFO_OFFSET, 1046);
  info.View().CopyIn(PT_SHORT_INFO_MIN_SIZE, "a=b\r\n", 5);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_SHORT_INFO, info.View()));
  EXPECT_EQ(info.View().FixedText(9, 1025), "info:a=b\r\n");
  // Moving the text by one byte makes it reach past the record.
  info.I32(PT_SHORT_INFO_OFFSET, 1047);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(0, PT_MSG_FORM_SHORT_INFO, info.View(), &result));
  EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
}

TEST_F(DispatchTest, FormMessagesWithoutAFormOrClassFailWithTheirCodes) {
  // The shared form is moved out so each form message finds none. It is moved back afterwards for
  // the other tests.
  std::unique_ptr<tSharedForm> saved = std::move(PluginDescriptor().SharedForm);
  struct Case {
    std::int32_t code;
    std::uint32_t size;
    std::int32_t result;
  };
  // Each message fails with its own code: preview with SHOW_FAILED, hide with HIDE_FAILED, origin
  // with ERROR.
  for (const Case& c : {Case{PT_MSG_FORM_PREVIEW, 21, PT_RESULT_SHOW_FAILED},
                        Case{PT_MSG_FORM_HIDE, 9, PT_RESULT_HIDE_FAILED},
                        Case{PT_MSG_FORM_ORIGIN, 17, PT_RESULT_ERROR}}) {
    Message m(c.size);
    std::int32_t result = -1;
    EXPECT_FALSE(host.Deliver(0, c.code, m.View(), &result)) << c.code;
    EXPECT_EQ(result, c.result) << c.code;
    EXPECT_EQ(m.ResultCode(), c.result);
  }
  PluginDescriptor().SharedForm = std::move(saved);

  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  PluginDescriptor().BlankClass = nullptr;
  Message info(PT_SHORT_INFO_MIN_SIZE);
  std::int32_t result = -1;
  // Short info needs the blank class rather than the form, so removing the class makes it fail
  // with ERROR.
  EXPECT_FALSE(PT_ProcessMessage(nullptr, PT_MSG_FORM_SHORT_INFO, info.Raw(), &result));
  EXPECT_EQ(result, PT_RESULT_ERROR);
  PluginDescriptor().BlankClass = blank_class;
}

}  // namespace
}  // namespace transit::testing
