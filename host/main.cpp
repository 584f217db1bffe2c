// transit-desk: the reference workstation on the command line.
//
//   transit-desk day [--orders N] [--seed S] [--db PATH] ...   run (or resume) a working day
//   transit-desk list [--db PATH]                              the stored blanks
//   transit-desk show ID [--db PATH]                           a blank's data text and journal
//   transit-desk print ID [--db PATH]                          print a blank through Transit.fmt
//   transit-desk gui [--db PATH] [--operator N] ...            the operator's screen
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "day.h"
#include "desk_window.h"
#include "text.h"
#include "transit_host.h"

#ifndef TRANSIT_DEFAULT_LIBRARY
// The plug-in library used when --lib is not given; a build can define its own name. Config makes
// it absolute against the working directory at start, before any command changes that directory.
#define TRANSIT_DEFAULT_LIBRARY "libtransit.so"
#endif
#ifndef TRANSIT_DATA_DIR
// A relative default, so it is resolved against the working directory the program is started in,
// not the program's own folder.
#define TRANSIT_DATA_DIR "data"
#endif

namespace fs = std::filesystem;

namespace {

// Usage prints this to stderr after the reason and exits with 2; --help and -h print it to stdout
// and exit with 0.
constexpr const char* kUsage =
    "usage: transit-desk day [--orders N] [--seed S] [--db PATH] [options]\n"
    "       transit-desk list [--db PATH]\n"
    "       transit-desk show ID [--db PATH]\n"
    "       transit-desk print ID [--db PATH] [options]\n"
    "       transit-desk gui [--db PATH] [--operator N] [options]   (needs a display)\n"
    "       transit-desk centre --desks N [--orders M] --db URL [options]\n"
    "options:\n"
    "  --db PATH         the database (default: transit-desk.db beside the program;\n"
    "                    :memory: for one that lives only while the program runs)\n"
    "  --lib PATH        the plug-in library (default: the one built with the desk)\n"
    "  --data DIR        seed files and Transit.fmt (default: the project's data folder)\n"
    "  --settings PATH   the workstation's settings (default: transit-desk.ini beside the "
    "database)\n"
    "  --prints DIR      where printouts go (default: printouts beside the database)\n"
    "  --no-print        do not print the archived orders of the day\n"
    "  --stats           also print the messages and requests by code, per stored blank and\n"
    "                    per talk second\n"
    "  --order-delay MS  pace the day: wait MS milliseconds after each order\n"
    "  --max-talk S      hold every talk at most S seconds (a short day for trials)\n"
    "  --operator N      gui: the operator's id (asked at start when not given)\n"
    "  --desk N          on a server: this desk's id among the desks sharing its queue (1)\n"
    "  --lease S         on a server: seconds a taken order stays a desk's without a heartbeat\n"
    "                    (30)\n"
    "  --heartbeat S     on a server: seconds between a desk's heartbeats and sweeps (10)\n"
    "  --desks N         centre: the desks, each a process of its own, on one server\n"
    "  --talk-ms MS      gui: real milliseconds per talk second (default 1000)\n"
    "  --shots DIR       gui: where Shift+F12 saves screenshots\n"
    "  --verbose         with an error, also the store's own words and statement\n"
    "  --help            this text\n"
    "list, show and print only read the database; the day resumes a day that was stopped.\n"
    "A --db of the form postgresql://... (or postgres://...) is a PostgreSQL server's database,\n"
    "shared by the desks of a centre; anything else is a SQLite file held by one desk.\n";

// The options each command takes; the flags among them take no value.
const std::map<std::string, std::vector<std::string>> kOptions = {
    {"day",
     {"--orders", "--seed", "--db", "--lib", "--data", "--settings", "--prints", "--no-print",
      "--order-delay", "--max-talk", "--stats", "--desk", "--lease", "--heartbeat"}},
    {"centre",
     {"--desks", "--orders", "--seed", "--db", "--lib", "--data", "--settings", "--prints",
      "--no-print", "--max-talk", "--lease", "--heartbeat"}},
    {"list", {"--db", "--lib", "--data", "--settings"}},
    {"show", {"--db", "--lib", "--data", "--settings"}},
    {"print", {"--db", "--lib", "--data", "--settings", "--prints"}},
    {"gui",
     {"--db", "--lib", "--data", "--settings", "--prints", "--operator", "--talk-ms", "--shots",
      "--desk", "--lease", "--heartbeat"}},
};
// A flag gets the value "1" in Args::options. --verbose and --help are in no command's list: Parse
// accepts --verbose for every command on its own, and --help has already ended the program before
// options are checked.
bool IsFlag(const std::string& option) {
  return option == "--no-print" || option == "--stats" || option == "--verbose" ||
         option == "--help";
}

// The parsed command line: the command from the first argument, at most one positional blank id,
// and each option's value by its name.
struct Args {
  std::string command;
  std::string id;
  std::map<std::string, std::string> options;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  // The fallback applies only to an absent option; a flag that is present reads as "1".
  std::string Get(const std::string& name, const std::string& fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// Marked noreturn, so Number and Id may end on a call to it without returning a value.
[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "transit-desk: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

// Checks each argument against the command's list in kOptions, takes a value for every option that
// is not a flag, and accepts one positional id for show and print only.
Args Parse(int argc, char** argv) {
  Args args;
  // This scan runs over all arguments before anything else, so --help or -h wins even after an
  // unknown command or a bad option, e.g. "transit-desk bogus --help" prints the text and exits 0.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::printf("%s", kUsage);
      std::exit(0);
    }
  }
  if (argc < 2) Usage("no command");
  args.command = argv[1];
  const auto known = kOptions.find(args.command);
  if (known == kOptions.end()) Usage("unknown command " + args.command);
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only a leading "--" marks an option; something like "-x" falls through to the positional
    // branches and is rejected there unless it becomes show's or print's id.
    if (arg.rfind("--", 0) == 0) {
      const std::vector<std::string>& allowed = known->second;
      if (arg != "--verbose" && std::find(allowed.begin(), allowed.end(), arg) == allowed.end())
        Usage("unknown option " + arg + " for " + args.command);
      // A repeated option is refused rather than letting the later value win, e.g. "--db a --db
      // b".
      if (args.Has(arg)) Usage(arg + " is given twice");
      if (IsFlag(arg)) {
        args.options[arg] = "1";
      } else {
        // The next argument is taken as the value whatever it looks like, so "--db --stats" makes
        // "--stats" the database path.
        if (i + 1 >= argc) Usage(arg + " needs a value");
        args.options[arg] = argv[++i];
      }
    } else if (args.id.empty() && (args.command == "show" || args.command == "print")) {
      args.id = arg;
    } else {
      Usage("unexpected argument " + arg);
    }
  }
  // Show and print cannot go on without an id; the other commands never get one.
  if ((args.command == "show" || args.command == "print") && args.id.empty())
    Usage(args.command + " wants a blank id");
  return args;
}

// A whole number from `min` up, digits only (no sign, blank or suffix).
std::int64_t Number(const Args& args, const std::string& name, std::int64_t fallback,
                    std::int64_t min = 0) {
  // An absent option gives the fallback unchecked, so a fallback below `min` is still returned as
  // is.
  if (!args.Has(name)) return fallback;
  const std::string text = args.Get(name, "");
  std::int64_t value = 0;
  // At most 18 digits keeps the value below 10^18, under the int64 maximum, so the sum cannot
  // overflow. "--orders 250" gives 2, 25, 250; "-5", "1e3" and " 7" clear `ok` and end in Usage.
  bool ok = !text.empty() && text.size() <= 18;
  for (const char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) value = value * 10 + (c - '0');
  }
  // A well-formed number below `min` also ends in Usage, e.g. "--orders 0" with min 1.
  if (ok && value >= min) return value;
  Usage(name + " wants a whole number from " + std::to_string(min) + ", not \"" + text + "\"");
}

