// The popup menu.
#include <QAction>
#include <QMenu>

#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"

namespace transit {

int QtToolkit::PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) {
  QMenu menu;
  for (const tMenuRow& row : rows) {
    if (row.Separator) {
      menu.addSeparator();
      continue;
    }
    // The shortcut's text as the forms write it, at the right; the form matches the keys.
    QString caption = FromCp1251(row.Caption);
    if (!row.ShortCut.empty()) caption += QLatin1Char('\t') + FromCp1251(row.ShortCut);
    QAction* action = menu.addAction(caption);
    action->setData(row.Id);
    action->setEnabled(row.Enabled);
  }
  QAction* chosen = menu.exec(QPoint(screen.X, screen.Y));
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace transit
