// Test helpers for what depends on the user: environment variables set for one test, and a piece
// of a test run as an ordinary user, so that folder permissions bind as they do for the people
// who run hosts. The tests may run as root, whom permission bits do not stop: then the piece runs
// in a child process that has dropped to the user "nobody" (65534).
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace transit::testing {

// Sets (or, given nullopt, unsets) a variable and restores its former state when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

inline constexpr uid_t kNobody = 65534;

// Runs fn in a child process, as "nobody" when the test runs as root, and answers its exit
// status: fn's answer (0..124), 125 when the child could not drop its rights, 126 when fn threw,
// -1 when no child ran. Whatever the child must reach needs rights for "nobody" too.
inline int RunAsOrdinaryUser(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // _exit: the child must not run the parent's exit handlers (the test runner's, the leak
    // checker's).
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    int answer = 126;
    try {
      answer = fn();
    } catch (...) {
    }
    _exit(answer);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace transit::testing
