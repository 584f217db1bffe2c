/*
 * Gives the validator its operating-system layer, with a Windows and a POSIX body for each
 * function: loading the plug-in library, starting a child copy of itself and polling it against a
 * deadline, redirecting a child's output to a file, reading memory and handle counts, and making a
 * host window for the plug-in's forms. A Child is started once and then polled until Poll returns
 * true; by then its process handle is closed or its pid reaped, and RunParent deletes it. On X11
 * the window functions share one connection opened on first use. PumpEvents drives the host's
 * event loop so posted page messages and the form's own events are handled.
 */
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <io.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef TRANSIT_VALIDATE_XCB
#include <xcb/xcb.h>
#endif
#ifdef TRANSIT_VALIDATE_GLIB
#include <glib.h>
#endif
#endif

#include "transit_host.h"

namespace validate {

// Steady clock, so readings are unaffected by changes to the wall clock; only differences between
// readings are used.
double NowMillis() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SleepMillis(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#ifdef _WIN32

namespace {
// UTF-8 to UTF-16 in two calls: the first returns the length needed, the second fills the buffer.
// Empty text returns at once.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}
// Quotes one argument the way CommandLineToArgvW splits it.
std::wstring Quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}
}  // namespace

bool Library::Open(const std::string& path, std::string& error) {
  // Closing first means opening again releases the library held before.
  Close();
  // The library's own folder is searched for its imports, as a host loading it by path does;
  // that needs a full path with backslashes.
  std::wstring wide = Wide(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  HMODULE module = LoadLibraryExW(
      wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) {
    error = "LoadLibraryExW failed with error " + std::to_string(GetLastError());
    return false;
  }
  handle_ = module;
  return true;
}

void* Library::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Library::Close() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

bool Child::Start(const std::string& self, const std::string* args, int count,
                  const std::string& out_path, std::string& error) {
  (void)out_path;
  // Built from quoted pieces so the child's argv splits back into exactly self and the count
  // arguments, spaces and quotes included.
  std::wstring line = Quote(Wide(self));
  for (int i = 0; i < count; ++i) line += L" " + Quote(Wide(args[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Without error dialogs: a crash ends the child at once with its exception code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    error = "CreateProcess failed with error " + std::to_string(GetLastError());
    return false;
  }
  // Only the process handle is kept; Poll closes it once the child has ended.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  started_ = NowMillis();
  return true;
}

bool Child::Poll(double deadline_ms, ChildEnd& end) {
  // A zero wait only checks whether the process has ended, without blocking.
  DWORD wait = WaitForSingleObject(process_, 0);
  end.millis = NowMillis() - started_;
  if (wait == WAIT_TIMEOUT) {
    if (end.millis < deadline_ms) return false;
    // Past the deadline the child is ended and given up to 5 s to go before its handle is closed.
    TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
    end.kind = ChildEnd::kTimedOut;
    return true;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  // Exception codes have their top two bits set, so any exit code from 0xC0000000 up, including
  // the code ReportCrash passes to TerminateProcess, is a crash; 0xC0000005 gives "exception
  // 0xC0000005 (access violation)". Lower codes are ordinary exit codes.
  if (code >= 0xC0000000u) {
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    end.kind = ChildEnd::kCrashed;
    end.reason = text;
    if (code == 0xC0000005u) end.reason += " (access violation)";
    if (code == 0xC00000FDu) end.reason += " (stack overflow)";
  } else {
    end.kind = ChildEnd::kExited;
    end.exit_code = static_cast<int>(code);
  }
  return true;
}

std::string SelfPath() {
  // 32768 wide characters is the longest path Windows allows, so the name is not cut short.
  std::vector<wchar_t> buffer(32768);
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return Narrow(std::wstring(buffer.data(), n));
}

std::string TempFile(const std::string& stem) {
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH, folder);
  // The process id and a counter that grows with each call keep names apart between concurrent
  // validators and within one run; the stem is the test name.
  static int counter = 0;
  return Narrow(folder) + "transit-validate-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter) + "-" + stem + ".txt";
}

void RedirectOutput(const std::string& path) {
  // Append mode keeps what the file already holds. stdout is made unbuffered so lines written
  // before a crash reach the file, and stderr's descriptor is pointed at the same file.
  FILE* file = _wfreopen(Wide(path).c_str(), L"a", stdout);
  if (!file) return;
  setvbuf(stdout, nullptr, _IONBF, 0);
  _dup2(_fileno(stdout), _fileno(stderr));
  setvbuf(stderr, nullptr, _IONBF, 0);
}

namespace {
// Runs for an exception no handler caught; it writes the code and address to stdout, which in a
// child is the output file, so the parent shows them under last output.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  std::printf("unhandled exception 0x%08lX at %p\n", static_cast<unsigned long>(code),
              info->ExceptionRecord->ExceptionAddress);
  std::fflush(stdout);
  // Ends the child with the exception's code, before any debugger is started for it.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void InstallCrashReport() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
}

// TerminateProcess ends the process without static destructors or the libraries' detach code, so
// nothing the plug-in does at unload runs after the verdict is fixed; ExitProcess is only a
// fallback.
void QuickExit(int code) {
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

// Memory is the first non-zero of private bytes, committed pagefile usage and working set; a field
// is left unset when its query fails or yields zero.
Resources ReadResources() {
  Resources r;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    // Wine leaves the private bytes at 0; its committed size stands in for them.
    SIZE_T bytes = counters.PrivateUsage    ? counters.PrivateUsage
                   : counters.PagefileUsage ? counters.PagefileUsage
                                            : counters.WorkingSetSize;
    if (bytes) r.memory_bytes = static_cast<int64_t>(bytes);
  }
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles) r.handles = handles;
  // GR_USEROBJECTS counts the process's USER objects, windows among them.
  r.windows = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  return r;
}

bool DisplayAvailable(std::string& reason) {
  // Under Wine a desktop needs an X display; on Windows itself there always is one.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Only Wine's ntdll exports wine_get_version, so finding it tells Wine from Windows.
  bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  if (wine && !std::getenv("DISPLAY")) {
    reason = "no display: DISPLAY is not set for Wine";
    return false;
  }
  return true;
}

namespace {
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}
}  // namespace

// Registers the class on each call; after the first, registration fails because the class exists
// and CreateWindowExW still uses it. The window is shown without taking focus and returned as an
// integer, 0 on failure, like the X11 window id.
uintptr_t CreateHostWindow() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HostWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TransitValidateHost";
  RegisterClassW(&window_class);
  HWND window =
      CreateWindowExW(0, L"TransitValidateHost", L"transit-validate host", WS_OVERLAPPEDWINDOW, 0,
                      0, 320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
  return reinterpret_cast<uintptr_t>(window);
}

void DestroyHostWindow(uintptr_t window) {
  if (window) DestroyWindow(reinterpret_cast<HWND>(window));
}

bool WindowOwnedBy(uintptr_t window, uintptr_t owner, std::string& detail) {
  // GW_OWNER gives the owner window, or null for an unowned one; detail names both handles whether
  // or not they match.
  HWND actual = GetWindow(reinterpret_cast<HWND>(window), GW_OWNER);
  char text[96];
  std::snprintf(text, sizeof text, "owner %p, host window %p", static_cast<void*>(actual),
                reinterpret_cast<void*>(owner));
  detail = text;
  return reinterpret_cast<uintptr_t>(actual) == owner;
}

bool WindowVisible(uintptr_t window, bool& known) {
  // known is false for a handle that is no longer a window, such as one the plug-in destroyed, so
  // a gone window is not taken for a hidden one.
  known = IsWindow(reinterpret_cast<HWND>(window)) != 0;
  return known && IsWindowVisible(reinterpret_cast<HWND>(window));
}

bool SendPageMessage(uintptr_t window, bool next) {
  // PostMessageW queues the message and returns at once; the window procedure runs only when the
  // queue is pumped, as PumpEvents does.
  return PostMessageW(reinterpret_cast<HWND>(window), PT_WM_PAGE, next ? PT_PAGE_NEXT : 1, 0);
}

// Drains every waiting message, then sleeps 5 ms, until the time is up; the do-while makes one
// pass even for 0 ms, so messages already posted are handled.
void PumpEvents(int millis) {
  double end = NowMillis() + millis;
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    SleepMillis(5);
  } while (NowMillis() < end);
}

