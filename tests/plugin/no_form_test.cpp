// A build without forms registers no form class. The plug-in still serves its blanks: the form
// messages answer their failure results, the short description works, a blank shows in no window
// (handle 0) and the operator's confirmations answer their timeout result.
#include <gtest/gtest.h>

#include <string>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "frame/descriptor.h"
#include "support/fake_host.h"
#include "transit_host.h"

namespace transit::testing {
namespace {

// Each test runs with the plug-in started against this fixture's FakeHost and stops it in
// TearDown. Callback finds `host` through the pointer its constructor set, so PT_Initialize can
// take null for the first three arguments.
class NoFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole fixture needs a build without a form class; the fatal assert stops the test before
    // anything is initialized.
    ASSERT_EQ(PluginDescriptor().FormClass, nullptr);
    // Set before PT_Initialize, so the operator value 12 is already in place for any parameter
    // request the plug-in makes while it starts.
    host.SetParam(PT_PARAM_OPERATOR, 12);
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
    ASSERT_EQ(result, PT_RESULT_DONE);
  }
  // A null result pointer is passed, so the shut-down's result is not checked here.
  void TearDown() override { PT_Finalize(nullptr); }

  FakeHost host;
};

// Each form message goes to handle 0 with a zeroed record of the listed size. The failure must
// show in three places that agree: the false return, the result out-parameter and the result field
// inside the record.
TEST_F(NoFormTest, FormMessagesAnswerTheirFailureResults) {
  const struct {
    std::int32_t code;
    std::uint32_t size;
    std::int32_t expected_result;
  } cases[] = {
      {PT_MSG_FORM_PREVIEW, PT_PREVIEW_MIN_SIZE, PT_RESULT_SHOW_FAILED},  // 101
      {PT_MSG_FORM_HIDE, 9, PT_RESULT_HIDE_FAILED},                       // 102
      {PT_MSG_FORM_ORIGIN, PT_ORIGIN_MIN_SIZE, PT_RESULT_ERROR},          // 1
  };
  for (const auto& c : cases) {
    Message m(c.size);
    std::int32_t result = -1;
    EXPECT_FALSE(host.Deliver(0, c.code, m.View(), &result)) << std::hex << c.code;
    EXPECT_EQ(result, c.expected_result) << std::hex << c.code;
    EXPECT_EQ(m.ResultCode(), c.expected_result) << std::hex << c.code;
  }
}

// The record holds the data text after its fixed part, and the length and offset point to it. The
// description is read back from the fixed text field and must contain the number given under key
// 12.
TEST_F(NoFormTest, ShortDescriptionNeedsNoForm) {
  const std::string text = "4=0\r\n10=495\r\n12=1234567,7654321\r\n14=600\r\n";
  Message m(static_cast<std::uint32_t>(PT_SHORT_INFO_MIN_SIZE + text.size()));
  m.I32(PT_SHORT_INFO_LENGTH, static_cast<std::int32_t>(text.size()))
      .I32(PT_SHORT_INFO_OFFSET, PT_SHORT_INFO_MIN_SIZE);
  m.View().CopyIn(PT_SHORT_INFO_MIN_SIZE, text.data(), text.size());
  std::int32_t result = -1;
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_SHORT_INFO, m.View(), &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  const std::string info = m.View().FixedText(PT_SHORT_INFO_TEXT, PT_SHORT_INFO_TEXT_SIZE);
  EXPECT_NE(info.find("1234567"), std::string::npos) << info;
}

TEST_F(NoFormTest, ABlankShowsInNoWindow) {
  Message create =
      CreateBlankMessage(0x100, 0x200, "4=0\r\n10=495\r\n12=1234567,7654321\r\n14=600\r\n");
  ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, create.View()));
  const WireHandle blank = create.View().U32(PT_CREATE_REFERENCE);
  // A 13-byte record with 0x7A7A7A7A preset at +9: reading 0 back shows the plug-in wrote "no
  // window" rather than leaving the field alone.
  Message show(13);
  show.I32(9, 0x7A7A7A7A);
  std::int32_t result = -1;
  EXPECT_TRUE(host.Deliver(blank, PT_MSG_SHOW_FORM, show.View(), &result));
  EXPECT_EQ(result, PT_RESULT_DONE);
  EXPECT_EQ(show.View().U32(9), 0u);
  // Released straight through the export with neither record nor result.
  EXPECT_TRUE(PT_ProcessMessage(AsHandle(blank), PT_MSG_RELEASE_BLANK, nullptr, nullptr));
}

// With no form, the confirmation gives back its default answer (kNo) instead of waiting for the
// operator.
TEST_F(NoFormTest, ConfirmationsAnswerTheirTimeoutResult) {
  EXPECT_EQ(Confirm("Продолжить?"_cp, DialogType::kWarning,
                    dialog_button::kYes | dialog_button::kNo, 10000, modal_result::kNo),
            modal_result::kNo);
}

}  // namespace
}  // namespace transit::testing