std::string Absolute(const std::string& path) {
  // The in-memory name and server URLs are not filesystem paths and pass through untouched.
  if (path == ":memory:" || desk::pg::IsUrl(path)) return path;
  // Made absolute now because Print, Day and Gui later move the working directory into the data
  // folder, where a relative path would point somewhere else.
  return fs::absolute(path).lexically_normal().string();
}

fs::path ProgramDir() {
  std::error_code error;
  // /proc/self/exe names the running program; when the link cannot be read, the current directory
  // stands in for the program's folder.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

// Builds the desk's configuration from the options: absolute paths, the settings file, a check of
// the folders, and the desk id, lease and heartbeat for a shared server.
desk::DeskConfig Config(const Args& args, bool read_only = false) {
  desk::DeskConfig config;
  config.read_only = read_only;
  // The default database lies beside the program, not in the working directory.
  config.database = Absolute(args.Get("--db", (ProgramDir() / "transit-desk.db").string()));
  // A server's desk keeps its settings and printouts in the folder it was started in.
  const bool server = desk::pg::IsUrl(config.database);
  // The folder that holds settings and printouts by default: beside the program for ":memory:",
  // the working directory for a server, otherwise the database file's folder, e.g.
  // /srv/day/transit-desk.db gives /srv/day.
  const fs::path beside = config.database == ":memory:" ? ProgramDir()
                          : server                      ? fs::current_path()
                                                        : fs::path(config.database).parent_path();
  config.library = Absolute(args.Get("--lib", TRANSIT_DEFAULT_LIBRARY));
  config.data_dir = Absolute(args.Get("--data", TRANSIT_DATA_DIR));
  config.print_dir = Absolute(args.Get("--prints", (beside / "printouts").string()));
  // A SQLite file needs an existing folder; the check comes after the paths are set but before
  // settings are loaded there.
  if (config.database != ":memory:" && !server && !fs::is_directory(beside))
    throw desk::DeskError("there is no folder " + beside.string() + " for the database");
  const std::string settings =
      Absolute(args.Get("--settings", (beside / "transit-desk.ini").string()));
  config.settings_path = settings;
  // Load reports a failure as an optional message; list, show and print pass false as its last
  // argument, the other commands true.
  if (auto error = desk::Settings::Load(settings, config.settings, !read_only))
    throw desk::DeskError(*error);
  if (!fs::is_directory(config.data_dir))
    throw desk::DeskError("no data folder " + config.data_dir);
  // Without --desk the configuration keeps its own default id; a given id is clamped to 1,000,000.
  if (args.Has("--desk"))
    config.desk =
        static_cast<std::int32_t>(std::min<std::int64_t>(Number(args, "--desk", 1, 1), 1000000));
  // The fallback is the configuration's own value cut to whole seconds, and any value is clamped
  // to a day, e.g. "--lease 100000" becomes 86400.
  config.lease_seconds = static_cast<double>(std::min<std::int64_t>(
      Number(args, "--lease", static_cast<std::int64_t>(config.lease_seconds), 1), 86400));
  config.heartbeat_seconds = static_cast<double>(std::min<std::int64_t>(
      Number(args, "--heartbeat", static_cast<std::int64_t>(config.heartbeat_seconds), 1), 86400));
  // A heartbeat must come before the lease runs out: "--lease 30 --heartbeat 30" stops here, and
  // so does a lease given below the default heartbeat.
  if (config.heartbeat_seconds >= config.lease_seconds)
    Usage("--heartbeat must be shorter than --lease");
  return config;
}

// Pads a UTF-8 text with blanks to `width` characters (not bytes), cutting a longer one.
std::string Column(const std::string& utf8, std::size_t width) {
  // `chars` counts characters copied; the loop stops at the end of the text or at `width`
  // characters, whichever comes first.
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size() && chars < width; ++chars) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the byte length of the character; any byte below 0xC0 counts as one
    // character.
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    out += utf8.substr(i, n);
    i += n;
  }
  // `chars` never exceeds `width`, so the padding count cannot wrap. "Москва" is six two-byte
  // characters: at width 24 it copies 12 bytes and adds 18 blanks.
  return out + std::string(width - chars, ' ');
}

