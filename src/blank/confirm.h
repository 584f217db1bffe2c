// The operator's confirmation, as the blanks ask it. The forms install the plug-in's message
// dialog here; without one (no forms, or a test) the question answers its timeout result.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace transit {

// Dialog types.
enum class DialogType : int {
  kWarning = 0,
  kError = 1,
  kInformation = 2,
  kConfirmation = 3,
  kCustom = 4
};

// Button set bits, laid out left to right in bit order.
namespace dialog_button {
inline constexpr std::uint16_t kYes = 1u << 0;
inline constexpr std::uint16_t kNo = 1u << 1;
inline constexpr std::uint16_t kOk = 1u << 2;
inline constexpr std::uint16_t kCancel = 1u << 3;
inline constexpr std::uint16_t kAbort = 1u << 4;
inline constexpr std::uint16_t kRetry = 1u << 5;
inline constexpr std::uint16_t kIgnore = 1u << 6;
inline constexpr std::uint16_t kAll = 1u << 7;
inline constexpr std::uint16_t kNoToAll = 1u << 8;
inline constexpr std::uint16_t kYesToAll = 1u << 9;
inline constexpr std::uint16_t kHelp = 1u << 10;
}  // namespace dialog_button

// Modal results.
namespace modal_result {
inline constexpr int kNone = 0;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
inline constexpr int kAll = 8;
inline constexpr int kNoToAll = 9;
inline constexpr int kYesToAll = 10;
}  // namespace modal_result

// Asks `message` (CP1251) and answers the modal result; after `countdown` seconds without an
// answer the dialog closes with `timeout_result`.
using ConfirmHook = std::function<int(std::string_view message, DialogType type,
                                      std::uint16_t buttons, int countdown, int timeout_result)>;

void SetConfirmHook(ConfirmHook hook);
int Confirm(std::string_view message, DialogType type, std::uint16_t buttons, int countdown,
            int timeout_result);

}  // namespace transit
