// An 800-pixel-wide screen at 120 dpi: popups and dialogs scale to the screen, and fonts are
// adjusted for the resolution.
#include <gtest/gtest.h>

#include <memory>

#include "base/cp1251.h"
#include "forms/message_dialog.h"
#include "forms/show_list_form.h"
#include "forms/ui/fonts.h"
#include "forms/ui/panels.h"
#include "test_app.h"

namespace transit {
namespace {

// The expected numbers in the tests below depend on this 800-pixel width and on a non-standard
// dpi.
TEST(SmallScreenTest, ScreenIsAsConfigured) {
  EXPECT_EQ(ui::ScreenRect().Width, 800);
  EXPECT_FALSE(ui::IsStandardDpi());
}

TEST(SmallScreenTest, DialogFontShrinksWithTheScreenAndBecomesArial) {
  const auto form =
      CreateMessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
                          dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel);
  const ui::TControl* message = form->FindControl("Message");
  const ui::TControl* ok = form->FindControl("OK");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(ok, nullptr);
  // The cast gives the initializer list a single element type, so the form itself is checked
  // together with its message and its OK button.
  for (const ui::TControl* control : {static_cast<const ui::TControl*>(form.get()), message, ok}) {
    const tFont font = control->Font();
    EXPECT_EQ(font.Family, tFont::tFamily::kArial) << control->Name();
    // 11 × 800 / 1024 = 8.59, so 9 points: 15 pixels at 120 dpi.
    EXPECT_EQ(font.Pixels, 15) << control->Name();
    EXPECT_TRUE(font.Bold) << control->Name();
  }
}

TEST(SmallScreenTest, AdjustFormFontsRenamesTheSansFaceBelowTheControl) {
  ui::TForm form("fmFonts");
  form.SetFont(ui::SansFont(16));
  auto* panel = form.Add<ui::TPanel>("pnlInner", {0, 0, 100, 100});
  auto* label = panel->Add<ui::TLabel>("lblInner", {0, 0, 50, 20});
  label->SetFont(ui::SansFont(13, true));
  auto* edit = panel->Add<ui::TEdit>("edInner", {0, 20, 50, 20});
  auto* mono = form.Add<ui::TLabel>("lblMono", {0, 50, 50, 20});
  mono->SetFont(tFont{tFont::tFamily::kMono, 16});
  ui::AdjustFormFonts(&form);
  // Pixel heights are drawn as designed at any resolution: nothing is shrunk.
  EXPECT_EQ(form.Font(), (tFont{tFont::tFamily::kArial, 16}));
  EXPECT_EQ(label->Font(), (tFont{tFont::tFamily::kArial, 13, true}));
  EXPECT_EQ(edit->Font(), (tFont{tFont::tFamily::kArial, 16}));  // its panel's, from the form
  // The panel has no font of its own, so the edit takes the form's adjusted font through it.
  EXPECT_FALSE(panel->HasOwnFont());
  EXPECT_EQ(mono->Font(), (tFont{tFont::tFamily::kMono, 16}));
}

TEST(SmallScreenTest, PickListScalesToTheScreen) {
  ui::TForm owner("fmOwner", {100, 100, 200, 60});
  auto* edit = owner.Add<ui::TEdit>("edOwner", {10, 10, 122, 18});
  owner.Show(true);
  tRect seen;
  int pixels = 0;
  // Runs once the pick list's modal loop is up. It finds the popup among all the forms, records
  // its window geometry and its list's font height, then presses Escape so ShowPickList returns.
  test::WhenModal([&](QWidget* modal) {
    for (ui::TForm* form : ui::TForm::Forms()) {
      if (auto* popup = dynamic_cast<TShowListForm*>(form)) {
        seen = popup->Native()->Geometry();
        pixels = popup->lbItems()->Font().Pixels;
      }
    }
    test::Key(modal, Qt::Key_Escape);
  });
  ShowPickList(edit, edit->Height(), 0, -2, -1, {"a", "b"}, -1, nullptr);
  EXPECT_EQ(seen.Height, 3 * 13);  // 16 × 800 / 1024 = 12.5, rounded
  // The list font shrinks with the screen, while the earlier test shows fonts set directly on a
  // form are left at their pixel height.
  EXPECT_EQ(pixels, 10);           // 13 × 800 / 1024 = 10.2
}

}  // namespace
}  // namespace transit