// One line of list: id, queue, called town, phones, talk seconds and final amount, read from the
// blank's data text.
std::string Short(const desk::StoredBlank& row) {
  const desk::DataText text(row.data);
  // Keys "11" and "12" hold the called town's first name and the comma-joined phones, as
  // ComposeOrder writes them; only the town is converted from CP1251.
  const std::string talk = text.Get(PT_DATA_KEY_TALK_SECONDS);
  char line[512];
  // snprintf cuts the line at 512 bytes rather than overrunning the buffer.
  std::snprintf(line, sizeof line, "%6lld  %-9s  %s  %s  %5s s  %12s",
                static_cast<long long>(row.id), std::string(desk::QueueName(row.queue)).c_str(),
                Column(desk::Cp1251ToUtf8(text.Get("11")), 24).c_str(),
                Column(text.Get("12"), 16).c_str(), talk.empty() ? "0" : talk.c_str(),
                text.Get(PT_DATA_KEY_FINAL_COST).c_str());
  return line;
}

// The store of list and show: read only; a missing file is an error, not an empty day.
std::unique_ptr<desk::Store> OpenToRead(const std::string& database) {
  // An in-memory database would start empty, so list, show and print refuse it outright.
  if (database == ":memory:") throw desk::DeskError("an in-memory database holds no stored day");
  try {
    return std::make_unique<desk::Store>(database, desk::Db::Access::kReadOnly);
  } catch (const desk::DbRefused& e) {
    throw desk::DeskError(e.what());
  } catch (const desk::DbError& e) {
    // The low byte of a SQLite extended result code is its primary code; SQLITE_CANTOPEN gets the
    // plain "there is no database" line, with the store's own words kept as the detail shown by
    // --verbose.
    if ((e.Code() & 0xFF) == SQLITE_CANTOPEN)
      throw desk::DeskError("there is no database " + database, e.what());
    throw desk::DeskError(desk::PlainError(e, database), e.what());
  }
}

