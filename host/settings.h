// The workstation's settings: the operator's id and the host parameters the plug-in reads,
// from a small key=value file (created with the defaults when missing, readable by its owner
// only). Sections the desk does not own, such as the plug-in's [Debug], are left to their
// readers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace desk {

struct Settings {
  std::int32_t operator_id = 12;
  // Integer host parameters by id: 3, 4 (workstation), 101 (warning seconds), 103 (value for
  // the called party's call), 104 (archive when the caller hangs up after a talk).
  std::map<std::int32_t, std::int32_t> params = {{3, 0}, {4, 1}, {101, 30}, {103, -1}, {104, 0}};
  std::string long_distance_prefix = "8";  // parameter 111

  // Reads `path`; writes the defaults there when it does not exist and `create` (never through
  // a link, never over a file that is there). An error text when the file cannot be read or
  // written or holds a line of the desk's that is not a setting.
  static std::optional<std::string> Load(const std::string& path, Settings& out,
                                         bool create = true);
};

}  // namespace desk
