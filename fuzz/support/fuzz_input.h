// The fuzz input, consumed from the front; zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace transit::fuzzing {

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  double F64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // A time: mostly plausible, sometimes any double.
  double Time() { return (Byte() & 1) != 0 ? F64() : 41381.0 + Byte() / 97.0; }
  // A text: short, sometimes far longer than any field.
  std::string Text() {
    const std::uint8_t n = Byte();
    std::string text((n & 0x80) != 0 ? 1500 + n : n % 40, 'x');
    for (char& c : text) c = static_cast<char>(Byte() | 0x20);
    return text;
  }
  // Copies the next n bytes (fewer when the input runs out).
  void Fill(std::uint8_t* out, std::size_t n) {
    const std::size_t k = n < size ? n : size;
    if (k > 0) std::memcpy(out, data, k);
    data += k;
    size -= k;
  }
};

// An input in two parts: the first two bytes (big-endian) give the length of the tail, which
// holds the host's answers; what lies between drives the target. Answers are used in the order
// the plug-in asks, so a seed stays meaningful however many requests each step makes.
struct SplitInput {
  Input steps;
  Input answers;

  SplitInput(const std::uint8_t* data, std::size_t size) : steps{data, size}, answers{data, 0} {
    const std::size_t tail = (std::size_t{steps.Byte()} << 8) | steps.Byte();
    answers.size = tail < steps.size ? tail : steps.size;
    steps.size -= answers.size;
    answers.data = steps.data + steps.size;
  }
};

}  // namespace transit::fuzzing
