// The plug-in's Qt application in the hosts it meets: without Qt and without a display, with a
// display that cannot be reached, and inside a Qt host. Each case runs in a child process, the
// way a host process starts, and the child's exit code tells the result.
#include "forms/qt/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "forms/message_dialog.h"
#include "forms/ui/form.h"

namespace transit {
namespace {

#define CHILD_CHECK(condition)                          \
  do {                                                  \
    if (!(condition)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #condition); \
      std::exit(1);                                     \
    }                                                   \
  } while (0)

void ClearDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
}

// A form shown and a modal dialog answered by its countdown: the application works.
void UseForms() {
  ui::TForm form("fmUse", {0, 0, 200, 100});
  form.Show();
  QCoreApplication::processEvents();
  SetMessageDialogTickInterval(1);
  CHILD_CHECK(MessageDialog("?", DialogType::kWarning, dialog_button::kOk, 1, 2) == 2);
}

void HostWithoutDisplay() {
  ClearDisplay();
  CHILD_CHECK(StartFormsApplication());
  CHILD_CHECK(FormsApplicationOwned());
  CHILD_CHECK(QGuiApplication::platformName() == "offscreen");
  CHILD_CHECK(StartFormsApplication());  // started already
  UseForms();
  StopFormsApplication();
  CHILD_CHECK(QCoreApplication::instance() == nullptr);
  CHILD_CHECK(!FormsApplicationOwned());
  // A second start after a stop, as a host that loads the plug-in again.
  CHILD_CHECK(StartFormsApplication());
  StopFormsApplication();
  std::exit(0);
}

void HostWithUnreachableDisplay() {
  ClearDisplay();
  setenv("DISPLAY", ":97", 1);
  CHILD_CHECK(StartFormsApplication());
  CHILD_CHECK(QGuiApplication::platformName() == "offscreen");
  UseForms();
  StopFormsApplication();
  std::exit(0);
}

void QtHost() {
  ClearDisplay();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "host";
  char* argv[] = {name, nullptr};
  {
    QApplication host(argc, argv);
    CHILD_CHECK(StartFormsApplication());
    CHILD_CHECK(!FormsApplicationOwned());
    UseForms();
    StopFormsApplication();
    CHILD_CHECK(QCoreApplication::instance() == &host);
  }
  std::exit(0);
}

void QtHostWithoutWidgets() {
  int argc = 1;
  char name[] = "host";
  char* argv[] = {name, nullptr};
  {
    QCoreApplication host(argc, argv);
    CHILD_CHECK(!StartFormsApplication());
    StopFormsApplication();
    CHILD_CHECK(QCoreApplication::instance() == &host);
  }
  std::exit(0);
}

TEST(ApplicationTest, HostWithoutQtAndWithoutDisplay) {
  EXPECT_EXIT(HostWithoutDisplay(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationTest, HostWithUnreachableDisplayFallsBackToOffscreen) {
  EXPECT_EXIT(HostWithUnreachableDisplay(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationTest, QtHostKeepsItsApplication) {
  EXPECT_EXIT(QtHost(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationTest, QtHostWithoutWidgetsGivesNoApplication) {
  EXPECT_EXIT(QtHostWithoutWidgets(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace transit
