// The page message on X11: a ClientMessage to the form's window whose type is the atom the
// host header names. Other platforms carry no such message.
#pragma once

#include <QByteArray>
#include <optional>

#include "frame/record.h"

namespace transit {

// When `message` (a native event of kind `type`) is the page message to `window`: true for the
// next page, false for the previous one. Nothing otherwise.
std::optional<bool> PageMessageDirection(const QByteArray& type, void* message, WireHandle window);

}  // namespace transit
