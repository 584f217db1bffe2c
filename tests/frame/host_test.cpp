/*
 * Tests the plug-in's requests to its host through FakeHost. They cover the value each request
 * routine gives when the host refuses or throws, the byte layout of each request record, replies
 * read back without running past the record, and reading requests reused within one message.
 * Records are checked as the host sees them: the size in the first bytes, zeros up to offset 9,
 * then the fields, with multi-byte values little-endian. Handlers installed with host.On write
 * their reply fields into the record in place, and host.Requests() keeps each request's handle,
 * code, type id and bytes.
 */
#include "frame/host.h"

#include <gtest/gtest.h>

#include <functional>

#include "frame/activity.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "support/plugin_fixture.h"

namespace transit::testing {
namespace {

// With no host callback, CallHost gives PT_RESULT_NO_HOST and the wrappers return their fallbacks,
// here the given default 30 and -1.
TEST(CallHost, BeforeInitializeAnswersFalseWithResult10) {
  std::int32_t result = -1;
  EXPECT_FALSE(CallHost(0, PT_REQ_FORM_SHOWN, RecordView(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_HOST);
  EXPECT_EQ(GetHostParamInt(101, 30), 30);
  EXPECT_EQ(RequestOrderNumber(5), -1);
}

using HostRequestTest = PluginTest;

// Every request routine with a refusing host: its value on failure.
TEST_F(HostRequestTest, ARefusingHostGivesEveryFallbackValue) {
  // With every request refused, each case must return its fallback, whether -1, 0, empty, nullopt,
  // null or the caller's default, and ForwardKey must leave the key at 13.
  host.RefuseAll(true);
  // Wrappers for arbitrary handles; their getters are host requests too, so they must fall back in
  // the same way.
  tRMTCall& call = *ObjectManager()->CallFor(0x10);
  tRMTConn& conn = *ObjectManager()->ConnFor(0x11);
  tRMTSession& session = *ObjectManager()->SessionFor(0x12);
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"ForwardKey",
       [] {
         std::uint16_t key = 13;
         return !ForwardKey(key, 1) && key == 13;
       }},
      {"IsActivationRefused", [] { return !IsActivationRefused(); }},
      {"GetCurrentSession", [] { return GetCurrentSession() == nullptr; }},
      {"GetHostParamInt", [] { return GetHostParamInt(101, 30) == 30; }},
      {"GetHostParamText", [] { return GetHostParamText(111, "8") == "8"; }},
      {"LookupCode", [] { return LookupCode("495") == -1; }},
      {"OrderNumber", [] { return RequestOrderNumber(1) == -1; }},
      {"CreateTime", [] { return !RequestCreateTime(1).has_value(); }},
      {"Reload", [] { return !RequestReload(1).has_value(); }},
      {"GetCall", [] { return RequestCall(1, 'A') == nullptr; }},
      {"GetConn", [] { return RequestConn(1) == nullptr; }},
      {"Archive", [] { return !RequestStatusChange(1, PT_REQ_ARCHIVE); }},
      {"Duplicate", [] { return RequestDuplicate(1) == 0; }},
      {"TarCode", [] { return RequestTarCode(1) == 0; }},
      {"TarNumber", [] { return RequestTarNumber(1) == -1; }},
      {"TarText", [] { return RequestTarText(1).empty(); }},
      {"HostDateTime", [] { return !RequestHostDateTime(1).has_value(); }},
      {"BlankId",
       [] {
         const BlankId id = RequestBlankId(1);
         return id.low == -1 && id.high == -1;
       }},
      {"CallType", [&] { return call.GetCallType() == 0; }},
      {"CallState", [&] { return call.GetCallState() == 0; }},
      {"CallFlag", [&] { return call.GetCallFlag() == 0; }},
      {"CallSide", [&] { return call.GetCallSide() == ' '; }},
      {"CallValueB", [&] { return call.GetCallValueB() == -1; }},
      {"CallTime", [&] { return call.GetCallTime() == -1.0; }},
      {"Channel", [&] { return call.GetChannel() == -1; }},
      {"CallNumber", [&] { return call.GetCallNumber().empty(); }},
      {"CallValueE", [&] { return call.GetCallValueE() == -1; }},
      {"CallValueF", [&] { return call.GetCallValueF() == -1; }},
      {"Address", [&] { return !call.GetAddress().has_value(); }},
      {"CallReady", [&] { return !call.IsCallReady(); }},
      {"CallText", [&] { return call.GetCallText().empty(); }},
      {"CallValueA", [&] { return call.GetCallValueA() == -1; }},
      {"CallerNumber", [&] { return call.GetCallerNumber().empty(); }},
      {"TarValues", [&] { return call.GetCallTarValues() == CallTarValues{}; }},
      {"CallInfo", [&] { return call.GetCallInfo().empty(); }},
      {"ConnState", [&] { return conn.GetConnState() == -1; }},
      {"SessionCall", [&] { return session.SessionCall() == nullptr; }},
      {"SelectedCall", [&] { return session.SelectedCall() == nullptr; }},
  };
  // Each failure is tagged with its case name, so one wrong fallback can be picked out among the
  // rest.
  for (const auto& [name, check] : cases) EXPECT_TRUE(check()) << name;
  // A host that throws instead of refusing still yields false, with PT_RESULT_ERROR.
  host.ThrowOnRequests(true);
  std::int32_t result = -1;
  EXPECT_FALSE(CallHost(1, PT_REQ_ARCHIVE, RecordView(), &result));
  EXPECT_EQ(result, PT_RESULT_ERROR);
}

TEST_F(HostRequestTest, RecordsCarryTheirInputsAndRepliesAreRead) {
  // The blank-id record is 25 bytes, with inputs 8 at +9 and -1 at +13. The reply's low and high
  // parts are read back from +13 and +17.
  host.On(PT_REQ_BLANK_ID, [](WireHandle, RecordView r) {
    EXPECT_EQ(r.Size(), 25u);
    EXPECT_EQ(r.I32(9), 8);
    EXPECT_EQ(r.I32(13), -1);
    r.SetI32(13, 5);
    r.SetI32(17, 0x13);
    return true;
  });
  const BlankId id = RequestBlankId(0x77);
  EXPECT_EQ(id.low, 5);
  EXPECT_EQ(id.high, 0x13);
  EXPECT_EQ(host.Requests().back().handle, 0x77u);
  EXPECT_EQ(host.Requests().back().type_id, 9);

  host.SetTextParam(PT_PARAM_LONG_DISTANCE_PREFIX, "810");
  EXPECT_EQ(GetHostParamText(PT_PARAM_LONG_DISTANCE_PREFIX, "8"), "810");
  // The text-parameter request uses a 32790-byte record, which bounds the reply text checked in
  // the overflow test below.
  EXPECT_EQ(host.Requests().back().bytes.size(), 32790u);

  host.On(PT_REQ_GET_CALL, [](WireHandle, RecordView r) {
    // The side letter goes at +9, and the call handle comes back at +10, which RequestCall wraps
    // as a tRMTCall.
    EXPECT_EQ(r.U8(9), 'B');
    r.SetU32(10, 0x55);
    return true;
  });
  tRMTCall* call = RequestCall(1, 'B');
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Handle(), 0x55u);

