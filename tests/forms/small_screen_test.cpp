// An 800-pixel-wide screen at 120 dpi: popups and dialogs scale to the screen, and fonts are
// adjusted for the resolution.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/legacy_qt_lists.h"
#include "forms/message_dialog.h"
#include "test_app.h"

namespace transit {
namespace {

TEST(SmallScreenTest, ScreenIsAsConfigured) {
  EXPECT_EQ(ScreenRect().width(), 800);
  EXPECT_FALSE(IsStandardDpi());
}

TEST(SmallScreenTest, DialogFontShrinksWithTheScreenAndBecomesArial) {
  const std::unique_ptr<TMessageForm> form(
      CreateMessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
                          dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel));
  const auto* message = form->findChild<QLabel*>("Message");
  const auto* ok = form->findChild<QPushButton*>("OK");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(ok, nullptr);
  for (const QWidget* w : {static_cast<const QWidget*>(form.get()),
                           static_cast<const QWidget*>(message), static_cast<const QWidget*>(ok)}) {
    EXPECT_EQ(w->font().family(), "Arial") << w->objectName().toStdString();
    EXPECT_EQ(w->font().pointSize(), 9) << w->objectName().toStdString();  // 11 × 800 / 1024
    EXPECT_TRUE(w->font().bold());
  }
}

TEST(SmallScreenTest, AdjustFormFontsShrinksAllButEdits) {
  QWidget form;
  form.setFont(QFont("MS Sans Serif", 12));
  auto* panel = new QWidget(&form);
  auto* label = new QLabel("label", panel);
  auto* edit = new TEdit(panel);
  auto* small = new QLabel("small", &form);
  small->setFont(QFont("ms sans serif", 9));
  auto* other = new QLabel("other", &form);
  other->setFont(QFont("Courier New", 12));
  AdjustFormFonts(&form, true);
  EXPECT_EQ(form.font().family(), "Arial");
  EXPECT_EQ(form.font().pointSize(), 12);
  EXPECT_EQ(panel->font().pointSize(), 10);
  EXPECT_EQ(label->font().family(), "Arial");
  EXPECT_EQ(label->font().pointSize(), 8);  // shrunk with its panel and once more itself
  EXPECT_EQ(edit->font().pointSize(), 10);  // an edit keeps the size it inherits
  EXPECT_EQ(small->font().family(), "Arial");
  EXPECT_EQ(small->font().pointSize(), 9);  // 9 points or less stay
  EXPECT_EQ(other->font().family(), "Courier New");
  EXPECT_EQ(other->font().pointSize(), 10);
}

TEST(SmallScreenTest, PickListScalesToTheScreen) {
  TForm owner;
  owner.setGeometry(100, 100, 200, 60);
  auto* edit = new TEdit(&owner);
  edit->setGeometry(10, 10, 122, 18);
  test::ShowActive(&owner);
  QRect seen;
  int pixels = 0;
  test::WhenModal([&](QWidget* modal) {
    auto* popup = static_cast<TQtShowListForm*>(modal);
    seen = popup->geometry();
    pixels = popup->lbItems()->font().pixelSize();
    test::Key(popup, Qt::Key_Escape);
  });
  ShowPickList(edit, edit->height(), 0, -2, -1, {"a", "b"}, -1, nullptr);
  EXPECT_EQ(seen.height(), 3 * 13);  // 16 × 800 / 1024 = 12.5, rounded
  EXPECT_EQ(pixels, 10);
}

}  // namespace
}  // namespace transit
