// transit-validate: checks a plug-in of the transit host interface through its three exports.
// The parent process lists the tests of the chosen level and starts itself again for each one;
// a child loads the library, runs one test and tells its verdict by its exit code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "platform.h"

namespace validate {
// Defined elsewhere in the validate namespace; its return value becomes the child's exit code
// through QuickExit in main.
int RunInChild(const TestInfo& test, const Options& options);
}

namespace {

using namespace validate;

// Exit codes of a child: its verdict. Anything else is a crash without a verdict.
constexpr int kChildPass = 0;
// The parent maps 20 to fail, 21 to warn or fail by level and 22 to skip; any other code, such as
// 2 from a bad argument or an unknown --child name, or 127 from a failed exec, is reported as a
// crash.
constexpr int kChildContract = 20;
constexpr int kChildRobustness = 21;
constexpr int kChildSkip = 22;

const char kUsage[] =
    "usage: transit-validate PATH [--level 1..10] [--seed S] [--only NAME] [--skip NAME=REASON]\n"
    "                        [--json FILE] [--timeout-ms N] [-j N] [--list]\n";

// The command line as parsed; --child and --out are the options RunParent passes when it starts a
// child.
struct Args {
  Options options;
  std::vector<std::string> only;
  // Test name to the reason shown for skipping it; a repeated --skip for one name keeps the last
  // reason.
  std::map<std::string, std::string> skip;
  std::string json;
  int jobs = 1;
  bool list = false;
  // Tells main whether to draw a seed from the clock.
  bool seed_given = false;
  std::string child;  // the test a child runs
  std::string out;    // the child's output file
};

// Accepts only a whole decimal string in [lo, hi]: "12" with lo 1 and hi 10 fails the range, "7x"
// fails because strtoll stops at x, and "" fails even though strtoll gives 0. out is written even
// when false is returned.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out >= lo && out <= hi;
}

// Walks argv once; each option that takes a value consumes the next argument through the value
// lambda. The first bare argument is the library, a second one is an error. Names in --only and
// --skip are checked against AllTests only after the loop, so their order on the line does not
// matter.
bool Parse(int argc, char** argv, Args& a, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i past the value, so the for loop's ++i then moves on to the next option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (arg == "--level") {
      // The comma expression sets the message and returns false in one statement; every failure
      // below uses the same form.
      if (!value(v) || !ParseInt(v, 1, 10, n)) return error = "--level takes 1 to 10", false;
      a.options.level = static_cast<int>(n);
    } else if (arg == "--seed") {
      if (!value(v)) return false;
      char* end = nullptr;
      a.options.seed = std::strtoull(v.c_str(), &end, 10);
      // strtoull leaves end at the first non-digit, so "12a" is rejected.
      if (v.empty() || *end) return error = "--seed takes a decimal number", false;
      a.seed_given = true;
    } else if (arg == "--only") {
      if (!value(v)) return false;
      a.only.push_back(v);
    } else if (arg == "--skip") {
      if (!value(v)) return false;
      size_t eq = v.find('=');
      // Rejects a missing '=', an empty name ("=why") and an empty reason ("name=").
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) {
        return error = "--skip takes NAME=REASON, with a reason", false;
      }
      a.skip[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (arg == "--json") {
      if (!value(a.json)) return false;
    } else if (arg == "--timeout-ms") {
      if (!value(v) || !ParseInt(v, 1, 3600000, n))
        return error = "--timeout-ms takes 1..3600000", false;
      a.options.timeout_ms = static_cast<double>(n);
    } else if (arg == "-j") {
      if (!value(v) || !ParseInt(v, 1, 64, n)) return error = "-j takes 1 to 64", false;
      a.jobs = static_cast<int>(n);
    } else if (arg == "--list") {
      a.list = true;
    } else if (arg == "--child") {
      if (!value(a.child)) return false;
    } else if (arg == "--out") {
      if (!value(a.out)) return false;
    } else if (!arg.empty() && arg[0] == '-') {
      return error = "unknown option " + arg, false;
    } else if (a.options.library.empty()) {
      a.options.library = arg;
    } else {
      return error = "more than one library given", false;
    }
  }
  // --list needs no library, since main prints the table before any library is used.
  if (a.options.library.empty() && !a.list) return error = "no library given", false;
  for (auto& name : a.only) {
    bool known = false;
    for (auto& t : AllTests()) known = known || name == t.name;
    if (!known) return error = "no test named " + name, false;
  }
  for (auto& [name, reason] : a.skip) {
    bool known = false;
    for (auto& t : AllTests()) known = known || name == t.name;
    if (!known) return error = "no test named " + name, false;
  }
  return true;
}

