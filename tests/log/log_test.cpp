#include "log/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "log/uni_log.h"
#include "platform/platform.h"

namespace transit {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test logging client, loaded by the test from the same file the log loads, so both see one
// instance of its state.
class ClientControl {
 public:
  struct Line {
    double time;
    std::string host, module, category, message;
  };

  explicit ClientControl(const fs::path& file) : lib_(file.string()) {}
  bool IsLoaded() const { return lib_.IsLoaded(); }

  void Set(bool init_answer, bool message_answer) {
    Fn<void(unsigned char, unsigned char)>("TestLogClient_Set")(init_answer, message_answer);
  }
  int InitCalls() const { return Fn<int()>("TestLogClient_InitCalls")(); }
  int InitValue() const { return Fn<int()>("TestLogClient_InitValue")(); }
  std::string InitString() const { return Fn<const char*()>("TestLogClient_InitString")(); }
  int FinalizeCalls() const { return Fn<int()>("TestLogClient_FinalizeCalls")(); }
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    const std::size_t count = Fn<std::size_t()>("TestLogClient_Count")();
    for (std::size_t i = 0; i < count; ++i) {
      double time = 0;
      const char *host, *module, *category, *message;
      Fn<void(std::size_t, double*, const char**, const char**, const char**, const char**)>(
          "TestLogClient_Get")(i, &time, &host, &module, &category, &message);
      lines.push_back({time, host, module, category, message});
    }
    return lines;
  }

 private:
  template <typename Sig>
  Sig* Fn(const char* name) const {
    auto* fn = reinterpret_cast<Sig*>(lib_.Symbol(name));
    if (fn == nullptr) throw std::runtime_error(name);
    return fn;
  }

  platform::Library lib_;
};

const TDateTime kMorning = EncodeDateTime(2013, 3, 7, 14, 5, 0, 123);

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "log_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    module_ = platform::FileNameOf(platform::ModulePath());
    ASSERT_FALSE(module_.empty());
    UseHostFolder("Host");
    SetTime(kMorning);
  }

  void TearDown() override {
    CloseLog();
    SetLogObserver({});
    SetClock({});
    platform::SetExecutablePath({});
    client_.reset();
    fs::remove_all(root_);
  }

  // The host executable becomes <root>/<folder>/ws.
  void UseHostFolder(const std::string& folder) {
    host_dir_ = root_ / folder;
    fs::create_directories(host_dir_);
    platform::SetExecutablePath((host_dir_ / "ws").string());
  }

  void SetTime(TDateTime t) {
    now_ = t;
    SetClock([this] { return now_; });
  }

  fs::path DayFolder() const { return host_dir_ / "Logs" / "2013_03_07"; }
  fs::path HourFile(const std::string& hour, const std::string& category = {}) const {
    return DayFolder() / ((category.empty() ? "" : category + "_") + hour + "_" + module_ + ".log");
  }

  void WriteSettings(const std::string& text) { std::ofstream(host_dir_ / "ws.ini") << text; }
  void WriteClientSetting(const std::string& init) {
    WriteSettings("[Debug]\n" + module_ + "=" + init + "\n");
  }

  // Puts a client library beside the host executable under the client's real name.
  void InstallClient(const char* built = TEST_LOG_CLIENT) {
    const fs::path target = host_dir_ / std::string(kLogClientLibrary);
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    client_ = std::make_unique<ClientControl>(target);
    ASSERT_TRUE(client_->IsLoaded());
  }

  fs::path root_;
  fs::path host_dir_;
  std::string module_;
  TDateTime now_ = 0;
  std::unique_ptr<ClientControl> client_;
};

TEST_F(LogTest, WritesOneFilePerHourInAFolderPerDay) {
  // Quotes in the host's folder must stay part of the folder name.
  for (const std::string folder : {"Host", "Ho\"st", "Ho'st", "a\"b'c\"d"}) {
    SCOPED_TRACE(folder);
    UseHostFolder(folder);
    SetTime(kMorning);
    OpenLog();
    ASSERT_TRUE(IsLogOpen());
    EXPECT_TRUE(LogMessage("первая"_cp));
    SetTime(EncodeDateTime(2013, 3, 7, 15, 0, 0, 0));
    EXPECT_TRUE(LogMessage("вторая"_cp));
    CloseLog();

    EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 " + std::string("первая"_cp) + "\r\n");
    EXPECT_EQ(Read(HourFile("15")), "15:00:00.000 " + std::string("вторая"_cp) + "\r\n");
  }
}

