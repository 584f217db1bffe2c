#include "forms/qt/application.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "forms/qt/qt_toolkit.h"

namespace transit {

namespace {

QApplication* g_owned = nullptr;

// QApplication keeps argc and argv for its lifetime and may rearrange argv.
int g_argc = 0;
char g_arg_name[] = "transit";
char g_arg_platform[] = "-platform";
char g_arg_platforms[64] = {};
char* g_argv[4] = {};

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The platform list to ask for, or nullptr to leave the choice to Qt. An explicit
// QT_QPA_PLATFORM is the environment's choice and is kept. X11 comes first where there is an X
// display: window ids and the page message are X11's. Offscreen is always the last fallback: a
// display that is named but unreachable does not abort the host either.
const char* PlatformList() {
  if (EnvSet("QT_QPA_PLATFORM")) return nullptr;
  if (EnvSet("DISPLAY"))
    return EnvSet("WAYLAND_DISPLAY") ? "xcb;wayland;offscreen" : "xcb;offscreen";
  if (EnvSet("WAYLAND_DISPLAY")) return "wayland;offscreen";
  return "offscreen";
}

}  // namespace

bool StartFormsApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    if (qobject_cast<QApplication*>(existing) == nullptr) return false;
    // The forms are drawn with Qt widgets in the host's application.
    InstallQtToolkit();
    return true;
  }
  g_argc = 0;
  g_argv[g_argc++] = g_arg_name;
  if (const char* platforms = PlatformList()) {
    std::strncpy(g_arg_platforms, platforms, sizeof g_arg_platforms - 1);
    g_argv[g_argc++] = g_arg_platform;
    g_argv[g_argc++] = g_arg_platforms;
  }
  g_argv[g_argc] = nullptr;
  g_owned = new QApplication(g_argc, g_argv);
  // The plug-in's windows come and go with the host; closing the last one ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtToolkit();
  return true;
}

void StopFormsApplication() {
  delete g_owned;
  g_owned = nullptr;
}

bool FormsApplicationOwned() {
  return g_owned != nullptr && QCoreApplication::instance() == g_owned;
}

}  // namespace transit
