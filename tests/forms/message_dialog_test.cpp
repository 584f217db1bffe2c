/*
 * Tests the message dialog. It builds its buttons from a bit mask, and Enter, Esc, Tab and the
 * Help accelerator each answer it. A countdown closes it with a timeout result. Its layout is
 * measured from the font's average character, and long lines wrap. It also covers the titles and
 * icons per type, and checks screenshots for drawn lines. MessageDialog blocks until answered, so
 * each test registers its keystrokes with WhenDialog before the call.
 */
#include "forms/message_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "base/cp1251.h"
#include "driver.h"
#include "forms/ui/controls.h"

namespace transit {
namespace {

using test::Driver;
namespace button = dialog_button;

// The 52 letters whose extent, divided by 52, gives the average character width used for the
// horizontal layout units.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Runs `answer` as soon as the dialog is up, pressing keys through the active window.
void WhenDialog(std::function<void()> answer) {
  test::OnModal([answer = std::move(answer)](test::tWindowId) { answer(); });
}

void Press(std::uint16_t key, std::int32_t shift = 0) {
  Driver().Press(0, key, shift);
}

// Sorting by Left makes index i match the i-th button on screen. dynamic_cast leaves out the
// controls that are not buttons.
std::vector<ui::TButton*> ButtonsLeftToRight(ui::TForm& form) {
  std::vector<ui::TButton*> buttons;
  for (ui::TControl* control : form.AllControls()) {
    if (auto* b = dynamic_cast<ui::TButton*>(control)) buttons.push_back(b);
  }
  std::sort(buttons.begin(), buttons.end(),
            [](const ui::TButton* a, const ui::TButton* b) { return a->Left() < b->Left(); });
  return buttons;
}

TEST(MessageDialogTest, ElevenButtonsInBitOrder) {
  // 0x7FF sets the eleven lowest bits, one per button, and the expected left-to-right order below
  // follows the bits.
  const auto form =
      CreateMessageDialog("?", DialogType::kConfirmation, 0x7FF, 0, modal_result::kCancel);
  const char* names[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                         "Ignore", "All", "NoToAll", "YesToAll", "Help"};
  const std::string_view captions[] = {"Да"_cp,          "Нет"_cp,      "OK",
                                       "Отмена"_cp,      "Прервать"_cp, "Повтор"_cp,
                                       "Пропустить"_cp,  "Все"_cp,      "Нет для всех"_cp,
                                       "Да для всех"_cp, "&Справка"_cp};
  // Help's result is 0, no modal result, which is why pressing Help leaves the dialog open.
  const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
  const auto buttons = ButtonsLeftToRight(*form);
  ASSERT_EQ(buttons.size(), 11u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->Name(), names[i]);
    EXPECT_EQ(buttons[i]->Caption(), captions[i]);
    EXPECT_EQ(buttons[i]->ModalResult(), results[i]);
  }
  EXPECT_TRUE(form->Find<ui::TButton>("OK")->Default());
  EXPECT_TRUE(form->Find<ui::TButton>("Cancel")->Cancel());
}

TEST(MessageDialogTest, DefaultAndCancelButtonsAnswerEnterAndEsc) {
  struct Case {
    std::uint16_t buttons;
    std::uint16_t key;
    int result;
  };
  // The expected rules are that Enter answers the default button and Esc the cancelling one. With
  // Yes and No, Enter gives Yes and Esc gives No. With Abort, Retry and Ignore, Enter gives Retry.
  const Case cases[] = {
      {button::kOk | button::kCancel, PT_VK_RETURN, modal_result::kOk},
      {button::kOk | button::kCancel, PT_VK_ESCAPE, modal_result::kCancel},
      {button::kYes | button::kNo, PT_VK_RETURN, modal_result::kYes},
      {button::kYes | button::kNo, PT_VK_ESCAPE, modal_result::kNo},
      {button::kOk, PT_VK_ESCAPE, modal_result::kOk},  // no Cancel and no No: OK cancels
      {button::kAbort | button::kRetry | button::kIgnore, PT_VK_RETURN, modal_result::kRetry},
  };
  for (const Case& c : cases) {
    // Capturing c by reference holds up only because MessageDialog runs the callback and returns
    // within this same iteration.
    WhenDialog([&] { Press(c.key); });
    EXPECT_EQ(MessageDialog("?", DialogType::kWarning, c.buttons, 0, 0), c.result)
        << c.buttons << " " << c.key;
  }
  // Tab moves to the next button, and Enter answers the focused one.
  WhenDialog([] {
    Press(PT_VK_TAB);
    EXPECT_EQ(Driver().FocusedName(), "Cancel");
    Press(PT_VK_RETURN);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kWarning, button::kOk | button::kCancel, 0, 0),
            modal_result::kCancel);
  // Help does not close; its accelerator reaches it like a click.
  WhenDialog([] {
    // Typing the accelerator character with Shift+Alt reaches Help, and the dialog stays up. Esc
    // then returns OK, as there is no Cancel.
    Driver().TypeChar(0, "с"_cp[0], PT_SHIFT_ALT);
    EXPECT_NE(Driver().ModalWindow(), 0u);
    Press(PT_VK_ESCAPE);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kInformation, button::kOk | button::kHelp, 0, 0),
            modal_result::kOk);
}

TEST(MessageDialogTest, CountdownClosesWithTheTimeoutResult) {
  // A short tick lets countdowns of 10 and 3 run out quickly inside the test.
  SetMessageDialogTickInterval(5);
  EXPECT_EQ(MessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
                          button::kOk | button::kCancel, 10, modal_result::kCancel),
            modal_result::kCancel);
  EXPECT_EQ(
      MessageDialog("?", DialogType::kWarning, button::kYes | button::kNo, 3, modal_result::kNo),
      modal_result::kNo);
  // A countdown of 0 never closes the dialog.
  WhenDialog([] {
    Driver().Wait(60);
    EXPECT_NE(Driver().ModalWindow(), 0u);
    Press(PT_VK_RETURN);
  });
  EXPECT_EQ(MessageDialog("?", DialogType::kWarning, button::kOk | button::kCancel, 0,
                          modal_result::kCancel),
            modal_result::kOk);
  // Restoring 1000 ticks makes the next dialog's timer interval checkable, and the shortened
  // interval does not carry into later tests.
  SetMessageDialogTickInterval(1000);

