// The keyboard paths of a form: menu shortcuts, key preview, Tab and Enter with exit
// handlers, Alt+character accelerators, focus changes by mouse, and the controls they rely on.
#include "forms/form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/qt_text.h"
#include "test_app.h"

namespace transit {
namespace {

using test::Key;
using test::KeyText;
using test::Type;

struct ExitCall {
  QString control;
  bool silent;
  QString focus_at_call;  // the control that had the focus while the handler ran
};

// A header with one edit, and two pages: the main page with three edits (one behind the label
// "&Заказ №"), the additional page with the group box "&Заметки" and a memo that takes Enter.
class KeyForm : public TForm {
 public:
  KeyForm() {
    setObjectName("KeyForm");
    resize(400, 300);
    auto* header = new QWidget(this);
    header->setObjectName("pnlHeader");
    header->setGeometry(0, 0, 400, 40);
    edHeader = MakeEdit(header, "edHeader", 10, 10);

    pcPages = new QStackedWidget(this);
    pcPages->setObjectName("pcPages");
    pcPages->setGeometry(0, 50, 400, 250);
    auto* main = new QWidget;
    main->setObjectName("tsMainFields");
    auto* add = new QWidget;
    add->setObjectName("tsAddFields");
    pcPages->addWidget(main);
    pcPages->addWidget(add);

    edFirst = MakeEdit(main, "edFirst", 10, 10);
    auto* label = new TLabel(FromCp1251("&Заказ №"_cp), main);
    label->setGeometry(10, 40, 80, 20);
    edOrder = MakeEdit(main, "edOrder", 100, 40);
    label->SetFocusControl(edOrder);
    edLast = MakeEdit(main, "edLast", 10, 70);

    auto* box = new QGroupBox(FromCp1251("&Заметки"_cp), add);
    box->setGeometry(10, 10, 300, 150);
    mmNotes = new TMemo(box);
    mmNotes->setObjectName("mmNotes");
    mmNotes->setGeometry(10, 20, 280, 120);

    for (QWidget* control : {static_cast<QWidget*>(edHeader), static_cast<QWidget*>(edFirst),
                             static_cast<QWidget*>(edOrder), static_cast<QWidget*>(edLast),
                             static_cast<QWidget*>(mmNotes)}) {
      RegisterExitProc(control, [this](QWidget* sender, bool silent, QWidget*& focus_to) {
        const QWidget* focus = focusWidget();
        calls.push_back({sender->objectName(), silent, focus ? focus->objectName() : QString()});
        if (sender == edFirst) focus_to = edFirst;  // a lookup that keeps the operator here
      });
    }
  }

  TEdit* MakeEdit(QWidget* parent, const char* name, int x, int y) {
    auto* edit = new TEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, 120, 20);
    return edit;
  }

  void FocusQuietly(QWidget* control) {
    control->setFocus();
    QCoreApplication::processEvents();
    calls.clear();
  }

  bool FormKeyDown(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Control) previewed.push_back(event->key());
    return event->key() == Qt::Key_F2;  // the preview takes F2
  }

  TEdit* edHeader;
  TEdit* edFirst;
  TEdit* edOrder;
  TEdit* edLast;
  TMemo* mmNotes;
  QStackedWidget* pcPages;
  std::vector<ExitCall> calls;
  std::vector<int> previewed;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<KeyForm>();
    test::ShowActive(form.get());
  }
  std::unique_ptr<KeyForm> form;
};

TEST_F(FormTest, TabMovesOnDespiteFocusToWhileEnterFollowsIt) {
  form->FocusQuietly(form->edFirst);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edOrder->hasFocus());
  ASSERT_EQ(form->calls.size(), 1u);  // the focus change did not run it a second time
  EXPECT_EQ(form->calls[0].control, "edFirst");
  EXPECT_FALSE(form->calls[0].silent);

  form->FocusQuietly(form->edFirst);
  Key(form.get(), Qt::Key_Return);
  EXPECT_TRUE(form->edFirst->hasFocus());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_FALSE(form->calls[0].silent);

  // Without a wish Enter moves forward like Tab.
  form->FocusQuietly(form->edOrder);
  Key(form.get(), Qt::Key_Enter);
  EXPECT_TRUE(form->edLast->hasFocus());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edOrder");
}

