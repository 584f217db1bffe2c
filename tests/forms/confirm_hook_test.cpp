// The blanks' confirmation asks through the message dialog once the hook is installed.
#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "forms/message_dialog.h"
#include "forms/qt/qt_text.h"
#include "test_app.h"

namespace transit {
namespace {

TEST(ConfirmHookTest, ConfirmShowsTheMessageDialog) {
  InstallMessageDialogHook();
  QString asked;
  test::WhenModal([&](QWidget* modal) {
    asked = modal->windowTitle();
    test::Key(modal, Qt::Key_Return);
  });
  EXPECT_EQ(Confirm("Аннулировать заказ?"_cp, DialogType::kWarning,
                    dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel),
            modal_result::kOk);
  EXPECT_EQ(ToCp1251(asked), "ВНИМАНИЕ !"_cp);

  SetMessageDialogTickInterval(5);
  EXPECT_EQ(Confirm("?", DialogType::kWarning, dialog_button::kYes | dialog_button::kNo, 2,
                    modal_result::kNo),
            modal_result::kNo);
  SetMessageDialogTickInterval(1000);
  SetConfirmHook(nullptr);
}

}  // namespace
}  // namespace transit
