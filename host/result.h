// The outcome of a step that can fail: its value, or why it failed (an error text for the
// operator or the log, or a code the wire carries). It cannot be ignored; a step that gives no
// value answers Result<Done>. std::optional in the desk means only "may be absent".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace desk {

// The value of a step that gives nothing but success.
struct Done {};

// Why a step failed; converts to any Result with the same error type.
template <typename E>
struct Failure {
  E why;
};
inline Failure<std::string> Fail(std::string why) {
  return {std::move(why)};
}
inline Failure<std::int32_t> Fail(std::int32_t code) {
  return {code};
}

template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failure<E> failure)                                             // NOLINT: implicit
      : state_(std::in_place_index<1>, std::move(failure.why)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // REQUIRES: Ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // REQUIRES: !Ok().
  const E& Error() const { return std::get<1>(state_); }

  // Equal to a value when it holds that value.
  friend bool operator==(const Result& result, const T& value) {
    return result.Ok() && *result == value;
  }

 private:
  std::variant<T, E> state_;
};

using Status = Result<Done>;

}  // namespace desk
