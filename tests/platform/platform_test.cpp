#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace transit::platform {
namespace {

namespace fs = std::filesystem;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "platform_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    SetExecutablePath({});
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(PlatformTest, ExecutablePathDefaultsToTheRunningProgramAndCanBeMoved) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ExecutablePath(), self);
  SetExecutablePath("/opt/host/workstation");
  EXPECT_EQ(ExecutablePath(), "/opt/host/workstation");
  SetExecutablePath({});
  EXPECT_EQ(ExecutablePath(), self);
}

TEST_F(PlatformTest, ModuleIsTheExecutableWhenLinkedStatically) {
  EXPECT_EQ(ModulePath(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(PlatformTest, SplitsPathsAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  for (const Case& c :
       {Case{"/opt/host/ws", "/opt/host/", "ws"}, Case{"ws", "", "ws"},
        Case{"/opt/host/", "/opt/host/", ""}, Case{"/ws", "/", "ws"}, Case{"", "", ""}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.file) << c.path;
  }
}

TEST_F(PlatformTest, CreatesNestedFoldersAndFailsWhenAFileIsInTheWay) {
  EXPECT_TRUE(CreateFolders(Path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_TRUE(CreateFolders(Path("a/b/c/")));  // already there
  EXPECT_TRUE(CreateFolders(""));

  std::ofstream(Path("file")) << "x";
  EXPECT_FALSE(CreateFolders(Path("file")));
  EXPECT_FALSE(CreateFolders(Path("file/sub/deeper")));
}

TEST_F(PlatformTest, AppendsToAFileAndCreatesIt) {
  const std::string file = Path("log.txt");
  ASSERT_TRUE(AppendToFile(file, "one\r\n"));
  ASSERT_TRUE(AppendToFile(file, std::string_view("t\0o\r\n", 5)));
  EXPECT_EQ(Read(file), std::string("one\r\nt\0o\r\n", 10));
}

TEST_F(PlatformTest, AppendFailsOnAFolderOrAMissingFolder) {
  EXPECT_FALSE(AppendToFile(dir_.string(), "x"));
  EXPECT_FALSE(AppendToFile(Path("missing/log.txt"), "x"));
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(PlatformTest, LoadsALibraryAndLooksUpEntryPoints) {
  Library libc("libc.so.6");
  ASSERT_TRUE(libc.IsLoaded());
  EXPECT_NE(libc.Symbol("strlen"), nullptr);
  EXPECT_EQ(libc.Symbol("no_such_entry_point"), nullptr);

  Library moved(std::move(libc));
  EXPECT_FALSE(libc.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_NE(moved.Symbol("strlen"), nullptr);
  moved.Close();
  EXPECT_FALSE(moved.IsLoaded());
  EXPECT_EQ(moved.Symbol("strlen"), nullptr);
}

TEST_F(PlatformTest, MissingLibraryIsNotLoaded) {
  for (const std::string& name : {std::string("libno_such_library.so"), Path("absent.so")}) {
    Library lib(name);
    EXPECT_FALSE(lib.IsLoaded()) << name;
    EXPECT_EQ(lib.Symbol("anything"), nullptr) << name;
  }
}

}  // namespace
}  // namespace transit::platform
