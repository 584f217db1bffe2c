#include "forms/message_dialog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "base/cp1251.h"
#include "forms/ui/controls.h"
#include "forms/ui/fonts.h"

namespace transit {

namespace {

int g_tick_ms = 1000;

struct ButtonKind {
  const char* name;
  std::string_view caption;
  int result;
};

// Bit n of the button set is entry n; buttons are laid out in this order.
constexpr ButtonKind kButtons[] = {
    {"Yes", "Да"_cp, modal_result::kYes},
    {"No", "Нет"_cp, modal_result::kNo},
    {"OK", "OK", modal_result::kOk},
    {"Cancel", "Отмена"_cp, modal_result::kCancel},
    {"Abort", "Прервать"_cp, modal_result::kAbort},
    {"Retry", "Повтор"_cp, modal_result::kRetry},
    {"Ignore", "Пропустить"_cp, modal_result::kIgnore},
    {"All", "Все"_cp, modal_result::kAll},
    {"NoToAll", "Нет для всех"_cp, modal_result::kNoToAll},
    {"YesToAll", "Да для всех"_cp, modal_result::kYesToAll},
    {"Help", "&Справка"_cp, modal_result::kNone},  // does not close
};
constexpr int kHelpBit = 10;
constexpr std::uint16_t kAllButtons = (1u << 11) - 1;

constexpr std::string_view kTitles[] = {"ВНИМАНИЕ !"_cp, "ОШИБКА !!"_cp, "Информация"_cp,
                                        "Подтвердите .."_cp};
constexpr tIcon kIcons[] = {tIcon::kWarning, tIcon::kError, tIcon::kInformation, tIcon::kQuestion};

constexpr int kIconSize = 32;
constexpr int kTabColumns = 8;

bool Has(std::uint16_t buttons, std::uint16_t button) {
  return (buttons & button) != 0;
}

int TextWidth(const tFont& font, std::string_view text) {
  return Toolkit().TextExtent(font, text).X;
}

// Tabs become blanks up to the next multiple of eight columns.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    do {
      out += ' ';
    } while (out.size() % kTabColumns != 0);
  }
  return out;
}

// Breaks one line between words so that each piece fits `max_width`; a word wider than that
// stays whole on its own line.
void WrapLine(const std::string& line, const tFont& font, int max_width,
              std::vector<std::string>& out) {
  if (TextWidth(font, line) <= max_width) {
    out.push_back(line);
    return;
  }
  std::string current;
  std::size_t pos = 0;
  while (pos < line.size()) {
    // The next word with the blanks before it.
    std::size_t end = line.find_first_not_of(' ', pos);
    end = end == std::string::npos ? line.size() : line.find(' ', end);
    if (end == std::string::npos) end = line.size();
    const std::string piece = line.substr(pos, end - pos);
    if (!current.empty() && TextWidth(font, current + piece) > max_width) {
      out.push_back(current);
      current = piece.substr(std::min(piece.find_first_not_of(' '), piece.size()));
    } else {
      current += piece;
    }
    pos = end;
  }
  out.push_back(current);
}

