// The help text of the print macros every blank serves.
#pragma once

#include <string>

namespace transit {

// Eleven lines "%NAME" + description, joined with CR LF, the last without a line end.
std::string BaseMacroHelp();

}  // namespace transit
