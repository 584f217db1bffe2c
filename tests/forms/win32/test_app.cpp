// The Windows counterpart of the form tests' application: the whole binary runs with the Win32
// toolkit installed, on the thread whose messages the driver pumps (the tests' message loop);
// screenshots go to the folder the build names (TRANSIT_FORMS_ARTIFACTS).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "../driver.h"
#include "forms/win32/win32_toolkit.h"

namespace transit::test {
namespace {

class Win32Application : public ::testing::Environment {
 public:
  void SetUp() override {
    _putenv_s("TRANSIT_ARTIFACTS", TRANSIT_FORMS_ARTIFACTS);
    Driver().InstallToolkit();
  }
  void TearDown() override {
    StopModalWaits();
    Driver().Process();
    win32::DestroyWin32Toolkit();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Win32Application);

}  // namespace
}  // namespace transit::test