  // Tick by tick.
  const auto form =
      CreateMessageDialog("?", DialogType::kWarning, button::kOk, 2, modal_result::kCancel);
  EXPECT_EQ(form->Timer()->Interval(), 1000);
  EXPECT_TRUE(form->Timer()->Enabled());
  // Each Tick lowers Countdown by one. From 2, the first leaves 1 with no result, and the second
  // sets the timeout result kCancel, even though only OK is shown.
  form->Tick();
  EXPECT_EQ(form->Countdown, 1);
  EXPECT_EQ(form->ModalResult(), modal_result::kNone);
  form->Tick();
  EXPECT_EQ(form->ModalResult(), modal_result::kCancel);
}

TEST(MessageDialogTest, LayoutFromTheAverageCharacter) {
  const std::string_view msg =
      "После дублирования текущий\r\n бланк будет архивирован! \r\n        Продолжить?"_cp;
  const auto form = CreateMessageDialog(msg, DialogType::kWarning, button::kYes | button::kNo,
                                        10000, modal_result::kNo);
  EXPECT_EQ(form->Caption(), "ВНИМАНИЕ !"_cp);
  const tFont font = form->Font();
  EXPECT_EQ(font.Family, tFont::tFamily::kSans);  // 96 dpi: no adjustment
  // 11 points × 96 / 72 = 14.67, rounded to 15 pixels.
  EXPECT_EQ(font.Pixels, 15);                     // 11 points at 96 dpi
  EXPECT_TRUE(font.Bold);

  const tPoint letters = Toolkit().TextExtent(font, kLetters);
  // Horizontal units are MulDiv(n, x, 4) and vertical ones MulDiv(n, y, 8). With x = 8 and y = 16,
  // the margin is 16 by 16, the message starts at 16 + 32 + 20 = 68, and a button is 100 by 28.
  const int x = letters.X / 52;
  const int y = letters.Y;
  const auto* image = form->Find<ui::TImage>("Image");
  const auto* message = form->Find<ui::TLabel>("Message");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(image->Icon(), tIcon::kWarning);
  EXPECT_EQ(image->Bounds(), (tRect{ui::MulDiv(8, x, 4), ui::MulDiv(8, y, 8), 32, 32}));
  EXPECT_EQ(message->Left(), ui::MulDiv(8, x, 4) + 32 + ui::MulDiv(10, x, 4));
  EXPECT_EQ(message->Top(), ui::MulDiv(8, y, 8));
  // Each "\r\n" becomes "\n", and the leading and trailing blanks of each line are kept.
  EXPECT_EQ(message->Caption(),
            "После дублирования текущий\n бланк будет архивирован! \n        Продолжить?"_cp);
  EXPECT_EQ(message->Height(), 3 * y + ui::MulDiv(10, y, 8));  // with the spacing below

  const auto buttons = ButtonsLeftToRight(*form);
  ASSERT_EQ(buttons.size(), 2u);
  // The block is the taller of the three text lines and the 32-pixel icon. With y = 16 it is 48,
  // so the buttons sit at 48 + 16 + 20 = 84 and the form is 48 + 28 + 20 + 32 = 128 high.
  const int block_height = std::max(3 * y, 32);
  for (const ui::TButton* b : buttons) {
    EXPECT_EQ(b->Width(), ui::MulDiv(50, x, 4));
    EXPECT_EQ(b->Height(), ui::MulDiv(14, y, 8));
    EXPECT_EQ(b->Top(), block_height + ui::MulDiv(8, y, 8) + ui::MulDiv(10, y, 8));
  }
  EXPECT_EQ(buttons[1]->Left() - buttons[0]->Left(), ui::MulDiv(50, x, 4) + ui::MulDiv(4, x, 4));
  // The row is two button widths plus one gap, centred in the form.
  const int row = 2 * ui::MulDiv(50, x, 4) + ui::MulDiv(4, x, 4);
  EXPECT_EQ(buttons[0]->Left(), (form->Width() - row) / 2);
  EXPECT_EQ(form->Height(),
            block_height + ui::MulDiv(14, y, 8) + ui::MulDiv(10, y, 8) + 2 * ui::MulDiv(8, y, 8));
  const tRect screen = ui::ScreenRect();
  EXPECT_EQ(form->Left(), screen.Width / 2 - form->Width() / 2);
  EXPECT_EQ(form->Top(), screen.Height / 2 - form->Height() / 2);
}