const char* TagName(Tag tag) {
  return tag == Tag::kContract ? "contract" : "robustness";
}

// One row of the results; millis stays 0 for tests that never ran.
struct Outcome {
  const TestInfo* test;
  std::string status;  // pass, warn, fail, crash, timeout, skip
  std::string detail;  // the reason of a crash, time-out or skip
  std::string output;  // the child's lines
  double millis = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns up to count final lines without trailing newlines. For "a\nb\nc\n" and count 2: end
// stops at 5, the first rfind finds 3 and the second finds 1, so start becomes 2 and the result is
// "b\nc".
std::string LastLines(const std::string& text, int count) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  size_t start = end;
  for (int i = 0; i < count && start > 0; ++i) {
    start = text.rfind('\n', start - 1);
    if (start == std::string::npos) {
      start = 0;
      break;
    }
  }
  if (start > 0) ++start;
  return text.substr(start, end - start);
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Prints the child's lines; with `verdicts`, only the validator's own (the plug-in's output
// is shown for crashes and time-outs), at most 40 of them.
void Indent(const std::string& text, bool verdicts = false) {
  size_t at = 0;
  int shown = 0, left = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.empty()) continue;
    // Lines the validator writes start with two spaces; they are printed with those two removed,
    // while the plug-in's lines are printed as they are.
    bool own = line.rfind("  ", 0) == 0;
    if (verdicts && !own) continue;
    if (verdicts && shown >= 40) {
      ++left;
      continue;
    }
    ++shown;
    std::printf("    %s\n", own ? line.c_str() + 2 : line.c_str());
  }
  if (left) std::printf("    (%d more)\n", left);
}

