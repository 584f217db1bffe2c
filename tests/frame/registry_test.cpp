#include "frame/registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/wrappers.h"
#include "support/plugin_fixture.h"

namespace transit::testing {
namespace {

using RegistryTest = PluginTest;

TEST_F(RegistryTest, WrappersAreMadeOnceAndNeverForHandleZero) {
  tObjectManager& registry = *ObjectManager();
  tRMTCall* call = registry.CallFor(0x42);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(registry.CallFor(0x42), call);
  EXPECT_EQ(registry.Count(), 1u);
  EXPECT_EQ(registry.CallFor(0), nullptr);
  EXPECT_EQ(registry.SessionFor(0), nullptr);
  EXPECT_EQ(registry.Count(), 1u);
  EXPECT_FALSE(registry.Release(ObjectKind::kCall, 0x99));
}

TEST_F(RegistryTest, LookupsAreTypedByKind) {
  tObjectManager& registry = *ObjectManager();
  const WireHandle reference = CreateBlank();
  // A call whose host handle equals the blank's reference is another object.
  tRMTCall* call = registry.CallFor(reference);
  EXPECT_NE(static_cast<tInternalClass*>(call), registry.FindObject(ObjectKind::kBlank, reference));
  EXPECT_EQ(registry.FindBlank(reference), registry.FindObject(ObjectKind::kBlank, reference));
  EXPECT_EQ(registry.FindObject(ObjectKind::kConn, reference), nullptr);
  // Releasing the blank leaves the call.
  EXPECT_TRUE(registry.Release(ObjectKind::kBlank, reference));
  EXPECT_EQ(registry.FindObject(ObjectKind::kCall, reference), call);
}

TEST_F(RegistryTest, BlankReferencesAreNeverReused) {
  const WireHandle first = CreateBlank();
  Message release(9);
  EXPECT_TRUE(host.Deliver(first, PT_MSG_RELEASE_BLANK, release.View()));
  const WireHandle second = CreateBlank();
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  Message m(13);
  EXPECT_FALSE(host.Deliver(first, PT_MSG_CAN_DIAL, m.View()));
  EXPECT_EQ(m.ResultCode(), PT_RESULT_NO_OBJECT);
}

TEST_F(RegistryTest, ABlankReleasedByTheHostWhileItsOperationRunsIsDestroyedAfterwards) {
  const WireHandle reference = CreateBlank();
  tTestBlank* blank = registration.blank_class.last;
  bool destroyed = false;
  blank->destroyed = &destroyed;
  bool destroyed_during_request = true;
  // The host answers the print request by releasing the blank at once.
  host.On(PT_REQ_PRINT, [&](WireHandle, RecordView) {
    Message release(9);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, release.View()));
    destroyed_during_request = destroyed;
    return true;
  });
  {
    BusyGuard busy(blank);
    blank->Print();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(ObjectManager()->FindBlank(reference), nullptr);
  }
  EXPECT_FALSE(destroyed_during_request);
  EXPECT_TRUE(destroyed);
}

TEST_F(RegistryTest, FinalizeDestroysEverythingAndSessionsReportOnlyWhileAHostIsSet) {
  tObjectManager& registry = *ObjectManager();
  registry.SessionFor(0x31);
  registry.SessionFor(0x32);
  EXPECT_TRUE(registry.Release(ObjectKind::kSession, 0x32));
  EXPECT_EQ(registry.FindObject(ObjectKind::kSession, 0x32), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_SESSION_RELEASED), 1u);
  registry.CallFor(0x41);
  CreateBlank();
  host.ClearRequests();
  Finalize();
  EXPECT_EQ(ObjectManager(), nullptr);
  // The host callback was gone before the registry was destroyed.
  EXPECT_EQ(host.CountOf(PT_REQ_SESSION_RELEASED), 0u);
}

// What the registry holds, kind by kind.
std::vector<std::size_t> Census() {
  std::vector<std::size_t> counts;
  for (ObjectKind kind :
       {ObjectKind::kCall, ObjectKind::kConn, ObjectKind::kBlank, ObjectKind::kSession}) {
    counts.push_back(ObjectManager()->CountOf(kind));
  }
  return counts;
}

TEST_F(RegistryTest, OrdersLeaveNoWrappersOfTheirCallsBehind) {
  // The host hands out a connection and the calls on request, as a workstation does.
  host.On(PT_REQ_GET_CONN, [](WireHandle, RecordView r) {
    r.SetU32(PT_ASK_VALUE, 0x900);
    return true;
  });
  const auto order = [&](WireHandle first_call) {
    const WireHandle reference = CreateBlank();
    for (const WireHandle call : {first_call, first_call + 1}) {
      Message m(13);
      m.I32(9, static_cast<std::int32_t>(call));
      EXPECT_TRUE(host.Deliver(reference, PT_MSG_ATTACH_CALL, m.View()));
    }
    Message limit(13);
    host.Deliver(reference, PT_MSG_CHECK_TALK_LIMIT, limit.View());  // asks the connection
    for (const WireHandle call : {first_call, first_call + 1}) {
      Message m(13);
      m.I32(9, static_cast<std::int32_t>(call));
      EXPECT_TRUE(host.Deliver(reference, PT_MSG_DETACH_CALL, m.View()));
    }
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView()));
  };
  order(0x10);
  const std::vector<std::size_t> before = Census();
  for (WireHandle i = 0; i < 300; ++i) {
    // New handles, and now and then the values of calls gone before (the host reuses them).
    order(i % 3 == 0 ? 0x10 : 0x1000 + 2 * i);
  }
  EXPECT_EQ(Census(), before);
  EXPECT_EQ(ObjectManager()->CountOf(ObjectKind::kCall), 0u);
  EXPECT_EQ(ObjectManager()->CountOf(ObjectKind::kConn), 0u);
}

TEST_F(RegistryTest, WrappersStayWhileThePluginRunsAndGoWhenTheOutermostCallReturns) {
  const WireHandle reference = CreateBlank();
  bool nested_done = false;
  bool call_kept = false;
  // While the attach asks about the call, the host sends the blank another message.
  host.On(PT_REQ_CALL_CHANNEL, [&](WireHandle, RecordView r) {
    Message nested(13);
    nested_done = host.Deliver(reference, PT_MSG_CAN_DIAL, nested.View());
    call_kept = ObjectManager()->FindObject(ObjectKind::kCall, 0x77) != nullptr;
    r.SetI32(PT_ASK_VALUE, 3);
    return true;
  });
  Message m(13);
  m.I32(9, 0x77);
  ASSERT_TRUE(host.Deliver(reference, PT_MSG_ATTACH_CALL, m.View()));
  EXPECT_TRUE(nested_done);
  EXPECT_TRUE(call_kept);
  // The attach went on with the same call after the nested message.
  EXPECT_EQ(registration.blank_class.last->calls.back(), "OnCallAttached 119");
  EXPECT_EQ(ObjectManager()->FindObject(ObjectKind::kCall, 0x77), nullptr);

  // Wrappers made outside any message (a form's command) go with the next message; sessions
  // stay until shut-down.
  ObjectManager()->CallFor(0x78);
  ObjectManager()->SessionFor(0x31);
  Message can_dial(13);
  host.Deliver(reference, PT_MSG_CAN_DIAL, can_dial.View());
  EXPECT_EQ(ObjectManager()->FindObject(ObjectKind::kCall, 0x78), nullptr);
  EXPECT_NE(ObjectManager()->FindObject(ObjectKind::kSession, 0x31), nullptr);
}

}  // namespace
}  // namespace transit::testing
