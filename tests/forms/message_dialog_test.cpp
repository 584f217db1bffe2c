#include "forms/message_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/qt/qt_text.h"
#include "test_app.h"

namespace transit {
namespace {

using test::Key;
using test::WhenModal;
namespace button = dialog_button;

std::vector<QPushButton*> ButtonsLeftToRight(const QWidget* form) {
  auto buttons = form->findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(),
            [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
  return {buttons.begin(), buttons.end()};
}

TEST(MessageDialogTest, ElevenButtonsInBitOrder) {
  const std::unique_ptr<TMessageForm> form(
      CreateMessageDialog("?", DialogType::kConfirmation, 0x7FF, 0, modal_result::kCancel));
  const char* names[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                         "Ignore", "All", "NoToAll", "YesToAll", "Help"};
  const std::string_view captions[] = {"Да"_cp,          "Нет"_cp,      "OK",
                                       "Отмена"_cp,      "Прервать"_cp, "Повтор"_cp,
                                       "Пропустить"_cp,  "Все"_cp,      "Нет для всех"_cp,
                                       "Да для всех"_cp, "&Справка"_cp};
  const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
  const auto buttons = ButtonsLeftToRight(form.get());
  ASSERT_EQ(buttons.size(), 11u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->objectName(), names[i]);
    EXPECT_EQ(ToCp1251(buttons[i]->text()), captions[i]);
    EXPECT_EQ(buttons[i]->property("modalResult").toInt(), results[i]);
  }
}

TEST(MessageDialogTest, DefaultAndCancelButtonsAnswerEnterAndEsc) {
  struct Case {
    std::uint16_t buttons;
    Qt::Key key;
    int result;
  };
  const Case cases[] = {
      {button::kOk | button::kCancel, Qt::Key_Return, modal_result::kOk},
      {button::kOk | button::kCancel, Qt::Key_Escape, modal_result::kCancel},
      {button::kYes | button::kNo, Qt::Key_Return, modal_result::kYes},
      {button::kYes | button::kNo, Qt::Key_Escape, modal_result::kNo},
      {button::kOk, Qt::Key_Escape, modal_result::kOk},  // no Cancel and no No: OK cancels
      {button::kAbort | button::kRetry | button::kIgnore, Qt::Key_Return, modal_result::kRetry},
  };
  for (const Case& c : cases) {
    WhenModal([&](QWidget* modal) { Key(modal, c.key); });
    EXPECT_EQ(MessageDialog("?", DialogType::kWarning, c.buttons, 0, 0), c.result)
        << c.buttons << " " << c.key;
  }
  // Tab moves to the next button, and Enter answers the focused one.
  WhenModal([](QWidget* modal) {
    Key(modal, Qt::Key_Tab);
    Key(modal, Qt::Key_Return);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kWarning, button::kOk | button::kCancel, 0, 0),
            modal_result::kCancel);
  // Help does not close; its accelerator reaches it like a click.
  WhenModal([](QWidget* modal) {
    test::KeyText(modal, Qt::Key(0x0421), QStringLiteral("с"), Qt::AltModifier);
    EXPECT_TRUE(modal->isVisible());
    Key(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kInformation, button::kOk | button::kHelp, 0, 0),
            modal_result::kOk);
}

TEST(MessageDialogTest, CountdownClosesWithTheTimeoutResult) {
  SetMessageDialogTickInterval(5);
  EXPECT_EQ(MessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
                          button::kOk | button::kCancel, 10, modal_result::kCancel),
            modal_result::kCancel);
  EXPECT_EQ(
      MessageDialog("?", DialogType::kWarning, button::kYes | button::kNo, 3, modal_result::kNo),
      modal_result::kNo);
  // A countdown of 0 never closes the dialog.
  WhenModal([](QWidget* modal) {
    QTest::qWait(60);
    EXPECT_TRUE(modal->isVisible());
    Key(modal, Qt::Key_Return);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kWarning, button::kOk | button::kCancel, 0,
                          modal_result::kCancel),
            modal_result::kOk);
  SetMessageDialogTickInterval(1000);

  // Tick by tick.
  const std::unique_ptr<TMessageForm> form(
      CreateMessageDialog("?", DialogType::kWarning, button::kOk, 2, modal_result::kCancel));
  EXPECT_EQ(form->Timer()->interval(), 1000);
  form->Tick();
  EXPECT_EQ(form->Countdown, 1);
  EXPECT_EQ(form->ModalResult(), modal_result::kNone);
  form->Tick();
  EXPECT_EQ(form->ModalResult(), modal_result::kCancel);
}

TEST(MessageDialogTest, LayoutFromTheAverageCharacter) {
  const std::string_view msg =
      "После дублирования текущий\r\n бланк будет архивирован! \r\n        Продолжить?"_cp;
  const std::unique_ptr<TMessageForm> form(CreateMessageDialog(
      msg, DialogType::kWarning, button::kYes | button::kNo, 10000, modal_result::kNo));
  EXPECT_EQ(ToCp1251(form->windowTitle()), "ВНИМАНИЕ !"_cp);
  const QFont font = form->font();
  EXPECT_EQ(font.family(), "MS Sans Serif");  // 96 dpi: no adjustment
  EXPECT_EQ(font.pointSize(), 11);
  EXPECT_TRUE(font.bold());

  const QFontMetrics metrics(font);
  const int x =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  const int y = metrics.height();
  const auto* image = form->findChild<QLabel*>("Image");
  const auto* message = form->findChild<QLabel*>("Message");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(image->geometry(), QRect(MulDiv(8, x, 4), MulDiv(8, y, 8), 32, 32));
  EXPECT_EQ(message->geometry().topLeft(),
            QPoint(MulDiv(8, x, 4) + 32 + MulDiv(10, x, 4), MulDiv(8, y, 8)));
  EXPECT_EQ(message->text().count('\n'), 2);  // CR LF breaks the lines
  EXPECT_GE(message->height(), 3 * y);

  const auto buttons = ButtonsLeftToRight(form.get());
  ASSERT_EQ(buttons.size(), 2u);
  const int block_height = std::max(message->height(), 32);
  for (const QPushButton* b : buttons) {
    EXPECT_EQ(b->size(), QSize(MulDiv(50, x, 4), MulDiv(14, y, 8)));
    EXPECT_EQ(b->y(), block_height + MulDiv(8, y, 8) + MulDiv(10, y, 8));
  }
  EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), MulDiv(50, x, 4) + MulDiv(4, x, 4));
  const int row = 2 * MulDiv(50, x, 4) + MulDiv(4, x, 4);
  EXPECT_EQ(buttons[0]->x(), (form->width() - row) / 2);
  EXPECT_EQ(form->height(),
            block_height + MulDiv(14, y, 8) + MulDiv(10, y, 8) + 2 * MulDiv(8, y, 8));
  const QRect screen = ScreenRect();
  EXPECT_EQ(form->x(), screen.width() / 2 - form->width() / 2);
}

