/*
 * Runs one Qt application for the whole test binary on an offscreen screen and gives the tests
 * input and window helpers. A global gtest environment writes a temporary JSON screen config and
 * points the offscreen platform at it before starting the application. After all tests it stops
 * the application and removes the file. Key helpers send clicks to a widget's native window so Qt
 * routes them as window-system input. Other helpers poll for modal windows from a timer owned by
 * the application, show and activate windows, and build paths in the artifacts folder.
 */
#include "test_app.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "forms/qt/application.h"

namespace transit::test {

namespace {

// Holds width, height and dpi in that order, as SetUp reads them by index 0 to 2.
constexpr int kScreen[] = {TRANSIT_TEST_SCREEN};

// The whole binary runs in one application on an offscreen screen of the size and resolution
// the build gives (TRANSIT_TEST_SCREEN: width, height, dpi).
class OffscreenApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    // The process id in the name keeps test binaries that run at the same time from sharing one
    // config file.
    config_ = std::filesystem::temp_directory_path() /
              ("transit_forms_screen_" + std::to_string(::getpid()) + ".json");
    std::ofstream(config_) << R"({"screens":[{"name":"S","x":0,"y":0,"width":)" << kScreen[0]
                           << R"(,"height":)" << kScreen[1] << R"(,"logicalDpi":)" << kScreen[2]
                           << R"(,"logicalBaseDpi":96,"dpr":1}]})";
    // The platform choice is read when the application is created, so both variables must be set
    // before StartFormsApplication.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config_.c_str());
    // The resolution is to be seen as it is, not turned into a device pixel ratio.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    ASSERT_TRUE(StartFormsApplication());
    ASSERT_TRUE(FormsApplicationOwned());
  }
  void TearDown() override {
    StopFormsApplication();
    std::filesystem::remove(config_);
  }

 private:
  std::filesystem::path config_;
};

// Registered during static initialisation, so gtest runs SetUp before any test; gtest takes
// ownership of the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace

void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // The window must already be shown, since windowHandle() is null until a native window exists.
  QTest::keyClick(window->windowHandle(), key, modifiers);
}

void KeyText(QWidget* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
  QTest::sendKeyEvent(QTest::Click, window->windowHandle(), key, text, modifiers);
}

void Type(QWidget* window, const QString& text) {
  // The key code is the upper-case character, so 'a' gives Qt::Key_A (0x41); the text keeps the
  // typed case.
  for (const QChar c : text) KeyText(window, static_cast<Qt::Key>(c.toUpper().unicode()), c);
}

void WhenModal(std::function<void(QWidget* modal)> action) {
  auto* timer = new QTimer(qApp);  // the application owns it until it deletes itself
  // The counter is shared across timeouts; 500 ticks at 10 ms give the five seconds.
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      if (++*waited > 500) {
        ADD_FAILURE() << "no modal window appeared";
        timer->deleteLater();
      }
      return;
    }
    // The timer is stopped before the action because the action may spin the event loop, and a
    // still-running timer would call it again.
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start(10);
}

void ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) ADD_FAILURE() << "window never became active";
}

QString ArtifactPath(const QString& name) {
  const QString folder = QStringLiteral(TRANSIT_FORMS_ARTIFACTS);
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name;
}

}  // namespace transit::test
