/*
 * Tests the log's file and client paths, and each test drives the same global log through OpenLog,
 * the Log* calls and CloseLog. Lines go to hourly files in a per-day folder beside the host
 * executable, or under the user's state folder when that one is read-only, or to a client library
 * when one is configured. The fixture points the executable path, the clock and the XDG folders
 * into a fresh temporary folder, so every file name and time stamp can be predicted. ClientControl
 * reads back what the client library saw. TearDown undoes all these hooks before it deletes the
 * folder.
 */
#include "log/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "log/uni_log.h"
#include "platform/platform.h"
#include "user_env.h"

namespace transit {
namespace {

namespace fs = std::filesystem;

// Read in binary mode so the "\r\n" line ends are compared byte for byte.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds long CP1251 runs of one letter for the line-cutting cases.
std::string Repeat(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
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
  // Copies every recorded entry into its own strings straight away, so a Line holds its own copies
  // of what the library's pointers showed.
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
  // Looks up an exported function by name and casts it to Sig; a missing export throws
  // runtime_error with the name, so a wrong client build fails the test instead of calling null.
  template <typename Sig>
  Sig* Fn(const char* name) const {
    auto* fn = reinterpret_cast<Sig*>(lib_.Symbol(name));
    if (fn == nullptr) throw std::runtime_error(name);
    return fn;
  }

  platform::Library lib_;
};

// Its hour gives the "14" hour file, and its time gives the "14:05:00.123 " prefix that most
// expected lines start with.
const TDateTime kMorning = EncodeDateTime(2013, 3, 7, 14, 5, 0, 123);

class LogTest : public ::testing::Test {
 protected:
  // mkdtemp makes a unique folder per test. module_ is the running binary's file name; it appears
  // in every log file name and is the settings key the client is looked up by.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "log_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    module_ = platform::FileNameOf(platform::ModulePath());
    ASSERT_FALSE(module_.empty());
    // The user's folders stay inside the test's folder.
    state_env_.emplace("XDG_STATE_HOME", (root_ / "state").string());
    config_env_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
    UseHostFolder("Host");
    SetTime(kMorning);
  }

  // CloseLog comes first, so the client is finalised and no file is held before the library is
  // unloaded and the folder removed. The clock lambda captures this, and observers capture locals
  // of finished tests, so both are cleared.
  void TearDown() override {
    CloseLog();
    SetLogObserver({});
    SetClock({});
    platform::SetExecutablePath({});
    client_.reset();
    state_env_.reset();
    config_env_.reset();
    fs::remove_all(root_);
  }

  // The host executable becomes <root>/<folder>/ws.
  void UseHostFolder(const std::string& folder) {
    host_dir_ = root_ / folder;
    fs::create_directories(host_dir_);
    platform::SetExecutablePath((host_dir_ / "ws").string());
  }

  // The log's clock returns now_, so every time stamp comes from the test and not from the
  // machine.
  void SetTime(TDateTime t) {
    now_ = t;
    SetClock([this] { return now_; });
  }

  fs::path DayFolder(const fs::path& base) const { return base / "Logs" / "2013_03_07"; }
  fs::path DayFolder() const { return DayFolder(host_dir_); }
  // For example HourFile("14", "X") is DayFolder()/"X_14_<module>.log", and without a category it
  // is "14_<module>.log".
  fs::path HourFile(const std::string& hour, const std::string& category = {}) const {
    return DayFolder() / ((category.empty() ? "" : category + "_") + hour + "_" + module_ + ".log");
  }

  void WriteSettings(const std::string& text) { std::ofstream(host_dir_ / "ws.ini") << text; }
  // The value after "=" is what the client receives as its init string, as
  // ConfiguredClientTakesTheLines checks.
  void WriteClientSetting(const std::string& init) {
    WriteSettings("[Debug]\n" + module_ + "=" + init + "\n");
  }

