// Line breaks inside values: data texts and histories keep one item per line.
#pragma once

#include <cstddef>
#include <string_view>

namespace transit {

// Whether the text holds a CR or an LF.
bool HasLineBreak(std::string_view text);

// Replaces every CR and LF of the bytes with a blank.
void BlankLineBreaks(char* bytes, std::size_t size);

}  // namespace transit
