// The Qt toolkit under the neutral controls: raw keys come up with their virtual-key codes
// before the widget acts, a consumed key or character never reaches it, owner-drawn controls
// paint through the canvas, and the form hears of focus changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/toolkit.h"
#include "test_app.h"

namespace transit {
namespace {

// Each callback is recorded, and every handler returns false so the control still does its own
// handling. swallow_key and upper_from let a test change an event before the control acts on it.
struct Recorder : tControlEvents {
  std::vector<std::uint16_t> keys;
  std::string chars;
  int changes = 0;
  int paints = 0;
  std::vector<std::pair<tNativeControl*, tNativeControl*>> focus;
  std::uint16_t swallow_key = 0;
  char upper_from = 0;

  bool KeyDown(tKeyEvent& event) override {
    keys.push_back(event.Key);
    // Zeroing the key consumes it. The character still arrives: the test expects chars "abc", and
    // the edit shows "abC".
    if (event.Key == swallow_key) event.Key = 0;
    return false;
  }
  bool Char(tCharEvent& event) override {
    chars.push_back(event.Char);
    // The edit inserts the replaced character, which turns the typed 'c' into the 'C' of "abC".
    if (event.Char == upper_from) event.Char = UpperChar(event.Char);
    return false;
  }
  void Changed() override { ++changes; }
  void Paint(tCanvas& canvas) override {
    ++paints;
    // The panel sits at (10,40) on the form, so the form pixel (15,45) is panel pixel (5,5),
    // inside this navy square.
    canvas.FillRect({0, 0, 10, 10}, colors::kNavy);
  }
  void FocusChanged(tNativeControl* old_control, tNativeControl* now) override {
    focus.emplace_back(old_control, now);
  }
};

class ToolkitTest : public ::testing::Test {
 protected:
  // The toolkit is installed before any control is created. The form is made active before
  // SetFocus so the focus can land in the edit.
  void SetUp() override {
    InstallQtToolkit();
    form = Toolkit().Create(tControlKind::kForm, nullptr, &form_events);
    form->SetGeometry({100, 100, 200, 100});
    form->SetName("fmProbe");
    edit = Toolkit().Create(tControlKind::kEdit, form.get(), &edit_events);
    edit->SetName("edProbe");
    edit->SetGeometry({10, 10, 120, 20});
    panel = Toolkit().Create(tControlKind::kPanel, form.get(), &panel_events);
    panel->SetGeometry({10, 40, 40, 40});
    test::ShowActive(WidgetOf(form.get()));
    edit->SetFocus();
  }

  Recorder form_events, edit_events, panel_events;
  std::unique_ptr<tNativeControl> form, edit, panel;
};

TEST_F(ToolkitTest, KeysComeUpAsVirtualKeysBeforeTheControlActs) {
  QWidget* window = WidgetOf(form.get());
  edit_events.swallow_key = 'B';
  edit_events.upper_from = 'c';
  test::Type(window, QStringLiteral("abc"));
  test::Key(window, Qt::Key_Left);
  EXPECT_EQ(edit_events.keys, (std::vector<std::uint16_t>{'A', 'B', 'C', PT_VK_LEFT}));
  // A swallowed key still offers its character, as a separate character message would.
  EXPECT_EQ(edit_events.chars, "abc");
  EXPECT_EQ(edit->Text(), "abC");
  // The caret ends after "abC" at 3, and Left moves it to 2.
  EXPECT_EQ(edit->SelStart(), 2);
  EXPECT_GE(edit_events.changes, 1);

  edit->SetText("set");
  const int changes = edit_events.changes;
  edit->SetText("again");
  EXPECT_EQ(edit_events.changes, changes) << "SetText is not the operator's change";
}

TEST_F(ToolkitTest, OwnerDrawnControlsPaintThroughTheCanvas) {
  const QImage image = WidgetOf(form.get())->grab().toImage();
  EXPECT_GE(panel_events.paints, 1);
  EXPECT_EQ(image.pixelColor(15, 45), QColor(0, 0, 0x80));
}

TEST_F(ToolkitTest, TheFormHearsOfFocusChanges) {
  // The second edit reports to panel_events, so only the form's recorder sees the focus change
  // checked below.
  auto other = Toolkit().Create(tControlKind::kEdit, form.get(), &panel_events);
  other->SetGeometry({10, 70, 60, 20});
  other->SetVisible(true);
  // Cleared so that only pairs caused by the Tab remain, not those recorded while SetUp moved the
  // focus.
  form_events.focus.clear();
  test::Key(WidgetOf(form.get()), Qt::Key_Tab);
  ASSERT_TRUE(other->HasFocus());
  ASSERT_FALSE(form_events.focus.empty());
  EXPECT_EQ(form_events.focus.back().first, edit.get());
  EXPECT_EQ(form_events.focus.back().second, other.get());
  EXPECT_EQ(Toolkit().FocusedControl(), other.get());
}

TEST_F(ToolkitTest, ListsKeepRowsAndChecks) {
  Recorder list_events;
  auto list = Toolkit().Create(tControlKind::kCheckListBox, form.get(), &list_events);
  list->SetItems({"one", std::string("два"_cp)});
  list->AddItem("three");
  list->SetChecked(1, true);
  EXPECT_EQ(list->ItemCount(), 3);
  EXPECT_EQ(list->Item(1), std::string("два"_cp));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_FALSE(list->Checked(0));
  // A row index past the end gives an empty string.
  EXPECT_EQ(list->Item(7), "");
  // After row 0 is deleted the rows are "два" and "three", so index 0 is still valid.
  list->DeleteItem(0);
  list->SetItemIndex(0);
  EXPECT_EQ(list->ItemIndex(), 0);
  list->SetItemIndex(-1);
  EXPECT_EQ(list->ItemIndex(), -1);
}

}  // namespace
}  // namespace transit