  // Puts a client library beside the host executable under the client's real name.
  void InstallClient(const char* built = TEST_LOG_CLIENT) {
    // The copy carries the name the log looks for beside the executable, and ClientControl loads
    // that copy rather than the built path, so both refer to one file.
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
  std::optional<testing::ScopedEnv> state_env_;
  std::optional<testing::ScopedEnv> config_env_;
};

TEST_F(LogTest, WritesOneFilePerHourInAFolderPerDay) {
  // Quotes in the host's folder must stay part of the folder name.
  for (const std::string folder : {"Host", "Ho\"st", "Ho'st", "a\"b'c\"d"}) {
    SCOPED_TRACE(folder);
    UseHostFolder(folder);
    // Reset each time because the previous folder's run moved the clock to the 15th hour.
    SetTime(kMorning);
    OpenLog();
    ASSERT_TRUE(IsLogOpen());
    EXPECT_TRUE(LogMessage("первая"_cp));
    SetTime(EncodeDateTime(2013, 3, 7, 15, 0, 0, 0));
    EXPECT_TRUE(LogMessage("вторая"_cp));
    CloseLog();

    EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 первая\r\n");
    // Crossing into a new hour starts a new file; the 14 file is left with its single line.
    EXPECT_EQ(Read(HourFile("15")), "15:00:00.000 вторая\r\n");
  }
}

TEST_F(LogTest, CategoryAndRawLinesGoBesideTheHourFile) {
  OpenLog();
  EXPECT_TRUE(LogMessage("main"));
  EXPECT_TRUE(LogMessageTo("to X", "X"));
  EXPECT_TRUE(LogRaw("raw"));
  EXPECT_TRUE(LogMessageTo("no category", ""));
  // A raw line has no time prefix, and an empty category writes to the main hour file.
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 main\r\nraw\r\n14:05:00.123 no category\r\n");
  EXPECT_EQ(Read(HourFile("14", "X")), "14:05:00.123 to X\r\n");
  // A category is a file name, never a path.
  for (const char* bad : {"../up", "sub/X", "..", "CON", "a:b"}) {
    // Refused names answer false. The check below confirms that "../up" created nothing beside the
    // day folder.
    EXPECT_FALSE(LogMessageTo("escaped", bad)) << bad;
  }
  EXPECT_FALSE(fs::exists(DayFolder().parent_path() / ("up_14_" + module_ + ".log")));

  // The fixed-name file log places category files the same way.
  const fs::path fixed = root_ / "fixed.log";
  tFileLog file_log(fixed.string());
  // A category prefixes the fixed file's own name, giving "C_fixed.log" next to it.
  EXPECT_TRUE(file_log.WriteRawTo("r", "C"));
  EXPECT_TRUE(file_log.WriteTo("t", "C"));
  EXPECT_EQ(Read(root_ / "C_fixed.log"), "r\r\n14:05:00.123 t\r\n");
}

TEST_F(LogTest, LongLinesAreCutAt8191BytesBetweenCharacters) {
  // The prefix is 13 bytes. Case 1: 8191-13-2 x's plus "\r\n" is exactly 8191. One more x leaves
  // room only for "\r". 4088 "я" are 8176 UTF-8 bytes, so the line plus its end fits; 4089 fill
  // the 8191 bytes with no line end. With "a" first, 14+2*4088 = 8190, since half a letter is
  // never written. With "№", 14+3*2725 = 8189.
  const std::size_t prefix = std::string("14:05:00.123 ").size();
  struct Case {
    std::string message;  // CP1251
    std::size_t file_size;
    std::string tail;  // the last bytes of the file
  };
  const Case cases[] = {
      {std::string(kMaxLineBytes - prefix - 2, 'x'), kMaxLineBytes, "x\r\n"},  // fits
      {std::string(kMaxLineBytes - prefix - 1, 'x'), kMaxLineBytes, "x\r"},    // half a line end
      {std::string(9000, 'x'), kMaxLineBytes, "xx"},
      // Cyrillic letters take two bytes in the file, "№" three.
      {Repeat("я"_cp, 4088), kMaxLineBytes, "я\r\n"},
      {Repeat("я"_cp, 4089), kMaxLineBytes, "яя"},
      {"a" + Repeat("я"_cp, 5000), kMaxLineBytes - 1, "яя"},
      {"a" + Repeat("№"_cp, 3000), kMaxLineBytes - 2, "№№"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 2) + " x" + std::to_string(c.message.size()));
    // Each case starts without a Logs folder, so the file holds only that case's line.
    fs::remove_all(host_dir_ / "Logs");
    OpenLog();
    EXPECT_TRUE(LogMessage(c.message));
    CloseLog();
    const std::string file = Read(HourFile("14"));
    EXPECT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file.substr(file.size() - c.tail.size()), c.tail);
  }
}

TEST_F(LogTest, FilesHoldUtf8WhileTheClientGetsTheOriginalBytes) {
  InstallClient();
  WriteClientSetting("x");
  // The client takes each line but answers false, so the log also writes it to the file, which
  // lets both copies be compared.
  client_->Set(/*init_answer=*/true, /*message_answer=*/false);  // every line also goes to the file
  const std::string message("Зависших объектов: 3 «Ёлки» № 5 — ok…"_cp);
  OpenLog();
  EXPECT_TRUE(LogMessage(message));
  EXPECT_TRUE(LogRaw(message));
  CloseLog();

  const std::string file = Read(HourFile("14"));
  EXPECT_EQ(file,
            "14:05:00.123 Зависших объектов: 3 «Ёлки» № 5 — ok…\r\n"
            "Зависших объектов: 3 «Ёлки» № 5 — ok…\r\n");
  // Converting the file back gives the original CP1251 bytes exactly, so the UTF-8 conversion
  // loses nothing.
  EXPECT_EQ(Utf8ToCp1251(file), "14:05:00.123 " + message + "\r\n" + message + "\r\n");

  const auto lines = client_->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, message);
  EXPECT_EQ(lines[1].message, message);
}

