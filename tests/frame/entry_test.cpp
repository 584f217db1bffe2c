/*
 * Drives the exported entry points PT_Initialize, PT_Finalize and PT_ProcessMessage directly
 * against a FakeHost and a ScopedTestRegistration. The tests check the result codes, the outputs a
 * refusal leaves untouched, and the process-wide state each call leaves behind: the log,
 * ObjectManager(), the shared form and the stored host callback. Every test that calls
 * PT_Initialize also calls PT_Finalize, even after a failed start, because a failed start can
 * still leave the log and the manager open. Blanks are made by delivering PT_MSG_CREATE_BLANK
 * through the host, and re-entrancy is exercised from a host handler that runs inside a request.
 */
#include "frame/entry.h"

#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "frame/blank_object.h"
#include "frame/descriptor.h"
#include "frame/host.h"
#include "frame/registry.h"
#include "log/log.h"
#include "support/fake_host.h"
#include "support/test_blank.h"

namespace transit::testing {
namespace {

// The exports without the fixture's start-up, with the log watched.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies each log line into log_lines, so a test can clear the list and then compare exact
    // lines.
    SetLogObserver([this](std::string_view line) { log_lines.emplace_back(line); });
  }
  // The observer captures this; clearing it stops later logging from writing into a fixture that
  // gtest has already destroyed.
  void TearDown() override { SetLogObserver({}); }
  std::vector<std::string> log_lines;
  // Receives the plug-in's requests and delivers messages to it through Deliver, as the blank
  // tests do with PT_MSG_CREATE_BLANK.
  FakeHost host;
};