// Prints a header with the same widths as Short, then one line per stored blank in the order All
// returns them.
int List(const Args& args) {
  const std::unique_ptr<desk::Store> opened = OpenToRead(Config(args, true).database);
  desk::Store& store = *opened;
  std::printf("%6s  %-9s  %-24s  %-16s  %7s  %12s\n", "id", "queue", "called town", "phones",
              "talk", "amount");
  for (const desk::StoredBlank& row : store.All()) std::printf("%s\n", Short(row).c_str());
  return 0;
}

// Same digit rule and 18-digit limit as Number, but zero is refused too, so "0" and "007x" both
// end in Usage while "007" gives 7.
std::int64_t Id(const Args& args) {
  std::int64_t id = 0;
  bool ok = !args.id.empty() && args.id.size() <= 18;
  for (const char c : args.id) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) id = id * 10 + (c - '0');
  }
  if (ok && id > 0) return id;
  Usage("a blank id is a positive whole number, not \"" + args.id + "\"");
}

int Show(const Args& args) {
  // The id is checked before the database is opened, so a bad id is a usage error without touching
  // the store.
  const std::int64_t id = Id(args);
  const std::unique_ptr<desk::Store> opened = OpenToRead(Config(args, true).database);
  desk::Store& store = *opened;
  const std::optional<desk::StoredBlank> row = store.Get(id);
  if (!row) throw desk::DeskError("no blank " + std::to_string(id) + " in the store");
  std::printf("blank %lld, queue %s, status %d\n\ndata text:\n", static_cast<long long>(id),
              std::string(desk::QueueName(row->queue)).c_str(), row->status);
  const desk::DataText text(row->data);
  // Values are converted from CP1251 for the terminal; keys are printed as stored.
  for (const auto& [key, value] : text.Lines()) {
    std::printf("  %s=%s\n", key.c_str(), desk::Cp1251ToUtf8(value).c_str());
  }
  std::printf("\nhistory:\n");
  // The history is read back out of the same data text and listed line by line.
  for (const std::string& line : desk::HistoryListing(desk::ReadHistory(text))) {
    std::printf("  %s\n", desk::Cp1251ToUtf8(line).c_str());
  }
  std::printf("\njournal:\n");
  // One line per journal entry: time, queue, status and what happened.
  for (const desk::JournalLine& line : store.Journal(id)) {
    std::printf("  %s  %-9s  status %2d  %s\n",
                desk::FormatDateTime("DD.MM.YYYY HH:NN:SS", line.time).c_str(),
                std::string(desk::QueueName(line.queue)).c_str(), line.status, line.what.c_str());
  }
  return 0;
}

