// Path pieces that are the same text work on every system, and what a loaded library handle
// does the same way on each.
#include <array>
#include <utility>

#include "base/cp1251.h"
#include "platform/platform.h"

namespace transit::platform {

std::string_view FileNameOf(std::string_view path) {
  const auto separator = path.find_last_of(kFolderSeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view FolderOf(std::string_view path) {
  const auto separator = path.find_last_of(kFolderSeparators);
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  const std::string_view name = FileNameOf(path);
  const auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  const std::size_t keep =
      path.size() - name.size() + (dot == std::string_view::npos || dot == 0 ? name.size() : dot);
  return std::string(path.substr(0, keep)) + std::string(extension);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // Windows opens a device for these names, whatever the extension.
  static constexpr std::array<std::string_view, 22> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string_view device : kDevices) {
    if (SameText(stem, device)) return false;
  }
  return true;
}

// The library handle's ownership; opening and closing are each system's own.
Library::~Library() {
  Close();
}

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace transit::platform
