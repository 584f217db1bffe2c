#include "forms/qt/qt_loops.h"

namespace transit {

void QtModalLoop::Run() {
  // Quit before Run: the form was answered while it was being shown.
  if (quit_) return;
  loop_.exec(QEventLoop::DialogExec);
}

void QtModalLoop::Quit() {
  quit_ = true;
  loop_.quit();
}

}  // namespace transit
