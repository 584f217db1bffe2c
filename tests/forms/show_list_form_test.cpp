#include "forms/show_list_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/cp1251.h"
#include "driver.h"

namespace transit {
namespace {

using test::Driver;

const std::vector<std::string> kCategories = {
    std::string("Обычный"_cp), std::string("Парольный"_cp), std::string("Служебный"_cp),
    std::string("Государ."_cp), std::string("Вне_очереди"_cp)};

// The popup that is up, once the modal loop runs.
TShowListForm* Popup() {
  for (ui::TForm* form : ui::TForm::Forms()) {
    if (form->IsModal()) return dynamic_cast<TShowListForm*>(form);
  }
  return nullptr;
}

// Runs `answer` with the popup as soon as it is up.
void WhenPopup(std::function<void(TShowListForm*)> answer) {
  test::OnModal([answer = std::move(answer)](test::tWindowId) {
    TShowListForm* popup = Popup();
    ASSERT_NE(popup, nullptr);
    answer(popup);
  });
}

void Press(std::uint16_t key) {
  Driver().Press(0, key);
}

// A left or right button pressed and released on a row of a list, as the window system reports
// it to the list.
void ClickRow(ui::TListBox* list, int row, std::int32_t button) {
  tMouseEvent event;
  event.X = 5;
  event.Y = row * list->ItemHeight() + list->ItemHeight() / 2;
  event.Shift = button;
  tControlEvents& events = *list;
  for (const auto kind : {tMouseEvent::tKind::kPress, tMouseEvent::tKind::kRelease}) {
    event.Kind = kind;
    events.Mouse(event);
  }
}

// A window with one edit at a chosen screen position, as a form's field.
class ShowListFormTest : public ::testing::Test {
 protected:
  void Place(tPoint screen_pos, int width = 122, int height = 18) {
    edit = nullptr;
    window = std::make_unique<ui::TForm>(
        "fmOwner", tRect{screen_pos.X, screen_pos.Y, width + 20, height + 20});
    edit = window->Add<ui::TEdit>("edOwner", {10, 10, width, height});
    window->Show(true);
    for (int i = 0; i < 200 && !window->IsActive(); ++i) {
      Driver().Process();
      Driver().Wait(5);
    }
    ASSERT_TRUE(window->IsActive());
  }
  void SetUp() override { Place({200, 200}); }

  // Shows a pick list below the edit and answers what `answer` did in it; `seen` gets the
  // popup's window rectangle.
  int Pick(const std::vector<std::string>& items, int width, int height, int item_index,
           const std::function<void(TShowListForm*)>& answer, tRect* seen = nullptr) {
    WhenPopup([&](TShowListForm* popup) {
      if (seen != nullptr) *seen = popup->Native()->Geometry();
      answer(popup);
    });
    return ShowPickList(edit, edit->Height(), 0, width, height, items, item_index, nullptr);
  }

  tPoint Below() const { return edit->ClientToScreen({0, edit->Height()}); }