TEST_F(EntryTest, InitializeWithoutABlankClassFailsWithResult2AndNoForm) {
  ScopedTestRegistration registration;
  // Clearing BlankClass makes the start fail only after the log and the object manager are up. The
  // test expects PT_RESULT_FAILED, type_id still at its sentinel -5, no form, an open log and an
  // empty manager, so PT_Finalize is still needed.
  PluginDescriptor().BlankClass = nullptr;
  std::int32_t result = -1;
  std::int32_t type_id = -5;
  EXPECT_FALSE(PT_Initialize(nullptr, &type_id, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(type_id, -5);
  EXPECT_EQ(registration.form_class.last, nullptr);
  EXPECT_TRUE(IsLogOpen());
  ASSERT_NE(ObjectManager(), nullptr);
  EXPECT_EQ(ObjectManager()->Count(), 0u);
  PT_Finalize(nullptr);
}

TEST_F(EntryTest, AnErrorWhileStartingIsLoggedWithItsMessage) {
  ScopedTestRegistration registration;
  // A form class that throws while it is built gives PT_RESULT_ERROR and exactly one log line that
  // carries the thrown message.
  registration.form_class.fail_with = "no display";
  std::int32_t result = -1;
  EXPECT_FALSE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_ERROR);
  EXPECT_EQ(log_lines, std::vector<std::string>{"PT_Initialize -> FAIL Message:no display"});
  PT_Finalize(nullptr);
}

TEST_F(EntryTest, StartAndShutDownInOrder) {
  ScopedTestRegistration registration;
  // Arbitrary non-null handles: the form's owner starts as 0x11, must become this window during
  // the start, and must return to 0x11 at shut-down.
  const auto window = reinterpret_cast<PT_Handle>(std::uintptr_t{0xAB});
  registration.form_class.owner = reinterpret_cast<PT_Handle>(std::uintptr_t{0x11});
  std::int32_t result = -1;
  std::int32_t type_id = 0;
  const char* name = nullptr;
  ASSERT_TRUE(PT_Initialize(window, &type_id, &name, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(type_id, 9);
  EXPECT_STREQ(name, "Test");
  EXPECT_EQ(registration.form_class.owner, window);
  ASSERT_NE(registration.form_class.last, nullptr);
  EXPECT_EQ(registration.form_class.last->hides, 1);  // created hidden

  // Without a fini callback: true and result 0, owner restored, application released.
  EXPECT_TRUE(PT_Finalize(&result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(registration.form_class.owner, reinterpret_cast<PT_Handle>(std::uintptr_t{0x11}));
  EXPECT_EQ(registration.form_class.releases, 1);
  EXPECT_FALSE(IsLogOpen());
  EXPECT_EQ(ObjectManager(), nullptr);
  // After shut-down no host callback remains, so a request fails with PT_RESULT_NO_HOST.
  EXPECT_FALSE(CallHost(0, PT_REQ_FORM_SHOWN, RecordView(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_HOST);
}

TEST_F(EntryTest, BlanksLeftAtShutdownAreCountedAndDestroyed) {
  ScopedTestRegistration registration;
  ASSERT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, nullptr));
  bool destroyed[3] = {};
  // Each blank gets its own flag, set when it is destroyed, so all three can be checked after
  // PT_Finalize.
  for (bool& flag : destroyed) {
    Message m(PT_CREATE_MIN_SIZE);
    m.I32(PT_CREATE_ID_LOW, 1);
    ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, m.View()));
    registration.blank_class.last->destroyed = &flag;
  }
  // Cleared so the only expected line is the shut-down line that reports the count of blanks still
  // alive, here 3.
  log_lines.clear();
  EXPECT_TRUE(PT_Finalize(nullptr));
  EXPECT_EQ(log_lines, std::vector<std::string>{std::string("Зависших объектов: 3"_cp)});
  for (bool flag : destroyed) EXPECT_TRUE(flag);
}

TEST_F(EntryTest, ABlankBoundToTheFormOutlivesTheFormAtShutdown) {
  ScopedTestRegistration registration;
  ASSERT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, nullptr));
  Message create(PT_CREATE_MIN_SIZE);
  create.I32(PT_CREATE_ID_LOW, 1);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, create.View()));
  Message show(13);
  // The reference that PT_MSG_CREATE_BLANK wrote back into the create record addresses the blank
  // when PT_MSG_SHOW_FORM is delivered.
  ASSERT_TRUE(host.Deliver(create.View().U32(PT_CREATE_REFERENCE), PT_MSG_SHOW_FORM, show.View()));
  // The form goes first; the blank destroyed after it must not reach back into it.
  EXPECT_TRUE(PT_Finalize(nullptr));
}

TEST_F(EntryTest, CallbacksDecideTheAnswers) {
  ScopedTestRegistration registration;
  // A static local is visible to the lambda without a capture, so the callback stays captureless
  // while the test still chooses its code.
  static std::int32_t init_code;
  PluginDescriptor().InitCallback = [](std::int32_t* result) {
    SetResult(result, init_code);
    return false;
  };
  PluginDescriptor().FiniCallback = [](std::int32_t* result) {
    SetResult(result, 44);
    return false;
  };
  // The callbacks' bool and result decide the answer: each returns false, so PT_Initialize gives
  // false with 33 and PT_Finalize gives false with 44.
  init_code = 33;
  std::int32_t result = -1;
  EXPECT_FALSE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, 33);
  EXPECT_FALSE(PT_Finalize(&result));
  EXPECT_EQ(result, 44);
}

