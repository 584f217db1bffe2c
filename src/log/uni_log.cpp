#include "log/uni_log.h"

#include <string>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"

namespace transit {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string TimePrefix() {
  return FormatDateTime("hh:nn:ss.zzz ", Now());
}

}  // namespace

// ---- tFileLog ----

bool tFileLog::Write(std::string_view msg) {
  return Append(true, msg, {});
}

std::string tFileLog::GetFileName() {
  std::lock_guard lock(lock_);
  return file_name_;
}

bool tFileLog::WriteTo(std::string_view msg, std::string_view category) {
  return Append(true, msg, category);
}

bool tFileLog::WriteRaw(std::string_view msg) {
  return Append(false, msg, {});
}

bool tFileLog::WriteRawTo(std::string_view msg, std::string_view category) {
  return Append(false, msg, category);
}

bool tFileLog::Append(bool with_time, std::string_view msg, std::string_view category) {
  std::lock_guard lock(lock_);
  std::string name = GetFileName();
  if (name.empty()) return false;
  if (!category.empty()) {
    if (!platform::IsPlainFileName(category)) return false;
    const std::string_view file = platform::FileNameOf(name);
    name = std::string(platform::FolderOf(name)) + std::string(category) + "_" + std::string(file);
  }
  std::string line = with_time ? TimePrefix() : std::string();
  line.append(msg).append(kLineEnd);
  if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
#ifdef _WIN32
  // The bytes as they came: CP1251, the system's own code page for this text.
  return platform::AppendToFile(name, line);
#else
  // The file is UTF-8, as text files are on Linux. A character takes at least one byte there, so
  // only the bytes that can reach the file are converted; a cut falls between characters.
  std::string text = Cp1251ToUtf8(line);
  if (text.size() > kMaxLineBytes) {
    std::size_t cut = kMaxLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return platform::AppendToFile(name, text);
#endif
}

// ---- tTimeSeparatedFileLog ----

std::string tTimeSeparatedFileLog::GetFileName() {
  std::lock_guard lock(lock_);
  std::string name = FormatDateTime(pattern_, Now());
  file_name_ = platform::CreateFolders(std::string(platform::FolderOf(name))) ? std::move(name)
                                                                              : std::string();
  return file_name_;
}

// ---- tUniLog ----

tUniLog::tUniLog(std::string pattern, std::string_view init_string, std::string_view host_path,
                 std::string module_name)
    : tTimeSeparatedFileLog(std::move(pattern)),
      host_name_(platform::FileNameOf(host_path)),
      module_name_(std::move(module_name)) {
  if (!init_string.empty()) LoadClient(init_string, platform::FolderOf(host_path));
}

tUniLog::~tUniLog() {
  if (finalize_ != nullptr) {
    finalize_();
    client_.Close();
  }
}

void tUniLog::LoadClient(std::string_view init_string, std::string_view host_folder) {
  const std::string name(kLogClientLibrary);
  client_ = platform::Library(name);
  if (!client_.IsLoaded() && platform::FileNameOf(name).size() == name.size() &&
      !host_folder.empty()) {
    client_ = platform::Library(std::string(host_folder) + name);
  }
  if (!client_.IsLoaded()) return;
  // The symbol's address as void*: POSIX guarantees that dlsym's converts to a function pointer,
  // and GetProcAddress's was one.
  auto* initialize = reinterpret_cast<LogClientInitialize>(client_.Symbol(LOG_CLIENT_INITIALIZE));
  auto* finalize = reinterpret_cast<LogClientFinalize>(client_.Symbol(LOG_CLIENT_FINALIZE));
  auto* message = reinterpret_cast<LogClientMessage>(client_.Symbol(LOG_CLIENT_MESSAGE));
  if (initialize == nullptr || finalize == nullptr || message == nullptr) {
    client_.Close();
    return;
  }
  initialize_ = initialize;
  finalize_ = finalize;
  message_ = message;
  last_client_result_ = initialize_(std::string(init_string).c_str(), kLogClientInitValue) != 0;
}

bool tUniLog::SendToClient(bool with_time, std::string_view msg, std::string_view category) {
  if (message_ == nullptr) return false;
  const double time = with_time ? Now() : 0.0;
  const bool taken = message_(time, host_name_.c_str(), module_name_.c_str(),
                              std::string(category).c_str(), std::string(msg).c_str()) != 0;
  last_client_result_ = taken;
  return taken;
}

bool tUniLog::Write(std::string_view msg) {
  return SendToClient(true, msg, {}) || tTimeSeparatedFileLog::Write(msg);
}

bool tUniLog::WriteTo(std::string_view msg, std::string_view category) {
  return SendToClient(true, msg, category) || tTimeSeparatedFileLog::WriteTo(msg, category);
}

bool tUniLog::WriteRaw(std::string_view msg) {
  return SendToClient(false, msg, {}) || tTimeSeparatedFileLog::WriteRaw(msg);
}

bool tUniLog::WriteRawTo(std::string_view msg, std::string_view category) {
  return SendToClient(false, msg, category) || tTimeSeparatedFileLog::WriteRawTo(msg, category);
}

// ---- the pattern ----

namespace {

// Appends text as a literal of a FormatDateTime pattern. A quoted piece cannot hold its own quote
// character, so a piece that meets one closes and the text goes on under the other quote.
void AppendLiteral(std::string& pattern, std::string_view text) {
  char quote = 0;
  for (const char c : text) {
    if (quote == 0 || c == quote) {
      if (quote != 0) pattern += quote;
      quote = (c == '"') ? '\'' : '"';
      pattern += quote;
    }
    pattern += c;
  }
  if (quote != 0) pattern += quote;
}

}  // namespace

std::string HourlyLogPattern(std::string_view base_folder, std::string_view module_name) {
  std::string pattern;
  AppendLiteral(pattern,
                std::string(base_folder) + std::string(kLogFolder) + platform::kFolderSeparator);
  pattern += "YYYY";
  AppendLiteral(pattern, "_");
  pattern += "MM";
  AppendLiteral(pattern, "_");
  pattern += "DD";
  AppendLiteral(pattern, std::string(1, platform::kFolderSeparator));
  pattern += "HH";
  AppendLiteral(pattern, "_" + std::string(module_name) + ".log");
  return pattern;
}

}  // namespace transit
