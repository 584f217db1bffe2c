// The validator's tests: each runs in a child process against a freshly loaded library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

// A contract check tests what the interface requires and fails at every level; a robustness
// check tests what the interface leaves open, or host misuse, and fails only at levels 9 and 10.
enum class Tag { kContract, kRobustness };

// Facts of the interface that the header does not name yet; kept here so that they can become
// the header's names.
namespace facts {
// The transit blank, whose own group of checks runs only for that type id.
inline constexpr int32_t kTransitTypeId = 7;
}  // namespace facts

struct Options {
  std::string library;
  int level = 5;
  uint64_t seed = 0;
  double timeout_ms = 30000;
};

// What a test reports from inside its child.
class Report {
 public:
  void Fail(Tag tag, const std::string& what);
  void Skip(const std::string& reason);
  void Note(const std::string& what);
  bool failed_contract = false;
  bool failed_robustness = false;
  bool skipped = false;
};

struct TestInfo {
  const char* name;
  const char* group;
  int level;
  Tag tag;  // the tag of the test's main check; a test may also report checks of the other tag
  void (*run)(const Options&, Report&);
  const char* about;
};

const std::vector<TestInfo>& AllTests();

}  // namespace validate
