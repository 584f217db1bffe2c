// The plug-in's own modal message dialog: fixed Russian titles and button captions, a bold
// font that shrinks on narrow screens, and a countdown that closes the dialog by itself with a
// chosen result. Also the font adjustment the forms apply at resolutions other than 96 dpi.
//
//   if (MessageDialog("Архивировать бланк?"_cp, DialogType::kWarning,
//                     dialog_button::kOk | dialog_button::kCancel, 10, modal_result::kCancel)
//       == modal_result::kOk) { ... }
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string_view>

#include "blank/confirm.h"
#include "forms/form.h"

class QTimer;

namespace transit {

class TMessageForm : public TForm {
  Q_OBJECT

 public:
  explicit TMessageForm(QWidget* parent = nullptr);
  ~TMessageForm() override;

  // Starts the countdown: after `countdown` ticks the dialog closes with `timeout_result`.
  // A countdown of 0 or less never closes it.
  void StartCountdown(int countdown, int timeout_result);
  // One tick of the countdown (the timer's event).
  void Tick();

  QTimer* Timer() const { return timer_; }
  int Countdown = 0;
  std::uint16_t TimeoutResult = 0;

 private:
  QTimer* timer_;
};

// Builds the dialog without showing it; the caller owns it. The message is CP1251; CR LF
// breaks lines.
std::unique_ptr<TMessageForm> CreateMessageDialog(std::string_view msg, DialogType dlg_type,
                                                  std::uint16_t buttons, int countdown,
                                                  std::uint16_t timeout_result);
// Builds the dialog, shows it modally, frees it and answers the modal result.
int MessageDialog(std::string_view msg, DialogType dlg_type, std::uint16_t buttons, int countdown,
                  std::uint16_t timeout_result);
// The countdown's tick in milliseconds (1000); tests shorten it.
void SetMessageDialogTickInterval(int milliseconds);

// The screen's horizontal resolution is 96 dpi; read once per process.
bool IsStandardDpi();

// Makes MessageDialog the blanks' confirmation (the hook of blank/confirm.h).
void InstallMessageDialogHook();

}  // namespace transit
