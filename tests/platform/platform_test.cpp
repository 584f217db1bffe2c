/*
 * Exercise the Linux platform layer: executable and module paths, splitting paths, creating
 * folders, appending to files, the per-user XDG folders, probing whether a folder can be created,
 * and loading shared libraries. Each test works in its own fresh mkdtemp folder. TearDown removes
 * that folder and clears any executable-path override, so nothing leaks into the next test.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "user_env.h"

namespace transit::platform {
namespace {

namespace fs = std::filesystem;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so on success tmpl holds the name of the folder it
    // created.
    std::string tmpl = (fs::temp_directory_path() / "platform_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // An empty override returns ExecutablePath to the running program, as the first test checks.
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
  // The /proc/self/exe link resolves to the running test binary.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ExecutablePath(), self);
  SetExecutablePath("/opt/host/workstation");
  EXPECT_EQ(ExecutablePath(), "/opt/host/workstation");
  SetExecutablePath({});
  EXPECT_EQ(ExecutablePath(), self);
}

// The test binary links the platform code in, so the module and the executable are the same file.
TEST_F(PlatformTest, ModuleIsTheExecutableWhenLinkedStatically) {
  EXPECT_EQ(ModulePath(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(PlatformTest, SplitsPathsAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  // A trailing slash leaves an empty file name; a path with no slash leaves an empty folder.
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
  // Repeating the call on existing folders succeeds, and so does an empty path.
  EXPECT_TRUE(CreateFolders(Path("a/b/c/")));  // already there
  EXPECT_TRUE(CreateFolders(""));

  std::ofstream(Path("file")) << "x";
  EXPECT_FALSE(CreateFolders(Path("file")));
  // A file in the way fails both for the file itself and for anything beneath it.
  EXPECT_FALSE(CreateFolders(Path("file/sub/deeper")));
}

TEST_F(PlatformTest, AppendsToAFileAndCreatesIt) {
  const std::string file = Path("log.txt");
  ASSERT_TRUE(AppendToFile(file, "one\r\n"));
  // The NUL byte is written too: 5 bytes here, 10 in all.
  ASSERT_TRUE(AppendToFile(file, std::string_view("t\0o\r\n", 5)));
  EXPECT_EQ(Read(file), std::string("one\r\nt\0o\r\n", 10));
}

TEST_F(PlatformTest, AppendFailsOnAFolderOrAMissingFolder) {
  EXPECT_FALSE(AppendToFile(dir_.string(), "x"));
  EXPECT_FALSE(AppendToFile(Path("missing/log.txt"), "x"));
  // Appending never creates the missing folder.
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(PlatformTest, UserFoldersFollowTheXdgVariablesElseTheHomeFolder) {
  struct Case {
    std::optional<std::string> xdg;  // the same value for both variables
    std::optional<std::string> home;
    std::string base;  // the folder answered, before the default's own part
    bool by_default;
  };
  // With HOME unset, the home folder comes from the user database.
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string user_home = user->pw_dir;
  // For example, "/x/own" answers "/x/own/" as it stands, while an empty or relative value falls
  // back to HOME plus ".local/state/" or ".config/".
  const Case cases[] = {
      {"/x/own", "/home/u", "/x/own/", false},
      {"/x/own/", "/home/u", "/x/own/", false},
      {"", "/home/u", "/home/u/", true},
      {"relative/own", "/home/u", "/home/u/", true},  // only absolute paths count
      {std::nullopt, "/home/u/", "/home/u/", true},
      {std::nullopt, std::nullopt, user_home + "/", true},  // from the user database
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    // A nullopt value unsets the variable; each ScopedEnv restores it at the end of the iteration.
    testing::ScopedEnv state("XDG_STATE_HOME", c.xdg);
    testing::ScopedEnv config("XDG_CONFIG_HOME", c.xdg);
    testing::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserStateFolder(), c.base + (c.by_default ? ".local/state/" : ""));
    EXPECT_EQ(UserConfigFolder(), c.base + (c.by_default ? ".config/" : ""));
  }
}

TEST_F(PlatformTest, CanCreateInTriesForRealAndLeavesNothing) {
  std::ofstream(Path("file")) << "x";
  struct Case {
    std::string folder;
    bool expected;
  };
  // A missing nested folder counts as creatable, while a file on the path does not; the checks
  // after the loop confirm that the probes left nothing behind.
  const Case cases[] = {
      {dir_.string(), true},     {Path("missing/deeper/"), true}, {Path("file"), false},
      {Path("file/sub"), false}, {"/proc/no_such_folder", false},  // refused even to root
  };
  for (const Case& c : cases) EXPECT_EQ(CanCreateIn(c.folder), c.expected) << c.folder;

  // A read-only folder, for a user whom its permissions bind.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directory(Path("ro"));
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(Path("rw"));
  fs::permissions(Path("rw"), fs::perms::all);
  // Each bit marks one wrong answer, so 0 means all three are right; 2, for example, means
  // ro/Logs/day was wrongly reported creatable.
  const int failures = testing::RunAsOrdinaryUser([&] {
    return (CanCreateIn(Path("ro")) ? 1 : 0) | (CanCreateIn(Path("ro/Logs/day")) ? 2 : 0) |
           (CanCreateIn(Path("rw/Logs/day")) ? 0 : 4);
  });
  EXPECT_EQ(failures, 0);
  // The owner regains write permission on ro before TearDown removes the tree.
  fs::permissions(Path("ro"), fs::perms::owner_all);

  EXPECT_FALSE(fs::exists(Path("missing")));
  EXPECT_TRUE(fs::is_empty(Path("rw")));
  EXPECT_TRUE(fs::is_empty(Path("ro")));
}

TEST_F(PlatformTest, LoadsALibraryAndLooksUpEntryPoints) {
  Library libc("libc.so.6");
  ASSERT_TRUE(libc.IsLoaded());
  EXPECT_NE(libc.Symbol("strlen"), nullptr);
  EXPECT_EQ(libc.Symbol("no_such_entry_point"), nullptr);

  // Moving leaves the source unloaded; after Close, Symbol answers nullptr instead of failing.
  Library moved(std::move(libc));
  EXPECT_FALSE(libc.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_NE(moved.Symbol("strlen"), nullptr);
  moved.Close();
  EXPECT_FALSE(moved.IsLoaded());
  EXPECT_EQ(moved.Symbol("strlen"), nullptr);
}

TEST_F(PlatformTest, MissingLibraryIsNotLoaded) {
  // Both a bare name searched for by the loader and an absolute path that does not exist give an
  // unloaded Library whose lookups return nullptr.
  for (const std::string& name : {std::string("libno_such_library.so"), Path("absent.so")}) {
    Library lib(name);
    EXPECT_FALSE(lib.IsLoaded()) << name;
    EXPECT_EQ(lib.Symbol("anything"), nullptr) << name;
  }
}

}  // namespace
}  // namespace transit::platform