TEST_F(EntryTest, ASecondStartIsRefusedAndKeepsEverything) {
  ScopedTestRegistration registration;
  ASSERT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, nullptr));
  Message create(PT_CREATE_MIN_SIZE);
  create.I32(PT_CREATE_ID_LOW, 1);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, create.View()));
  const WireHandle reference = create.View().U32(PT_CREATE_REFERENCE);
  tBlankObject* blank = ObjectManager()->FindBlank(reference);
  const tSharedForm* form = PluginDescriptor().SharedForm.get();
  const tObjectManager* registry = ObjectManager();
  // Cleared so the refusal below can be shown to log exactly one line.
  log_lines.clear();

  std::int32_t result = -1;
  std::int32_t type_id = -5;
  // A start while already started gives PT_RESULT_FAILED, leaves type_id at -5, and keeps the
  // manager, the blank and the shared form as the same objects.
  EXPECT_FALSE(PT_Initialize(nullptr, &type_id, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(type_id, -5);
  EXPECT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(ObjectManager(), registry);
  EXPECT_EQ(ObjectManager()->FindBlank(reference), blank);
  EXPECT_EQ(PluginDescriptor().SharedForm.get(), form);
  EXPECT_EQ(registration.form_class.last, form);

  // After a shut-down the plug-in starts again as usual.
  EXPECT_TRUE(PT_Finalize(nullptr));
  EXPECT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  PT_Finalize(nullptr);
}

TEST_F(EntryTest, AStartThatFailedMayBeRetried) {
  ScopedTestRegistration registration;
  static int starts;
  starts = 0;
  // Call 1 fails with 33 and call 2 succeeds with 0. The third PT_Initialize is refused as a
  // second start before it reaches the callback, so starts stays at 2.
  PluginDescriptor().InitCallback = [](std::int32_t* result) {
    SetResult(result, ++starts == 1 ? 33 : 0);
    return starts > 1;
  };
  std::int32_t result = -1;
  EXPECT_FALSE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, 33);
  EXPECT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
  EXPECT_EQ(result, PT_RESULT_FAILED);
  EXPECT_EQ(starts, 2);
  PT_Finalize(nullptr);
}

TEST_F(EntryTest, StartAndShutDownInsideARequestAreRefusedAndTheRequestGoesOn) {
  ScopedTestRegistration registration;
  ASSERT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, nullptr));
  const tObjectManager* registry = ObjectManager();
  std::int32_t finalize_result = -1;
  std::int32_t initialize_result = -1;
  bool finalized = true;
  bool initialized = true;
  // Runs while the plug-in is inside its form-shown request. Both calls must be refused with
  // PT_RESULT_FAILED, each logging one line, and the manager and the host callback must be left as
  // they were.
  host.On(PT_REQ_FORM_SHOWN, [&](WireHandle, RecordView) {
    finalized = PT_Finalize(&finalize_result) != 0;
    initialized =
        PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &initialize_result) != 0;
    return true;
  });
  log_lines.clear();
  EXPECT_TRUE(NotifyFormShown());
  EXPECT_FALSE(finalized);
  EXPECT_EQ(finalize_result, PT_RESULT_FAILED);
  EXPECT_FALSE(initialized);
  EXPECT_EQ(initialize_result, PT_RESULT_FAILED);
  EXPECT_EQ(log_lines.size(), 2u);  // one line each
  EXPECT_EQ(ObjectManager(), registry);
  EXPECT_NE(PluginDescriptor().HostCallback, nullptr);

  // Once the request has answered, shut-down works as usual.
  std::int32_t result = -1;
  EXPECT_TRUE(PT_Finalize(&result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(ObjectManager(), nullptr);
}

TEST_F(EntryTest, AnErrorEscapingTheHandlerGivesResult1) {
  ScopedTestRegistration registration;
  // The exception must not cross the export: PT_ProcessMessage returns false with PT_RESULT_ERROR,
  // and it accepts a null result pointer as well.
  PluginDescriptor().MessageHandler = [](PT_Handle, std::int32_t, PT_MessageRecord*,
                                         std::int32_t*) -> bool { throw std::runtime_error("x"); };
  std::int32_t result = -1;
  EXPECT_FALSE(PT_ProcessMessage(nullptr, 1, nullptr, &result));
  EXPECT_EQ(result, PT_RESULT_ERROR);
  EXPECT_FALSE(PT_ProcessMessage(nullptr, 1, nullptr, nullptr));
}

}  // namespace
}  // namespace transit::testing