TEST_F(LogTest, CategoryAndRawLinesGoBesideTheHourFile) {
  OpenLog();
  EXPECT_TRUE(LogMessage("main"));
  EXPECT_TRUE(LogMessageTo("to X", "X"));
  EXPECT_TRUE(LogRaw("raw"));
  EXPECT_TRUE(LogMessageTo("no category", ""));
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 main\r\nraw\r\n14:05:00.123 no category\r\n");
  EXPECT_EQ(Read(HourFile("14", "X")), "14:05:00.123 to X\r\n");

  // The fixed-name file log places category files the same way.
  const fs::path fixed = root_ / "fixed.log";
  tFileLog file_log(fixed.string());
  EXPECT_TRUE(file_log.WriteRawTo("r", "C"));
  EXPECT_TRUE(file_log.WriteTo("t", "C"));
  EXPECT_EQ(Read(root_ / "C_fixed.log"), "r\r\n14:05:00.123 t\r\n");
}

TEST_F(LogTest, LongLinesAreCutAt8191Bytes) {
  const std::size_t prefix = std::string("14:05:00.123 ").size();
  struct Case {
    std::size_t message_size;
    std::string tail;  // the last bytes of the file
  };
  for (const Case& c : {Case{kMaxLineBytes - prefix - 2, "x\r\n"},  // fits with its line end
                        Case{kMaxLineBytes - prefix - 1, "x\r"},    // loses half the line end
                        Case{9000, "xx"}}) {
    SCOPED_TRACE(c.message_size);
    fs::remove_all(host_dir_ / "Logs");
    OpenLog();
    EXPECT_TRUE(LogMessage(std::string(c.message_size, 'x')));
    CloseLog();
    const std::string file = Read(HourFile("14"));
    EXPECT_EQ(file.size(), std::min(kMaxLineBytes, prefix + c.message_size + 2));
    EXPECT_EQ(file.substr(file.size() - c.tail.size()), c.tail);
  }
}

TEST_F(LogTest, UnwritableTargetsAnswerFalseAndTheLogRecovers) {
  std::vector<std::string> seen;
  SetLogObserver([&](std::string_view m) { seen.emplace_back(m); });
  OpenLog();

  std::ofstream(host_dir_ / "Logs") << "a file where the folder should be";
  EXPECT_FALSE(LogMessage("no folder"));
  EXPECT_FALSE(LogMessageTo("no folder", "X"));
  fs::remove(host_dir_ / "Logs");

  fs::create_directories(HourFile("14"));  // a folder where the file should be
  EXPECT_FALSE(LogMessage("no file"));
  fs::remove(HourFile("14"));

  EXPECT_TRUE(LogMessage("back"));
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 back\r\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"no folder", "no file", "back"}));
}

TEST_F(LogTest, LinesAreDroppedWhileClosed) {
  std::vector<std::string> seen;
  SetLogObserver([&](std::string_view m) { seen.emplace_back(m); });
  EXPECT_FALSE(IsLogOpen());
  EXPECT_FALSE(LogMessage("before"));
  EXPECT_FALSE(LogMessageTo("before", "X"));
  EXPECT_FALSE(LogRaw("before"));

  OpenLog();
  OpenLog();  // the second call keeps the open log
  EXPECT_TRUE(LogMessage("while open"));
  CloseLog();
  EXPECT_FALSE(IsLogOpen());
  EXPECT_FALSE(LogMessage("after"));

  EXPECT_EQ(seen, std::vector<std::string>{"while open"});
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 while open\r\n");
  EXPECT_FALSE(fs::exists(HourFile("14", "X")));
}

