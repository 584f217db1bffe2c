#include "forms/legacy_qt_lists.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <vector>

#include "blank/confirm.h"
#include "forms/controls.h"
#include "forms/message_dialog.h"
#include "forms/qt/qt_text.h"

namespace transit {

namespace {

constexpr int kDesignWidth = 269;
constexpr int kDesignHeight = 207;
constexpr int kItemHeight = 16;
constexpr int kFontPixels = 13;
// The popup has no border of its own; the widest item gets 10 pixels beside it.
constexpr int kBorderWidth = 0;

QListWidget* MakeList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(kFontPixels);
  list->setFont(font);
  list->setFrameStyle(QFrame::Box | QFrame::Plain);
  list->setLineWidth(1);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  list->setPalette(palette);
  return list;
}

QListWidgetItem* AddRow(QListWidget* list, const std::string& text, int height) {
  auto* item = new QListWidgetItem(FromCp1251(text), list);
  item->setSizeHint(QSize(0, height));
  return item;
}

// Sizes and places the popup for its rows; it only shrinks to stay inside the bounds.
void Place(TQtShowListForm& form, const QListWidget* list, QWidget* edit, int y, int x, int width,
           int height, QWidget* bounds) {
  const QPoint origin = edit != nullptr ? edit->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  int top = origin.y();
  int left = origin.x();
  int w = form.width();
  if (width >= 0) {
    w = width;
  } else if (width == -2 && edit != nullptr) {
    w = edit->width();
  }
  const int count = list->count();
  const int rows = count > 2 ? count + 1 : 3;
  int h = form.ItemHeight() * rows;
  if (edit != nullptr && (height == -3 || height == -4)) top -= h + 2;
  if (width == -1) {
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < count; ++i) {
      widest = std::max(widest, metrics.horizontalAdvance(list->item(i)->text()));
    }
    w = widest + 2 * kBorderWidth + 10;
  }

  const QRect area = bounds != nullptr ? QRect(bounds->mapToGlobal(QPoint(0, 0)), bounds->size())
                                       : QRect(QPoint(0, 0), ScreenRect().size());
  if (top < area.top()) {
    h -= area.top() - top;
    top = area.top();
  }
  if (left < area.left()) {
    w -= area.left() - left;
    left = area.left();
  }
  const int bottom = area.y() + area.height();
  const int right = area.x() + area.width();
  if (top + h > bottom) h -= top + h - bottom;
  if (left + w > right) w -= left + w - right;
  form.setGeometry(left, top, std::max(w, 0), std::max(h, 0));
}

// Keys the operator typed before a list was on the screen were meant for the form, not for the
// list. While the list opens they are taken from the window system's queue and held; once the
// list has closed and the code that opened it has finished (a Tab moves the focus on after its
// lookup), the form gets them through the same route as typed keys, at its focused control.
class HeldKeys : public QObject {
 public:
  explicit HeldKeys(QWidget* form) : form_(form) {}

  // Takes what the window system has already received.
  void Collect() {
    qApp->installEventFilter(this);
    QGuiApplication::sync();
    qApp->removeEventFilter(this);
  }

  // Hands the held keys to the form once the event loop runs again.
  void Release() {
    if (keys_.empty() || form_ == nullptr) return;
    QMetaObject::invokeMethod(
        form_,
        [form = form_, keys = std::move(keys_)] {
          for (const Key& key : keys) {
            if (form == nullptr || !form->isVisible()) return;
            QWidget* target = form->focusWidget() != nullptr ? form->focusWidget() : form.data();
            QKeyEvent event(key.type, key.key, key.modifiers, key.text, key.repeat);
            QCoreApplication::sendEvent(target, &event);
          }
        },
        Qt::QueuedConnection);
    keys_.clear();
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
      event->accept();  // no shortcut acts on a held key
      return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Taken where it is first seen (the window), so it goes no further.
    const auto* key = static_cast<const QKeyEvent*>(event);
    keys_.push_back({type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
    return true;
  }

 private:
  struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool repeat;
  };
  QPointer<QWidget> form_;
  std::vector<Key> keys_;
};

// Shows the popup modally with the keys typed before it held back for its owner.
int ShowHoldingTypeAhead(TQtShowListForm& popup, QWidget* owner) {
  HeldKeys held(owner);
  held.Collect();
  const int result = popup.ShowModal();
  held.Release();
  return result;
}

bool IsEditControl(const QWidget* control) {
  return qobject_cast<const QLineEdit*>(control) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(control) != nullptr ||
         qobject_cast<const QTextEdit*>(control) != nullptr;
}

void AdjustFont(QWidget* control, bool shrink) {
  QFont font = control->font();
  bool changed = false;
  if (font.family().compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
    font.setFamily(QStringLiteral("Arial"));
    changed = true;
  }
  // Only sizes in points grow with the resolution; a size in pixels is drawn as designed, so
  // shrinking it would make it smaller twice.
  if (shrink && font.pointSize() > 9) {
    font.setPointSize(font.pointSize() - 2);
    changed = true;
  }
  if (changed) control->setFont(font);
}

}  // namespace

