// The command line as a user meets it: usage errors refused with status 2, --help, and every
// other error one plain line with status 1, naming what to do and no SQL.
#include <sys/wait.h>

#include <fstream>

#include "desk_fixture.h"

namespace desk::testing {
namespace {

// A status of -1 means the program did not exit normally.
struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome RunDesk(const std::vector<std::string>& args) {
  std::string command = TRANSIT_DESK_PATH;
  // Each argument is quoted for the shell, so a path with spaces stays one word.
  for (const std::string& arg : args) command += " '" + arg + "'";
  const auto dir = std::filesystem::temp_directory_path();
  // The output file names carry the process id, so test processes running at once do not share
  // them.
  const std::string out = dir / ("cli-out-" + std::to_string(::getpid()));
  const std::string err = dir / ("cli-err-" + std::to_string(::getpid()));
  Outcome run;
  run.status = std::system((command + " >" + out + " 2>" + err).c_str());
  // std::system returns a wait status, which is turned into the exit code here.
  run.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  std::ifstream o(out), e(err);
  run.out.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
  run.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

TEST(Cli, UsageErrorsAreRefusedWithTheUsage) {
  // A misspelt flag, a negative count, trailing letters, a flag without a value, an id that is no
  // number or is missing, a flag on the wrong command, order 0, an unknown command and a repeated
  // flag.
  const std::vector<std::vector<std::string>> cases = {{"day", "--order", "5"},
                                                       {"day", "--orders", "-5"},
                                                       {"day", "--orders", "5x"},
                                                       {"day", "--orders"},
                                                       {"show", "abc"},
                                                       {"show"},
                                                       {"list", "--orders", "3"},
                                                       {"print", "0"},
                                                       {"dance"},
                                                       {"day", "--seed", "1", "--seed", "2"}};
  for (const auto& args : cases) {
    const Outcome run = RunDesk(args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(run.err.find("usage: transit-desk"), std::string::npos) << run.err;
  }
  // --help is no error: the usage goes to standard output with status 0.
  const Outcome help = RunDesk({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: transit-desk day"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
}

TEST(Cli, ErrorsAreOnePlainLine) {
  TempDir dir;
  {
    Db other(dir / "other.db", Db::Access::kCreate);
    // A database holding a table of some other program.
    other.Exec("CREATE TABLE notes(text TEXT)");
  }
  std::filesystem::create_directory(dir / "data");
  // Only the .tsv files are copied, so the printout template is missing for the last case.
  for (const auto& file : std::filesystem::directory_iterator(TRANSIT_DATA_DIR)) {
    if (file.path().extension() == ".tsv")
      std::filesystem::copy_file(file.path(), dir / ("data/" + file.path().filename().string()));
  }
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"list", "--db", dir / "typo.db"}, "there is no database " + (dir / "typo.db")},
      {{"show", "1", "--db", dir / "typo.db"}, "there is no database"},
      {{"list", "--db", dir / "other.db"}, "another program's database"},
      {{"day", "--db", dir / "other.db"}, "another program's database"},
      {{"day", "--db", dir / "no/such/folder/x.db"}, "there is no folder"},
      {{"day", "--orders", "1", "--db", dir / "day.db", "--data", dir / "data"},
       "the printout template " + (dir / "data/Transit.fmt") + " cannot be read"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunDesk(c.args);
    EXPECT_EQ(run.status, 1) << c.says;
    // The message must be "transit-desk: " (14 characters), its text, and one newline at the end,
    // with nothing after.
    EXPECT_EQ(run.err, "transit-desk: " + run.err.substr(14, run.err.find('\n') - 14) + "\n")
        << "one line: " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // None of the store's or parser's own words may leak into the message.
    for (const char* inner : {"SELECT", "PRAGMA", "CREATE", "stoi", "sqlite"})
      EXPECT_EQ(run.err.find(inner), std::string::npos) << run.err;
  }
  // Listing a database that does not exist must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "typo.db"));
  // The store's own words follow with --verbose.
  const Outcome verbose = RunDesk({"list", "--db", dir / "typo.db", "--verbose"});
  // With --verbose, the store's own message, which the plain line leaves out, is shown.
  EXPECT_NE(verbose.err.find("unable to open"), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace desk::testing
