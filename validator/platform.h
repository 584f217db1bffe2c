// The few operating-system services the validator needs: loading a library, starting itself
// again as a child with a time limit, and reading the process's resource counters.
#pragma once

#include <cstdint>
#include <string>

namespace validate {

// A library loaded the way a host loads it; the three exports looked up by their plain names.
class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() { Close(); }

  // False with a reason in `error` when the file does not load.
  [[nodiscard]] bool Open(const std::string& path, std::string& error);
  void* Symbol(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// How a child ended.
struct ChildEnd {
  enum Kind { kExited, kCrashed, kTimedOut, kNotStarted } kind = kNotStarted;
  int exit_code = 0;   // kExited
  std::string reason;  // kCrashed: the signal or exception; kNotStarted: why
  double millis = 0;
};

// A running child: this program started again with `args`, its output going to `out_path`.
class Child {
 public:
  [[nodiscard]] bool Start(const std::string& self, const std::string* args, int count,
                           const std::string& out_path, std::string& error);
  // True once the child has ended; then `end` says how. Kills it past `deadline_ms`.
  bool Poll(double deadline_ms, ChildEnd& end);

 private:
  double started_ = 0;
#ifdef _WIN32
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
};

std::string SelfPath();
std::string TempFile(const std::string& stem);
double NowMillis();
void SleepMillis(int ms);
// Makes stdout and stderr go to `path` (appending), unbuffered.
void RedirectOutput(const std::string& path);
// Makes a crash end the child at once with its signal or exception code (no debugger, no
// error box).
void InstallCrashReport();
// Ends the child at once with `code`, skipping exit handlers (a leak checker's report at exit
// would hide the verdict).
[[noreturn]] void QuickExit(int code);

// Counters for the resource rounds.
struct Resources {
  int64_t memory_bytes = -1;  // resident (Linux) or private (Windows) bytes
  int64_t handles = -1;       // open descriptors or kernel handles
  int64_t windows = -1;       // user objects (Windows)
};
Resources ReadResources();

// Whether forms can be shown: a display here, with the reason when not.
bool DisplayAvailable(std::string& reason);

// A top-level host window to own the plug-in's forms, and queries about a form's window.
uintptr_t CreateHostWindow();
void DestroyHostWindow(uintptr_t window);
bool WindowOwnedBy(uintptr_t window, uintptr_t owner, std::string& detail);
bool WindowVisible(uintptr_t window, bool& known);
bool SendPageMessage(uintptr_t window, bool next);
void PumpEvents(int millis);

}  // namespace validate
