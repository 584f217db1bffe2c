#include "platform/platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace transit::platform {
namespace {

std::mutex g_executable_mutex;
std::string g_executable_override;

std::string ReadLink(const char* link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link, buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

struct ModuleSearch {
  std::uintptr_t address = 0;
  std::string path;
  bool found = false;
};

// Finds the loaded object one of whose segments holds the address. The main program has an empty
// name there, so its path comes from /proc/self/exe.
int FindModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) {
      const char* name = info->dlpi_name;
      search->path =
          (name != nullptr && name[0] != '\0') ? std::string(name) : ReadLink("/proc/self/exe");
      search->found = true;
      return 1;
    }
  }
  return 0;
}

// The home folder: $HOME, else the user database's entry for this user.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return (found != nullptr && found->pw_dir != nullptr) ? std::string(found->pw_dir)
                                                        : std::string();
}

// The folder named by an XDG variable, else the default under the home folder.
std::string UserFolder(const char* variable, const char* default_under_home) {
  std::string folder;
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') {
    folder = value;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    folder = home;
    if (folder.back() != '/') folder += '/';
    folder += default_under_home;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ExecutablePath() {
  {
    std::lock_guard lock(g_executable_mutex);
    if (!g_executable_override.empty()) return g_executable_override;
  }
  return ReadLink("/proc/self/exe");
}

void SetExecutablePath(std::string path) {
  std::lock_guard lock(g_executable_mutex);
  g_executable_override = std::move(path);
}

std::string ModulePath() {
  ModuleSearch search;
  search.address = reinterpret_cast<std::uintptr_t>(&ModulePath);
  dl_iterate_phdr(&FindModule, &search);
  return search.found ? search.path : std::string();
}

Library::Library(const std::string& name) : handle_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

void* Library::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void Library::Close() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

std::string UserStateFolder() {
  return UserFolder("XDG_STATE_HOME", ".local/state");
}

std::string UserConfigFolder() {
  return UserFolder("XDG_CONFIG_HOME", ".config");
}

bool CanCreateIn(const std::string& folder) {
  // Creating the folder or an entry in it needs the same right on its deepest existing folder,
  // so a probe folder is made and removed there.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) path = ".";
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      break;
    }
    if (errno != ENOENT || path == "." || path == "/") return false;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      path = ".";
    } else {
      path.resize(slash == 0 ? 1 : slash);
    }
  }
  std::string probe = path + (path.back() == '/' ? "" : "/") + ".probe-XXXXXX";
  if (mkdtemp(probe.data()) == nullptr) return false;
  rmdir(probe.c_str());
  return true;
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return true;
  // Each prefix ending before a '/' is a parent; the whole path is the folder itself.
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  // A regular file takes the whole buffer in one write; the loop only covers a full disk or a
  // signal cutting it short.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace transit::platform