TEST_F(FormTest, TabOrderWrapsAcrossParentsBothWays) {
  form->FocusQuietly(form->edHeader);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edFirst->hasFocus());  // from the header into the page

  form->FocusQuietly(form->edHeader);
  Key(form.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(form->edLast->hasFocus());  // the first tab stop wraps to the last

  Key(form.get(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(form->edOrder->hasFocus());  // Shift held with Tab goes backward as well

  Key(form.get(), Qt::Key_Tab);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edHeader->hasFocus());  // the last wraps to the first

  // A fixed order inside one parent: edLast first.
  SetTabOrder(form->edLast, 0);
  form->FocusQuietly(form->edHeader);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edLast->hasFocus());
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edFirst->hasFocus());
}

TEST_F(FormTest, MouseClickRunsTheLeftHandlerOnceSilentlyAfterTheFocusMoved) {
  form->FocusQuietly(form->edFirst);
  QTest::mouseClick(form->edLast, Qt::LeftButton);
  EXPECT_TRUE(form->edLast->hasFocus());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edFirst");
  EXPECT_TRUE(form->calls[0].silent);
  EXPECT_EQ(form->calls[0].focus_at_call, "edLast");
  // The handler of edFirst is no longer due: leaving edLast runs edLast's only.
  form->calls.clear();
  QTest::mouseClick(form->edOrder, Qt::LeftButton);
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edLast");
}

TEST_F(FormTest, MemoTakesEnterButNotTab) {
  form->pcPages->setCurrentIndex(1);
  form->FocusQuietly(form->mmNotes);
  Type(form.get(), "a");
  Key(form.get(), Qt::Key_Return);
  Type(form.get(), "b");
  EXPECT_EQ(form->mmNotes->toPlainText(), "a\nb");
  EXPECT_TRUE(form->calls.empty());

  Key(form.get(), Qt::Key_Tab);
  EXPECT_FALSE(form->mmNotes->hasFocus());
  EXPECT_TRUE(form->edHeader->hasFocus());  // hidden page skipped, wrapped to the header
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "mmNotes");
  EXPECT_EQ(form->mmNotes->toPlainText(), "a\nb");
}

TEST_F(FormTest, AltAcceleratorSkipsHiddenPages) {
  const QString ze = QStringLiteral("з");
  form->FocusQuietly(form->edHeader);
  KeyText(form.get(), Qt::Key(0x0417), ze, Qt::AltModifier);
  EXPECT_TRUE(form->edOrder->hasFocus());
  ASSERT_EQ(form->calls.size(), 1u);  // the left control's handler, interactively, once
  EXPECT_EQ(form->calls[0].control, "edHeader");
  EXPECT_FALSE(form->calls[0].silent);

  form->pcPages->setCurrentIndex(1);
  form->FocusQuietly(form->edHeader);
  KeyText(form.get(), Qt::Key(0x0417), ze, Qt::AltModifier);
  EXPECT_TRUE(form->mmNotes->hasFocus());  // the group box's first child
  EXPECT_EQ(form->mmNotes->toPlainText(), "");
}

TEST_F(FormTest, AltWithoutMatchDoesNothingAndTypesNothing) {
  form->FocusQuietly(form->edFirst);
  form->edFirst->setText("AB");
  Key(form.get(), Qt::Key_Q, Qt::AltModifier);
  KeyText(form.get(), Qt::Key(0x0416), QStringLiteral("ж"), Qt::AltModifier);
  EXPECT_TRUE(form->edFirst->hasFocus());
  EXPECT_EQ(form->edFirst->text(), "AB");
  EXPECT_TRUE(form->calls.empty());
}