  host.On(PT_REQ_CALL_TAR_VALUES, [](WireHandle, RecordView r) {
    // 33 bytes: 9 leading bytes, i32 values at +9 and +13, an f64 at +17 and a u64 at +25.
    EXPECT_EQ(r.Size(), 33u);
    r.SetI32(9, 7);
    r.SetI32(13, -8);
    r.SetF64(17, 41000.75);
    r.SetU64(25, 0x1122334455667788);
    return true;
  });
  const CallTarValues values = call->GetCallTarValues();
  EXPECT_EQ(values.ident_value, 7);
  EXPECT_EQ(values.close_value, -8);
  EXPECT_EQ(values.call_time, 41000.75);
  EXPECT_EQ(values.close_data, 0x1122334455667788u);
}

// Inside one message a reading request is asked of the host once; a request that may change
// the host's state, the host re-entering the plug-in, and the message's end each make it ask
// again. Outside any message, and in a modal window's loop, nothing is kept.
TEST_F(HostRequestTest, AReadingRequestIsAskedOncePerMessageUntilTheHostMayHaveChanged) {
  // Counts only PT_REQ_HOST_PARAM requests. The totals trace the rule: 2 outside any message, 3 to
  // 7 inside the first message, 8 for the next message's first read, then 9 and 10 in the modal
  // loop.
  const auto asked = [&] { return host.CountOf(PT_REQ_HOST_PARAM); };
  host.SetParam(101, 30);
  EXPECT_EQ(GetHostParamInt(101, 0), 30);
  EXPECT_EQ(GetHostParamInt(101, 0), 30);
  EXPECT_EQ(asked(), 2u);
  {
    const ActivityScope message(ActivityScope::Kind::kMessage);
    EXPECT_EQ(GetHostParamInt(101, 0), 30);
    host.SetParam(101, 40);  // seen only where the plug-in can know it may have changed
    EXPECT_EQ(GetHostParamInt(101, 0), 30);
    EXPECT_EQ(asked(), 3u);
    host.SetParam(104, 7);
    EXPECT_EQ(GetHostParamInt(104, 0), 7);  // another parameter is another question
    EXPECT_EQ(asked(), 4u);

    host.On(PT_REQ_SHOW_TEXT, [](WireHandle, RecordView) { return true; });
    // A request that may change the host drops what was kept, so the next read asks again and now
    // sees 40.
    EXPECT_TRUE(RequestShowText(1, "x"));
    EXPECT_EQ(GetHostParamInt(101, 0), 40);
    EXPECT_EQ(asked(), 5u);

    // The host re-enters while it answers: what it answered before that is asked again.
    host.On(PT_REQ_ORDER_NUMBER, [&](WireHandle, RecordView r) {
      host.SetParam(101, 50);
      // Delivering a message while the host answers is a re-entry. It drops what was kept, so the
      // read after the request asks again and sees 50.
      host.Deliver(0, PT_MSG_FORM_ORIGIN, RecordView());
      r.SetI32(PT_ASK_VALUE, 12);
      return true;
    });
    EXPECT_EQ(RequestOrderNumber(1), 12);
    EXPECT_EQ(GetHostParamInt(101, 0), 50);
    EXPECT_EQ(asked(), 6u);
    // A refusal is an answer too.
    EXPECT_EQ(GetHostParamInt(999, -3), -3);
    // The refusal is kept too: two reads of parameter 999 cost one request, and both give the
    // default -3.
    EXPECT_EQ(GetHostParamInt(999, -3), -3);
    EXPECT_EQ(asked(), 7u);
  }
  host.SetParam(101, 60);
  {
    const ActivityScope next(ActivityScope::Kind::kMessage);
    EXPECT_EQ(GetHostParamInt(101, 0), 60);
    // A modal window's loop inside the message: its code asks every time.
    const ActivityScope modal;
    EXPECT_EQ(GetHostParamInt(101, 0), 60);
    EXPECT_EQ(GetHostParamInt(101, 0), 60);
  }
  // 8 from the next message's first read, plus one for each of the two reads in the modal loop.
  EXPECT_EQ(asked(), 10u);
}

TEST_F(HostRequestTest, TextRepliesNeverReadBeyondTheRecord) {
  // A host that fills every reply byte without a terminator.
  auto fill = [](WireHandle, RecordView r) {
    // Writes 'q' from +9 to the record's end with no terminator, so each text reader must stop at
    // the record's end.
    r.Fill(9, r.Size() - 9, 'q');
    return true;
  };
  host.On(PT_REQ_CALLER_NUMBER, fill);
  host.On(PT_REQ_TAR_TEXT, fill);
  host.On(PT_REQ_HOST_PARAM, fill);
  host.On(PT_REQ_CALL_INFO, [](WireHandle, RecordView r) {
    r.SetI32(9, 0x7FFFFFFF);  // a length far beyond the buffer
    return true;
  });
  host.On(PT_REQ_RELOAD, [](WireHandle, RecordView r) {
    // A claimed length of 100000 must be held to what the reload record can hold.
    r.SetI32(9, 100000);
    return true;
  });
  tRMTCall& call = *ObjectManager()->CallFor(0x10);
  // Each size is the record less its leading bytes, e.g. 32790 - 17 - 4 = 32769 for the host
  // parameter. Call info, whatever length it claims, must stay within 32769.
  EXPECT_EQ(call.GetCallerNumber().size(), 146u - 13u);
  EXPECT_EQ(RequestTarText(1).size(), 65u);
  EXPECT_EQ(GetHostParamText(111, "8").size(), 32790u - 17u - 4u);
  EXPECT_LE(call.GetCallInfo().size(), 32769u);
  EXPECT_EQ(RequestReload(1)->size(), 8206u - 13u);
}

TEST_F(HostRequestTest, ShowHostTextSendsAtMost256Characters) {
  for (const auto& [length, field] : std::vector<std::pair<std::size_t, std::int32_t>>{
           {300, 256}, {256, 256}, {255, 256}, {10, 11}}) {
    host.ClearRequests();
    RequestShowText(3, std::string(length, 'x'));
    const auto& bytes = host.Requests().back().bytes;
    // 274 bytes: 9 leading bytes, the field at +9, 257 text bytes at +13 and a zero i32 at +270.
    ASSERT_EQ(bytes.size(), 274u);
    RecordView r(const_cast<std::uint8_t*>(bytes.data()), 274);
    EXPECT_EQ(r.I32(9), field) << length;
    const std::size_t sent = std::min<std::size_t>(length, 256);
    EXPECT_EQ(r.FixedText(13, 257), std::string(sent, 'x'));
    EXPECT_EQ(r.I32(270), 0);
  }
}

TEST_F(HostRequestTest, SetAddressStampsTheChannelByCallType) {
  std::int32_t type = 11;
  host.On(PT_REQ_CALL_TYPE, [&](WireHandle, RecordView r) {
    r.SetI32(9, type);
    return true;
  });
  host.On(PT_REQ_CALL_CHANNEL, [](WireHandle, RecordView r) {
    r.SetI32(9, 12);
    return true;
  });
  host.On(PT_REQ_SET_ADDRESS, [](WireHandle, RecordView) { return true; });
  tRMTCall& call = *ObjectManager()->CallFor(0x10);
  DialAddressEntry entry;
  // The entry's own channel 99 is never sent; the channel comes from the call type and
  // PT_REQ_CALL_CHANNEL.
  entry.SetChannel(99);
  entry.SetNumber("84951234567");
  for (const auto& [t, channel] :
       std::vector<std::pair<int, int>>{{11, -1}, {0, -1}, {12, -1}, {3, 12}}) {
    type = t;
    call.SetAddress(entry);
    const auto& bytes = host.Requests().back().bytes;
    RecordView r(const_cast<std::uint8_t*>(bytes.data()), 411);
    // Byte +9 is 0 when an address is set and 1 when it is cleared, as the nullopt call below
    // shows.
    EXPECT_EQ(r.U8(9), 0);
    EXPECT_EQ(r.I32(10), channel) << t;
    EXPECT_EQ(call.CachedAddress()->Channel(), channel);
    EXPECT_EQ(call.CachedAddress()->Number(), "84951234567");
  }
  call.SetAddress(std::nullopt);
  EXPECT_EQ(host.Requests().back().bytes[9], 1);
  EXPECT_FALSE(call.CachedAddress().has_value());
}

// The records that carry a side letter or a handle, byte by byte as the host reads them.
TEST_F(HostRequestTest, SideLettersAndHandlesSitAtTheirOffsets) {
  using Bytes = std::vector<std::uint8_t>;
  // Both handlers accept without replying, so only the outgoing bytes are checked.
  const auto yes = [](WireHandle, RecordView) { return true; };
  host.On(PT_REQ_ATTACH_CALL, yes);
  host.On(PT_REQ_PASS_CALL, yes);
  tRMTSession& session = *ObjectManager()->SessionFor(0x12);
  tRMTCall& call = *ObjectManager()->CallFor(0xA1B2C3D4);

  // Sent to the session's handle: 14 bytes, with the side letter at +9 and the call handle at +10.
  session.AttachCall(&call, 'B');
  EXPECT_EQ(host.Requests().back().handle, 0x12u);
  EXPECT_EQ(host.Requests().back().bytes,
            (Bytes{14, 0, 0, 0, 0, 0, 0, 0, 0, 'B', 0xD4, 0xC3, 0xB2, 0xA1}));
  // Pass has no side letter, so the handle moves to +9 and the record shrinks to 13 bytes.
  session.PassCall(&call);
  EXPECT_EQ(host.Requests().back().code, PT_REQ_PASS_CALL);
  EXPECT_EQ(host.Requests().back().bytes,
            (Bytes{13, 0, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));

  // LookupCode: at most 64 characters and a zero in char[65] at +9; the reply at +74.
  host.On(PT_REQ_LOOKUP_CODE, [](WireHandle, RecordView r) {
    r.SetI32(74, -7);
    return true;
  });
  // Lengths below, at and over the 64-character limit: 70 is cut to 64, and every recorded byte
  // after the text, the reply slot at +74 included, is zero in the 78-byte record.
  for (const std::size_t length : {std::size_t{3}, std::size_t{64}, std::size_t{70}}) {
    EXPECT_EQ(LookupCode(std::string(length, '7')), -7);
    const Bytes& bytes = host.Requests().back().bytes;
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 78);
    const std::size_t sent = std::min<std::size_t>(length, 64);
    EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.begin() + 9 + static_cast<long>(sent)),
              Bytes(sent, '7'));
    EXPECT_EQ(Bytes(bytes.begin() + 9 + static_cast<long>(sent), bytes.end()),
              Bytes(78 - 9 - sent, 0))
        << length;
  }

  // ForwardKey: the host rewrites the key and says at +15 whether it handled it.
  std::uint8_t handled = 1;
  // The key goes out as a u16 at +9 and the flags as an i32 at +11; flags 1 | 4 show as 5 in the
  // recorded bytes.
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    EXPECT_EQ(r.U16(9), 0x0D);
    EXPECT_EQ(r.I32(11), 1 | 4);
    r.SetU16(9, 0x1B);
    r.SetU8(15, handled);
    return true;
  });
  std::uint16_t key = 0x0D;
  EXPECT_TRUE(ForwardKey(key, 1 | 4));
  EXPECT_EQ(key, 0x1B);
  EXPECT_EQ(host.Requests().back().bytes,
            (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0, 5, 0, 0, 0, 0}));
  // With the handled byte at 0, ForwardKey returns false.
  handled = 0;
  key = 0x0D;
  EXPECT_FALSE(ForwardKey(key, 5));
  EXPECT_EQ(key, 0x1B);  // rewritten all the same
}

}  // namespace
}  // namespace transit::testing
