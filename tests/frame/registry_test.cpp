#include "frame/registry.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace transit::testing
