#include "forms/legacy_qt_lists.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <memory>
#include <utility>
#include <vector>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/qt/qt_text.h"
#include "test_app.h"

namespace transit {
namespace {

using test::Key;
using test::WhenModal;

const std::vector<std::string> kCategories = {
    std::string("Обычный"_cp), std::string("Парольный"_cp), std::string("Служебный"_cp),
    std::string("Государ."_cp), std::string("Вне_очереди"_cp)};

// A window with one edit at a chosen screen position, as a form's field.
class Owner : public ::testing::Test {
 protected:
  void Place(QPoint screen_pos, QSize size = QSize(122, 18)) {
    window = std::make_unique<TForm>();
    window->setGeometry(screen_pos.x(), screen_pos.y(), size.width() + 20, size.height() + 20);
    edit = new TEdit(window.get());
    edit->setGeometry(10, 10, size.width(), size.height());
    test::ShowActive(window.get());
  }
  void SetUp() override { Place(QPoint(200, 200)); }

  // Shows a pick list and answers what `answer` did in it; `seen` gets the popup's geometry.
  int Pick(const std::vector<std::string>& items, int width, int height, int item_index,
           const std::function<void(TQtShowListForm*)>& answer, QRect* seen = nullptr) {
    WhenModal([&](QWidget* modal) {
      auto* popup = qobject_cast<TQtShowListForm*>(modal);
      ASSERT_NE(popup, nullptr);
      if (seen != nullptr) *seen = popup->geometry();
      answer(popup);
    });
    return ShowPickList(edit, edit->height(), 0, width, height, items, item_index, nullptr);
  }

  static void Press(TQtShowListForm* popup, Qt::Key key) { Key(popup, key); }

  std::unique_ptr<TForm> window;
  TEdit* edit = nullptr;
};

using ShowListFormTest = Owner;

TEST_F(ShowListFormTest, RowsAndPlacementBelowTheEdit) {
  struct Case {
    std::size_t items;
    int rows;
  };
  for (const Case c : {Case{0, 3}, Case{2, 3}, Case{3, 4}, Case{5, 6}}) {
    const std::vector<std::string> items(kCategories.begin(), kCategories.begin() + c.items);
    QRect seen;
    Pick(
        items, -2, -1, -1, [](TQtShowListForm* p) { Press(p, Qt::Key_Escape); }, &seen);
    const QPoint below = edit->mapToGlobal(QPoint(0, edit->height()));
    EXPECT_EQ(seen, QRect(below, QSize(edit->width(), 16 * c.rows))) << c.items;
  }
}

TEST_F(ShowListFormTest, WidthOfTheWidestItem) {
  QRect seen;
  int measured = 0;
  Pick(
      {"ab", "abcde"}, -1, -1, -1,
      [&](TQtShowListForm* p) {
        measured = QFontMetrics(p->lbItems()->font()).horizontalAdvance("abcde");
        Press(p, Qt::Key_Escape);
      },
      &seen);
  EXPECT_GT(measured, 0);
  EXPECT_EQ(seen.width(), measured + 10);
  QRect fixed;
  Pick(
      {"ab"}, 150, 0, -1, [](TQtShowListForm* p) { Press(p, Qt::Key_Escape); }, &fixed);
  EXPECT_EQ(fixed.width(), 150);
}

TEST_F(ShowListFormTest, CutAtTheScreenEdgesNeverMoved) {
  const QRect screen = ScreenRect();
  // An edit near the bottom: the list below it is cut at the bottom edge.
  Place(QPoint(100, screen.height() - 60));
  QRect seen;
  Pick(
      kCategories, -2, -1, -1, [](TQtShowListForm* p) { Press(p, Qt::Key_Escape); }, &seen);
  const QPoint below = edit->mapToGlobal(QPoint(0, edit->height()));
  EXPECT_EQ(seen.top(), below.y());
  EXPECT_EQ(seen.bottom() + 1, screen.height());

  // Placed above an edit at the top: the top is brought to the screen's top, the height cut.
  Place(QPoint(screen.width() - 100, 0));
  WhenModal([&](QWidget* modal) {
    seen = modal->geometry();
    Press(static_cast<TQtShowListForm*>(modal), Qt::Key_Escape);
  });
  ShowPickList(edit, 0, 0, 300, -3, {"a", "b"}, -1, nullptr);
  const int wanted_top = edit->mapToGlobal(QPoint(0, 0)).y() - 48 - 2;
  EXPECT_EQ(seen.top(), 0);
  EXPECT_EQ(seen.height(), 48 + wanted_top);
  EXPECT_EQ(seen.right() + 1, screen.width());  // also cut at the right edge
}

TEST_F(ShowListFormTest, KeysAndMouseAnswer) {
  struct Case {
    const char* what;
    int item_index;
    std::function<void(TQtShowListForm*)> answer;
    int chosen;
  };
  const Case cases[] = {
      {"Enter on the preselected", 2, [](TQtShowListForm* p) { Press(p, Qt::Key_Return); }, 2},
      {"Down, Enter", 2,
       [](TQtShowListForm* p) {
         Press(p, Qt::Key_Down);
         Press(p, Qt::Key_Enter);
       },
       3},
      {"invalid preselection selects the first", 7,
       [](TQtShowListForm* p) { Press(p, Qt::Key_Return); }, 0},
      {"Esc", 1, [](TQtShowListForm* p) { Press(p, Qt::Key_Escape); }, -1},
      {"left click on a row", -1,
       [](TQtShowListForm* p) {
         QListWidget* list = p->lbItems();
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(4)).center());
       },
       4},
      {"right click does nothing", 1,
       [](TQtShowListForm* p) {
         QListWidget* list = p->lbItems();
         QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                           list->visualItemRect(list->item(3)).center());
         EXPECT_TRUE(p->isVisible());
         Press(p, Qt::Key_Return);
       },
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pick(kCategories, -2, -1, c.item_index, c.answer), c.chosen) << c.what;
    EXPECT_TRUE(window->isActiveWindow() || QTest::qWaitForWindowActive(window.get())) << c.what;
  }
}

