// The log classes behind OpenLog and LogMessage. Each derives from the one before:
//
//   tCustomLog             a lock and the abstract Write
//   tFileLog               appends lines to a file named at construction
//   tTimeSeparatedFileLog  rebuilds the file name from a date-time pattern at every write
//   tUniLog                hands lines to the optional logging client, the file taking those
//                          the client does not
//
// Lines come in CP1251 and the client takes them as they came. The files get them in UTF-8 on
// Linux, as text files are there, and as they came (CP1251) on Windows. A file line is cut to at
// most kMaxLineBytes bytes, on Linux between characters, losing its line end. A category that is
// not a plain file name (platform::IsPlainFileName) is refused, never joined into a path.
// Writes answer false when nothing was written and never throw errors of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "log/log_client.h"
#include "platform/platform.h"

namespace transit {

// File name of the logging client library, found through the system's library search or else
// in the host executable's folder.
#ifdef _WIN32
inline constexpr std::string_view kLogClientLibrary = "LogClient.dll";
#else
inline constexpr std::string_view kLogClientLibrary = "libLogClient.so";
#endif
// The initialisation number passed to the client.
inline constexpr int kLogClientInitValue = 500;
inline constexpr std::size_t kMaxLineBytes = 8191;
// The folder that holds the day folders.
inline constexpr std::string_view kLogFolder = "Logs";

class tCustomLog {
 public:
  tCustomLog() = default;
  virtual ~tCustomLog() = default;
  tCustomLog(const tCustomLog&) = delete;
  tCustomLog& operator=(const tCustomLog&) = delete;

  // One line: the local time "HH:NN:SS.ZZZ ", the message, CR LF.
  virtual bool Write(std::string_view msg) = 0;

 protected:
  // Serialises the file writes: the file name, the folder and the append. Recursive so that the
  // public GetFileName can be called while a write holds it.
  std::recursive_mutex lock_;
};

class tFileLog : public tCustomLog {
 public:
  explicit tFileLog(std::string file_name) : file_name_(std::move(file_name)) {}

  bool Write(std::string_view msg) override;
  // The file the next line goes to; empty when there is none.
  virtual std::string GetFileName();
  // Like Write, into the category's file: the log file's folder, the category, "_" and the log
  // file's own name. An empty category means the log file itself.
  virtual bool WriteTo(std::string_view msg, std::string_view category);
  // The message and CR LF, without the time prefix.
  virtual bool WriteRaw(std::string_view msg);
  virtual bool WriteRawTo(std::string_view msg, std::string_view category);

 protected:
  std::string file_name_;

 private:
  bool Append(bool with_time, std::string_view msg, std::string_view category);
};

class tTimeSeparatedFileLog : public tFileLog {
 public:
  // The pattern is a FormatDateTime pattern whose result is the full file name.
  explicit tTimeSeparatedFileLog(std::string pattern)
      : tFileLog(std::string()), pattern_(std::move(pattern)) {}

  // Formats the pattern with the current time and creates the file's folder; empty when the
  // folder cannot be created.
  std::string GetFileName() override;

  const std::string& Pattern() const { return pattern_; }

 private:
  std::string pattern_;
};

class tUniLog : public tTimeSeparatedFileLog {
 public:
  // Loads the logging client when init_string is not empty. host_path is the host executable's
  // full path: its file name goes with every client line and its folder is where the client is
  // looked for second. module_name is the plug-in's file name.
  tUniLog(std::string pattern, std::string_view init_string, std::string_view host_path,
          std::string module_name);
  // Finalises and unloads the client.
  ~tUniLog() override;

  bool Write(std::string_view msg) override;
  bool WriteTo(std::string_view msg, std::string_view category) override;
  bool WriteRaw(std::string_view msg) override;
  bool WriteRawTo(std::string_view msg, std::string_view category) override;

  [[nodiscard]] bool HasClient() const { return message_ != nullptr; }
  // The client's last answer, to initialisation or to a line.
  [[nodiscard]] bool LastClientResult() const { return last_client_result_; }

 private:
  void LoadClient(std::string_view init_string, std::string_view host_folder);
  // True when the client took the line.
  bool SendToClient(bool with_time, std::string_view msg, std::string_view category);

  std::string host_name_;
  std::string module_name_;
  platform::Library client_;
  LogClientInitialize initialize_ = nullptr;
  LogClientFinalize finalize_ = nullptr;
  LogClientMessage message_ = nullptr;
  // Written by concurrent client calls, which are not serialised.
  std::atomic<bool> last_client_result_{false};
};

// The file-name pattern of the process-wide log: under "Logs/" in base_folder (which ends with a
// separator), one folder per day "YYYY_MM_DD", one file per hour "HH_<module_name>.log", with the
// system's separator ('\' on Windows). The folder and the module name stay literal whatever
// characters they hold.
[[nodiscard]] std::string HourlyLogPattern(std::string_view base_folder,
                                           std::string_view module_name);

}  // namespace transit