// Prints one line with the status upper-cased; a crash or time-out then shows the child's last 8
// lines, since its verdict lines may never have been written, and any other non-pass result shows
// only the validator's lines.
void PrintOutcome(const Outcome& o) {
  std::string status = o.status;
  for (auto& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::printf("%-8s %-28s %-10s %7.0f ms%s%s\n", status.c_str(), o.test->name, TagName(o.test->tag),
              o.millis, o.detail.empty() ? "" : "  ", o.detail.c_str());
  if (o.status == "crash" || o.status == "timeout") {
    std::string last = LastLines(o.output, 8);
    if (!last.empty()) {
      std::printf("    last output:\n");
      Indent(last);
    }
  } else if (o.status != "pass") {
    Indent(o.output, true);
  }
  std::fflush(stdout);
}

struct Running {
  const TestInfo* test;
  Child child;
  std::string out;
};

// Prints the seed first so a run can be replayed, picks the tests, runs them as children at most
// a.jobs at a time, prints each outcome in the order children finish, then writes the optional
// JSON report and the totals. Returns 1 when any test failed, crashed or timed out.
int RunParent(const Args& a) {
  const Options& o = a.options;
  std::string self = SelfPath();
  std::printf("transit-validate %s, level %d, seed %llu\n", o.library.c_str(), o.level,
              static_cast<unsigned long long>(o.seed));
  std::printf("replay with: --level %d --seed %llu\n", o.level,
              static_cast<unsigned long long>(o.seed));
  std::fflush(stdout);

  std::vector<const TestInfo*> queue;
  std::vector<Outcome> outcomes;
  for (auto& t : AllTests()) {
    // With --only the level is ignored and only the named tests run; otherwise every test at or
    // below the chosen level runs.
    bool wanted = a.only.empty() ? t.level <= o.level : false;
    for (auto& name : a.only) wanted = wanted || name == t.name;
    if (!wanted) continue;
    auto skip = a.skip.find(t.name);
    if (skip != a.skip.end()) {
      // Skipped tests are reported at once and never started.
      Outcome out{&t, "skip", "skipped: " + skip->second, "", 0};
      PrintOutcome(out);
      outcomes.push_back(out);
      continue;
    }
    queue.push_back(&t);
  }

  std::vector<Running*> running;
  size_t next = 0;
  while (next < queue.size() || !running.empty()) {
    while (next < queue.size() && static_cast<int>(running.size()) < a.jobs) {
      // Freed once the child's outcome is recorded, or at once if it cannot be started.
      auto* r = new Running{queue[next++], {}, {}};
      r->out = TempFile(r->test->name);
      // Each child gets the parent's library, level and seed, so its result can be replayed from
      // the printed seed; the 9 passed to Start is the length of this array.
      std::string args[] = {o.library,
                            "--child",
                            r->test->name,
                            "--out",
                            r->out,
                            "--level",
                            std::to_string(o.level),
                            "--seed",
                            std::to_string(o.seed)};
      std::string error;
      // A start failure is recorded as a crash and the loop moves to the next queued test with the
      // slot still free.
      if (!r->child.Start(self, args, 9, r->out, error)) {
        Outcome out{r->test, "crash", "not started: " + error, "", 0};
        PrintOutcome(out);
        outcomes.push_back(out);
        delete r;
        continue;
      }
      running.push_back(r);
    }
    bool any = false;
    for (size_t i = 0; i < running.size();) {
      ChildEnd end;
      Running* r = running[i];
      // Poll returns false while the child runs within its time limit; i advances only then,
      // because a finished entry is erased and the next one slides into index i.
      if (!r->child.Poll(o.timeout_ms, end)) {
        ++i;
        continue;
      }
      any = true;
      // The output file is read before it is removed; end.millis is the time since Start.
      Outcome out{r->test, "", "", ReadFile(r->out), end.millis};
      std::remove(r->out.c_str());
      switch (end.kind) {
        case ChildEnd::kTimedOut:
          out.status = "timeout";
          out.detail = "no verdict within " + std::to_string(static_cast<long>(o.timeout_ms)) +
                       " ms: a hang";
          break;
        case ChildEnd::kCrashed:
          out.status = "crash";
          out.detail = "crashed: " + end.reason;
          break;
        case ChildEnd::kNotStarted:
          out.status = "crash";
          out.detail = end.reason;
          break;
        case ChildEnd::kExited:
          switch (end.exit_code) {
            case kChildPass:
              out.status = "pass";
              break;
            case kChildContract:
              out.status = "fail";
              break;
            case kChildRobustness:
              // Robustness findings are warnings below level 9.
              out.status = o.level >= 9 ? "fail" : "warn";
              break;
            case kChildSkip:
              out.status = "skip";
              break;
            default:
              out.status = "crash";
              out.detail =
                  "exited with code " + std::to_string(end.exit_code) + " without a verdict";
          }
      }
      PrintOutcome(out);
      outcomes.push_back(out);
      delete r;
      running.erase(running.begin() + static_cast<long>(i));
    }
    // Sleeps only when no child finished this round, so the loop does not spin while children run.
    if (!any) SleepMillis(2);
  }

  int passed = 0, failed = 0, skipped = 0, warned = 0;
  double slowest = 0;
  const char* slowest_name = "";
  for (auto& out : outcomes) {
    if (out.status == "pass") ++passed;
    // A warning counts both as passed and as a warning.
    if (out.status == "warn") ++passed, ++warned;
    if (out.status == "skip") ++skipped;
    // Crashes and time-outs count as failures; skipped tests count as neither.
    if (out.status == "fail" || out.status == "crash" || out.status == "timeout") ++failed;
    if (out.millis > slowest) slowest = out.millis, slowest_name = out.test->name;
  }

  if (!a.json.empty()) {
    // The report is written by hand: every string goes through JsonText, and the comma is left off
    // after the last test.
    std::ofstream json(a.json, std::ios::binary);
    json << "{\n  \"library\": " << JsonText(o.library) << ",\n  \"level\": " << o.level
         << ",\n  \"seed\": " << o.seed << ",\n  \"tests\": [\n";
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const Outcome& out = outcomes[i];
      json << "    {\"name\": " << JsonText(out.test->name)
           << ", \"group\": " << JsonText(out.test->group)
           << ", \"tag\": " << JsonText(TagName(out.test->tag))
           << ", \"status\": " << JsonText(out.status) << ", \"detail\": " << JsonText(out.detail)
           << ", \"output\": " << JsonText(out.output)
           << ", \"ms\": " << static_cast<long>(out.millis) << "}"
           << (i + 1 < outcomes.size() ? ",\n" : "\n");
    }
    json << "  ],\n  \"passed\": " << passed << ", \"failed\": " << failed
         << ", \"skipped\": " << skipped << ", \"warnings\": " << warned << "\n}\n";
    // The stream's state after all writes tells whether opening or writing failed.
    if (!json) std::printf("could not write %s\n", a.json.c_str());
  }

  if (*slowest_name) std::printf("slowest: %s, %.0f ms\n", slowest_name, slowest);
  if (warned) std::printf("%d warnings (robustness; failures at levels 9 and 10)\n", warned);
  std::printf("%d passed, %d failed", passed, failed);
  if (skipped) std::printf(", %d skipped", skipped);
  std::printf("\n");
  return failed ? 1 : 0;
}

}  // namespace