TEST_F(ShowListFormTest, EmptyListAnswersNothing) {
  EXPECT_EQ(Pick({}, -2, -1, -1, [](TQtShowListForm* p) { Press(p, Qt::Key_Return); }), -1);
  EXPECT_EQ(Pick({}, -2, -1, -1,
                 [](TQtShowListForm* p) {
                   QTest::mouseClick(p->lbItems()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                 }),
            -1);
}

TEST_F(ShowListFormTest, CheckListConfirmsOrLeavesTheMarks) {
  std::vector<TCheckItem> items = {{std::string("Будильник"_cp), 1},
                                   {std::string("Вызов в ПП"_cp), 0},
                                   {std::string("Уведомление"_cp), 5}};
  std::vector<Qt::CheckState> initial;
  WhenModal([&](QWidget* modal) {
    auto* popup = static_cast<TQtShowListForm*>(modal);
    EXPECT_TRUE(popup->lbItems()->isHidden());
    QListWidget* list = popup->clbItems();
    for (int i = 0; i < list->count(); ++i) initial.push_back(list->item(i)->checkState());
    Press(popup, Qt::Key_Space);  // the first row is selected on activation
    Press(popup, Qt::Key_Down);
    Press(popup, Qt::Key_Space);
    Press(popup, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowCheckList(edit, edit->height(), 0, -2, -1, items, nullptr));
  EXPECT_EQ(initial, (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Unchecked}));
  EXPECT_EQ(items[0].value, 0);
  EXPECT_EQ(items[1].value, 1);
  EXPECT_EQ(items[2].value, 0);

  items[2].value = 5;
  WhenModal([&](QWidget* modal) {
    auto* popup = static_cast<TQtShowListForm*>(modal);
    Press(popup, Qt::Key_Space);
    Press(popup, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowCheckList(edit, edit->height(), 0, -2, -1, items, nullptr));
  EXPECT_EQ(items[1].value, 1);
  EXPECT_EQ(items[2].value, 5);
}

TEST_F(ShowListFormTest, ScreenshotsShowTheCheckedBoxes) {
  // The category pick list under its edit, and the services check list above a list box.
  window->resize(420, 180);
  edit->setText(FromCp1251(std::string("Обычный"_cp)));
  QImage pick;
  WhenModal([&](QWidget* modal) {
    auto* popup = static_cast<TQtShowListForm*>(modal);
    QTest::qWait(20);
    pick = popup->grab().toImage();
    Press(popup, Qt::Key_Escape);
  });
  const std::vector<std::string> rows = {std::string("ТВЕРЬ                     082"_cp),
                                         std::string("ТОРЖОК                    08251"_cp)};
  ShowPickList(edit, edit->height(), 0, -1, -1, rows, 1, nullptr);
  ASSERT_FALSE(pick.isNull());
  EXPECT_TRUE(pick.save(test::ArtifactPath("pick_list.png")));

  std::vector<TCheckItem> services = {{std::string("Будильник"_cp), 1},
                                      {std::string("Вызов в ПП"_cp), 0},
                                      {std::string("Уведомление"_cp), 1},
                                      {std::string("Справка"_cp), 0}};
  QImage check;
  // The check box of each row as drawn, with the row's state, leaving out the current row.
  std::vector<std::pair<QImage, bool>> boxes;
  WhenModal([&](QWidget* modal) {
    auto* popup = static_cast<TQtShowListForm*>(modal);
    QTest::qWait(20);
    check = popup->grab().toImage();
    auto* list = popup->findChild<QListWidget*>("clbItems");
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->count(); ++row) {
      if (row == list->currentRow()) continue;
      QStyleOptionViewItem option;
      option.initFrom(list);
      option.rect = list->visualItemRect(list->item(row));
      option.features |= QStyleOptionViewItem::HasCheckIndicator;
      const QRect box =
          list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
      boxes.emplace_back(check.copy(box.translated(list->viewport()->mapTo(popup, QPoint(0, 0)))),
                         list->item(row)->checkState() == Qt::Checked);
    }
    Press(popup, Qt::Key_Escape);
  });
  ShowCheckList(edit, 0, 0, 180, -3, services, nullptr);
  ASSERT_FALSE(check.isNull());
  EXPECT_TRUE(check.save(test::ArtifactPath("check_list.png")));
  // A checked box looks unlike an unchecked one, and alike every other checked box.
  ASSERT_GE(boxes.size(), 3u);
  int compared = 0;
  for (const auto& [a, a_checked] : boxes) {
    for (const auto& [b, b_checked] : boxes) {
      EXPECT_EQ(a == b, a_checked == b_checked);
      compared += a_checked != b_checked ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace transit
