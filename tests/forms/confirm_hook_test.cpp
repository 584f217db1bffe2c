// The blanks' confirmation asks through the message dialog once the hook is installed.
#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "driver.h"
#include "forms/message_dialog.h"
#include "test_app.h"

namespace transit {
namespace {

using test::Driver;

// InstallMessageDialogHook makes Confirm ask through the message dialog. WhenModal reads the
// dialog's caption and presses Return, so the result is kOk rather than the default kCancel.
TEST(ConfirmHookTest, ConfirmShowsTheMessageDialog) {
  InstallMessageDialogHook();
  std::string asked;
  test::WhenModal([&](QWidget*) {
    asked = Driver().Text(0, "MessageForm");
    Driver().Press(0, PT_VK_RETURN);
  });
  EXPECT_EQ(Confirm("Аннулировать заказ?"_cp, DialogType::kWarning,
                    dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel),
            modal_result::kOk);
  EXPECT_EQ(asked, "ВНИМАНИЕ !"_cp);

  // With no key pressed, the countdown of 2 ticks runs out and Confirm returns the default kNo.
  SetMessageDialogTickInterval(5);
  EXPECT_EQ(Confirm("?", DialogType::kWarning, dialog_button::kYes | dialog_button::kNo, 2,
                    modal_result::kNo),
            modal_result::kNo);
  // The interval is set back and the hook removed, so later tests in the process see neither.
  SetMessageDialogTickInterval(1000);
  SetConfirmHook(nullptr);
}

}  // namespace
}  // namespace transit
