// Load-time registration of the transit blank: runs before the host can call any export.
#include "frame/descriptor.h"
#include "frame/record.h"
#include "plugin/form_class.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

bool TransitInit(std::int32_t* result) {
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool TransitFini(std::int32_t* result) {
  SetResult(result, PT_RESULT_DONE);
  return true;
}

struct Registration {
  Registration() {
    CategoryList();
    RegisterPlugin(&TransitBlankClass(), TransitFormClass(), &TransitInit, nullptr, &TransitFini);
  }
};

const Registration registration;

}  // namespace

}  // namespace transit
