// Path pieces, the same text work on every system.
#include <gtest/gtest.h>

#include <string_view>

#include "base/cp1251.h"
#include "platform/platform.h"

namespace transit::platform {
namespace {

// Only the suffix after the last dot of the final name is replaced: a dot in a folder ("w.s") is
// ignored, a leading-dot name gains ".ini", and "host.bin.exe" keeps ".bin". On Windows,
// backslashes also separate folders and ".EXE" is replaced regardless of case.
TEST(Paths, ExtensionIsReplacedOrAdded) {
  const struct {
    std::string_view path, expected;
  } cases[] = {
      {"/opt/ws/workstation", "/opt/ws/workstation.ini"},
      {"/opt/ws/host.exe", "/opt/ws/host.ini"},
      {"/opt/w.s/host", "/opt/w.s/host.ini"},
      {"/opt/ws/.hidden", "/opt/ws/.hidden.ini"},
      {"host.bin.exe", "host.bin.ini"},
#ifdef _WIN32
      {"C:\\Host\\host.exe", "C:\\Host\\host.ini"},
      {"C:\\Ho.st\\host", "C:\\Ho.st\\host.ini"},
      {"C:/Host\\host.EXE", "C:/Host\\host.ini"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.path, ".ini"), c.expected) << c.path;
}

// Device names are rejected only when they match exactly, optionally with an extension or trailing
// space, so CONSOLE and COM10 pass. The Cyrillic name passes once converted to CP1251.
TEST(Paths, OnlyPlainFileNamesPass) {
  for (const std::string_view name :
       {"X", "Tariff", "a.b", "x_y-z", "CONSOLE", "COM10", "Журнал"}) {
    EXPECT_TRUE(IsPlainFileName(Utf8ToCp1251(name))) << name;
  }
  for (const std::string_view name :
       {"",    ".",   "..",      "a/b", "a\\b", "..\\x",    "../x",   "c:x",
        "C:",  "a*",  "a?",      "a|b", "a<b",  "a\"b",     "trail.", "trail ",
        "CON", "con", "NUL.txt", "Aux", "com1", "LPT9.log", "PRN "}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  // An embedded NUL or a tab also fails.
  EXPECT_FALSE(IsPlainFileName(std::string_view("a\0b", 3)));
  EXPECT_FALSE(IsPlainFileName("a\tb"));
}

}  // namespace
}  // namespace transit::platform