// The same binary acts as parent or child: with --child it runs one test and exits with its
// verdict code, otherwise it lists or runs tests. A parse error exits with 2 and the usage text.
int main(int argc, char** argv) {
  Args a;
  std::string error;
  if (!Parse(argc, argv, a, error)) {
    std::fprintf(stderr, "transit-validate: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (a.list) {
    for (auto& t : AllTests()) {
      std::printf("%-28s level %2d  %-10s %s\n", t.name, t.level, TagName(t.tag), t.about);
    }
    return 0;
  }
  if (!a.child.empty()) {
    // Output is redirected before anything else runs, so the plug-in's prints and a crash report
    // land in the file the parent reads.
    if (!a.out.empty()) RedirectOutput(a.out);
    InstallCrashReport();
    for (auto& t : AllTests()) {
      // QuickExit ends the process at once with the test's verdict, skipping static destructors.
      if (a.child == t.name) QuickExit(RunInChild(t, a.options));
    }
    // Reached only when the name matches no test; 2 is not a verdict, so the parent reports a
    // crash.
    QuickExit(2);
  }
#if defined(__SANITIZE_ADDRESS__)
  // Freed memory held in quarantine would look like growth to the resource rounds, and a
  // sanitizer's finding in a child is a crash: it aborts rather than exits.
  for (auto [name, extra] : {std::pair<const char*, const char*>{
                                 "ASAN_OPTIONS",
                                 "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:"
                                 "abort_on_error=1:handle_segv=0"},
                             {"UBSAN_OPTIONS", "abort_on_error=1"}}) {
    const char* given = std::getenv(name);
    // Appends to options the user already set, with ':' between them; set before RunParent so
    // every child inherits them.
    std::string options = std::string(given ? given : "") + (given && *given ? ":" : "") + extra;
    setenv(name, options.c_str(), 1);
  }
#endif
  // A clock-based seed, reduced modulo 10^9 to at most nine digits, is printed in the replay line
  // so the run can be repeated with --seed.
  if (!a.seed_given) {
    a.options.seed = static_cast<uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
  }
  return RunParent(a);
}
