// Test helpers for the Windows tests: a fresh folder under the user's temporary folder, removed
// afterwards, and environment variables set for one test. Paths are UTF-8, as in the plug-in.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace transit::testing {

// A std::filesystem path from a UTF-8 path (never through the ANSI code page).
inline std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(platform::Widen(utf8));
}

class TempFolder {
 public:
  TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, buffer);
    static int counter = 0;
    path_ = platform::Narrow(buffer) + "transit_test_" + std::to_string(GetCurrentProcessId()) +
            "_" + std::to_string(++counter) + "\\";
    std::filesystem::create_directories(FsPath(path_));
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(FsPath(path_), error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending with '\'.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Sets (or, given nullopt, removes) a variable and restores its former state when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::optional<std::string>& value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(name, value ? platform::Widen(*value).c_str() : nullptr);
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace transit::testing