TEST(MessageDialogTest, LongLinesBreakBetweenWordsWithinHalfTheScreen) {
  const tFont font{tFont::tFamily::kSans, 15, true};
  const int word = Toolkit().TextExtent(font, "aaaa").X;
  // The blank's width is measured as what "aaaa aaaa" adds beyond two words, so the widths below
  // fit the lines exactly.
  const int blank = Toolkit().TextExtent(font, "aaaa aaaa").X - 2 * word;
  struct Case {
    std::string msg;
    int max_width;
    std::vector<std::string> lines;
  };
  // A width of exactly three words and two blanks keeps one line, and one word less forces a
  // break. \r\n, \r and \n each end a line, and an empty line is kept. The tab becomes blanks up
  // to column 8. An empty message still gives one empty line.
  const Case cases[] = {
      {"aaaa aaaa aaaa", 3 * word + 2 * blank, {"aaaa aaaa aaaa"}},
      {"aaaa aaaa aaaa", 2 * word + blank, {"aaaa aaaa", "aaaa"}},
      {"aaaa aaaa aaaa", word, {"aaaa", "aaaa", "aaaa"}},
      {"aaaaaaaaaaaa b", word, {"aaaaaaaaaaaa", "b"}},  // a long word stays whole
      {"a\r\nb\rc\nd", 1000, {"a", "b", "c", "d"}},
      {"a\r\n\r\nb", 1000, {"a", "", "b"}},
      {"a\tb", 1000, {"a       b"}},
      {"", 1000, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapMessage(c.msg, font, c.max_width), c.lines) << c.msg << " " << c.max_width;
  }
}