#else  // POSIX

bool Library::Open(const std::string& path, std::string& error) {
  Close();
  // RTLD_NOW resolves every undefined symbol at load, so a missing import fails here with
  // dlerror's text rather than at a later call; RTLD_LOCAL keeps the plug-in's symbols from
  // resolving other libraries' references.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* text = dlerror();
    error = text ? text : "dlopen failed";
    return false;
  }
  return true;
}

void* Library::Symbol(const char* name) const {
  return dlsym(handle_, name);
}

void Library::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

bool Child::Start(const std::string& self, const std::string* args, int count,
                  const std::string& out_path, std::string& error) {
  (void)out_path;
  // argv is built before fork, so the child only calls setpgid, execv and _exit before its image
  // is replaced; the pointers refer to copies alive until execv.
  std::vector<std::string> copies(args, args + count);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork failed: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Its own process group, so that a time-out also ends what the plug-in started.
    setpgid(0, 0);
    // execv returns only on failure; 127 then becomes an exit code the parent reports as a crash
    // without a verdict.
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  // Set in both processes so the group exists whichever runs first; Poll's kill(-pid_) relies on
  // it.
  setpgid(pid, pid);
  pid_ = pid;
  started_ = NowMillis();
  return true;
}

bool Child::Poll(double deadline_ms, ChildEnd& end) {
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child still runs.
  pid_t done = waitpid(pid_, &status, WNOHANG);
  end.millis = NowMillis() - started_;
  if (done == 0) {
    if (end.millis < deadline_ms) return false;
    // The whole group is killed, then the pid itself in case it left the group; the blocking
    // waitpid reaps it.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    end.kind = ChildEnd::kTimedOut;
    return true;
  }
  // A death by signal is a crash, reported as text like "signal N (SIGNAME)"; sigabbrev_np gives
  // the name without its SIG prefix, or null for an unknown number.
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    end.kind = ChildEnd::kCrashed;
    const char* name = sigabbrev_np(sig);
    end.reason = "signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
  } else {
    end.kind = ChildEnd::kExited;
    end.exit_code = WEXITSTATUS(status);
  }
  return true;
}