// Every "&" of a message doubled, so that the label shows it rather than underlining the next
// letter.
std::string LiteralCaption(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace

// ---- TMessageForm

TMessageForm::TMessageForm() : ui::TForm("MessageForm"), timer_(std::make_unique<ui::TTimer>()) {
  timer_->OnTimer = [this] { Tick(); };
}

// The countdown's event is detached before the timer goes, so no tick reaches a form that is
// being destroyed.
TMessageForm::~TMessageForm() {
  timer_->OnTimer = nullptr;
  timer_.reset();
}

void TMessageForm::StartCountdown(int countdown, int timeout_result) {
  Countdown = countdown;
  TimeoutResult = static_cast<std::uint16_t>(timeout_result);
  timer_->SetInterval(g_tick_ms);
  timer_->SetEnabled(true);
}

void TMessageForm::Tick() {
  if (Countdown <= 0) return;
  --Countdown;
  if (Countdown == 0) SetModalResult(TimeoutResult);
}

void SetMessageDialogTickInterval(int milliseconds) {
  g_tick_ms = milliseconds;
}

std::vector<std::string> WrapMessage(std::string_view msg, const tFont& font, int max_width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = msg.find_first_of("\r\n", start);
    WrapLine(ExpandTabs(msg.substr(start, end - start)), font, max_width, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (msg[end] == '\r' && start < msg.size() && msg[start] == '\n') ++start;
  }
  return lines;
}

// ---- Building the dialog

std::unique_ptr<TMessageForm> CreateMessageDialog(std::string_view msg, DialogType dlg_type,
                                                  std::uint16_t buttons, int countdown,
                                                  std::uint16_t timeout_result) {
  const tRect screen = ui::ScreenRect();
  const int screen_width = screen.Width;
  const double factor = screen_width < 1024 ? screen_width / 1024.0 : 1.0;

  auto dialog = std::make_unique<TMessageForm>();
  TMessageForm* form = dialog.get();
  if (screen_width < 1024) ui::ScaleControls(form, screen_width, 1024);
  // A size in points, drawn at the screen's resolution.
  const int points = static_cast<int>(std::lround(11 * factor));
  const tFont font{tFont::tFamily::kSans, ui::MulDiv(points, Toolkit().ScreenDpi(), 72), true};
  form->SetFont(font);
  form->SetTextColor(colors::kBlack);

  // Metrics from the average character size of the dialog's font.
  const tPoint letters =
      Toolkit().TextExtent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int avg_x = letters.X / 52;
  const int avg_y = letters.Y;
  const int h_margin = ui::MulDiv(8, avg_x, 4);
  const int v_margin = ui::MulDiv(8, avg_y, 8);
  const int h_spacing = ui::MulDiv(10, avg_x, 4);
  const int v_spacing = ui::MulDiv(10, avg_y, 8);
  const int button_width = ui::MulDiv(50, avg_x, 4);
  const int button_height = ui::MulDiv(14, avg_y, 8);
  const int button_spacing = ui::MulDiv(4, avg_x, 4);

  const std::vector<std::string> lines = WrapMessage(msg, font, screen_width / 2);
  std::string text;
  int text_width = 0;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
    text_width = std::max(text_width, TextWidth(font, line));
  }
  const int text_height = static_cast<int>(lines.size()) * avg_y;

  const int type = static_cast<int>(dlg_type);
  const bool has_icon = type >= 0 && type < static_cast<int>(std::size(kIcons));
  int block_width = text_width;
  int block_height = text_height;
  if (has_icon) {
    block_width += kIconSize + h_spacing;
    block_height = std::max(block_height, kIconSize);
  }
  buttons &= kAllButtons;
  const int count = std::popcount(buttons);
  const int row_width = count > 0 ? count * button_width + (count - 1) * button_spacing : 0;
  const int client_width = std::max(block_width, row_width) + 2 * h_margin;
  const int client_height = block_height + button_height + v_spacing + 2 * v_margin;
  form->SetBounds({screen.Left + screen_width / 2 - client_width / 2,
                   screen.Top + screen.Height / 2 - client_height / 2, client_width,
                   client_height});

  if (has_icon) {
    form->SetCaption(kTitles[type]);
    auto* image = form->Add<ui::TImage>("Image", {h_margin, v_margin, kIconSize, kIconSize});
    image->SetIcon(kIcons[type]);
  }
  // The label reaches into the spacing below the text: a toolkit that sets the lines further
  // apart than the font's height (Qt adds the font's leading) would otherwise cut the last one.
  auto* message = form->Add<ui::TLabel>("Message", {block_width - text_width + h_margin, v_margin,
                                                    text_width, text_height + v_spacing});
  message->SetAlignment(align::kLeft | align::kTop);
  message->SetCaption(LiteralCaption(text));

  using namespace dialog_button;
  const std::uint16_t default_button = Has(buttons, kOk)      ? kOk
                                       : Has(buttons, kYes)   ? kYes
                                       : Has(buttons, kRetry) ? kRetry
                                                              : 0;
  const std::uint16_t cancel_button = Has(buttons, kCancel) ? kCancel
                                      : Has(buttons, kNo)   ? kNo
                                      : Has(buttons, kOk)   ? kOk
                                                            : 0;
  int left = (client_width - row_width) / 2;
  const int top = block_height + v_margin + v_spacing;
  ui::TButton* focus = nullptr;
  for (int bit = 0; bit <= kHelpBit; ++bit) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    if (!Has(buttons, mask)) continue;
    const ButtonKind& kind = kButtons[bit];
    auto* button = form->Add<ui::TButton>(kind.name, {left, top, button_width, button_height});
    button->SetCaption(kind.caption);
    button->SetTabStop(true);
    // Help has no help file to open here; it answers nothing and leaves the dialog open.
    button->SetModalResult(kind.result);
    if (mask == default_button) button->SetDefault(true);
    if (mask == cancel_button) button->SetCancel(true);
    // The default button has the focus, so Enter answers it; without one the first has it.
    if (mask == default_button || focus == nullptr) focus = button;
    left += button_width + button_spacing;
  }
  if (focus != nullptr) form->SetActiveControl(focus);

  form->StartCountdown(countdown, timeout_result);
  ui::AdjustFormFonts(form);
  return dialog;
}

int MessageDialog(std::string_view msg, DialogType dlg_type, std::uint16_t buttons, int countdown,
                  std::uint16_t timeout_result) {
  return CreateMessageDialog(msg, dlg_type, buttons, countdown, timeout_result)->ShowModal();
}

}  // namespace transit