TEST_F(LogTest, ReadOnlyHostFolderSendsTheLogToTheUserStateFolder) {
  // Runs as an ordinary user, for whom a folder's permissions hold: the log opens and writes in
  // a child process that has dropped root's rights when the test runs as root.
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  struct Case {
    const char* name;
    bool host_writable;
    std::optional<std::string> state_home;  // below the test's folder; unset: the default
    bool state_writable;
    std::optional<std::string> log_base;  // where the file appears, below the test's folder
  };
  // The case names double as host folder names. The last case has no log_base because no folder
  // can be written.
  const Case cases[] = {
      {"host writable", true, "state", true, "host writable"},
      {"read-only host", false, "state", true, "state/ws"},
      {"default state folder", false, std::nullopt, true, "home/.local/state/ws"},
      {"nothing writable", false, "state", false, std::nullopt},
  };
  // Others may pass through root_ without listing it, which the child running with dropped rights
  // needs to reach its folders.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseHostFolder(c.name);
    fs::create_directories(root_ / "state");
    fs::create_directories(root_ / "home");
    fs::permissions(root_ / "state", c.state_writable ? fs::perms::all : kReadOnly);
    fs::permissions(root_ / "home", fs::perms::all);
    fs::permissions(host_dir_, c.host_writable ? fs::perms::all : kReadOnly);
    // The default case sets no state folder, so the log falls back to HOME/.local/state, as its
    // log_base shows.
    testing::ScopedEnv state("XDG_STATE_HOME", c.state_home
                                                   ? std::optional((root_ / *c.state_home).string())
                                                   : std::nullopt);
    testing::ScopedEnv home("HOME", (root_ / "home").string());

    // Bit 1 means the log opened and bit 2 that the line was written; the child's answer carries
    // both back.
    const int answer = testing::RunAsOrdinaryUser([] {
      OpenLog();
      const int result = (IsLogOpen() ? 1 : 0) | (LogMessage("строка"_cp) ? 2 : 0);
      CloseLog();
      return result;
    });
    EXPECT_EQ(answer, c.log_base ? 3 : 1);  // the log opens even when it has nowhere to write

    if (c.log_base) {
      const fs::path file = DayFolder(root_ / *c.log_base) / ("14_" + module_ + ".log");
      EXPECT_EQ(Read(file), "14:05:00.123 строка\r\n");
    }
    // A writable host folder leaves the state folder untouched; otherwise nothing is created in
    // the host folder.
    if (c.host_writable) {
      EXPECT_TRUE(fs::is_empty(root_ / "state"));
    } else {
      EXPECT_FALSE(fs::exists(host_dir_ / "Logs"));
    }
    // Owner rights come back so remove_all and the next case can work in these folders.
    fs::permissions(host_dir_, fs::perms::owner_all);
    fs::permissions(root_ / "state", fs::perms::owner_all);
    fs::remove_all(root_ / "state");
    fs::remove_all(root_ / "home");
  }
}

TEST_F(LogTest, UnwritableTargetsAnswerFalseAndTheLogRecovers) {
  std::vector<std::string> seen;
  SetLogObserver([&](std::string_view m) { seen.emplace_back(m); });
  OpenLog();

  // A plain file named Logs keeps the day folder from being made. The same happens below with a
  // folder at the hour file's path.
  std::ofstream(host_dir_ / "Logs") << "a file where the folder should be";
  EXPECT_FALSE(LogMessage("no folder"));
  EXPECT_FALSE(LogMessageTo("no folder", "X"));
  fs::remove(host_dir_ / "Logs");

  fs::create_directories(HourFile("14"));  // a folder where the file should be
  EXPECT_FALSE(LogMessage("no file"));
  fs::remove(HourFile("14"));

  EXPECT_TRUE(LogMessage("back"));
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 back\r\n");
  // The observer saw "no folder" once; the categorised call with the same text added nothing to
  // seen, and the failed writes did not stop the log.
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
  // The second OpenLog keeps the log open; one CloseLog is then enough to close it.
  OpenLog();  // the second call keeps the open log
  EXPECT_TRUE(LogMessage("while open"));
  CloseLog();
  EXPECT_FALSE(IsLogOpen());
  EXPECT_FALSE(LogMessage("after"));

  // Nothing logged while closed reaches the observer or any file.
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
  // The init string is the settings value exactly; every taken line then goes only to the client,
  // so no Logs folder appears.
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

  // Finalise is called only by CloseLog, once.
  EXPECT_EQ(client_->FinalizeCalls(), 0);
  CloseLog();
  EXPECT_EQ(client_->FinalizeCalls(), 1);
}