TEST(MessageDialogTest, TitlesIconsAndTheCustomType) {
  const std::string_view titles[] = {"ВНИМАНИЕ !"_cp, "ОШИБКА !!"_cp, "Информация"_cp,
                                     "Подтвердите .."_cp};
  const tIcon icons[] = {tIcon::kWarning, tIcon::kError, tIcon::kInformation, tIcon::kQuestion};
  // The cast relies on the dialog types 0 to 3 being warning, error, information and confirmation,
  // in that order.
  for (int type = 0; type < 4; ++type) {
    const auto form = CreateMessageDialog("?", static_cast<DialogType>(type), button::kOk, 0, 0);
    EXPECT_EQ(form->Caption(), titles[type]);
    ASSERT_NE(form->Find<ui::TImage>("Image"), nullptr);
    EXPECT_EQ(form->Find<ui::TImage>("Image")->Icon(), icons[type]);
  }
  // The custom type has no icon and no title of its own: the window system shows the
  // application's. A "&" in the message is shown as it is.
  const auto custom = CreateMessageDialog("A & B", DialogType::kCustom, 0, 0, 0);
  EXPECT_EQ(custom->Caption(), "");
  EXPECT_EQ(custom->Find<ui::TImage>("Image"), nullptr);
  EXPECT_TRUE(ButtonsLeftToRight(*custom).empty());
  const auto* message = custom->Find<ui::TLabel>("Message");
  ASSERT_NE(message, nullptr);
  // With no icon, the message starts at the margin alone.
  EXPECT_EQ(message->Left(),
            ui::MulDiv(8, Toolkit().TextExtent(custom->Font(), kLetters).X / 52, 4));
  // The "&" is doubled so that the label draws it instead of taking it as an accelerator.
  EXPECT_EQ(message->Caption(), "A && B");
}

// The bands of rows with dark ink in an image: the lines of text drawn.
int InkedLines(const test::tImage& image) {
  // A line is counted where an inked row follows an uninked one. For the rows blank, ink, ink,
  // blank, ink, the result is 2.
  int lines = 0;
  bool inked_before = false;
  for (int y = 0; y < image.Height; ++y) {
    bool inked = false;
    // A row is inked once any pixel's grey is below 128; the scan stops at the first such pixel.
    for (int x = 0; x < image.Width && !inked; ++x) inked = test::Grey(image.At(x, y)) < 128;
    if (inked && !inked_before) ++lines;
    inked_before = inked;
  }
  return lines;
}

TEST(MessageDialogTest, Screenshots) {
  const struct {
    std::string msg;
    std::uint16_t buttons;
    const char* file;
    int lines;
  } shots[] = {
      {std::string("Архивировать бланк?"_cp), button::kOk | button::kCancel, "message_dialog.png",
       1},
      {std::string(
           "После дублирования текущий\r\n бланк будет архивирован! \r\n        Продолжить?"_cp),
       button::kYes | button::kNo, "message_dialog_duplicate.png", 3},
  };
  for (const auto& shot : shots) {
    bool saved = false;
    int lines = 0;
    WhenDialog([&] {
      // The wait gives the dialog time to paint before it is saved and grabbed.
      Driver().Wait(20);
      saved = Driver().SaveImage(0, shot.file);
      lines = InkedLines(Driver().Grab(0, "Message"));
      // With a countdown of 0 the dialog never closes by itself, so Esc ends it.
      Press(PT_VK_ESCAPE);
    });
    MessageDialog(shot.msg, DialogType::kWarning, shot.buttons, 0, 0);
    EXPECT_TRUE(saved) << shot.file;
    EXPECT_EQ(lines, shot.lines) << "every line of the message is drawn: " << shot.file;
  }
}

}  // namespace
}  // namespace transit
