// The header's layout pins, checked by the compiler alone: built where the tests cannot run.
#include "plugin/wire_pins.h"

static_assert(transit_pins::AllPinsHold(), "a constant of the host header differs from the tables");
static_assert(sizeof(PT_Bool) == 1, "PT_Bool is one byte on the wire");