TEST_F(LogTest, ClientAnswersDecideWhereLinesGo) {
  InstallClient();
  WriteClientSetting("x");

  // A client that refused to initialise is still asked.
  client_->Set(/*init_answer=*/false, /*message_answer=*/true);
  // Init answered false, yet the client still takes the line and nothing goes to the file.
  OpenLog();
  EXPECT_TRUE(LogMessage("taken"));
  EXPECT_FALSE(fs::exists(host_dir_ / "Logs"));

  // A refused line goes to the file.
  client_->Set(true, false);
  EXPECT_TRUE(LogMessage("refused"));
  EXPECT_TRUE(LogMessageTo("refused", "X"));
  EXPECT_EQ(Read(HourFile("14")), "14:05:00.123 refused\r\n");
  EXPECT_EQ(Read(HourFile("14", "X")), "14:05:00.123 refused\r\n");
  // All three lines reached the client, the refused ones included.
  EXPECT_EQ(client_->Lines().size(), 3u);

  // Refused and unwritable: the write answers false.
  fs::remove_all(host_dir_ / "Logs");
  // An empty file named Logs makes the file fallback fail too.
  std::ofstream(host_dir_ / "Logs") << "";
  EXPECT_FALSE(LogMessage("lost"));
}

TEST_F(LogTest, ClientIsLeftOutUnlessConfiguredAndComplete) {
  struct Case {
    const char* name;
    std::string settings;  // empty: no settings file
    const char* client;
  };
  // Each case must leave the client uncalled and send the line to the file: no settings, an empty
  // value, another key, another section, or a library without a finalise export.
  const Case cases[] = {
      {"no settings file", "", TEST_LOG_CLIENT},
      {"empty value", "[Debug]\n" + module_ + "=\n", TEST_LOG_CLIENT},
      {"other plug-in's key", "[Debug]\nother.so=x\n", TEST_LOG_CLIENT},
      {"other section", "[Trace]\n" + module_ + "=x\n", TEST_LOG_CLIENT},
      {"no finalise entry", "[Debug]\n" + module_ + "=x\n", TEST_LOG_CLIENT_NO_FINALIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiping the host folder removes the previous case's settings file.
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

TEST_F(LogTest, SettingsFileBesideTheHostElseInTheUserSettingsFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> beside;  // the settings file beside the executable
    std::optional<std::string> user;    // <user settings folder>/ws/ws.ini
    int init_calls;
    std::string init_string;
  };
  const std::string debug = "[Debug]\n" + module_ + "=";
  // The file beside the executable is read when it exists, even without the key, and the user
  // folder's copy is used only when it is missing.
  const Case cases[] = {
      {"beside wins", debug + "beside\n", debug + "user\n", 1, "beside"},
      {"beside missing", std::nullopt, debug + "user\n", 1, "user"},
      {"beside lacks the key", "[Debug]\n", debug + "user\n", 0, ""},
      {"neither", std::nullopt, std::nullopt, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host_dir_);
    fs::remove_all(root_ / "config");
    fs::create_directories(host_dir_);
    InstallClient();
    if (c.beside) WriteSettings(*c.beside);
    if (c.user) {
      fs::create_directories(root_ / "config" / "ws");
      std::ofstream(root_ / "config" / "ws" / "ws.ini") << *c.user;
    }
    OpenLog();
    EXPECT_EQ(client_->InitCalls(), c.init_calls);
    if (c.init_calls > 0) {
      EXPECT_EQ(client_->InitString(), c.init_string);
    }
    CloseLog();
    client_.reset();
  }
}

TEST_F(LogTest, SettingNamesIgnoreLetterCase) {
  InstallClient();
  std::string key = module_;
  for (char& c : key) c = UpperChar(c);
  // Section and key match in any letter case; spaces around "=" are dropped, and a comment line
  // and other sections are skipped.
  WriteSettings("; host settings\n[Main]\nx=1\n[DEBUG]\n" + key + " = init\n");
  OpenLog();
  EXPECT_EQ(client_->InitCalls(), 1);
  EXPECT_EQ(client_->InitString(), "init");
}

// 8 threads write 2000 lines each, 16000 in all, and each must come out whole with its prefix.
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
  // Every line must end in "\r\n" and be one of the expected ones. Matching both the count and the
  // set below proves none were lost or written twice.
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
