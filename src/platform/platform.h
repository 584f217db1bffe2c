// The few operating-system services the plug-in needs: where the host executable and this module
// live, the user's own folders, loading a library, creating folders and appending to a file.
// POSIX (Linux) and Win32. Paths are UTF-8 strings on both; on Windows they become UTF-16 at
// every system call and folders are separated by '\' or '/'. Every function reports failure by
// its answer and never throws an error of its own.
#pragma once

#include <string>
#include <string_view>

namespace transit::platform {

// Full path of the host executable (/proc/self/exe; GetModuleFileNameW of the process on
// Windows), or the path set by SetExecutablePath. Empty when neither is known.
[[nodiscard]] std::string ExecutablePath();
// Replaces the host executable's path for tests and for the reference host, which thereby moves
// everything that lives next to the executable (the log folder, the settings file). An empty
// path restores the running program's.
void SetExecutablePath(std::string path);

// Full path of the module that contains this code: the plug-in's shared library, or the
// executable when the code is linked into it statically. Empty when it cannot be found.
[[nodiscard]] std::string ModulePath();

// The folder separators: '/' on Linux; '\\' and '/' on Windows, where the system's own is '\\'.
#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "\\/";
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr std::string_view kFolderSeparators = "/";
inline constexpr char kFolderSeparator = '/';
#endif

// The part of a path after its last separator, and the part up to and including it.
[[nodiscard]] std::string_view FileNameOf(std::string_view path);
[[nodiscard]] std::string_view FolderOf(std::string_view path);
// The path with the extension of its file name replaced (or added): "C:\Host\host.exe" with
// ".ini" gives "C:\Host\host.ini".
[[nodiscard]] std::string WithExtension(std::string_view path, std::string_view extension);
// True when the name can stand as one file name in a folder on either system: not empty, no
// folder separator of either system, no ':' or other character Windows refuses, no control
// character, not "." or "..", no trailing dot or blank, and not a Windows device name (CON, NUL,
// COM1, ... with or without an extension).
[[nodiscard]] bool IsPlainFileName(std::string_view name);
// True when the path names an existing file or folder.
[[nodiscard]] bool Exists(const std::string& path);

#ifdef _WIN32
// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view utf16);
#endif

// A loaded shared library, unloaded when the object goes.
//
//   platform::Library lib("libfoo.so");
//   if (auto* f = reinterpret_cast<Fn*>(lib.Symbol("Foo"))) f();
class Library {
 public:
  Library() = default;
  // Loads through the system's library search when the name has no folder, else from that path.
  // On Windows the search covers the system folders and the executable's folder, not the
  // current folder.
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

// The user's folders for state (logs) and for settings, each ending with a separator. Linux:
// $XDG_STATE_HOME, else ~/.local/state, and $XDG_CONFIG_HOME, else ~/.config; a variable that is
// unset, empty or not an absolute path counts as unset; empty when the home folder is unknown as
// well. Windows: %LOCALAPPDATA% and %APPDATA%; empty when the variable is unset or empty.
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
