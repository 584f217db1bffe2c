#include "log/log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ini.h>
#endif

#include <memory>
#include <mutex>
#include <string>

#include "base/cp1251.h"
#include "log/uni_log.h"
#include "platform/platform.h"

namespace transit {
namespace {

// The open log and the observer. A writer takes its own reference, so CloseLog never frees a
// log under a write that is still running; the last writer frees it then.
std::mutex g_mutex;
#ifdef _WIN32
// Statics of a DLL are destroyed at process detach, under the loader lock, where the logging
// client must be neither finalised nor unloaded: a log that PT_Finalize never closed is left to
// the process's end.
std::shared_ptr<tUniLog>& g_log = *new std::shared_ptr<tUniLog>;
#else
std::shared_ptr<tUniLog> g_log;
#endif
std::shared_ptr<const LogObserver> g_observer;

std::shared_ptr<tUniLog> CurrentLog() {
  std::lock_guard lock(g_mutex);
  return g_log;
}

#ifdef _WIN32

// The value in the settings file, or empty when the file, the section or the key is missing. The
// file is read by the system's profile reader; its value comes back as CP1251, as the client
// takes it.
std::string ReadSetting(const std::string& file, std::string_view section, std::string_view key) {
  const std::wstring wide_file = platform::Widen(file);
  const std::wstring wide_section = platform::Widen(section);
  const std::wstring wide_key = platform::Widen(key);
  std::wstring buffer(256, L'\0');
  for (;;) {
    const DWORD n =
        GetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), L"", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), wide_file.c_str());
    // n == size - 1 means the value was cut to the buffer.
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (buffer.empty()) return {};
  const int size = WideCharToMultiByte(1251, 0, buffer.data(), static_cast<int>(buffer.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string value(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(1251, 0, buffer.data(), static_cast<int>(buffer.size()), value.data(), size,
                        nullptr, nullptr);
  }
  return value;
}

#else

struct SettingLookup {
  std::string_view section;
  std::string_view key;
  std::string value;
  bool found = false;
};

// Section and key names ignore letter case, as in the host's settings; the first entry wins.
int OnSetting(void* user, const char* section, const char* key, const char* value) {
  auto* lookup = static_cast<SettingLookup*>(user);
  if (!lookup->found && SameText(section, lookup->section) && SameText(key, lookup->key)) {
    lookup->value = value;
    lookup->found = true;
  }
  return 1;
}

// The value in the settings file, or empty when the file, the section or the key is missing.
std::string ReadSetting(const std::string& file, std::string_view section, std::string_view key) {
  SettingLookup lookup{section, key, {}, false};
  ini_parse(file.c_str(), &OnSetting, &lookup);
  return lookup.value;
}

#endif

// The folder that receives the log folder: beside the host executable when this process can
// write there, else the host's folder in the user's state folder. When neither takes it, the
// executable's folder stays, and the log goes on without files as it always has.
std::string LogBaseFolder(const std::string& host_path) {
  const std::string host_folder(platform::FolderOf(host_path));
  if (platform::CanCreateIn(host_folder + std::string(kLogFolder))) return host_folder;
  const std::string_view host_name = platform::FileNameOf(host_path);
  const std::string state = platform::UserStateFolder();
  if (host_name.empty() || state.empty()) return host_folder;
  const std::string user_folder = state + std::string(host_name) + platform::kFolderSeparator;
  return platform::CanCreateIn(user_folder + std::string(kLogFolder)) ? user_folder : host_folder;
}

// The host's settings file: the executable's path with ".ini"; when that file is missing, the
// file of the same name in the host's folder in the user's settings folder.
std::string SettingsFile(const std::string& host_path) {
  if (host_path.empty()) return {};
  const std::string beside = platform::WithExtension(host_path, ".ini");
  if (platform::Exists(beside)) return beside;
  const std::string_view host_name = platform::FileNameOf(host_path);
  const std::string config = platform::UserConfigFolder();
  if (host_name.empty() || config.empty()) return beside;
  return config + std::string(host_name) + platform::kFolderSeparator +
         std::string(platform::FileNameOf(beside));
}

std::unique_ptr<tUniLog> CreateLog() {
  const std::string host_path = platform::ExecutablePath();
  const std::string module_name(platform::FileNameOf(platform::ModulePath()));
  if (module_name.empty()) return nullptr;
  const std::string pattern = HourlyLogPattern(LogBaseFolder(host_path), module_name);
  const std::string settings = SettingsFile(host_path);
  const std::string init_string =
      settings.empty() ? std::string() : ReadSetting(settings, "Debug", module_name);
  return std::make_unique<tUniLog>(pattern, init_string, host_path, module_name);
}

// Runs one write on the open log; an error raised on the way becomes false.
template <typename WriteFn>
bool WriteLine(const std::shared_ptr<tUniLog>& log, WriteFn write) {
  if (!log) return false;
  try {
    return write(*log);
  } catch (...) {
    return false;
  }
}

}  // namespace

void OpenLog() {
  std::lock_guard lock(g_mutex);
  if (g_log) return;
  try {
    g_log = CreateLog();
  } catch (...) {
    g_log.reset();
  }
}

void CloseLog() {
  std::shared_ptr<tUniLog> log;
  {
    std::lock_guard lock(g_mutex);
    log.swap(g_log);
  }
  // The client's finalisation runs here, outside the lock, unless a write still holds the log.
  log.reset();
}

bool IsLogOpen() {
  std::lock_guard lock(g_mutex);
  return g_log != nullptr;
}

bool LogMessage(std::string_view message) {
  std::shared_ptr<tUniLog> log;
  std::shared_ptr<const LogObserver> observer;
  {
    std::lock_guard lock(g_mutex);
    log = g_log;
    observer = g_observer;
  }
  if (!log) return false;
  if (observer) {
    try {
      (*observer)(message);
    } catch (...) {
      // An observer's failure is not the log's.
    }
  }
  return WriteLine(log, [&](tUniLog& l) { return l.Write(message); });
}

bool LogMessageTo(std::string_view message, std::string_view category) {
  return WriteLine(CurrentLog(), [&](tUniLog& log) { return log.WriteTo(message, category); });
}

bool LogRaw(std::string_view message) {
  return WriteLine(CurrentLog(), [&](tUniLog& log) { return log.WriteRaw(message); });
}

void SetLogObserver(LogObserver observer) {
  auto shared = observer ? std::make_shared<const LogObserver>(std::move(observer)) : nullptr;
  std::lock_guard lock(g_mutex);
  g_observer = std::move(shared);
}

}  // namespace transit
