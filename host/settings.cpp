#include "settings.h"

#include <fstream>

namespace desk {

namespace {

constexpr const char* kDefaults =
    "# The desk's workstation settings.\n"
    "operator=12\n"
    "# Host parameters the plug-in reads by id.\n"
    "param.3=0\n"
    "# the workstation's value for caller identification\n"
    "param.4=1\n"
    "# seconds before the talk limit at which the operator is warned\n"
    "param.101=30\n"
    "# value given to the called party's call at connection start (-1: none)\n"
    "param.103=-1\n"
    "# 1: archive the order when the caller hangs up after a talk\n"
    "param.104=0\n"
    "# long-distance prefix\n"
    "param.111=8\n";

std::optional<std::int32_t> Int(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Settings::Load(const std::string& path, Settings& out) {
  std::ifstream file(path);
  if (!file) {
    std::ofstream fresh(path);
    if (!(fresh << kDefaults)) return "cannot write the settings file " + path;
    file.open(path);
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (key == "param.111") {
      out.long_distance_prefix = value;
      continue;
    }
    const std::optional<std::int32_t> n = Int(value);
    if (!n) return where + "\"" + value + "\" is not a whole number";
    if (key == "operator") {
      out.operator_id = *n;
    } else if (key.rfind("param.", 0) == 0 && Int(key.substr(6))) {
      out.params[*Int(key.substr(6))] = *n;
    } else {
      return where + "unknown setting \"" + key + "\"";
    }
  }
  return std::nullopt;
}

}  // namespace desk
