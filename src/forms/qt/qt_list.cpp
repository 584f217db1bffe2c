// Lists of text rows, with a check box per row in a check list.
#include <QListWidget>

#include "forms/qt/qt_control.h"
#include "forms/qt/qt_text.h"

namespace transit {

namespace {

// Wraps a QListWidget for plain and check lists; setting_ is raised around every change made from
// code, so only the user's own edits report through itemChanged.
class QtList final : public QtControl {
 public:
  QtList(tControlKind kind, QListWidget* list, tControlEvents* events)
      : QtControl(kind, list, events) {
    QObject::connect(list, &QListWidget::currentRowChanged, this,
                     [this] { events_->SelectionChanged(); });
    // itemChanged also fires for check states and size hints set from code, which is why AddRow,
    // SetItems and SetChecked raise setting_ first.
    QObject::connect(list, &QListWidget::itemChanged, this, [this] {
      if (!setting_) events_->SelectionChanged();
    });
    // Activation as Qt defines it for the platform (such as a double-click or Enter) reaches the
    // form as a click.
    QObject::connect(list, &QListWidget::itemActivated, this, [this] { events_->Click(); });
  }

  void SetItems(const std::vector<std::string>& items) override {
    setting_ = true;
    List()->clear();
    for (const std::string& item : items) AddRow(item);
    setting_ = false;
  }
  void AddItem(std::string_view item) override {
    setting_ = true;
    AddRow(item);
    setting_ = false;
  }
  void SetBorderless(bool borderless) override {
    if (borderless) List()->setFrameShape(QFrame::NoFrame);
  }
  // takeItem hands the row back to the caller, so it is deleted here; an index out of range yields
  // nullptr, and deleting that does nothing.
  void DeleteItem(int index) override { delete List()->takeItem(index); }
  int ItemCount() const override { return List()->count(); }
  std::string Item(int index) const override {
    const QListWidgetItem* item = List()->item(index);
    return item != nullptr ? ToCp1251(item->text()) : std::string();
  }
  // A negative index clears both the selection and the current item, so ItemIndex then returns -1.
  void SetItemIndex(int index) override {
    if (index < 0) {
      List()->clearSelection();
      List()->setCurrentItem(nullptr);
    } else {
      List()->setCurrentRow(index);
    }
  }
  int ItemIndex() const override { return List()->currentRow(); }
  // Kept so rows added later get the same height; the width of 0 leaves the width to the view.
  void SetItemHeight(int pixels) override {
    item_height_ = pixels;
    for (int i = 0; i < List()->count(); ++i) List()->item(i)->setSizeHint(QSize(0, pixels));
  }
  void SetChecked(int index, bool checked) override {
    QListWidgetItem* item = List()->item(index);
    if (item == nullptr) return;
    setting_ = true;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    setting_ = false;
  }
  bool Checked(int index) const override {
    const QListWidgetItem* item = List()->item(index);
    return item != nullptr && item->checkState() == Qt::Checked;
  }
  int ItemAt(tPoint point) const override {
    // Qt's itemAt takes viewport coordinates, so the point, given in the list widget's own
    // coordinates, is mapped into the viewport first.
    QListWidgetItem* item =
        List()->itemAt(List()->viewport()->mapFrom(List(), QPoint(point.X, point.Y)));
    return item != nullptr ? List()->row(item) : -1;
  }

 private:
  QListWidget* List() const { return As<QListWidget>(); }

  void AddRow(std::string_view text) {
    // Passing the list as parent appends the row and gives the list ownership of it.
    auto* item = new QListWidgetItem(FromCp1251(text), List());
    item->setSizeHint(QSize(0, item_height_));
    if (kind_ == tControlKind::kCheckListBox) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }

  int item_height_ = 16;
};

}  // namespace

std::unique_ptr<QtControl> NewQtList(tControlKind kind, QWidget* parent, tControlEvents* events) {
  auto* list = new QListWidget(parent);
  // Every row gets the same height hint, so the view may measure one row instead of each.
  list->setUniformItemSizes(true);
  return std::make_unique<QtList>(kind, list, events);
}

}  // namespace transit
