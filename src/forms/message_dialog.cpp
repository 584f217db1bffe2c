#include "forms/message_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "base/cp1251.h"
#include "forms/controls.h"
#include "forms/legacy_qt_lists.h"
#include "forms/qt/qt_text.h"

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
constexpr QStyle::StandardPixmap kIcons[] = {
    QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
    QStyle::SP_MessageBoxQuestion};

constexpr int kIconSize = 32;

bool Has(std::uint16_t buttons, std::uint16_t button) {
  return (buttons & button) != 0;
}

}  // namespace

// ---- TMessageForm

TMessageForm::TMessageForm(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("MessageForm"));
  connect(timer_, &QTimer::timeout, this, &TMessageForm::Tick);
}

// The countdown stops before the form goes; Qt frees the timer with the form.
TMessageForm::~TMessageForm() {
  timer_->stop();
  disconnect(timer_, nullptr, this, nullptr);
}

void TMessageForm::StartCountdown(int countdown, int timeout_result) {
  Countdown = countdown;
  TimeoutResult = static_cast<std::uint16_t>(timeout_result);
  timer_->start(g_tick_ms);
}

void TMessageForm::Tick() {
  if (Countdown <= 0) return;
  --Countdown;
  if (Countdown == 0) SetModalResult(TimeoutResult);
}

void SetMessageDialogTickInterval(int milliseconds) {
  g_tick_ms = milliseconds;
}

// ---- Building the dialog

std::unique_ptr<TMessageForm> CreateMessageDialog(std::string_view msg, DialogType dlg_type,
                                                  std::uint16_t buttons, int countdown,
                                                  std::uint16_t timeout_result) {
  const QRect screen = ScreenRect();
  const int screen_width = screen.width();
  const double factor = screen_width < 1024 ? screen_width / 1024.0 : 1.0;

  auto dialog = std::make_unique<TMessageForm>();
  TMessageForm* form = dialog.get();
  if (screen_width < 1024) ScaleControls(form, screen_width, 1024);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(static_cast<int>(std::lround(11 * factor)));
  font.setBold(true);
  form->setFont(font);
  QPalette palette = form->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  form->setPalette(palette);

  // Metrics from the average character size of the dialog's font.
  const QFontMetrics metrics(font);
  const int avg_x = metrics.horizontalAdvance(
                        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                    52;
  const int avg_y = metrics.height();
  const int h_margin = MulDiv(8, avg_x, 4);
  const int v_margin = MulDiv(8, avg_y, 8);
  const int h_spacing = MulDiv(10, avg_x, 4);
  const int v_spacing = MulDiv(10, avg_y, 8);
  const int button_width = MulDiv(50, avg_x, 4);
  const int button_height = MulDiv(14, avg_y, 8);
  const int button_spacing = MulDiv(4, avg_x, 4);

  QString text = FromCp1251(msg);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QRect text_rect =
      metrics.boundingRect(QRect(0, 0, screen_width / 2, 0),
                           Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, text);

  const int type = static_cast<int>(dlg_type);
  const bool has_icon = type >= 0 && type < static_cast<int>(std::size(kIcons));
  int block_width = text_rect.width();
  int block_height = text_rect.height();
  if (has_icon) {
    block_width += kIconSize + h_spacing;
    block_height = std::max(block_height, kIconSize);
  }
  buttons &= kAllButtons;
  const int count = std::popcount(buttons);
  const int row_width = count > 0 ? count * button_width + (count - 1) * button_spacing : 0;
  const int client_width = std::max(block_width, row_width) + 2 * h_margin;
  const int client_height = block_height + button_height + v_spacing + 2 * v_margin;
  form->setFixedSize(client_width, client_height);
  form->move(screen.x() + screen_width / 2 - client_width / 2,
             screen.y() + screen.height() / 2 - client_height / 2);

  form->setWindowTitle(has_icon ? FromCp1251(kTitles[type])
                                : QGuiApplication::applicationDisplayName());
  if (has_icon) {
    auto* image = new QLabel(form);
    image->setObjectName(QStringLiteral("Image"));
    image->setGeometry(h_margin, v_margin, kIconSize, kIconSize);
    image->setPixmap(form->style()->standardIcon(kIcons[type]).pixmap(kIconSize, kIconSize));
  }
  auto* message = new QLabel(text, form);
  message->setObjectName(QStringLiteral("Message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message->setGeometry(block_width - text_rect.width() + h_margin, v_margin, text_rect.width(),
                       text_rect.height());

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
  QPushButton* first = nullptr;
  for (int bit = 0; bit <= kHelpBit; ++bit) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    if (!Has(buttons, mask)) continue;
    const ButtonKind& kind = kButtons[bit];
    auto* button = new QPushButton(FromCp1251(kind.caption), form);
    button->setObjectName(QString::fromLatin1(kind.name));
    button->setAutoDefault(false);
    button->setGeometry(left, top, button_width, button_height);
    button->setProperty("modalResult", kind.result);
    if (kind.result != modal_result::kNone) {
      const int result = kind.result;
      QObject::connect(button, &QPushButton::clicked, form,
                       [form, result] { form->SetModalResult(result); });
    }
    if (mask == default_button) form->SetDefaultButton(button);
    if (mask == cancel_button) form->SetCancelButton(button);
    if (first == nullptr) first = button;
    left += button_width + button_spacing;
  }
  // The default button has the focus, so Enter answers it.
  if (QPushButton* focus = form->findChild<QPushButton*>(
          default_button != 0 ? QString::fromLatin1(kButtons[std::countr_zero(default_button)].name)
                              : QString())) {
    focus->setFocus();
  } else if (first != nullptr) {
    first->setFocus();
  }

  form->StartCountdown(countdown, timeout_result);
  AdjustFormFonts(form, false);
  return dialog;
}

int MessageDialog(std::string_view msg, DialogType dlg_type, std::uint16_t buttons, int countdown,
                  std::uint16_t timeout_result) {
  return CreateMessageDialog(msg, dlg_type, buttons, countdown, timeout_result)->ShowModal();
}

// ---- Fonts

bool IsStandardDpi() {
  static int dpi = 0;
  if (dpi == 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return true;  // asked again once there is a screen
    dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
  }
  return dpi == 96;
}

}  // namespace transit