TQtShowListForm::TQtShowListForm(QWidget* owner)
    : TForm(owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("ShowListForm"));
  SetKeyPreview(true);
  resize(kDesignWidth, kDesignHeight);
  lb_items_ = MakeList(this, "lbItems");
  clb_items_ = MakeList(this, "clbItems");
  clb_items_->hide();
  // lbItems' tab stops are not set: the rows hold no tabs and Qt's list does not expand them.
  const int screen_width = ScreenRect().width();
  if (screen_width < 1024) {
    ScaleControls(this, screen_width, 1024);
    item_height_ = MulDiv(kItemHeight, screen_width, 1024);
  }
}

void TQtShowListForm::resizeEvent(QResizeEvent* event) {
  // The lists fill the form; a layout would impose the lists' minimum height on the popup.
  lb_items_->setGeometry(rect());
  clb_items_->setGeometry(rect());
  TForm::resizeEvent(event);
}

void TQtShowListForm::UseCheckList() {
  lb_items_->hide();
  clb_items_->show();
}

QListWidget* TQtShowListForm::VisibleList() const {
  if (!lb_items_->isHidden()) return lb_items_;
  if (!clb_items_->isHidden()) return clb_items_;
  return nullptr;
}

int TQtShowListForm::GetChosenIndex() const {
  const QListWidget* list = VisibleList();
  if (list == nullptr) return -1;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

void TQtShowListForm::SelectFirstWhenNone() {
  QListWidget* list = VisibleList();
  if (list != nullptr && list->count() > 0 && list->selectedItems().isEmpty()) {
    list->setCurrentRow(0);
  }
}

void TQtShowListForm::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  SelectFirstWhenNone();
  if (QListWidget* list = VisibleList()) list->setFocus(Qt::ActiveWindowFocusReason);
}

void TQtShowListForm::changeEvent(QEvent* event) {
  TForm::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) SelectFirstWhenNone();
}

bool TQtShowListForm::FormKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ChosenIndex = GetChosenIndex();
      SetModalResult(ChosenIndex >= 0 ? modal_result::kOk : modal_result::kCancel);
      return true;
    case Qt::Key_Escape:
      SetModalResult(modal_result::kCancel);
      return true;
    default:
      return false;
  }
}

bool TQtShowListForm::eventFilter(QObject* watched, QEvent* event) {
  // The form's application-wide filter also sees the mouse on the pick list.
  if (lb_items_ != nullptr && watched == lb_items_->viewport() &&
      event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      if (QListWidgetItem* item = lb_items_->itemAt(mouse->position().toPoint())) {
        lb_items_->setCurrentItem(item);
      }
      ChosenIndex = GetChosenIndex();
      SetModalResult(modal_result::kOk);
    }
    return true;
  }
  return TForm::eventFilter(watched, event);
}

int ShowPickList(QWidget* edit, int y, int x, int width, int height,
                 const std::vector<std::string>& items, int item_index, QWidget* bounds) {
  const auto form = std::make_unique<TQtShowListForm>(edit != nullptr ? edit->window() : nullptr);
  QListWidget* list = form->lbItems();
  for (const std::string& text : items) AddRow(list, text, form->ItemHeight());
  Place(*form, list, edit, y, x, width, height, bounds);
  if (item_index >= 0 && item_index < list->count()) list->setCurrentRow(item_index);
  const int result = ShowHoldingTypeAhead(*form, edit != nullptr ? edit->window() : nullptr);
  return result == modal_result::kOk ? form->ChosenIndex : -1;
}

bool ShowCheckList(QWidget* edit, int y, int x, int width, int height,
                   std::vector<TCheckItem>& items, QWidget* bounds) {
  const auto form = std::make_unique<TQtShowListForm>(edit != nullptr ? edit->window() : nullptr);
  form->UseCheckList();
  QListWidget* list = form->clbItems();
  for (const TCheckItem& entry : items) {
    QListWidgetItem* item = AddRow(list, entry.text, form->ItemHeight());
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(entry.value == 1 ? Qt::Checked : Qt::Unchecked);
  }
  Place(*form, list, edit, y, x, width, height, bounds);
  if (ShowHoldingTypeAhead(*form, edit != nullptr ? edit->window() : nullptr) !=
      modal_result::kOk) {
    return false;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].value = list->item(static_cast<int>(i))->checkState() == Qt::Checked ? 1 : 0;
  }
  return true;
}

void AdjustFormFonts(QWidget* control, bool shrink_non_edits) {
  if (IsStandardDpi()) return;
  AdjustFont(control, false);
  for (QObject* object : control->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow()) continue;
    AdjustFont(child, shrink_non_edits && !IsEditControl(child));
    if (qobject_cast<QLabel*>(child) == nullptr) AdjustFormFonts(child, shrink_non_edits);
  }
}

}  // namespace transit