TEST_F(FormTest, MenuShortcutsComeBeforeTheEditAndThePreview) {
  QMenu menu;
  struct Shortcut {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Shortcut shortcuts[] = {{Qt::Key_Insert, {}},
                                {Qt::Key_End, {}},
                                {Qt::Key_Delete, {}},
                                {Qt::Key_Home, {}},
                                {Qt::Key_Escape, {}},
                                {Qt::Key_PageUp, {}},
                                {Qt::Key_PageUp, Qt::ControlModifier}};
  std::vector<int> fired;
  for (const Shortcut& s : shortcuts) {
    QAction* action = menu.addAction("item");
    action->setShortcut(QKeySequence(QKeyCombination(s.modifiers, s.key)));
    QObject::connect(action, &QAction::triggered, [&fired, s] { fired.push_back(s.key); });
  }
  form->SetPopupMenu(&menu);
  form->SetKeyPreview(true);
  form->FocusQuietly(form->edFirst);
  form->edFirst->setText("12345");
  form->edFirst->setCursorPosition(2);

  for (const Shortcut& s : shortcuts) {
    fired.clear();
    Key(form.get(), s.key, s.modifiers);
    EXPECT_EQ(fired, std::vector<int>{s.key}) << s.key;
  }
  EXPECT_EQ(form->edFirst->text(), "12345");
  EXPECT_EQ(form->edFirst->cursorPosition(), 2);
  EXPECT_TRUE(form->previewed.empty());  // matched before the preview

  // Disabled items let the keys through to the preview and the edit.
  for (QAction* action : menu.actions()) action->setEnabled(false);
  fired.clear();
  Key(form.get(), Qt::Key_Delete);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(form->edFirst->text(), "1245");
  EXPECT_EQ(form->previewed, std::vector<int>{Qt::Key_Delete});

  // The preview sees keys before the edit and may take them.
  Key(form.get(), Qt::Key_F2);
  Type(form.get(), "x");
  EXPECT_EQ(form->edFirst->text(), "12x45");
  form->SetPopupMenu(nullptr);
}

TEST_F(FormTest, ExitHandlersRegistryAndCommit) {
  EXPECT_FALSE(form->RegisterExitProc(form->edLast, nullptr));
  // A failing handler does not stop the focus movement.
  EXPECT_TRUE(form->RegisterExitProc(
      form->edLast, [](QWidget*, bool, QWidget*&) { throw std::runtime_error("lookup failed"); }));
  form->FocusQuietly(form->edLast);
  Key(form.get(), Qt::Key_Tab);
  EXPECT_TRUE(form->edHeader->hasFocus());

  // CommitEdits runs the focused control's handler silently.
  form->FocusQuietly(form->edOrder);
  form->CommitEdits();
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edOrder");
  EXPECT_TRUE(form->calls[0].silent);
  EXPECT_EQ(form->LastFocused(), nullptr);  // its handler has run
  // A disabled focused control is not committed.
  form->calls.clear();
  form->edOrder->setEnabled(false);
  form->CommitEdits();
  EXPECT_TRUE(form->calls.empty());
}

// The rows of an image that hold ink (dark pixels), each with the columns it spans.
std::vector<std::pair<int, std::pair<int, int>>> InkRows(const QImage& image) {
  std::vector<std::pair<int, std::pair<int, int>>> rows;
  for (int y = 0; y < image.height(); ++y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) >= 128) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) rows.push_back({y, {first, last}});
  }
  return rows;
}

TEST_F(FormTest, ScreenshotsShowTheAcceleratorUnderlined) {
  form->edOrder->setText("123");
  form->mmNotes->setPlainText(QStringLiteral("Заметка"));
  EXPECT_TRUE(form->grab().save(test::ArtifactPath("key_form_main.png")));

  // The label "&Заказ №" against the same rich text without the underline: what it draws
  // below all the letters' ink is a line under the first letter alone.
  auto* label = form->findChild<TLabel*>();
  ASSERT_NE(label, nullptr);
  QLabel plain(label->text()
                   .replace(QStringLiteral("<u>"), QString())
                   .replace(QStringLiteral("</u>"), QString()),
               form.get());
  plain.setTextFormat(Qt::RichText);
  plain.setFont(label->font());
  plain.resize(label->size());
  const auto underlined = InkRows(label->grab().toImage());
  const auto letters = InkRows(plain.grab().toImage());
  ASSERT_FALSE(letters.empty());
  const int letters_bottom = letters.back().first;
  int letters_left = label->width();
  for (const auto& row : letters) letters_left = std::min(letters_left, row.second.first);
  const int first_letter_width = QFontMetrics(label->font()).horizontalAdvance(QChar(u'З'));
  int line_rows = 0;
  for (const auto& [y, span] : underlined) {
    if (y <= letters_bottom) continue;
    ++line_rows;
    EXPECT_LE(span.second - span.first + 1, first_letter_width + 1) << y;
    EXPECT_GE(span.second - span.first + 1, first_letter_width / 2) << y;
    EXPECT_LE(span.first, letters_left + 1) << y;
  }
  EXPECT_GE(line_rows, 1);

  form->pcPages->setCurrentIndex(1);
  EXPECT_TRUE(form->grab().save(test::ArtifactPath("key_form_notes.png")));
}