// The plug-in reads Transit.fmt from the current directory: printing runs in the data folder.
void EnterDataFolder(const desk::DeskConfig& config) {
  // Throws filesystem_error when the folder cannot be entered; main reports it with the path.
  fs::current_path(config.data_dir);
}

int Print(const Args& args) {
  const std::int64_t id = Id(args);
  // Read-only configuration, as for list and show.
  const desk::DeskConfig config = Config(args, true);
  if (config.database == ":memory:")
    throw desk::DeskError("an in-memory database holds no stored day");
  // The working directory changes before the Desk is built, so the plug-in finds Transit.fmt;
  // every path in config is already absolute.
  EnterDataFolder(config);
  desk::Desk desk(config);
  if (!desk.Storage().Get(id))
    throw desk::DeskError("no blank " + std::to_string(id) + " in the store");
  const std::string layout = config.data_dir + "/Transit.fmt";
  // Checked up front, so an unreadable template gives a plain message instead of a failed print.
  if (::access(layout.c_str(), R_OK) != 0)
    throw desk::DeskError("the printout template " + layout + " cannot be read");
  const std::optional<std::string> path = desk.PrintStored(id);
  if (!path) throw desk::DeskError("blank " + std::to_string(id) + " could not be printed");
  std::ifstream file(*path);
  // The printout's text goes to stdout, followed by where the file was written.
  std::cout << file.rdbuf() << "\n(printed to " << *path << ")\n";
  return 0;
}

// Runs or resumes a day on one desk, then prints the summary, the skipped orders and, when asked,
// the traffic statistics.
int Day(const Args& args) {
  const desk::DeskConfig config = Config(args);
  desk::DayOptions options;
  // Defaults: 200 orders and seed 1; at least one order is required.
  options.orders = Number(args, "--orders", 200, 1);
  options.seed = static_cast<std::uint64_t>(Number(args, "--seed", 1));
  options.print_archived = !args.Has("--no-print");
  // 0 when not given; any value is clamped to a day's seconds.
  options.max_talk =
      static_cast<std::int32_t>(std::min<std::int64_t>(Number(args, "--max-talk", 0), 86400));
  // The progress bar is drawn only when stdout is a terminal, not into a file or pipe.
  options.progress_bar = isatty(STDOUT_FILENO) != 0;
  const auto delay = std::chrono::milliseconds(Number(args, "--order-delay", 0));
  std::printf("transit-desk: database %s\n", desk::ShownDatabase(config.database).c_str());
  std::printf(
      "transit-desk: printing runs in the data folder %s (the plug-in reads Transit.fmt there)\n",
      config.data_dir.c_str());
  EnterDataFolder(config);
  desk::Desk desk(config);
  // A stored session means an earlier day was stopped; RunDay carries it on from the order shown
  // here.
  if (const auto session = desk.Storage().LoadSession()) {
    std::printf("transit-desk: resuming the day of seed %llu at order %lld\n",
                static_cast<unsigned long long>(session->seed),
                static_cast<long long>(session->orders_placed));
  }
  // Flushed so the header lines appear before anything the run itself writes.
  std::fflush(stdout);
  // Called once per order with its index, which is unused here; it only sleeps for --order-delay.
  const desk::DayReport report = desk::RunDay(desk, options, [&](std::int64_t) {
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  });
  desk.Quit();
  for (const std::string& skipped : report.skipped)
    std::fprintf(stderr, "transit-desk: %s\n", skipped.c_str());
  const desk::DayTotals totals = desk::ComputeTotals(desk.Storage());
  std::printf("%s", desk::FormatSummary(totals, report, desk).c_str());
  if (args.Has("--stats")) {
    // Total commits divided by stored blanks; the max with 1 keeps an empty day from dividing by
    // zero.
    std::printf("  %-34s %.1f\n", "commits per stored blank",
                static_cast<double>(desk::Transaction::Committed()) /
                    static_cast<double>(std::max<std::int64_t>(totals.blanks, 1)));
    std::printf("%s",
                desk::FormatTraffic(report.traffic, totals.blanks, totals.talk_seconds).c_str());
  }
  // Shows the day's last printout, if any was made.
  if (!report.last_printout.empty()) {
    std::ifstream file(report.last_printout);
    std::cout << "\nThe last printed blank (" << report.last_printout << "):\n\n"
              << file.rdbuf() << "\n";
  }
  return 0;
}

