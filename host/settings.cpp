/*
 * Reads the desk's workstation settings from a key=value file, first writing a file of defaults
 * when asked to and none exists. Load keeps only the lines before any section or inside the [Desk]
 * section. It stores the operator number, the long-distance prefix as text, and each param.<id> as
 * an integer. It stops at the first bad line with an error text naming the file and the line.
 */
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace desk {

namespace {

std::string ParamKey(std::int32_t id) {
  return "param." + std::to_string(id);
}

// The file written when there is none: the same values as Settings' defaults.
std::string Defaults() {
  const auto param = [](std::int32_t id, const char* value) {
    return ParamKey(id) + "=" + value + "\n";
  };
  return std::string(
             "# The desk's workstation settings.\n"
             "operator=12\n"
             "# Host parameters the plug-in reads by id.\n") +
         param(PT_PARAM_3, "0") + "# the workstation's value for caller identification\n" +
         param(PT_PARAM_WORKSTATION, "1") +
         "# seconds before the talk limit at which the operator is warned\n" +
         param(PT_PARAM_WARNING_SECONDS, "30") +
         "# value given to the called party's call at connection start (-1: none)\n" +
         param(PT_PARAM_CALLED_VALUE, "-1") +
         "# 1: archive the order when the caller hangs up after a talk\n" +
         param(PT_PARAM_ARCHIVE_ON_HANGUP, "0") + "# long-distance prefix\n" +
         param(PT_PARAM_LONG_DISTANCE_PREFIX, "8");
}

// The whole text must be the number: "12" gives 12, while "12x", empty text or a value outside
// int's range give none.
std::optional<std::int32_t> Int(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Writes the defaults to a new file at `path`, the owner's alone; an error text.
std::optional<std::string> WriteDefaults(const std::string& path) {
  // O_EXCL fails when the path exists and O_NOFOLLOW when it is a symbolic link, so no existing
  // file is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make the settings file " + path + ": " + std::strerror(errno);
  ::fchmod(fd, 0600);
  const std::string defaults = Defaults();
  const bool written =
      ::write(fd, defaults.data(), defaults.size()) == static_cast<ssize_t>(defaults.size());
  // errno is saved before close can change it, so a write failure is reported with its own cause.
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return "cannot write the settings file " + path + ": " + std::strerror(written ? errno : saved);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Settings::Load(const std::string& path, Settings& out, bool create) {
  std::string content;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return "cannot read the settings file " + path + ": " + std::strerror(errno);
    // Without create, a missing file is no error and `out` keeps the values it had.
    if (!create) return std::nullopt;  // the defaults, and nothing written
    if (auto error = WriteDefaults(path)) return error;
    content = Defaults();
  } else {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    if (!file || !(read << file.rdbuf()) || file.bad())
      return "cannot read the settings file " + path + ": " + std::strerror(errno);
    content = read.str();
    // Its values are the workstation's: tightened to its owner when wider.
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::getuid() == st.st_uid)
      ::chmod(path.c_str(), st.st_mode & 0700);
  }
  std::istringstream file(content);
  std::string line;
  bool ours = true;  // lines before any section, and the [Desk] section, are the desk's
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte-order mark at the start of the file is skipped.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line[0] == '[') {
      ours = line == "[Desk]" || line == "[desk]";
      continue;
    }
    if (!ours || line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    // A line without '=' is all key with an empty value, which then fails as not a whole number.
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // The prefix stays text, so leading zeros and non-digits are kept.
    if (key == ParamKey(PT_PARAM_LONG_DISTANCE_PREFIX)) {
      out.long_distance_prefix = value;
      continue;
    }
    const std::optional<std::int32_t> n = Int(value);
    // Returning here leaves `out` holding whatever the earlier lines set.
    if (!n) return where + "\"" + value + "\" is not a whole number";
    if (key == "operator") {
      out.operator_id = *n;
    } else if (key.rfind("param.", 0) == 0 && Int(key.substr(6))) {
      // A later line with the same key replaces an earlier one. "param.x", where x is not an
      // integer, falls through to the unknown-setting error.
      out.params[*Int(key.substr(6))] = *n;
    } else {
      return where + "unknown setting \"" + key + "\"";
    }
  }
  return std::nullopt;
}

}  // namespace desk