TEST(MessageDialogTest, TitlesAndIcons) {
  const std::string_view titles[] = {"ВНИМАНИЕ !"_cp, "ОШИБКА !!"_cp, "Информация"_cp,
                                     "Подтвердите .."_cp};
  for (int type = 0; type < 4; ++type) {
    const std::unique_ptr<TMessageForm> form(
        CreateMessageDialog("?", static_cast<DialogType>(type), button::kOk, 0, 0));
    EXPECT_EQ(ToCp1251(form->windowTitle()), titles[type]);
    EXPECT_NE(form->findChild<QLabel*>("Image"), nullptr);
  }
  QGuiApplication::setApplicationDisplayName("Workstation");
  const std::unique_ptr<TMessageForm> custom(
      CreateMessageDialog("?", DialogType::kCustom, 0, 0, 0));
  EXPECT_EQ(custom->windowTitle(), "Workstation");
  EXPECT_EQ(custom->findChild<QLabel*>("Image"), nullptr);
  EXPECT_TRUE(custom->findChildren<QPushButton*>().isEmpty());
}

// The number of pixels in `rect` of the image that pass `test`.
int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test) {
  int count = 0;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

TEST(MessageDialogTest, ScreenshotsShowBlackTextBesideTheIcon) {
  const struct {
    std::string msg;
    std::uint16_t buttons;
    const char* file;
  } shots[] = {
      {std::string("Архивировать бланк?"_cp), button::kOk | button::kCancel, "message_dialog.png"},
      {std::string(
           "После дублирования текущий\r\n бланк будет архивирован! \r\n        Продолжить?"_cp),
       button::kYes | button::kNo, "message_dialog_duplicate.png"},
  };
  for (const auto& shot : shots) {
    QImage image;
    QRect message;
    QRect icon;
    QRgb background = 0;
    WhenModal([&](QWidget* modal) {
      QTest::qWait(20);
      image = modal->grab().toImage();
      message = modal->findChild<QLabel*>("Message")->geometry();
      icon = modal->findChild<QLabel*>("Image")->geometry();
      background = modal->palette().color(QPalette::Window).rgb();
      Key(modal, Qt::Key_Escape);
    });
    MessageDialog(shot.msg, DialogType::kWarning, shot.buttons, 0, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(test::ArtifactPath(shot.file)));
    // The text is drawn in black: its darkest pixels are black, none of them coloured.
    EXPECT_GT(CountPixels(image, message, [](QRgb p) { return qGray(p) < 40; }), 20) << shot.file;
    EXPECT_EQ(CountPixels(image, message,
                          [](QRgb p) {
                            const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) -
                                               std::min({qRed(p), qGreen(p), qBlue(p)});
                            return spread > 40;
                          }),
              0)
        << shot.file;
    // The warning icon is drawn: its square is not all background.
    EXPECT_GT(CountPixels(image, icon, [&](QRgb p) { return p != background; }),
              icon.width() * icon.height() / 10)
        << shot.file;
  }
}

}  // namespace
}  // namespace transit
