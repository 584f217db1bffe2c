// The few operating-system services the plug-in needs: where the host executable and this module
// live, the user's own folders, loading a library, creating folders and appending to a file.
// Linux only. Every function reports failure by its answer and never throws an error of its own.
#pragma once

#include <string>
#include <string_view>

namespace transit::platform {

// Full path of the host executable: /proc/self/exe, or the path set by SetExecutablePath.
// Empty when neither is known.
[[nodiscard]] std::string ExecutablePath();
// Replaces the host executable's path for tests and for the reference host, which thereby moves
// everything that lives next to the executable (the log folder, the settings file). An empty
// path restores /proc/self/exe.
void SetExecutablePath(std::string path);

// Full path of the module that contains this code: the plug-in's shared library, or the
// executable when the code is linked into it statically. Empty when it cannot be found.
[[nodiscard]] std::string ModulePath();

// The part of a path after its last '/', and the part up to and including it.
[[nodiscard]] std::string_view FileNameOf(std::string_view path);
[[nodiscard]] std::string_view FolderOf(std::string_view path);

// A loaded shared library, unloaded when the object goes.
//
//   platform::Library lib("libfoo.so");
//   if (auto* f = reinterpret_cast<Fn*>(lib.Symbol("Foo"))) f();
class Library {
 public:
  Library() = default;
  // Loads through the system's library search when the name has no '/', else from that path.
  explicit Library(const std::string& name);
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }
  // Address of an exported symbol; nullptr when the library lacks it or is not loaded.
  [[nodiscard]] void* Symbol(const char* name) const;
  // Unloads now; the object is then empty.
  void Close();

 private:
  void* handle_ = nullptr;
};

// The user's folders for state (logs) and for settings, each ending with '/': $XDG_STATE_HOME,
// else ~/.local/state, and $XDG_CONFIG_HOME, else ~/.config. A variable that is unset, empty or
// not an absolute path counts as unset. Empty when the home folder is unknown as well.
[[nodiscard]] std::string UserStateFolder();
[[nodiscard]] std::string UserConfigFolder();

// True when this process can create entries in the folder or, while it is missing, can create it
// with its missing parents. Tried for real, so it holds for root and for read-only file systems
// alike; nothing is left behind.
[[nodiscard]] bool CanCreateIn(const std::string& folder);

// Creates a folder with every missing parent. True when the folder exists afterwards; an empty
// path names the current folder and succeeds.
[[nodiscard]] bool CreateFolders(const std::string& path);

// Appends bytes to a file, creating it when missing. The bytes go down in one write on a file
// opened for appending, so what several threads or processes append does not interleave.
[[nodiscard]] bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace transit::platform