// A centre's day: `--desks` desk processes (each its own plug-in) on one server's database, then
// one summary over every stored blank and the ledger. A desk that stopped is started again; the
// orders it held come back to the queue when their lease runs out, and whichever desk is free
// takes them up. A last desk takes up what the others left.
//
// For tests only: TRANSIT_CENTRE_CRASH_DESK=K gives TRANSIT_DESK_CRASH_AT_COMMIT to desk K alone
// (its first run); the other desks run without it.
int Centre(const Args& args) {
  // The loop below restarts each desk killed by SIGKILL once no live copy of its orders is held,
  // and `closing` runs the extra last desk.
  const desk::DeskConfig config = Config(args);
  if (!desk::pg::IsUrl(config.database))
    throw desk::DeskError("a centre shares a server's database: --db postgresql://...");
  const std::int64_t desks = Number(args, "--desks", 1, 1);
  // At most 64 desk processes, one plug-in each.
  if (desks > 64) Usage("--desks wants at most 64");
  const std::int64_t orders = Number(args, "--orders", 200, 1);
  const char* crash_desk = std::getenv("TRANSIT_CENTRE_CRASH_DESK");
  // The crash setting is copied before it is removed from this process's environment.
  const std::string crash_at = std::getenv("TRANSIT_DESK_CRASH_AT_COMMIT") != nullptr
                                   ? std::getenv("TRANSIT_DESK_CRASH_AT_COMMIT")
                                   : "";
  ::unsetenv("TRANSIT_DESK_CRASH_AT_COMMIT");
  // Unlike ProgramDir, this throws when the link cannot be read; main reports the
  // filesystem_error.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  // Logs go into the folder that holds the printouts folder; with the defaults on a server that is
  // the working directory.
  const fs::path logs = fs::path(config.print_dir).parent_path();
  // Starts desk `k` as a child running "day" with this centre's database, paths, lease and
  // heartbeat, and returns its pid.
  const auto start = [&](std::int64_t k, bool crash) -> pid_t {
    std::vector<std::string> argv = {
        self.string(), "day",
        "--db",        config.database,
        "--desk",      std::to_string(k),
        "--orders",    std::to_string(orders),
        "--lib",       config.library,
        "--data",      config.data_dir,
        "--prints",    config.print_dir,
        "--settings",  config.settings_path,
        "--lease",     std::to_string(static_cast<long>(config.lease_seconds)),
        "--heartbeat", std::to_string(static_cast<long>(config.heartbeat_seconds))};
    // Passed on only when given, so otherwise each desk uses the day command's own defaults.
    for (const char* option : {"--seed", "--max-talk"}) {
      if (args.Has(option)) {
        argv.emplace_back(option);
        argv.push_back(args.Get(option, ""));
      }
    }
    if (args.Has("--no-print")) argv.emplace_back("--no-print");
    const std::string log = (logs / ("desk-" + std::to_string(k) + ".log")).string();
    const pid_t child = ::fork();
    if (child == 0) {
      if (crash) ::setenv("TRANSIT_DESK_CRASH_AT_COMMIT", crash_at.c_str(), 1);
      // Only stdout goes to the log, appended across restarts of the same desk; stderr stays the
      // centre's. Exit 126 means the log could not be opened, 127 that execv failed.
      if (std::freopen(log.c_str(), "a", stdout) == nullptr) ::_exit(126);
      std::vector<char*> raw;
      // data() of each non-const string gives the char* that execv wants; `argv` lives until execv
      // replaces the process.
      for (std::string& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    return child;
  };
  std::printf("transit-desk: a centre of %lld desks on %s; each desk's lines in %s/desk-N.log\n",
              static_cast<long long>(desks), desk::ShownDatabase(config.database).c_str(),
              logs.string().c_str());
  // Flushed before any fork, so buffered lines are not copied into the children and written twice.
  std::fflush(stdout);
  const auto began = std::chrono::steady_clock::now();
  std::map<pid_t, std::int64_t> running;
  // Unset or unparsable gives 0, which matches no desk since desks are numbered from 1.
  const std::int64_t crashing = crash_desk != nullptr ? std::atoll(crash_desk) : 0;
  // The first desk makes the schema and seeds the directory; the others wait for its lock.
  for (std::int64_t k = 1; k <= desks; ++k)
    running[start(k, k == crashing && !crash_at.empty())] = k;
  int failed = 0, restarted = 0;
  // Only a normal exit with status 0 is success; a nonzero exit or any signal counts as a failure.
  const auto finished = [&](int status, std::int64_t k) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    ++failed;
    std::fprintf(stderr, "transit-desk: desk %lld failed; see its log\n",
                 static_cast<long long>(k));
  };
  // Whether desk `k` still holds an order (of the run that stopped).
  const auto holds = [&](std::int64_t k) {
    // A fresh read-only connection each time, so every check sees the server's current holders.
    const std::unique_ptr<desk::Store> store = OpenToRead(config.database);
    for (const auto& [id, holder] : store->Holders()) {
      if (holder == k) return true;
    }
    return false;
  };
  // A last desk: it sweeps at once what stopped desks left and takes it up.
  const auto closing = [&] {
    // Waits out the lease plus half a second only while some order is held, so every held lease
    // has lapsed when the last desk starts.
    if (!OpenToRead(config.database)->Holders().empty())
      std::this_thread::sleep_for(std::chrono::duration<double>(config.lease_seconds + 0.5));
    int status = 0;
    ::waitpid(start(desks + 1, false), &status, 0);
    finished(status, desks + 1);
  };
  // A desk that was stopped starts again once its orders are back in the queue and another desk
  // has them; when no other desk is left to sweep them, a last desk does first.
  std::vector<std::int64_t> stopped;
  // Ends once no desk runs and none waits to start again.
  while (!running.empty() || !stopped.empty()) {
    for (auto k = stopped.begin(); k != stopped.end();) {
      // With no desk running, nothing else would sweep the stopped desk's orders: the last desk
      // runs first, and the stopped desk then starts regardless of what it held.
      if (running.empty()) closing();
      if (running.empty() || !holds(*k)) {
        std::printf("transit-desk: desk %lld starts again\n", static_cast<long long>(*k));
        std::fflush(stdout);
        running[start(*k, false)] = *k;
        k = stopped.erase(k);
      } else {
        ++k;
      }
    }
    int status = 0;
    // Blocks while no desk waits to restart; otherwise it polls, so the holds check above reruns
    // about every 200 ms.
    const pid_t done = ::waitpid(-1, &status, stopped.empty() ? 0 : WNOHANG);
    // Negative means no child is left to wait for, or the wait failed; the loop stops either way.
    if (done < 0) break;
    if (done == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    const auto it = running.find(done);
    // Pids not in `running`, such as a last desk already reaped in `closing`, are skipped.
    if (it == running.end()) continue;
    const std::int64_t k = it->second;
    running.erase(it);
    // Only SIGKILL counts as a stop, and at most 8 restarts happen per centre; a ninth kill goes
    // to `finished` as a failure.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && restarted < 8) {
      ++restarted;
      std::printf("transit-desk: desk %lld was stopped (SIGKILL)\n", static_cast<long long>(k));
      std::fflush(stdout);
      stopped.push_back(k);
    } else {
      finished(status, k);
    }
  }
  // The orders still held by a desk that stopped come back when their lease runs out; a last
  // desk takes up whatever is left then.
  closing();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  const std::unique_ptr<desk::Store> store = OpenToRead(config.database);
  const desk::DayTotals totals = desk::ComputeTotals(*store);
  // Counts the original, non-duplicate blanks for each order index.
  std::map<std::int64_t, int> placed;
  for (const desk::StoredBlank& row : store->All()) {
    if (row.duplicate_of == 0) ++placed[row.order_index];
  }
  std::int64_t once = 0;
  // With 3 orders and placed {0:1, 1:2}, `once` is 1: index 1 is stored twice and index 2 never.
  for (std::int64_t i = 0; i < orders; ++i) once += placed[i] == 1;
  const bool agree = desk::TotalsAgree(totals);
  std::printf("%s", desk::FormatCentre(totals, desks, orders, once, seconds).c_str());
  std::printf("  %-34s %s\n", "database", desk::ShownDatabase(config.database).c_str());
  // Success needs every desk to end cleanly, the totals to agree, and each order stored exactly
  // once.
  return failed == 0 && agree && once == orders ? 0 : 1;
}

int Gui(int argc, char** argv, const Args& args) {
  // Qt aborts without a screen: say so in one line instead.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // QT_QPA_PLATFORM also counts, so an explicit platform such as offscreen can run without a
  // display.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM"))
    throw desk::DeskError(
        "the screen needs a display (DISPLAY is not set); the day runs without one");
  const desk::DeskConfig config = Config(args);
  std::optional<std::int32_t> operator_id;
  if (args.Has("--operator"))
    operator_id = static_cast<std::int32_t>(std::min<std::int64_t>(
        Number(args, "--operator", 0, 1), std::numeric_limits<std::int32_t>::max()));
  desk::GuiOptions options;
  // Clamped to 1 ms through one hour of real time per talk second.
  options.talk_ms =
      static_cast<int>(std::min<std::int64_t>(Number(args, "--talk-ms", 1000, 1), 3600000));
  // Empty when --shots is not given.
  options.shots_dir = QString::fromStdString(args.Get("--shots", ""));
  // Done last, after Config has made every path absolute.
  EnterDataFolder(config);
  return desk::RunGui(argc, argv, config, operator_id, options);
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = Parse(argc, argv);
  // Without a display the plug-in's form runs on Qt's offscreen platform, which warns on every
  // raise of a window; those lines would bury the desk's own. QT_LOGGING_RULES set by the user
  // wins.
  ::setenv("QT_LOGGING_RULES", "default.warning=false", 0);
  const bool verbose = args.Has("--verbose");
  // One plain line per error; the store's statement and words follow with --verbose.
  const auto report = [verbose](const std::string& line, const std::string& detail) {
    std::fflush(stdout);
    std::fprintf(stderr, "transit-desk: %s\n", line.c_str());
    if (verbose && !detail.empty()) std::fprintf(stderr, "  (%s)\n", detail.c_str());
  };
  std::string database;
  try {
    // Kept only to word a store error in the DbError handler; the Get fallback here is the plain
    // relative name.
    database = args.Get("--db", "transit-desk.db");
    if (args.command == "day") return Day(args);
    if (args.command == "list") return List(args);
    if (args.command == "show") return Show(args);
    if (args.command == "print") return Print(args);
    if (args.command == "gui") return Gui(argc, argv, args);
    if (args.command == "centre") return Centre(args);
    // Unreachable for the commands in kOptions, since Parse already refused any other.
    Usage("unknown command " + args.command);
  } catch (const desk::DeskError& e) {
    report(e.what(), e.Detail());
  } catch (const desk::DbRefused& e) {
    report(e.what(), {});
  } catch (const desk::DbError& e) {
    report(desk::PlainError(e, database), e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    // Filesystem errors, e.g. from changing into the data folder or reading /proc/self/exe, are
    // shown as path and reason.
    report(e.path1().string() + ": " + e.code().message(), e.what());
  } catch (const std::exception& e) {
    report(e.what(), {});
  }
  // Every reported error ends with exit status 1; usage errors have already left with 2.
  return 1;
}
