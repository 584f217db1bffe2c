// The log on Windows: the hourly files beside the host's executable, the per-user fallback, the
// settings file read by the system's profile reader, the logging client DLL, and lines written
// as the CP1251 bytes they are.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "log/log.h"
#include "log/uni_log.h"
#include "platform/platform.h"
#include "win_env.h"

namespace transit {
namespace {

using testing::FsPath;
using testing::ScopedEnv;
using testing::TempFolder;

std::string Read(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const TDateTime kMorning = EncodeDateTime(2013, 3, 7, 14, 5, 0, 123);

class LogWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = platform::FileNameOf(platform::ModulePath());
    ASSERT_EQ(module_, "log_test.exe");
    local_.emplace(L"LOCALAPPDATA", temp_.Path() + "Local");
    roaming_.emplace(L"APPDATA", temp_.Path() + "Roaming");
    UseHostFolder("Хост\\");
    SetClock([] { return kMorning; });
  }
  void TearDown() override {
    CloseLog();
    SetClock({});
    platform::SetExecutablePath({});
  }

  // The host executable becomes <temp>/<folder>host.exe.
  void UseHostFolder(const std::string& folder) {
    host_folder_ = temp_.Path() + folder;
    ASSERT_TRUE(platform::CreateFolders(host_folder_));
    platform::SetExecutablePath(host_folder_ + "host.exe");
  }
  std::string HourFile(const std::string& base, const std::string& category = {}) const {
    return base + "Logs\\2013_03_07\\" + (category.empty() ? "" : category + "_") + "14_" +
           module_ + ".log";
  }

  // Puts the test client beside the host as LogClient.dll and loads it, so the test sees the
  // same instance the log loads.
  platform::Library InstallClient() {
    std::filesystem::copy_file(
        FsPath(platform::ModulePath()).parent_path() / L"test_log_client.dll",
        FsPath(host_folder_ + std::string(kLogClientLibrary)));
    return platform::Library(host_folder_ + std::string(kLogClientLibrary));
  }
  template <typename Fn>
  static Fn ClientFn(const platform::Library& client, const char* name) {
    auto fn = reinterpret_cast<Fn>(client.Symbol(name));
    if (fn == nullptr) throw std::runtime_error(name);
    return fn;
  }
  void WriteSettings(const std::string& file, const std::string& value) {
    std::ofstream(FsPath(file)) << "[Debug]\r\n" << module_ << "=" << value << "\r\n";
  }

  TempFolder temp_;
  std::string module_;
  std::string host_folder_;
  std::optional<ScopedEnv> local_;
  std::optional<ScopedEnv> roaming_;
};

TEST_F(LogWinTest, HourFileBesideTheHostHoldsTheCp1251Bytes) {
  OpenLog();
  ASSERT_TRUE(IsLogOpen());
  EXPECT_TRUE(LogMessage("Зависших объектов: 3"_cp));
  EXPECT_TRUE(LogMessageTo("to X", "X"));
  EXPECT_TRUE(LogRaw("raw"));
  CloseLog();
  EXPECT_EQ(Read(HourFile(host_folder_)),
            "14:05:00.123 " + std::string("Зависших объектов: 3"_cp) + "\r\nraw\r\n");
  EXPECT_EQ(Read(HourFile(host_folder_, "X")), "14:05:00.123 to X\r\n");
}

TEST_F(LogWinTest, ACategoryIsAFileNameNeverAPath) {
  OpenLog();
  for (const char* bad : {"..\\up", "..", "sub/X", "sub\\X", "C:X", "CON", "nul.txt", "a*"}) {
    EXPECT_FALSE(LogMessageTo("escaped", bad)) << bad;
  }
  EXPECT_FALSE(platform::Exists(host_folder_ + "Logs\\up_14_" + module_ + ".log"));
  EXPECT_TRUE(LogMessageTo("kept", "Tariff"));
}

TEST_F(LogWinTest, LinesAreCutAt8191Bytes) {
  OpenLog();
  EXPECT_TRUE(LogMessage(std::string(9000, 'x')));
  const std::string prefix = "14:05:00.123 ";
  EXPECT_TRUE(LogMessage(std::string(kMaxLineBytes - prefix.size() - 2, "я"_cp[0])));
  CloseLog();
  const std::string text = Read(HourFile(host_folder_));
  ASSERT_EQ(text.size(), 2 * kMaxLineBytes);
  // The long line lost its line end; the one that fits kept it, one byte a letter.
  EXPECT_EQ(text.substr(kMaxLineBytes - 2, 2), "xx");
  EXPECT_EQ(text.substr(kMaxLineBytes, prefix.size()), prefix);
  EXPECT_EQ(text.substr(text.size() - 3), "я\r\n"_cp);
}

// An ordinary user cannot create Logs under Program Files; here a file named Logs stands in the
// way, which stops root as well. The log goes to %LOCALAPPDATA%\<exe name>\Logs then.
TEST_F(LogWinTest, UnwritableHostFolderSendsTheLogToLocalAppData) {
  ASSERT_TRUE(platform::AppendToFile(host_folder_ + "Logs", "in the way"));
  OpenLog();
  EXPECT_TRUE(LogMessage("moved"));
  CloseLog();
  EXPECT_EQ(Read(HourFile(temp_.Path() + "Local\\host.exe\\")), "14:05:00.123 moved\r\n");
}

TEST_F(LogWinTest, NoWritableFolderLeavesTheLogWithoutFiles) {
  ASSERT_TRUE(platform::AppendToFile(host_folder_ + "Logs", "in the way"));
  local_.emplace(L"LOCALAPPDATA", std::nullopt);
  OpenLog();
  EXPECT_FALSE(LogMessage("nowhere"));
}

// The settings file beside the host names the client's start-up string; the client DLL beside
// the host is loaded and takes the lines.
TEST_F(LogWinTest, SettingsBesideTheHostStartTheClient) {
  platform::Library client = InstallClient();
  WriteSettings(host_folder_ + "host.ini", "server:4000");
  OpenLog();
  EXPECT_EQ(std::string(ClientFn<const char* (*)()>(client, "TestLogClient_InitString")()),
            "server:4000");
  EXPECT_TRUE(LogMessage("to the client"));
  EXPECT_EQ(ClientFn<std::size_t (*)()>(client, "TestLogClient_Count")(), 1u);
  CloseLog();
  EXPECT_FALSE(platform::Exists(HourFile(host_folder_)));
}

// Without a settings file beside the host, %APPDATA%\<exe name>\<exe name>.ini is read.
TEST_F(LogWinTest, SettingsFallBackToAppData) {
  platform::Library client = InstallClient();
  const std::string roaming = temp_.Path() + "Roaming\\host.exe\\";
  ASSERT_TRUE(platform::CreateFolders(roaming));
  WriteSettings(roaming + "host.ini", "roaming");
  OpenLog();
  EXPECT_EQ(std::string(ClientFn<const char* (*)()>(client, "TestLogClient_InitString")()),
            "roaming");
}

TEST_F(LogWinTest, AnEmptyValueLoadsNoClient) {
  platform::Library client = InstallClient();
  WriteSettings(host_folder_ + "host.ini", "");
  OpenLog();
  EXPECT_TRUE(LogMessage("to the file"));
  CloseLog();
  EXPECT_EQ(ClientFn<int (*)()>(client, "TestLogClient_InitCalls")(), 0);
  EXPECT_EQ(Read(HourFile(host_folder_)), "14:05:00.123 to the file\r\n");
}

}  // namespace
}  // namespace transit