TEST_F(LogTest, ConfiguredClientTakesTheLines) {
  InstallClient();
  WriteClientSetting("server:7000 level=2");
  OpenLog();
  EXPECT_EQ(client_->InitCalls(), 1);
  EXPECT_EQ(client_->InitString(), "server:7000 level=2");
  EXPECT_EQ(client_->InitValue(), 500);

  EXPECT_TRUE(LogMessage("сообщение"_cp));
  EXPECT_TRUE(LogMessageTo("to X", "X"));
  EXPECT_TRUE(LogRaw("raw"));
  EXPECT_FALSE(fs::exists(host_dir_ / "Logs"));

  const auto lines = client_->Lines();
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    double time;
    const char* category;
    std::string message;
  } expected[] = {
      {kMorning, "", std::string("сообщение"_cp)}, {kMorning, "X", "to X"}, {0.0, "", "raw"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].time, expected[i].time) << i;
    EXPECT_EQ(lines[i].host, "ws") << i;
    EXPECT_EQ(lines[i].module, module_) << i;
    EXPECT_EQ(lines[i].category, expected[i].category) << i;
    EXPECT_EQ(lines[i].message, expected[i].message) << i;
  }

  EXPECT_EQ(client_->FinalizeCalls(), 0);
  CloseLog();
  EXPECT_EQ(client_->FinalizeCalls(), 1);
}

TEST_F(LogTest, ClientAnswersDecideWhereLinesGo) {
  InstallClient();
  WriteClientSetting("x");

  // A client that refused to initialise is still asked.
  client_->Set(/*init_answer=*/false, /*message_answer=*/true);
  OpenLog();
  EXPECT_TRUE(LogMessage("taken"));
  EXPECT_FALSE(fs::exists(host_dir_ / "Logs"));

  // A refused line goes to the file.
  client_->Set(true, false);
  EXPECT_TRUE(LogMessage("refused"));
  EXPECT_TRUE(LogMessageTo("refused", "X"));
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 refused\r\n");
  EXPECT_EQ(Read(HourFile("14", "X")), "14:05:00.123 refused\r\n");
  EXPECT_EQ(client_->Lines().size(), 3u);

  // Refused and unwritable: the write answers false.
  fs::remove_all(host_dir_ / "Logs");
  std::ofstream(host_dir_ / "Logs") << "";
  EXPECT_FALSE(LogMessage("lost"));
}

TEST_F(LogTest, ClientIsLeftOutUnlessConfiguredAndComplete) {
  struct Case {
    const char* name;
    std::string settings;  // empty: no settings file
    const char* client;
  };
  const Case cases[] = {
      {"no settings file", "", TEST_LOG_CLIENT},
      {"empty value", "[Debug]\n" + module_ + "=\n", TEST_LOG_CLIENT},
      {"other plug-in's key", "[Debug]\nother.so=x\n", TEST_LOG_CLIENT},
      {"other section", "[Trace]\n" + module_ + "=x\n", TEST_LOG_CLIENT},
      {"no finalise entry", "[Debug]\n" + module_ + "=x\n", TEST_LOG_CLIENT_NO_FINALIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host_dir_);
    fs::create_directories(host_dir_);
    InstallClient(c.client);
    if (!c.settings.empty()) WriteSettings(c.settings);
    OpenLog();
    EXPECT_TRUE(LogMessage("to the file"));
    CloseLog();
    EXPECT_EQ(client_->InitCalls(), 0);
    EXPECT_TRUE(client_->Lines().empty());
    EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 to the file\r\n");
    client_.reset();
  }
}

TEST_F(LogTest, SettingNamesIgnoreLetterCase) {
  InstallClient();
  std::string key = module_;
  for (char& c : key) c = UpperChar(c);
  WriteSettings("; host settings\n[Main]\nx=1\n[DEBUG]\n" + key + " = init\n");
  OpenLog();
  EXPECT_EQ(client_->InitCalls(), 1);
  EXPECT_EQ(client_->InitString(), "init");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  const std::string payload(100, '.');
  OpenLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &payload] {
      for (int i = 0; i < kLines; ++i) {
        (void)LogMessage("t" + std::to_string(t) + " n" + std::to_string(i) + " " + payload);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string file = Read(HourFile("14"));
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      expected.insert("14:05:00.123 t" + std::to_string(t) + " n" + std::to_string(i) + " " +
                      payload);
    }
  }
  std::set<std::string> found;
  std::size_t lines = 0;
  for (std::size_t start = 0; start < file.size();) {
    const std::size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << start;
    const std::string line = file.substr(start, end - start);
    ASSERT_TRUE(expected.count(line)) << "broken line: " << line;
    found.insert(line);
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, expected.size());
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace transit
