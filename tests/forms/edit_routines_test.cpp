#include "forms/edit_routines.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <memory>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/qt/qt_text.h"
#include "test_app.h"

namespace transit {
namespace {

using test::Key;
using test::Type;

TEST(DurationTest, ParseDuration) {
  struct Case {
    std::string_view text;
    int seconds;
  };
  const Case cases[] = {
      {" 12 м. 5 с."_cp, 725}, {"  12м. 5с."_cp, 725}, {"м.с."_cp, 0},
      {"    м.  с."_cp, 0},    {"5м.30"_cp, -1},       {"Xм.5с."_cp, -1},
      {"5м.Yс."_cp, -1},       {"530"_cp, -1},         {"1м.75с."_cp, 135},
      {"-1м.5с."_cp, -1},      {"12с.5м."_cp, -1},     {"99999999999м.0с."_cp, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << Cp1251ToUtf8(c.text);
}

TEST(DurationTest, DurationTextRoundTrips) {
  EXPECT_EQ(DurationText(330), "   5м.30с."_cp);
  EXPECT_EQ(DurationText(0), "   0м. 0с."_cp);
  EXPECT_EQ(DurationText(-1), "    м.  с."_cp);
  for (const int seconds : {0, 59, 60, 725, 59999}) {
    EXPECT_EQ(ParseDuration(DurationText(seconds)), seconds);
  }
  // Through the duration's masked edit.
  TMaskEdit edit;
  edit.SetEditMask("!999м.99с.;1; "_cp);
  edit.SetEditText(FromCp1251(DurationText(330)));
  EXPECT_EQ(ParseDuration(ToCp1251(edit.EditText())), 330);
}

TEST(EditUnderlineTest, OnePixelLineOnePixelBelowTheEdit) {
  QWidget panel;
  auto* edit = new TEdit(&panel);
  edit->setGeometry(84, 18, 214, 20);
  const QFrame* line = AddEditUnderline(edit);
  EXPECT_EQ(line->parentWidget(), &panel);
  EXPECT_EQ(line->geometry(), QRect(84, 39, 214, 1));
  edit->move(0, 0);
  EXPECT_EQ(line->geometry(), QRect(84, 39, 214, 1));  // placed once
}

// A phones edit wired as the transit form wires it, after another edit.
class PhonesForm : public TForm {
 public:
  PhonesForm() {
    resize(300, 100);
    edBefore = new TEdit(this);
    edBefore->setGeometry(10, 10, 200, 20);
    edDestPhones = new TEdit(this);
    edDestPhones->setObjectName("edDestPhones");
    edDestPhones->setGeometry(10, 40, 200, 20);
    edDestPhones->SetUpperCase(true);
    edDestPhones->OnEnter = [this] { PhonesEnter(edDestPhones); };
    edDestPhones->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) {
      PhonesKeyDown(edDestPhones, key);
    };
    edDestPhones->OnKeyPress = [this](char& ch) { PhonesKeyPress(edDestPhones, ch); };
    RegisterExitProc(edDestPhones, [this](QWidget*, bool, QWidget*&) { PhonesExit(edDestPhones); });
  }
  TEdit* edBefore;
  TEdit* edDestPhones;
};

class PhonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<PhonesForm>();
    test::ShowActive(form.get());
    form->edBefore->setFocus();
  }
  void EnterPhones(const QString& text) {
    form->edDestPhones->setText(text);
    form->edDestPhones->setReadOnly(true);
    form->edBefore->setFocus();
    Key(form.get(), Qt::Key_Tab);
    ASSERT_TRUE(form->edDestPhones->hasFocus());
  }
  TEdit* Phones() const { return form->edDestPhones; }
  std::unique_ptr<PhonesForm> form;
};

TEST_F(PhonesTest, ReadOnlyPhonesOnlyGrowAfterTheStoredNumbers) {
  EnterPhones("111,222");
  EXPECT_EQ(Phones()->text(), "111,222,");
  EXPECT_EQ(Phones()->cursorPosition(), 8);
  EXPECT_FALSE(Phones()->hasSelectedText());
  EXPECT_EQ(PhonesFixedLength, 7);

  Type(form.get(), "3");
  EXPECT_EQ(Phones()->text(), "111,222,3");
  EXPECT_TRUE(Phones()->isModified());
  Key(form.get(), Qt::Key_Backspace);
  EXPECT_EQ(Phones()->text(), "111,222,");
  Key(form.get(), Qt::Key_Backspace);
  EXPECT_EQ(Phones()->text(), "111,222,");  // the protected comma stays

  // Inside the stored numbers nothing is typed, and the arrows do not move the caret.
  Phones()->setCursorPosition(2);
  Type(form.get(), "5");
  Key(form.get(), Qt::Key_Left);
  Key(form.get(), Qt::Key_Delete);
  EXPECT_EQ(Phones()->text(), "111,222,");
  EXPECT_EQ(Phones()->cursorPosition(), 2);

  Phones()->setCursorPosition(8);
  Type(form.get(), "4a-5");
  EXPECT_EQ(Phones()->text(), "111,222,4A-5");  // upper case, phone characters
  Type(form.get(), "+");
  EXPECT_EQ(Phones()->text(), "111,222,4A-5");

  Key(form.get(), Qt::Key_Tab);  // leaving runs the exit handler
  EXPECT_EQ(Phones()->text(), "111,222,4A-5");
  EXPECT_TRUE(Phones()->isModified());
  EXPECT_EQ(PhonesFixedLength, 12);
}

TEST_F(PhonesTest, EmptyReadOnlyPhonesStartWithABlankOrAComma) {
  EnterPhones("");
  EXPECT_EQ(Phones()->text(), "");
  EXPECT_EQ(PhonesFixedLength, 0);
  Type(form.get(), "5");
  EXPECT_EQ(Phones()->text(), "");
  Type(form.get(), ",5");
  EXPECT_EQ(Phones()->text(), ",5");
}

TEST_F(PhonesTest, LeavingRemovesTheTrailingCommaAndKeepsTheFlag) {
  // Editable: typing is free; the routines only manage the trailing comma.
  form->edDestPhones->setText("111");
  Key(form.get(), Qt::Key_Tab);
  EXPECT_EQ(Phones()->text(), "111,");
  Type(form.get(), "222,");
  EXPECT_EQ(Phones()->text(), "111,222,");
  Key(form.get(), Qt::Key_Tab);
  EXPECT_EQ(Phones()->text(), "111,222");
  EXPECT_TRUE(Phones()->isModified());

  // A stored list that already ends with a comma protects what stands before it.
  EnterPhones(" 111,222, ");
  EXPECT_EQ(Phones()->text(), "111,222,");
  EXPECT_EQ(PhonesFixedLength, 7);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_EQ(Phones()->text(), "111,222");
  EXPECT_FALSE(Phones()->isModified());
}

}  // namespace
}  // namespace transit