std::string SelfPath() {
  std::vector<char> buffer(4096);
  // /proc/self/exe names the running binary; one byte of the buffer is held back, and an empty
  // string is returned when the link cannot be read.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::string TempFile(const std::string& stem) {
  // TMPDIR is used when set and non-empty, else /tmp; the pid and a per-call counter keep names
  // apart.
  const char* folder = std::getenv("TMPDIR");
  static int counter = 0;
  return std::string(folder && *folder ? folder : "/tmp") + "/transit-validate-" +
         std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + stem + ".txt";
}

void RedirectOutput(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  // Text still buffered for the old stdout is flushed before the descriptors change, so it does
  // not end up in the file.
  std::fflush(stdout);
  dup2(fd, 1);
  dup2(fd, 2);
  close(fd);
  // Unbuffered, so lines written just before a crash are already in the file.
  setvbuf(stdout, nullptr, _IONBF, 0);
}

// Nothing to install: a fatal signal ends the child and Poll reports the signal from its wait
// status.
void InstallCrashReport() {}

void QuickExit(int code) {
  std::fflush(stdout);
  // _exit skips atexit handlers and static destructors, the plug-in's included.
  _exit(code);
}

Resources ReadResources() {
  Resources r;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    long long size = 0, resident = 0;
    if (std::fscanf(statm, "%lld %lld", &size, &resident) == 2) {
      // statm's second field is the resident set in pages, so 1000 pages of 4096 bytes give
      // 4096000 bytes.
      r.memory_bytes = resident * sysconf(_SC_PAGESIZE);
    }
    std::fclose(statm);
  }
  if (DIR* fds = opendir("/proc/self/fd")) {
    int64_t count = 0;
    while (readdir(fds)) ++count;
    closedir(fds);
    r.handles = count;
  }
  return r;
}

bool DisplayAvailable(std::string& reason) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  reason = "no display: DISPLAY is not set";
  return false;
}

#ifdef TRANSIT_VALIDATE_XCB

