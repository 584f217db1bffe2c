// The plug-in's own modal message dialog: fixed Russian titles and button captions, a bold
// font that shrinks on narrow screens, and a countdown that closes the dialog by itself with a
// chosen result. Also the font adjustment the forms apply at resolutions other than 96 dpi.
//
//   if (MessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
//                     dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel)
//       == modal_result::kOk) { ... }
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "blank/confirm.h"
#include "forms/ui/form.h"
#include "forms/ui/timer.h"

namespace transit {

class TMessageForm : public ui::TForm {
 public:
  TMessageForm();
  ~TMessageForm() override;

  // Starts the countdown: after `countdown` ticks the dialog closes with `timeout_result`.
  // A countdown of 0 or less never closes it.
  void StartCountdown(int countdown, int timeout_result);
  // One tick of the countdown (the timer's event).
  void Tick();

  const ui::TTimer* Timer() const { return timer_.get(); }
  int Countdown = 0;
  std::uint16_t TimeoutResult = 0;

 private:
  std::unique_ptr<ui::TTimer> timer_;
};

// Builds the dialog without showing it; the caller owns it. The message is CP1251; CR LF
// breaks lines. The custom type's window has no caption of its own: the window system shows the
// application's name.
std::unique_ptr<TMessageForm> CreateMessageDialog(std::string_view msg, DialogType dlg_type,
                                                  std::uint16_t buttons, int countdown,
                                                  std::uint16_t timeout_result);
// Builds the dialog, shows it modally, frees it and answers the modal result.
int MessageDialog(std::string_view msg, DialogType dlg_type, std::uint16_t buttons, int countdown,
                  std::uint16_t timeout_result);
// The countdown's tick in milliseconds (1000); tests shorten it.
void SetMessageDialogTickInterval(int milliseconds);

// The lines of a message as the dialog shows them: CR LF, CR or LF end a line, tabs are
// expanded, and a line wider than `max_width` pixels in `font` is broken between words.
std::vector<std::string> WrapMessage(std::string_view msg, const tFont& font, int max_width);

// Makes MessageDialog the blanks' confirmation (the hook of blank/confirm.h).
void InstallMessageDialogHook();

}  // namespace transit
