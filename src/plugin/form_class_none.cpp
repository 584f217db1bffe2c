// A build without forms registers no form class: the form messages answer their failure results,
// a blank shows in no window (handle 0) and the operator's confirmations answer their timeout
// result.
#include "plugin/form_class.h"

namespace transit {

tFormClass* TransitFormClass() {
  return nullptr;
}

}  // namespace transit