  std::unique_ptr<ui::TForm> window;
  ui::TEdit* edit = nullptr;
};

const auto kEscape = [](TShowListForm*) { Press(PT_VK_ESCAPE); };

TEST_F(ShowListFormTest, RowsAndPlacementBelowTheEdit) {
  struct Case {
    std::size_t items;
    int rows;
  };
  for (const Case c : {Case{0, 3}, Case{2, 3}, Case{3, 4}, Case{5, 6}}) {
    const std::vector<std::string> items(kCategories.begin(), kCategories.begin() + c.items);
    tRect seen;
    Pick(items, -2, -1, -1, kEscape, &seen);
    EXPECT_EQ(seen, (tRect{Below().X, Below().Y, edit->Width(), 16 * c.rows})) << c.items;
  }
}

TEST_F(ShowListFormTest, WidthOfTheWidestItem) {
  tRect seen;
  int measured = 0;
  Pick(
      {"ab", "abcde"}, -1, -1, -1,
      [&](TShowListForm* p) {
        measured = Toolkit().TextExtent(p->lbItems()->Font(), "abcde").X;
        Press(PT_VK_ESCAPE);
      },
      &seen);
  EXPECT_GT(measured, 0);
  EXPECT_EQ(seen.Width, measured + 10);
  tRect fixed;
  Pick({"ab"}, 150, 0, -1, kEscape, &fixed);
  EXPECT_EQ(fixed.Width, 150);
}

TEST_F(ShowListFormTest, CutAtTheBoundsNeverMoved) {
  const tRect screen = ui::ScreenRect();
  // An edit near the bottom: the list below it is cut at the bottom edge.
  Place({100, screen.Height - 60});
  tRect seen;
  Pick(kCategories, -2, -1, -1, kEscape, &seen);
  EXPECT_EQ(seen.Top, Below().Y);
  EXPECT_EQ(seen.Bottom(), screen.Height);

  // Placed above an edit at the top: the top is brought to the screen's top, the height cut.
  Place({screen.Width - 100, 0});
  WhenPopup([&](TShowListForm* p) {
    seen = p->Native()->Geometry();
    Press(PT_VK_ESCAPE);
  });
  ShowPickList(edit, 0, 0, 300, -3, {"a", "b"}, -1, nullptr);
  const int wanted_top = edit->ClientToScreen({0, 0}).Y - 48 - 2;
  EXPECT_EQ(seen.Top, 0);
  EXPECT_EQ(seen.Height, 48 + wanted_top);
  EXPECT_EQ(seen.Right(), screen.Width);  // also cut at the right edge

  // Inside a control's client area: cut at its left and bottom.
  Place({300, 300}, 200, 40);
  WhenPopup([&](TShowListForm* p) {
    seen = p->Native()->Geometry();
    Press(PT_VK_ESCAPE);
  });
  ShowPickList(edit, 30, -20, 100, -1, kCategories, -1, edit);
  const tRect area = edit->ScreenBounds();
  EXPECT_EQ(seen, (tRect{area.Left, area.Top + 30, 80, 10}));
}

TEST_F(ShowListFormTest, KeysAndMouseAnswer) {
  struct Case {
    const char* what;
    int item_index;
    std::function<void(TShowListForm*)> answer;
    int chosen;
  };
  const Case cases[] = {
      {"Enter on the preselected", 2, [](TShowListForm*) { Press(PT_VK_RETURN); }, 2},
      {"Down, Enter", 2,
       [](TShowListForm*) {
         Press(PT_VK_DOWN);
         Press(PT_VK_RETURN);
       },
       3},
      {"invalid preselection selects the first", 7, [](TShowListForm*) { Press(PT_VK_RETURN); }, 0},
      {"Esc", 1, kEscape, -1},
      {"left button on a row", -1,
       [](TShowListForm* p) { ClickRow(p->lbItems(), 4, PT_SHIFT_LEFT_BUTTON); }, 4},
      // The middle of six rows' height, less the frame, is in the third row.
      {"a click through the window system", -1,
       [](TShowListForm*) { Driver().Click(0, "lbItems"); }, 2},
      {"right button does nothing", 1,
       [](TShowListForm* p) {
         ClickRow(p->lbItems(), 3, PT_SHIFT_RIGHT_BUTTON);
         EXPECT_TRUE(p->IsVisible());
         EXPECT_EQ(p->lbItems()->ItemIndex(), 1);
         Press(PT_VK_RETURN);
       },
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pick(kCategories, -2, -1, c.item_index, c.answer), c.chosen) << c.what;
    // The owner is active again once the popup is gone.
    for (int i = 0; i < 200 && !window->IsActive(); ++i) Driver().Wait(5);
    EXPECT_TRUE(window->IsActive()) << c.what;
  }
}

TEST_F(ShowListFormTest, EmptyListAnswersNothing) {
  EXPECT_EQ(Pick({}, -2, -1, -1, [](TShowListForm*) { Press(PT_VK_RETURN); }), -1);
  EXPECT_EQ(Pick({}, -2, -1, -1,
                 [](TShowListForm* p) { ClickRow(p->lbItems(), 0, PT_SHIFT_LEFT_BUTTON); }),
            -1);
}

TEST_F(ShowListFormTest, CheckListConfirmsOrLeavesTheMarks) {
  std::vector<TCheckItem> items = {{std::string("Будильник"_cp), 1},
                                   {std::string("Вызов в ПП"_cp), 0},
                                   {std::string("Уведомление"_cp), 5}};
  std::vector<bool> initial;
  WhenPopup([&](TShowListForm* popup) {
    EXPECT_FALSE(popup->lbItems()->Showing());
    ui::TCheckListBox* list = popup->clbItems();
    for (int i = 0; i < list->ItemCount(); ++i) initial.push_back(list->Checked(i));
    Press(PT_VK_SPACE);  // the first row is selected on activation
    Press(PT_VK_DOWN);
    Press(PT_VK_SPACE);
    Press(PT_VK_RETURN);
  });
  EXPECT_TRUE(ShowCheckList(edit, edit->Height(), 0, -2, -1, items, nullptr));
  EXPECT_EQ(initial, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(items[0].value, 0);
  EXPECT_EQ(items[1].value, 1);
  EXPECT_EQ(items[2].value, 0);

  items[2].value = 5;
  WhenPopup([&](TShowListForm*) {
    Press(PT_VK_SPACE);
    Press(PT_VK_ESCAPE);
  });
  EXPECT_FALSE(ShowCheckList(edit, edit->Height(), 0, -2, -1, items, nullptr));
  EXPECT_EQ(items[1].value, 1);
  EXPECT_EQ(items[2].value, 5);
}

TEST_F(ShowListFormTest, Screenshots) {
  // The category pick list under its edit, and the services check list above the edit.
  window->SetBounds({200, 200, 420, 180});
  edit->SetText("Обычный"_cp);
  bool saved = false;
  WhenPopup([&](TShowListForm*) {
    Driver().Wait(20);
    saved = Driver().SaveImage(0, "pick_list.png");
    Press(PT_VK_ESCAPE);
  });
  const std::vector<std::string> rows = {std::string("ТВЕРЬ                     082"_cp),
                                         std::string("ТОРЖОК                    08251"_cp)};
  ShowPickList(edit, edit->Height(), 0, -1, -1, rows, 1, nullptr);
  EXPECT_TRUE(saved);

  std::vector<TCheckItem> services = {{std::string("Будильник"_cp), 1},
                                      {std::string("Вызов в ПП"_cp), 0},
                                      {std::string("Уведомление"_cp), 1},
                                      {std::string("Справка"_cp), 0}};
  saved = false;
  WhenPopup([&](TShowListForm*) {
    Driver().Wait(20);
    saved = Driver().SaveImage(0, "check_list.png");
    Press(PT_VK_ESCAPE);
  });
  ShowCheckList(edit, 0, 0, 180, -3, services, nullptr);
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace transit
