// The Win32 services: UTF-8 paths that reach the system as UTF-16, both separators, the folders
// and the append.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "win_env.h"

namespace transit::platform {
namespace {

using transit::testing::FsPath;
using transit::testing::ScopedEnv;
using transit::testing::TempFolder;

// Binary mode keeps "\r\n" as written, and FsPath hands the UTF-8 path to the stream as UTF-16
// rather than through the ANSI code page.
std::string Read(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlatformWin, ExecutableIsTheRunningProgramAndCanBeMoved) {
  const std::string exe = ExecutablePath();
  EXPECT_EQ(FileNameOf(exe), "platform_test.exe");
  EXPECT_TRUE(Exists(exe));
  // Statically linked: this code's module is the program itself.
  EXPECT_EQ(ModulePath(), exe);
  // An explicit path replaces the one the system reports; the empty value on the next lines brings
  // the real one back.
  SetExecutablePath("D:\\Хост\\host.exe");
  EXPECT_EQ(ExecutablePath(), "D:\\Хост\\host.exe");
  SetExecutablePath({});
  EXPECT_EQ(ExecutablePath(), exe);
}

TEST(PlatformWin, FoldersAcceptBothSeparators) {
  EXPECT_EQ(FileNameOf("C:\\Host\\host.exe"), "host.exe");
  // FolderOf keeps the trailing separator, so a file name can be appended directly.
  EXPECT_EQ(FolderOf("C:\\Host\\host.exe"), "C:\\Host\\");
  EXPECT_EQ(FileNameOf("C:/Host/sub\\host.exe"), "host.exe");
  // The split is at the last separator of either kind: "\\" and "/" count alike.
  EXPECT_EQ(FolderOf("C:\\Host/host.exe"), "C:\\Host/");
  // With no separator at all, the folder is empty.
  EXPECT_EQ(FolderOf("host.exe"), "");
}

// A Cyrillic folder name passes through CreateFolders, CanCreateIn and the append intact, with
// either separator.
TEST(PlatformWin, CyrillicFoldersAndFiles) {
  TempFolder temp;
  const std::string folder = temp.Path() + "Оператор\\Журналы/2013";
  EXPECT_TRUE(CanCreateIn(folder));
  ASSERT_TRUE(CreateFolders(folder));
  EXPECT_TRUE(
      std::filesystem::is_directory(FsPath(temp.Path()) / L"Оператор" / L"Журналы" / L"2013"));
  // An existing folder, given with a trailing separator, still counts as success.
  EXPECT_TRUE(CreateFolders(folder + "\\"));  // already there
  const std::string file = folder + "\\Файл.log";
  ASSERT_TRUE(AppendToFile(file, "one\r\n"));
  // The append writes the bytes unchanged, even when they are not valid UTF-8.
  ASSERT_TRUE(AppendToFile(file, std::string("\xC4\xE0\r\n")));  // CP1251 bytes as they are
  EXPECT_EQ(Read(file), "one\r\n\xC4\xE0\r\n");
  EXPECT_TRUE(Exists(file));
  EXPECT_FALSE(Exists(folder + "\\Нет.log"));
}

TEST(PlatformWin, AFileInTheWayStopsFolders) {
  TempFolder temp;
  // A file named "Logs" sits where the folder would have to be created.
  ASSERT_TRUE(AppendToFile(temp.Path() + "Logs", "not a folder"));
  EXPECT_FALSE(CreateFolders(temp.Path() + "Logs\\2013_03_07"));
  EXPECT_FALSE(CanCreateIn(temp.Path() + "Logs"));
  EXPECT_FALSE(CanCreateIn(temp.Path() + "Logs\\2013_03_07"));
  EXPECT_FALSE(AppendToFile(temp.Path() + "Logs\\x.log", "x"));
  // The probe leaves nothing behind.
  EXPECT_TRUE(CanCreateIn(temp.Path() + "New\\Deeper"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FsPath(temp.Path())),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PlatformWin, UserFoldersAreTheAppDataVariables) {
  {
    // One value has no trailing backslash and the other has one; both come back ending with
    // exactly one.
    ScopedEnv local(L"LOCALAPPDATA", "C:\\Users\\Пётр\\AppData\\Local");
    ScopedEnv roaming(L"APPDATA", "C:\\Users\\Пётр\\AppData\\Roaming\\");
    EXPECT_EQ(UserStateFolder(), "C:\\Users\\Пётр\\AppData\\Local\\");
    EXPECT_EQ(UserConfigFolder(), "C:\\Users\\Пётр\\AppData\\Roaming\\");
  }
  // With the variable unset, the folder is empty rather than a guess.
  ScopedEnv local(L"LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(UserStateFolder(), "");
}

TEST(PlatformWin, LoadsSystemLibrariesByNameAndFindsEntryPoints) {
  Library kernel("kernel32.dll");
  ASSERT_TRUE(kernel.IsLoaded());
  EXPECT_NE(kernel.Symbol("GetTickCount"), nullptr);
  EXPECT_EQ(kernel.Symbol("NoSuchEntryPoint"), nullptr);
  // A move hands over the loaded module and leaves the source empty.
  Library moved(std::move(kernel));
  EXPECT_TRUE(moved.IsLoaded());
  EXPECT_FALSE(kernel.IsLoaded());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(Library("NoSuchLibrary.dll").IsLoaded());
}

// A bare name is not looked for in the current folder: a DLL placed there is never loaded.
TEST(PlatformWin, ABareNameSkipsTheCurrentFolder) {
  TempFolder temp;
  const std::string dll = temp.Path() + "PlantedClient.dll";
  // A real copy of transit.dll, so a load would succeed if the current folder were searched.
  std::filesystem::copy_file(FsPath(ExecutablePath()).parent_path() / L"transit.dll", FsPath(dll));
  wchar_t previous[MAX_PATH];
  // The former folder is restored before any expectation, so a failure cannot leave the process in
  // the temporary folder.
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(temp.Path()).c_str()));
  const bool loaded_by_name = Library("PlantedClient.dll").IsLoaded();
  SetCurrentDirectoryW(previous);
  EXPECT_FALSE(loaded_by_name);
  // By full path the same file does load, so the refusal above comes from the search order, not
  // from a broken file.
  EXPECT_TRUE(Library(dll).IsLoaded());
}

}  // namespace
}  // namespace transit::platform