TEST(ControlsTest, LabelShowsTheAcceleratorUnderlined) {
  TLabel label(FromCp1251("О&ператор && Co"_cp));
  EXPECT_EQ(label.Caption(), FromCp1251("О&ператор && Co"_cp));
  EXPECT_EQ(label.text(), FromCp1251("О<u>п</u>ератор&nbsp;&amp;&nbsp;Co"_cp));
  EXPECT_EQ(label.textFormat(), Qt::RichText);
  TLabel plain(QStringLiteral("Телефон"));
  EXPECT_EQ(plain.text(), QStringLiteral("Телефон"));
}

TEST_F(FormTest, UpperCaseEditTypesCapitals) {
  form->edFirst->SetUpperCase(true);
  form->FocusQuietly(form->edFirst);
  Type(form.get(), QStringLiteral("ab1ея"));
  EXPECT_EQ(form->edFirst->text(), QStringLiteral("AB1ЕЯ"));
  EXPECT_TRUE(form->edFirst->isModified());
}

TEST(ControlsTest, MaskedEditsHoldTheirLiteralsAndBlanks) {
  struct Case {
    std::string_view mask;
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"!99/99/9999;1; ", "05.03.2024", "05.03.2024"},
      {"!90:00;1; ", "09:05", "09:05"},
      {"!999м.99с.;1; "_cp, "   5м.30с."_cp, "  5м.30с."_cp},  // the duration text's extra blank
      {"!999м.99с.;1; "_cp, "    м.  с."_cp, "   м.  с."_cp},
      {"!999м.99с.;1; "_cp, " 123м. 7с."_cp, "123м. 7с."_cp},
  };
  for (const Case& c : cases) {
    TMaskEdit edit;
    edit.SetEditMask(c.mask);
    edit.SetEditText(FromCp1251(c.text));
    EXPECT_EQ(ToCp1251(edit.EditText()), c.shown) << c.text;
    EXPECT_FALSE(edit.isModified());
  }
}

// Keys reach the mask's rules: digits overwrite, literals are stepped over, Backspace, Del and
// a selection empty positions only, letters and paste outside the mask are refused.
TEST(ControlsTest, MaskedEditsTypeByTheMasksRules) {
  TMaskEdit edit;
  edit.SetEditMask("!90:00;1; ");
  edit.SetEditText(QStringLiteral("09:05"));
  const auto text = [&] { return edit.text().toStdString(); };
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, QStringLiteral("1x2"));
  EXPECT_EQ(text(), "12:05");
  EXPECT_EQ(edit.cursorPosition(), 3);
  EXPECT_TRUE(edit.isModified());
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(text(), "1 :05");
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(text(), "1 :05") << "an empty position stays empty";
  edit.setSelection(1, 3);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(text(), "1 : 5");
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_7);
  EXPECT_EQ(text(), "7 :  ");
  QGuiApplication::clipboard()->setText(QStringLiteral("4a59"));
  edit.setCursorPosition(3);
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(), "7 :45") << "what fits is pasted";
  edit.setCursorPosition(0);
  QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text(), "7 :45") << "no undo out of the mask";
}

TEST_F(FormTest, AControlTakesItsHandlerAlongWhenItIsDestroyed) {
  int runs = 0;
  auto* doomed = new TEdit(form->pcPages->widget(0));
  const QWidget* address = doomed;
  form->RegisterExitProc(doomed, [&](QWidget*, bool, QWidget*&) { ++runs; });
  delete doomed;
  // A new control, at the dead one's address when the allocator hands it out again.
  std::vector<std::unique_ptr<TEdit>> fresh;
  for (int i = 0; i < 64 && (fresh.empty() || fresh.back().get() != address); ++i) {
    fresh.push_back(std::make_unique<TEdit>());
  }
  for (const auto& edit : fresh) {
    QWidget* focus_to = nullptr;
    form->RunExitProc(edit.get(), true, focus_to);
  }
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace transit
