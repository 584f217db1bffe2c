/*
 * Tests the duration and phones edit routines on real Qt controls. Durations are checked as text
 * against seconds in both directions. Phones tests press keys through the test driver at an active
 * window, so the edit's enter, key and exit handlers run as they do for an operator. They also
 * read the shared PhonesFixedLength, which each entry into the phones edit sets again.
 */
#include "forms/edit_routines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "base/cp1251.h"
#include "driver.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/ui/controls.h"
#include "forms/ui/form.h"
#include "forms/ui/panels.h"

namespace transit {
namespace {

using test::Driver;

// The toolkit the forms are drawn with in this test program.
void NeedToolkit() {
  // Installs Qt only when no toolkit is set yet, so tests in any order share one toolkit.
  if (!HasToolkit()) InstallQtToolkit();
}

TEST(DurationTest, ParseDuration) {
  struct Case {
    std::string_view text;
    int seconds;
  };
  // Minutes and seconds give 12 * 60 + 5 = 725. Seconds above 59 still count (60 + 75 = 135).
  // Marks with blank digits read as 0. A missing seconds mark, letters, marks in reverse order, a
  // sign or an overflowing count read as -1.
  const Case cases[] = {
      {" 12 м. 5 с."_cp, 725}, {"  12м. 5с."_cp, 725}, {"м.с."_cp, 0},
      {"    м.  с."_cp, 0},    {"5м.30"_cp, -1},       {"Xм.5с."_cp, -1},
      {"5м.Yс."_cp, -1},       {"530"_cp, -1},         {"1м.75с."_cp, 135},
      {"-1м.5с."_cp, -1},      {"12с.5м."_cp, -1},     {"99999999999м.0с."_cp, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << Cp1251ToUtf8(c.text);
}

TEST(DurationTest, DurationTextRoundTrips) {
  // 330 = 5 * 60 + 30. Each count is right-aligned in its field, and -1 leaves both fields blank.
  EXPECT_EQ(DurationText(330), "   5м.30с."_cp);
  EXPECT_EQ(DurationText(0), "   0м. 0с."_cp);
  EXPECT_EQ(DurationText(-1), "    м.  с."_cp);
  for (const int seconds : {0, 59, 60, 725, 59999}) {
    EXPECT_EQ(ParseDuration(DurationText(seconds)), seconds);
  }
  // Through the duration's masked edit.
  NeedToolkit();
  ui::TForm form("fmDuration");
  auto* edit = form.Add<ui::TMaskEdit>("meZakDur", {0, 0, 93, 20});
  // The mask's fields and marks match DurationText, so the edit hands back a text that
  // ParseDuration reads.
  edit->SetEditMask("!999м.99с.;1; "_cp);
  edit->SetEditText(DurationText(330));
  EXPECT_EQ(ParseDuration(edit->EditText()), 330);
}

TEST(EditUnderlineTest, OnePixelGreyLineOnePixelBelowTheEdit) {
  NeedToolkit();
  ui::TForm form("fmUnderline");
  auto* panel = form.Add<ui::TPanel>("pnlEdits", {0, 0, 400, 100});
  auto* edit = panel->Add<ui::TEdit>("edPlace", {84, 18, 214, 20});
  const ui::TPanel* line = AddEditUnderline(edit);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Parent(), panel);
  // The line starts at the edit's left and is as wide as it is. Its top is 18 + 20 + 1 = 39,
  // leaving one pixel between the edit's bottom and the line.
  EXPECT_EQ(line->Bounds(), (tRect{84, 39, 214, 1}));
  EXPECT_EQ(line->Color(), colors::kGray);
  EXPECT_FALSE(ui::IsTabStop(line));
  edit->SetBounds({0, 0, 214, 20});
  // Bounds are taken only when the underline is added; moving the edit later leaves the line where
  // it was.
  EXPECT_EQ(line->Bounds(), (tRect{84, 39, 214, 1}));  // placed once
}

// A phones edit wired as the transit form wires it, after another edit.
class PhonesForm : public ui::TForm {
 public:
  PhonesForm() : ui::TForm("fmPhones", {100, 100, 300, 100}) {
    edBefore = Add<ui::TEdit>("edBefore", {10, 10, 200, 20});
    edBefore->SetTabStop(true);
    edDestPhones = Add<ui::TEdit>("edDestPhones", {10, 40, 200, 20});
    edDestPhones->SetTabStop(true);
    edDestPhones->SetUpperCase(true);
    // The four handlers give the phones edit its behaviour. The exit handler is registered with
    // the form rather than set on the edit, so it runs when the focus leaves through the form.
    edDestPhones->OnEnter = [this] { PhonesEnter(edDestPhones); };
    edDestPhones->OnKeyDown = [this](std::uint16_t& key, std::int32_t) {
      PhonesKeyDown(edDestPhones, key);
    };
    edDestPhones->OnKeyPress = [this](char& ch) { PhonesKeyPress(edDestPhones, ch); };
    RegisterExitProc(edDestPhones,
                     [this](ui::TControl*, bool, ui::TControl*&) { PhonesExit(edDestPhones); });
  }
  ui::TEdit* edBefore;
  ui::TEdit* edDestPhones;
};

class PhonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NeedToolkit();
    form = std::make_unique<PhonesForm>();
    form->Show(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!form->IsActive() && std::chrono::steady_clock::now() < end) Driver().Process();
    ASSERT_TRUE(form->IsActive());
    form->SetActiveControl(form->edBefore);
  }
  void Key(std::uint16_t key) { Driver().Press(form->WindowHandle(), key); }
  void Type(std::string_view text) { Driver().Type(form->WindowHandle(), text); }
  // Entering by Tab from edBefore runs the enter handler, which appends the comma and sets
  // PhonesFixedLength.
  void EnterPhones(std::string_view text) {
    form->edDestPhones->SetText(text);
    form->edDestPhones->SetReadOnly(true);
    form->SetActiveControl(form->edBefore);
    Key(PT_VK_TAB);
    ASSERT_TRUE(form->edDestPhones->Focused());
  }
  ui::TEdit* Phones() const { return form->edDestPhones; }
  std::unique_ptr<PhonesForm> form;
};

TEST_F(PhonesTest, ReadOnlyPhonesOnlyGrowAfterTheStoredNumbers) {
  EnterPhones("111,222");
  EXPECT_EQ(Phones()->Text(), "111,222,");
  EXPECT_EQ(Phones()->SelStart(), 8);
  EXPECT_EQ(Phones()->SelLength(), 0);
  // 7 is the length of "111,222", the part before the appended comma that cannot be edited.
  EXPECT_EQ(PhonesFixedLength, 7);

  Type("3");
  EXPECT_EQ(Phones()->Text(), "111,222,3");
  EXPECT_TRUE(Phones()->Modified());
  Key(PT_VK_BACK);
  EXPECT_EQ(Phones()->Text(), "111,222,");
  Key(PT_VK_BACK);
  // Backspace stops at the comma at position 7, since it lies inside the protected text.
  EXPECT_EQ(Phones()->Text(), "111,222,");  // the protected comma stays

  // Inside the stored numbers nothing is typed, and the arrows do not move the caret.
  Phones()->SetSelection(2, 0);
  Type("5");
  Key(PT_VK_LEFT);
  Key(PT_VK_DELETE);
  EXPECT_EQ(Phones()->Text(), "111,222,");
  EXPECT_EQ(Phones()->SelStart(), 2);

  Phones()->SetSelection(8, 0);
  Type("4a-5");
  EXPECT_EQ(Phones()->Text(), "111,222,4A-5");  // upper case, phone characters
  Type("+");
  EXPECT_EQ(Phones()->Text(), "111,222,4A-5");

  Key(PT_VK_TAB);  // leaving runs the exit handler
  EXPECT_EQ(Phones()->Text(), "111,222,4A-5");
  EXPECT_TRUE(Phones()->Modified());
  // Leaving keeps the typed numbers and counts them as stored: 12 is the length of "111,222,4A-5".
  EXPECT_EQ(PhonesFixedLength, 12);
}

TEST_F(PhonesTest, EmptyReadOnlyPhonesStartWithABlankOrAComma) {
  EnterPhones("");
  EXPECT_EQ(Phones()->Text(), "");
  EXPECT_EQ(PhonesFixedLength, 0);
  Type("5");
  // With nothing stored, a digit alone is refused, while a comma first lets the digit follow.
  EXPECT_EQ(Phones()->Text(), "");
  Type(",5");
  EXPECT_EQ(Phones()->Text(), ",5");
}

TEST_F(PhonesTest, LeavingRemovesTheTrailingCommaAndKeepsTheFlag) {
  // Editable: typing is free; the routines only manage the trailing comma.
  form->edDestPhones->SetText("111");
  Key(PT_VK_TAB);
  EXPECT_EQ(Phones()->Text(), "111,");
  Type("222,");
  EXPECT_EQ(Phones()->Text(), "111,222,");
  Key(PT_VK_TAB);
  EXPECT_EQ(Phones()->Text(), "111,222");
  EXPECT_TRUE(Phones()->Modified());

  // A stored list that already ends with a comma protects what stands before it.
  EnterPhones(" 111,222, ");
  // Surrounding blanks are trimmed, and the existing trailing comma is kept rather than doubled.
  EXPECT_EQ(Phones()->Text(), "111,222,");
  EXPECT_EQ(PhonesFixedLength, 7);
  Key(PT_VK_TAB);
  EXPECT_EQ(Phones()->Text(), "111,222");
  // The text was set, not typed, so removing the comma on leaving does not set the modified flag.
  EXPECT_FALSE(Phones()->Modified());
}

}  // namespace
}  // namespace transit
