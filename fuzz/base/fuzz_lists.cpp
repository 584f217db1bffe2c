// A comma list read from any text is written back in a form that reads the same; a name=value
// list read from any text survives lookups and changes of its names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/lists.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace transit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> items = ParseCommaList(text);
  Check(ParseCommaList(JoinCommaList(items)) == items);

  NameValueList list = NameValueList::FromText(text);
  const std::vector<std::string_view> lines = list.Lines();
  Check(NameValueList::FromText(list.ToText()).Lines() == lines);

  // Names of the original lines, copied since changes invalidate the views.
  std::vector<std::string> names;
  for (std::string_view line : lines) {
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) names.emplace_back(line.substr(0, eq));
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    Check(list.Has(name));
    (void)list.ReadInt(name, 0);
    if (k % 3 == 0) {
      list.Set(name, "v" + std::to_string(k));
      Check(list.Value(name) == "v" + std::to_string(k));
    } else if (k % 3 == 1) {
      list.Set(name + "x", "=" + name);
      Check(list.Value(name + "x") == "=" + name);
    } else {
      list.Set(name, "");
    }
  }
  for (const std::string& name : names) {
    while (list.Has(name)) list.Remove(name);
  }
  (void)list.ToText();
  return 0;
}
