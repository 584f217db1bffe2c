// The workstation's settings: the operator's id and the host parameters the plug-in reads,
// from a small key=value file (created with the defaults when missing, readable by its owner
// only). Sections the desk does not own, such as the plug-in's [Debug], are left to their
// readers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "transit_host.h"

namespace desk {

struct Settings {
  std::int32_t operator_id = 12;
  // Integer host parameters by id.
  std::map<std::int32_t, std::int32_t> params = {{PT_PARAM_3, 0},
                                                 {PT_PARAM_WORKSTATION, 1},
                                                 {PT_PARAM_WARNING_SECONDS, 30},
                                                 {PT_PARAM_CALLED_VALUE, -1},
                                                 {PT_PARAM_ARCHIVE_ON_HANGUP, 0}};
  std::string long_distance_prefix = "8";  // PT_PARAM_LONG_DISTANCE_PREFIX

  // Reads `path`; writes the defaults there when it does not exist and `create` (never through
  // a link, never over a file that is there). An error text when the file cannot be read or
  // written or holds a line of the desk's that is not a setting.
  static std::optional<std::string> Load(const std::string& path, Settings& out,
                                         bool create = true);
};

}  // namespace desk