// The host's side of the form on X11: a top-level window of the validator's own, the form's
// WM_TRANSIENT_FOR and map state, and the page message as a ClientMessage.
namespace {
// One connection shared by the window functions, opened on first use by Xcb and kept open.
xcb_connection_t* g_xcb = nullptr;

xcb_connection_t* Xcb() {
  if (!g_xcb) {
    g_xcb = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error check decides; a
    // failed one is dropped so a later call tries again.
    if (xcb_connection_has_error(g_xcb)) {
      xcb_disconnect(g_xcb);
      g_xcb = nullptr;
    }
  }
  return g_xcb;
}

xcb_atom_t Atom(const char* name) {
  // A round trip to the server; the reply is freed here, and XCB_ATOM_NONE stands for a failed
  // lookup.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      Xcb(), xcb_intern_atom(Xcb(), 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}
}  // namespace

uintptr_t CreateHostWindow() {
  xcb_connection_t* c = Xcb();
  if (!c) return 0;
  // The first screen's root is the parent and no window attributes are set; the flush sends the
  // requests before the id is returned.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(c, window);
  xcb_flush(c);
  return window;
}

void DestroyHostWindow(uintptr_t window) {
  if (!window || !Xcb()) return;
  xcb_destroy_window(Xcb(), static_cast<xcb_window_t>(window));
  xcb_flush(Xcb());
}

bool WindowOwnedBy(uintptr_t window, uintptr_t owner, std::string& detail) {
  if (!Xcb()) {
    detail = "no X connection";
    // Without a connection nothing can be checked, so true is returned with that reason in detail.
    return true;
  }
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(Xcb(),
                             xcb_get_property(Xcb(), 0, static_cast<xcb_window_t>(window),
                                              XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                             nullptr);
  uint32_t parent = 0;
  // WM_TRANSIENT_FOR holds one 32-bit window id; when the property is absent parent stays 0, which
  // matches only an owner of 0.
  if (reply && xcb_get_property_value_length(reply) >= 4) {
    memcpy(&parent, xcb_get_property_value(reply), 4);
  }
  free(reply);
  detail = "WM_TRANSIENT_FOR " + std::to_string(parent) + ", host window " + std::to_string(owner);
  return parent == owner;
}

bool WindowVisible(uintptr_t window, bool& known) {
  known = false;
  if (!Xcb()) return false;
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
      Xcb(), xcb_get_window_attributes(Xcb(), static_cast<xcb_window_t>(window)), nullptr);
  if (!reply) return false;
  known = true;
  // Any state but unmapped counts as visible, including a window mapped under an unmapped parent.
  bool viewable = reply->map_state != XCB_MAP_STATE_UNMAPPED;
  free(reply);
  return viewable;
}

bool SendPageMessage(uintptr_t window, bool next) {
  if (!Xcb()) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = Atom(PT_PAGE_MESSAGE_ATOM);
  event.data.data32[0] = next ? PT_PAGE_NEXT : 1;
  // With an empty event mask the server delivers the event to the client that created the window.
  xcb_send_event(Xcb(), 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(Xcb());
  return true;
}

#else

// Without xcb the form gets no owner window, and its ownership, visibility and page message
// are not checked.
uintptr_t CreateHostWindow() {
  return 0;
}
void DestroyHostWindow(uintptr_t) {}
bool WindowOwnedBy(uintptr_t, uintptr_t, std::string& detail) {
  detail = "not checked without xcb";
  // True, so ownership is never reported as wrong without xcb.
  return true;
}
bool WindowVisible(uintptr_t, bool& known) {
  known = false;
  return false;
}
bool SendPageMessage(uintptr_t, bool) {
  // false tells the caller no message was sent.
  return false;
}

#endif

#ifdef TRANSIT_VALIDATE_GLIB
// The host's loop: the plug-in's forms run their events in the default GLib main context.
void PumpEvents(int millis) {
  // g_main_context_iteration with FALSE does not block; the inner loop runs until nothing is
  // pending, then the outer loop sleeps 5 ms until the time is up.
  double end = NowMillis() + millis;
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    SleepMillis(5);
  } while (NowMillis() < end);
}
#else
void PumpEvents(int millis) {
  // Without GLib there is no loop to drive, so the time is only waited out.
  SleepMillis(millis);
}
#endif

#endif

}  // namespace validate
