// The Win32 services. Paths are UTF-8 in the plug-in and UTF-16 at every call, so names outside
// the ANSI code page (a Cyrillic user or folder name on any system locale) work.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace transit::platform {
namespace {

std::mutex g_executable_mutex;
std::string g_executable_override;

// GetModuleFileNameW cuts the name to the buffer without saying how long it is, so the buffer
// grows until the name fits with room to spare.
std::string ModuleFileName(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return Narrow(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The value of an environment variable as a folder ending with '\', or empty.
std::string EnvironmentFolder(const wchar_t* variable) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetEnvironmentVariableW(variable, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);
  }
  std::string folder = Narrow(buffer);
  if (kFolderSeparators.find(folder.back()) == std::string_view::npos) {
    folder += kFolderSeparator;
  }
  return folder;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Length of the path's root, which is never created: "C:\", "\\server\share\" or a leading
// separator; 0 for a relative path.
std::size_t RootLength(std::string_view path) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && path[1] == ':') {
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share\ : the root ends after the share's name.
    std::size_t at = 2;
    for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
      while (at < path.size() && !is_separator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), n,
                        nullptr, nullptr);
  }
  return narrow;
}

std::string ExecutablePath() {
  {
    std::lock_guard lock(g_executable_mutex);
    if (!g_executable_override.empty()) return g_executable_override;
  }
  return ModuleFileName(nullptr);
}

void SetExecutablePath(std::string path) {
  std::lock_guard lock(g_executable_mutex);
  g_executable_override = std::move(path);
}

std::string ModulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ModulePath), &module)) {
    return {};
  }
  return ModuleFileName(module);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Library::Library(const std::string& name) {
  const std::wstring wide = Widen(name);
  // A bare name is looked for in the system folders and the executable's folder only: a DLL
  // planted in the current folder is never loaded.
  const DWORD flags = FileNameOf(name).size() == name.size()
                          ? LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR
                          : LOAD_WITH_ALTERED_SEARCH_PATH;
  handle_ = LoadLibraryExW(wide.c_str(), nullptr, flags);
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  // A FARPROC is a function pointer; the caller casts it back to the entry point's type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Library::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

std::string UserStateFolder() {
  return EnvironmentFolder(L"LOCALAPPDATA");
}

std::string UserConfigFolder() {
  return EnvironmentFolder(L"APPDATA");
}

bool CanCreateIn(const std::string& folder) {
  // Creating the folder or an entry in it needs the same right on its deepest existing folder,
  // so a probe folder is made and removed there.
  std::string path = folder;
  const std::size_t root = RootLength(path);
  while (path.size() > root && path.size() > 1 &&
         kFolderSeparators.find(path.back()) != std::string_view::npos) {
    path.pop_back();
  }
  if (path.empty()) path = ".";
  for (;;) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
      break;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || path == "." ||
        path.size() <= root) {
      return false;
    }
    const std::string_view parent = FolderOf(path);
    if (parent.empty()) {
      path = ".";
    } else {
      path.resize(parent.size() > root ? parent.size() - 1 : parent.size());
    }
  }
  if (kFolderSeparators.find(path.back()) == std::string_view::npos) path += kFolderSeparator;
  const std::wstring probe_base = Widen(path + ".probe-") + std::to_wstring(GetCurrentProcessId());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring probe = probe_base + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(probe.c_str(), nullptr)) {
      RemoveDirectoryW(probe.c_str());
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return true;
  const std::size_t root = RootLength(path);
  // Each prefix ending before a separator is a parent; the whole path is the folder itself.
  for (std::size_t end = root + 1; end <= path.size(); ++end) {
    if (end < path.size() && kFolderSeparators.find(path[end]) == std::string_view::npos) {
      continue;
    }
    const std::wstring prefix = Widen(path.substr(0, end));
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      // An existing folder can also answer "access denied" (a drive's root, for instance).
      if (!IsFolder(prefix)) return false;
    }
  }
  return IsFolder(Widen(path));
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  // Append-only access makes each write land at the file's end in one piece, whoever else has
  // the file open for appending too (another thread, or a second host beside this one).
  HANDLE file =
      CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(written);
  }
  if (!CloseHandle(file)) ok = false;
  return ok;
}

}  // namespace transit::platform
