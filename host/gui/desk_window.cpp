/*
 * The operator's main window: a search line, five queue tabs of orders, the incoming calls with
 * side B's dial list, a status history, and a bottom strip with side B's line, the talk clock and
 * the money. RunGui builds the window before the Desk, because the desk needs the window's native
 * id, and Attach then wires the desk's callbacks for requests, keys, answers and printing into it.
 * Refresh rebuilds every queue table from storage, with each live blank's current queue and data
 * text taking precedence, while RefreshShownRow patches only the row of the blank on the form.
 * Side B runs through line_blank_, dialled_, failed_ and talk_: DialB dials an entry of the dial
 * list, AnswerB starts talk_ and its timer, and FailB or HangUpB close the connection through
 * EndTalk. Work started from the desk's callbacks is put off with zero-delay timers, so it runs
 * after the request has answered.
 */
#include "desk_window.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "screen.h"
#include "text.h"

namespace desk {

namespace {

// A queue's tab index is its position in this array: Refresh and RefreshShownRow find it with
// std::find, so this array, kQueueTitles and tables_ must keep the same order.
constexpr std::array<Queue, 5> kQueues = {Queue::kOpen, Queue::kPostponed, Queue::kExecuting,
                                          Queue::kArchive, Queue::kAnnulled};
constexpr std::array<const char*, 5> kQueueTitles = {"Открытые", "Отложенные", "Исполняемые",
                                                     "Архив", "Аннулированные"};

// The plug-in's data and short info are code page 1251 text; they pass through UTF-8 on the way to
// a QString.
QString FromCp1251(const std::string& text) {
  return QString::fromStdString(Cp1251ToUtf8(text));
}

// Sends the form's page message to its window from the application's X connection, as a host
// that holds only the window id does.
bool SendPageMessage(std::uint32_t window, std::uint32_t direction) {
  // Works only on X11: without the native X11 interface or without a window id, nothing is sent
  // and the caller reports that no blank is open.
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window == 0) return false;
  xcb_connection_t* connection = x11->connection();
  // Interns the message's atom by name; only_if_exists is 0, so the atom is created if the server
  // does not have it yet.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(PT_PAGE_MESSAGE_ATOM)),
                      PT_PAGE_MESSAGE_ATOM);
  // No reply means the atom could not be interned, so no message is sent.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return false;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 makes data32 the payload, and its first word carries the direction.
  event.format = 32;
  event.window = window;
  event.type = reply->atom;
  event.data.data32[0] = direction;
  // xcb allocates the reply with malloc and leaves freeing it to the caller; the atom has already
  // been copied into the event.
  std::free(reply);
  // With an empty event mask the X server delivers the event to the client that created the
  // window, which is the form's owner.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  // Flushing sends the message right away instead of at Qt's next flush.
  xcb_flush(connection);
  return true;
}

}  // namespace

// desk_ stays null until Attach, so Refresh and the call-selection handler do nothing until then,
// even if the search text changes.
DeskWindow::DeskWindow(const GuiOptions& options) : options_(options) {
  setWindowTitle("Рабочее место оператора");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  search_ = new QLineEdit(central);
  search_->setObjectName("searchEdit");
  search_->setPlaceholderText("Поиск: телефон, город, фамилия или номер (Ctrl+F)");
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this] { Refresh(); });
  layout->addWidget(search_);

  auto* split = new QSplitter(Qt::Vertical, central);
  auto* top = new QSplitter(Qt::Horizontal, split);
  // BuildQueues, BuildCalls and BuildLine create queues_, calls_, dial_, line_, clock_ and money_,
  // which the later steps need: the splitter adds queues_, BuildStrip places the line labels, and
  // ResetLine clears dial_.
  BuildQueues(top);
  QWidget* calls_box = BuildCalls(top);
  BuildLine(central);
  top->addWidget(queues_);
  top->addWidget(calls_box);
  top->setStretchFactor(0, 3);
  top->setStretchFactor(1, 2);
  QWidget* history_box = BuildHistory(split);
  split->addWidget(top);
  split->addWidget(history_box);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  layout->addWidget(split, 1);
  layout->addWidget(BuildStrip(central));
  keys_ = new QLabel(central);
  keys_->setObjectName("keysLabel");
  keys_->setWordWrap(true);
  layout->addWidget(keys_);
  setCentralWidget(central);

  status_ = new QLabel(this);
  status_->setObjectName("statusLabel");
  status_->setMinimumWidth(100);
  statusBar()->addWidget(status_, 1);
  BuildTimers();
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateKeyLine(); });
  // ResetLine sets the strip to its idle text before any blank has been dialled.
  ResetLine();
  UpdateKeyLine();
  // The window fits the screen it starts on, down to 800x600.
  QSize size(1240, 760);
  // boundedTo keeps the smaller value in each dimension. For example, an available area of
  // 1024x768 gives 1008x728, while a larger screen keeps 1240x760.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
  setMinimumSize(480, 360);
  resize(size);
}

void DeskWindow::BuildQueues(QWidget* parent) {
  queues_ = new QTabWidget(parent);
  // Each queue gets one table. Column 0 holds the order id in Qt::UserRole, and SelectedId,
  // SelectBlank, Refresh and RefreshShownRow read the id from there rather than from the cell
  // text, which may carry a holder suffix.
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    auto* table = new QTableWidget(0, 6, queues_);
    table->setHorizontalHeaderLabels({"№", "Заказано", "Категория", "Разговор", "Сумма", "Бланк"});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMinimumSize(200, 80);
    // Activating a cell (Enter or double-click) opens the current row, the same as F3.
    connect(table, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });
    tables_[i] = table;
    queues_->addTab(table, kQueueTitles[i]);
  }
}

QWidget* DeskWindow::BuildCalls(QWidget* parent) {
  auto* calls_box = new QGroupBox("Вызовы", parent);
  auto* calls_layout = new QVBoxLayout(calls_box);
  calls_ = new QListWidget(calls_box);
  calls_->setMinimumHeight(40);
  calls_layout->addWidget(new QLabel("Входящие (F4 — новый вызов, Ctrl+L):", calls_box));
  calls_layout->addWidget(calls_, 1);
  calls_layout->addWidget(new QLabel("Сторона Б, список набора:", calls_box));
  dial_ = new QListWidget(calls_box);
  dial_->setObjectName("dialList");
  dial_->setMinimumHeight(40);
  dial_->setFocusPolicy(Qt::NoFocus);
  calls_layout->addWidget(dial_, 1);
  // The selection is the session's selected call, which the form's attach command takes.
  connect(calls_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (desk_ == nullptr) return;
    // The call's handle is in the item's UserRole. When no row is selected the handle is 0, which
    // clears the session's selection.
    const Handle call = row < 0 ? 0 : calls_->item(row)->data(Qt::UserRole).toUInt();
    desk_->Sw().Select(desk_->Session(), call);
  });
  return calls_box;
}

void DeskWindow::BuildLine(QWidget* parent) {
  line_ = new QLabel(parent);
  line_->setObjectName("lineLabel");
  line_->setWordWrap(true);
  clock_ = new QLabel(parent);
  clock_->setObjectName("clockLabel");
  QFont big = clock_->font();
  // The clock and the money share one font: 1.4 times the default point size, in bold.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  clock_->setFont(big);
  money_ = new QLabel(parent);
  money_->setObjectName("moneyLabel");
  money_->setFont(big);
}

QWidget* DeskWindow::BuildHistory(QWidget* parent) {
  auto* history_box = new QGroupBox("Строка состояния: история (Ctrl+H)", parent);
  auto* history_layout = new QVBoxLayout(history_box);
  history_layout->setContentsMargins(4, 2, 4, 2);
  history_ = new QListWidget(history_box);
  history_->setMinimumHeight(30);
  history_layout->addWidget(history_);
  return history_box;
}

// Side B's line, the talk clock and the money in a strip of their own at the bottom, which the
// form, centred on the window, leaves in sight.
QWidget* DeskWindow::BuildStrip(QWidget* parent) {
  auto* strip = new QFrame(parent);
  strip->setFrameShape(QFrame::StyledPanel);
  auto* strip_layout = new QHBoxLayout(strip);
  strip_layout->setContentsMargins(6, 2, 6, 2);
  strip_layout->addWidget(line_, 1);
  strip_layout->addWidget(clock_);
  strip_layout->addSpacing(12);
  strip_layout->addWidget(money_);
  return strip;
}

void DeskWindow::BuildTimers() {
  talk_timer_ = new QTimer(this);
  // The interval comes from the options; only AnswerB starts this timer, and TalkSecond or EndTalk
  // stop it.
  talk_timer_->setInterval(options_.talk_ms);
  connect(talk_timer_, &QTimer::timeout, this, [this] { TalkSecond(); });
  // While the form shows a blank, its row follows it every second.
  row_timer_ = new QTimer(this);
  row_timer_->setInterval(1000);
  connect(row_timer_, &QTimer::timeout, this, [this] {
    // This runs every second whether or not a blank is shown; RefreshShownRow returns at once when
    // no live blank is on the form.
    RefreshShownRow();
    // A shared queue: the heartbeat, and the orders of desks that stopped shown back in place.
    if (desk_ != nullptr && !desk_->Beat().empty()) Refresh();
  });
  row_timer_->start();
}

void DeskWindow::WatchNotices() {
  // A negative socket means storage gives no notices. Then neither the notifier nor the 30-second
  // poll is set up, and only the heartbeat check in the row timer refreshes the queues.
  const int socket = desk_->Storage().Listen();
  if (socket < 0) return;
  // Other desks' changes come as notices on the connection; a slow poll stands in for one lost.
  auto* notices = new QSocketNotifier(socket, QSocketNotifier::Read, this);
  connect(notices, &QSocketNotifier::activated, this, [this, notices] {
    const bool noticed = desk_->Storage().Noticed();
    // A broken connection stays readable: watching it would spin; the poll goes on.
    if (!desk_->Storage().Listening()) notices->setEnabled(false);
    // refresh_due_ merges a burst of notices into a single Refresh, run 100 ms after the first
    // notice.
    if (noticed && !refresh_due_) {
      refresh_due_ = true;
      QTimer::singleShot(100, this, [this] {
        refresh_due_ = false;
        Refresh();
      });
    }
  });
  auto* poll = new QTimer(this);
  // The poll runs every 30 seconds, so a lost notice delays other desks' changes by at most that
  // long.
  poll->setInterval(30000);
  connect(poll, &QTimer::timeout, this, [this] { Refresh(); });
  poll->start();
}

// 0 means no holder is known. That happens for an order nobody holds, and always when storage is
// not shared, since Refresh then leaves holders_ empty.
int DeskWindow::HolderOf(std::int64_t id) const {
  const auto it = holders_.find(id);
  return it == holders_.end() ? 0 : it->second;
}

void DeskWindow::Attach(Desk& desk) {
  // desk_ must be set before any callback or Refresh runs, because all of them read it. Attach is
  // meant to run once, before the window is shown.
  desk_ = &desk;
  orders_.emplace(desk, false);
  setWindowTitle(
      QString("Рабочее место оператора — оператор %1").arg(desk.Config().settings.operator_id));
  desk.on_status = [this](const std::string& text) { Status(QString::fromStdString(text)); };

  PluginHost& host = desk.Host();
  // Every request about the blank on the form: its row follows, once the request has answered.
  host.on_request = [this](Handle handle, std::int32_t code) {
    if (desk_ == nullptr || handle == 0 || handle != desk_->Shown()) return;
    // Only requests of the blank family about the shown blank count. row_refresh_due_ folds
    // several such requests into one RefreshShownRow, which runs after the current request
    // returns.
    if (PT_FAMILY_OF(code) != PT_FAMILY_BLANK || row_refresh_due_) return;
    row_refresh_due_ = true;
    QTimer::singleShot(0, this, [this] {
      row_refresh_due_ = false;
      RefreshShownRow();
    });
  };
  // The F-keys the desk handles; what they start runs from the desk's own loop, after the
  // request has answered.
  desk.on_key = [this](std::uint16_t key, std::int32_t shift) { return HostKey(key, shift); };
  desk.on_answered = [this](std::int32_t request, Handle blank, bool ok) {
    Answered(request, blank, ok);
  };
  // Printing from the form: a PDF.
  desk.on_print = [this](std::int64_t id) { return PrintPdf(id).has_value(); };
  // The shortcuts, the application-wide filter and the notice watch all need desk_, so they are
  // set up only here and not in the constructor.
  BuildKeys();
  // The filter is installed on the whole application, so Shift+F12 reaches eventFilter from every
  // window, including the plug-in's forms and modal dialogs.
  qApp->installEventFilter(this);
  WatchNotices();
  Refresh();
}

// The desk calls this after each request has answered. Only execute, form hidden and the five
// requests in kDone are handled; any other request is ignored.
void DeskWindow::Answered(std::int32_t request, Handle blank, bool ok) {
  static const std::map<std::int32_t, const char*> kDone = {
      {PT_REQ_ARCHIVE, "архивирован"},
      {PT_REQ_ANNUL, "аннулирован"},
      {PT_REQ_POSTPONE, "отложен"},
      {PT_REQ_ATTACH_CALL, "вызов присоединен"},
      {PT_REQ_RETURN_TO_QUEUE, "возвращен в очередь открытых"}};
  if (request == PT_REQ_EXECUTE) {
    // Execute: side B is dialled once the form's command has finished.
    if (ok) {
      QTimer::singleShot(0, this, [this, blank] {
        // The blank may have been released before the timer fires, so it is dialled only if the
        // desk still has it.
        if (desk_->Find(blank) != nullptr) DialB(blank);
      });
    }
  } else if (request == PT_REQ_FORM_HIDDEN) {
    FormHidden();
  } else if (const auto done = kDone.find(request); done != kDone.end()) {
    const QString said = QString::fromUtf8(done->second);
    QTimer::singleShot(0, this, [this, blank, ok, request, said] {
      // A return the desk declined (the order's status stands) is not announced.
      const Desk::Live* live = desk_->Find(blank);
      const bool declined =
          request == PT_REQ_RETURN_TO_QUEUE && live != nullptr && live->queue != Queue::kOpen;
      // The move is announced only when it succeeded, was not a declined return, and the order
      // still exists in storage.
      if (ok && !declined && desk_->Storage().Get(static_cast<std::int64_t>(blank)))
        Status(QString("Заказ %1: %2").arg(blank).arg(said));
      Refresh();
      // An order returned to the open queue may be empty and get deleted. Any other move selects
      // the order in its new tab and shows its amount.
      if (request == PT_REQ_RETURN_TO_QUEUE) {
        DropIfEmpty(blank);
      } else {
        SelectBlank(static_cast<std::int64_t>(blank));
        ShowMoney(blank);
      }
    });
  }
}

// The form hidden: the operator is back at the queues.
void DeskWindow::FormHidden() {
  // The refresh is deferred so the queues are read once the hide has finished.
  QTimer::singleShot(0, this, [this] {
    Refresh();
    // A form hidden only to show the next blank (F2, F3 pressed on it) stays in front: without
    // a window manager, raising this window would bury it.
    if (desk_->Shown() != 0) return;
    activateWindow();
    raise();
  });
}

void DeskWindow::BuildKeys() {
  // Each shortcut belongs to this window and uses Qt's default window context, so it fires only
  // while this window has the focus. The same F-keys on the form arrive through HostKey.
  const auto key = [this](const QKeySequence& sequence, auto&& action) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  key(Qt::Key_F2, [this] { NewOrder(); });
  key(Qt::Key_F3, [this] { OpenSelected(); });
  key(Qt::Key_F4, [this] { IncomingCall(); });
  key(Qt::Key_F5, [this] { Refresh(); });
  key(Qt::Key_F6, [this] { NextPage(); });
  key(Qt::Key_F8, [this] { AnswerB(); });
  key(Qt::Key_F9, [this] { FailB(true); });
  key(Qt::Key_F10, [this] { FailB(false); });
  key(Qt::Key_F11, [this] { HangUpB(); });
  key(Qt::Key_F12, [this] { PrintSelected(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    search_->setFocus();
    search_->selectAll();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
    calls_->setFocus();
    if (calls_->currentRow() < 0 && calls_->count() > 0) calls_->setCurrentRow(0);
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_H), [this] { history_->setFocus(); });
  for (int i = 0; i < 5; ++i) {
    // The Qt::Key_1 to Qt::Key_5 codes are consecutive, so Ctrl+1 to Ctrl+5 pick tabs 0 to 4. Each
    // shortcut focuses the table and selects its first row when none is selected.
    key(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), [this, i] {
      queues_->setCurrentIndex(i);
      QTableWidget* table = tables_[static_cast<std::size_t>(i)];
      table->setFocus();
      if (table->currentRow() < 0 && table->rowCount() > 0) table->selectRow(0);
    });
  }
}

bool DeskWindow::HostKey(std::uint16_t key, std::int32_t shift) {
  // The F-keys the desk takes, without Shift, Ctrl or Alt; every other key is the form's.
  using Command = void (*)(DeskWindow&);
  static const std::map<int, Command> kFKeys = {
      {2, [](DeskWindow& w) { w.NewOrder(); }},     {3, [](DeskWindow& w) { w.OpenSelected(); }},
      {4, [](DeskWindow& w) { w.IncomingCall(); }}, {5, [](DeskWindow& w) { w.Refresh(); }},
      {6, [](DeskWindow& w) { w.NextPage(); }},     {8, [](DeskWindow& w) { w.AnswerB(); }},
      {9, [](DeskWindow& w) { w.FailB(true); }},    {10, [](DeskWindow& w) { w.FailB(false); }},
      {11, [](DeskWindow& w) { w.HangUpB(); }},     {12, [](DeskWindow& w) { w.PrintSelected(); }},
  };
  // Any modifier, or a key outside F1 to F24, returns false and leaves the key to the form.
  if (shift != 0 || key < PT_VK_F1 || key > PT_VK_F24) return false;
  // Subtracting PT_VK_F1 and adding 1 gives the F-key's number; for example, PT_VK_F1 + 7 becomes
  // 8, which is AnswerB. F1, F7 and F13 to F24 have no entry and stay with the form.
  const auto it = kFKeys.find(key - PT_VK_F1 + 1);
  if (it == kFKeys.end()) return false;
  // It runs from the desk's own loop, after the request has answered.
  const Command command = it->second;
  // Returning true marks the key as taken, while the command itself waits for the desk's loop
  // through a zero-delay timer.
  QTimer::singleShot(0, this, [this, command] { command(*this); });
  return true;
}

// The status label shows only the latest text, while the history keeps up to 200 time-stamped
// lines and deletes the oldest first.
void DeskWindow::Status(const QString& text) {
  status_->setText(text);
  history_->addItem(QDateTime::currentDateTime().toString("HH:mm:ss  ") + text);
  while (history_->count() > 200) delete history_->takeItem(0);
  history_->scrollToBottom();
}

void DeskWindow::UpdateKeyLine() {
  const QWidget* focus = QApplication::focusWidget();
  // Focus in a different top-level window (the plug-in's form) shows the blank's keys. No focus,
  // or focus inside this window, shows the queue keys.
  const bool form = focus != nullptr && focus->window() != this;
  keys_->setText(
      form
          ? "Бланк: PgUp исполнить · End архив · Del аннулировать · Home отложить · Ins дубликат"
            " · Ctrl+PgUp вызов на А · Esc в очередь · F8 ответ Б · F9 занято · F10 не отвечает"
            " · F11 отбой Б · F12 печать"
          : "F2 новый заказ · F3/Enter открыть · F4 вызов · F5 обновить · F12 печать · Ctrl+F поиск"
            " · Ctrl+1..5 очереди · Ctrl+L вызовы · Ctrl+H история · Ctrl+Q выход");
}

void DeskWindow::ResetLine() {
  line_->setText("Сторона Б: нет соединения");
  clock_->setText("Разговор 0:00");
  money_->setText("Сумма: —");
  dial_->clear();
}

void DeskWindow::NewOrder() {
  // The current form is hidden first. NewBlank returns 0 when no blank could be made, and the form
  // then stays hidden.
  desk_->HideForm();
  const Handle blank = desk_->NewBlank(std::nullopt);
  if (blank == 0) {
    Status("Бланк не создан");
    return;
  }
  // The strip is cleared unless a talk is running, so the previous blank's line does not appear to
  // belong to the new one.
  if (!talk_ || !talk_->Running()) ResetLine();
  Status(QString("Заказ %1: новый бланк").arg(blank));
  Refresh();
  SelectBlank(static_cast<std::int64_t>(blank));
  desk_->Show(blank, 0);
}

// Returns 0 when the current tab has no current row or its row has no id cell.
std::int64_t DeskWindow::SelectedId() const {
  const auto* table = static_cast<QTableWidget*>(queues_->currentWidget());
  const int row = table->currentRow();
  if (row < 0 || table->item(row, 0) == nullptr) return 0;
  return table->item(row, 0)->data(Qt::UserRole).toLongLong();
}

// Searches all tabs and stops at the first match, switching to that tab. If the id is not shown,
// for example because the search filters it out, nothing changes.
void DeskWindow::SelectBlank(std::int64_t id) {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    QTableWidget* table = tables_[i];
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0) == nullptr ||
          table->item(row, 0)->data(Qt::UserRole).toLongLong() != id)
        continue;
      queues_->setCurrentIndex(static_cast<int>(i));
      table->selectRow(row);
      table->scrollToItem(table->item(row, 0));
      return;
    }
  }
}

// Three cases are tried in order: a blank this desk already has live, an active order of a shared
// queue that must be claimed and taken, and any other stored order, which is only previewed.
void DeskWindow::OpenSelected() {
  const std::int64_t id = SelectedId();
  if (id == 0) return;
  const auto handle = static_cast<Handle>(id);
  // The strip is cleared unless the order is already the one on side B's line or a talk is
  // running.
  if (handle != line_blank_ && (!talk_ || !talk_->Running())) ResetLine();
  if (desk_->Find(handle) != nullptr) {
    desk_->HideForm();
    // Mode 2: the focus on the called phones, where the operator goes on with an order.
    desk_->Show(handle, 2);
    Status(QString("Заказ %1 открыт").arg(id));
    ShowMoney(handle);
    return;
  }
  // An order of the shared queue is this desk's once it takes it; one another desk holds is
  // not opened.
  if (const std::optional<StoredBlank> row = desk_->Storage().Get(id);
      row && IsActive(row->queue) && desk_->Storage().Shared()) {
    // Claim fails when another desk holds the order. The holder is named from holders_ as read at
    // the last Refresh, and the following Refresh updates the tables.
    if (!desk_->Claim(id)) {
      Status(QString("Заказ %1 занят рабочим местом %2").arg(id).arg(HolderOf(id)));
      Refresh();
      return;
    }
    if (const Result<Handle> taken = desk_->Take(id); !taken) {
      Status(QString::fromStdString(taken.Error()));
      return;
    }
    desk_->HideForm();
    desk_->Show(handle, 2);
    Status(QString("Заказ %1 взят").arg(id));
    ShowMoney(handle);
    return;
  }
  // A closed blank: shown read-only from its stored data text.
  if (const std::optional<StoredBlank> row = desk_->Storage().Get(id)) {
    desk_->HideForm();
    // Preview returns 0 when the stored data text could not be shown.
    if (desk_->Host().Preview(row->data) == 0) {
      Status("Просмотр не удался");
    } else {
      Status(QString("Заказ %1: просмотр").arg(id));
    }
  }
}

void DeskWindow::IncomingCall() {
  // The calls are simulated: channel_ picks callers round-robin, and the channel number cycles
  // from 1 to 60. For example, with channel_ at 61 and three callers, callers[1] rings on channel
  // 2.
  const std::vector<std::string> callers = desk_->Tariff().CallerNumbers();
  if (callers.empty()) return;
  const std::string& caller = callers[channel_ % callers.size()];
  desk_->Sw().AddIncoming(caller, 1 + static_cast<std::int32_t>(channel_ % 60));
  ++channel_;
  RefreshCalls();
  // The first call is selected only when none was, so the session's selected call is kept when the
  // operator already chose one.
  if (calls_->currentRow() < 0) calls_->setCurrentRow(0);
  Status(QString("Входящий вызов от %1").arg(QString::fromStdString(caller)));
}

// Rebuilds the list from the switch's incoming calls and keeps the session's selected call
// selected when it is still there.
void DeskWindow::RefreshCalls() {
  const Handle selected = desk_->Sw().Selected(desk_->Session());
  calls_->blockSignals(true);
  calls_->clear();
  int current = -1;
  for (const Handle call : desk_->Sw().Incoming()) {
    const Switch::Call* c = desk_->Sw().Find(call);
    auto* item = new QListWidgetItem(
        QString("Канал %1: %2").arg(c->channel).arg(QString::fromStdString(c->caller)), calls_);
    item->setData(Qt::UserRole, static_cast<unsigned>(call));
    if (call == selected) current = calls_->count() - 1;
  }
  calls_->blockSignals(false);
  if (current >= 0) {
    calls_->setCurrentRow(current);
  } else if (calls_->count() > 0) {
    calls_->setCurrentRow(0);
  } else {
    // With no incoming calls left, the session's selection is cleared here, because clearing the
    // list while its signals were blocked did not trigger the row handler.
    desk_->Sw().Select(desk_->Session(), 0);
  }
}

// Shows the dial list of the blank on side B's line. The dialled entry gets a ▶ mark and a bold
// font, and the list stays empty when that blank is no longer live.
void DeskWindow::ShowDialList() {
  dial_->clear();
  const Handle blank = line_blank_;
  if (desk_->Find(blank) == nullptr) return;
  const auto at = dialled_.find(blank);
  const std::vector<DialEntry> list = ReadDialList(*desk_, blank);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool current = at != dialled_.end() && at->second == static_cast<std::int64_t>(i);
    QString text = QString("%1 %2").arg(current ? "▶" : "  ").arg(FromCp1251(list[i].display));
    if (list[i].service) text += "  (служебный)";
    auto* item = new QListWidgetItem(text, dial_);
    if (current) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
}

void DeskWindow::DialB(Handle blank) {
  // A new dial is refused while a talk runs: side B must be hung up first.
  if (talk_ && talk_->Running()) {
    Status("Идет разговор: сначала отбой стороны Б (F11)");
    return;
  }
  const std::vector<DialEntry> list = ReadDialList(*desk_, blank);
  const auto last = dialled_.find(blank);
  // after is the index last dialled only when that attempt failed (F9 or F10); otherwise it is -1.
  // NextDialEntry chooses the entry to dial from it.
  const std::int64_t after = last != dialled_.end() && failed_[blank] ? last->second : -1;
  line_blank_ = blank;
  // The previous talk has already stopped, as checked above. Dropping it means HangUpB's end text
  // can only come from a talk on this dial.
  talk_.reset();
  const std::optional<std::size_t> entry = NextDialEntry(list, after);
  // The failure mark is cleared before dialling, so a later DialB moves past this entry only if
  // FailB marks it again.
  failed_[blank] = false;
  if (entry && orders_->Dial(blank, *entry)) {
    dialled_[blank] = static_cast<std::int64_t>(*entry);
    const QString line = QString::fromStdString(DialledLine(list[*entry]));
    line_->setText(line + " — F8 ответ, F9 занято, F10 не отвечает");
    clock_->setText("Разговор 0:00");
    Status(QString("Заказ %1: исполняется; %2").arg(blank).arg(line));
  } else {
    // A failed or impossible dial forgets the dialled entry, so ShowDialList marks nothing.
    dialled_.erase(blank);
    line_->setText("Сторона Б: соединение не установлено");
    Status(QString("Заказ %1: сторона Б не набрана").arg(blank));
  }
  ShowDialList();
  RefreshCalls();
  Refresh();
  SelectBlank(static_cast<std::int64_t>(blank));
}

void DeskWindow::Refresh() {
  if (desk_ == nullptr) return;
  // Closed blanks leave the desk once the form no longer shows them.
  std::vector<Handle> closed;
  for (const auto& [handle, live] : desk_->LiveBlanks()) {
    if (!IsActive(live.queue) && handle != desk_->Shown() && handle != line_blank_)
      closed.push_back(handle);
  }
  for (const Handle handle : closed) desk_->Release(handle);

  // rows counts each tab's rows and is also the next insert position, so the rows keep the order
  // in which storage lists them.
  std::array<int, 5> rows{};
  std::array<std::int64_t, 5> keep{};
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    // Each tab's selected id is saved before its rows are cleared, so the selection can be
    // restored by id after the rebuild.
    keep[i] = tables_[i]->currentRow() >= 0 && tables_[i]->item(tables_[i]->currentRow(), 0)
                  ? tables_[i]->item(tables_[i]->currentRow(), 0)->data(Qt::UserRole).toLongLong()
                  : 0;
    tables_[i]->setRowCount(0);
  }
  const std::string search = search_->text().toStdString();
  holders_.clear();
  // Holders are read only for shared storage.
  if (desk_->Storage().Shared()) {
    for (const auto& [id, holder] : desk_->Storage().Holders()) holders_[id] = holder;
  }
  for (const StoredBlank& row : desk_->Storage().All()) {
    Queue queue = row.queue;
    std::string text = row.data;
    // A live blank's queue and current data text win over the stored row, which can lag behind the
    // form.
    if (const Desk::Live* live = desk_->Find(static_cast<Handle>(row.id))) {
      queue = live->queue;
      text = desk_->DataText(static_cast<Handle>(row.id)).value_or(text);
    }
    const DataText order(text);
    if (!MatchesSearch(row.id, order, search)) continue;
    const auto index = static_cast<std::size_t>(std::find(kQueues.begin(), kQueues.end(), queue) -
                                                kQueues.begin());
    QTableWidget* table = tables_[index];
    const int at = rows[index]++;
    table->insertRow(at);
    // An order another desk holds says which.
    const int holder = HolderOf(row.id);
    // An order held by another desk shows that desk; for example, order 17 held by desk 3 reads
    // "17 (место 3)". Orders held by this desk show the bare id.
    auto* id = new QTableWidgetItem(holder != 0 && holder != desk_->Config().desk
                                        ? QString("%1 (место %2)").arg(row.id).arg(holder)
                                        : QString::number(row.id));
    id->setData(Qt::UserRole, static_cast<qlonglong>(row.id));
    table->setItem(at, 0, id);
    const RowColumns columns = ColumnsOf(order);
    table->setItem(at, 1, new QTableWidgetItem(QString::fromStdString(columns.ordered)));
    table->setItem(at, 2, new QTableWidgetItem(QString::fromStdString(columns.category)));
    table->setItem(at, 3, new QTableWidgetItem(QString::fromStdString(columns.talk)));
    table->setItem(at, 4, new QTableWidgetItem(QString::fromStdString(columns.amount)));
    table->setItem(at, 5,
                   new QTableWidgetItem(FromCp1251(desk_->Host().ShortInfo(text).value_or(""))));
    if (row.id == keep[index]) table->selectRow(at);
  }
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    queues_->setTabText(static_cast<int>(i), QString("%1 (%2)").arg(kQueueTitles[i]).arg(rows[i]));
    for (int column = 0; column < 5; ++column) tables_[i]->resizeColumnToContents(column);
    // A tab whose saved order is gone selects its last row.
    if (tables_[i]->currentRow() < 0 && rows[i] > 0) tables_[i]->selectRow(rows[i] - 1);
  }
  RefreshCalls();
}

// Refreshes only the shown blank's row, every second and after each request about it. This is
// cheaper than Refresh, which it calls only when the row is missing.
void DeskWindow::RefreshShownRow() {
  if (desk_ == nullptr) return;
  const Handle shown = desk_->Shown();
  const Desk::Live* live = desk_->Find(shown);
  if (live == nullptr) return;
  const std::optional<std::string> text = desk_->DataText(shown);
  if (!text) return;
  const DataText order(*text);
  const RowColumns columns = ColumnsOf(order);
  const auto index = static_cast<std::size_t>(
      std::find(kQueues.begin(), kQueues.end(), live->queue) - kQueues.begin());
  QTableWidget* table = tables_[index];
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0) == nullptr ||
        table->item(row, 0)->data(Qt::UserRole).toLongLong() != live->id)
      continue;
    table->item(row, 1)->setText(QString::fromStdString(columns.ordered));
    table->item(row, 2)->setText(QString::fromStdString(columns.category));
    table->item(row, 3)->setText(QString::fromStdString(columns.talk));
    table->item(row, 4)->setText(QString::fromStdString(columns.amount));
    table->item(row, 5)->setText(FromCp1251(desk_->Host().ShortInfo(*text).value_or("")));
    return;
  }
  // Not in the queue it is in now (moved, or new): the queues are read again.
  if (MatchesSearch(live->id, order, search_->text().toStdString())) {
    Refresh();
    SelectBlank(live->id);
  }
}

void DeskWindow::ShowMoney(Handle blank) {
  // While this blank's talk runs, TalkSecond owns the money label, so nothing is changed here.
  if (talk_ && talk_->Running() && talk_->Blank() == blank) return;
  const std::optional<std::string> text = desk_->DataText(blank);
  const std::optional<StoredBlank> row =
      text ? std::nullopt : desk_->Storage().Get(static_cast<std::int64_t>(blank));
  // The data text comes from the live blank, else from the stored row, else it is empty. On an
  // empty text neither cost parses and the label is left as it was.
  const DataText order(text ? *text : row ? row->data : std::string());
  // The final cost takes precedence over the accumulated cost, and the label says which of the two
  // it shows.
  if (const std::optional<Money> final_amount = ParseMoney(order.Get(PT_DATA_KEY_FINAL_COST))) {
    money_->setText(QString("Итого: %1").arg(QString::fromStdString(FormatMoney(*final_amount))));
  } else if (const std::optional<Money> so_far = ParseMoney(order.Get(PT_DATA_KEY_ACCUM_COST))) {
    money_->setText(QString("Сумма: %1").arg(QString::fromStdString(FormatMoney(*so_far))));
  }
}

void DeskWindow::DropIfEmpty(Handle blank) {
  const Desk::Live* live = desk_->Find(blank);
  // Nothing is dropped while the blank is not live, is on the form, or has a call on side A or
  // side B.
  if (live == nullptr || blank == desk_->Shown() || desk_->Sw().CallOn(blank, PT_SIDE_A) != 0 ||
      desk_->Sw().CallOn(blank, PT_SIDE_B) != 0)
    return;
  const std::optional<std::string> text = desk_->DataText(blank);
  if (!text) return;
  if (!IsEmptyOrder(DataText(*text))) {
    // Back in its queue, an order of a shared queue is free for whichever desk takes it next.
    if (desk_->Storage().Shared()) {
      // A non-empty order is released only for a shared queue; on an unshared desk it stays live.
      desk_->Release(blank);
      Refresh();
    }
    return;
  }
  const std::int64_t id = live->id;
  desk_->Release(blank);
  // Released, a shared queue's order is nobody's: taken back for the delete.
  if (desk_->Claim(id)) desk_->Storage().Delete(id);
  Status(QString("Заказ %1: пустой бланк удален").arg(id));
  Refresh();
}

void DeskWindow::NextPage() {
  // Sends the next-page message to the form's window; the send fails when no form window is known
  // or X11 is not in use.
  if (!SendPageMessage(desk_->FormWindow(), PT_PAGE_NEXT)) Status("Бланк не открыт");
}

Handle DeskWindow::LineBlank() const {
  const Handle blank = line_blank_;
  // Returns 0 unless the line's blank is still live and has a switch connection, which makes F8 to
  // F11 do nothing without a line.
  if (desk_->Find(blank) == nullptr || desk_->Sw().ConnOf(blank) == nullptr) return 0;
  return blank;
}

void DeskWindow::AnswerB() {
  const Handle blank = LineBlank();
  if (blank == 0 || (talk_ && talk_->Running())) return;
  // A talk is built for the line's blank. If Answer fails the talk is dropped, so talk_ never
  // holds a talk that did not start.
  talk_.emplace(*desk_, blank);
  if (!talk_->Answer()) {
    talk_.reset();
    return;
  }
  line_->setText("Сторона Б: разговор — F11 отбой");
  clock_->setText(QString::fromStdString(TalkClock(talk_->State())));
  // The money starts at zero with four decimals, which matches the engine's sums in
  // ten-thousandths.
  money_->setText("Сумма: 0.0000");
  Status(QString("Заказ %1: сторона Б ответила").arg(blank));
  talk_timer_->start();
}

// One second of the talk: the screen shows what it came to.
void DeskWindow::TalkSecond() {
  if (!talk_ || !talk_->Running()) {
    talk_timer_->stop();
    return;
  }
  // Step advances the talk by one second. When it returns false the talk is over, and HangUpB ends
  // it and stops this timer through EndTalk.
  const bool goes_on = talk_->Step();
  const TalkState& state = talk_->State();
  clock_->setText(QString::fromStdString(TalkClock(state)));
  // The clock turns red while the talk's state carries a warning, and the style is cleared again
  // when the warning goes away.
  clock_->setStyleSheet(state.warning ? "color: #b00000;" : "");
  if (const std::optional<Money> cost = talk_->Cost())
    money_->setText(QString("Сумма: %1").arg(QString::fromStdString(FormatMoney(*cost))));
  if (!goes_on) HangUpB();
}

void DeskWindow::EndTalk() {
  // The timer stops first so no TalkSecond runs between finishing the talk and ending the
  // connection.
  talk_timer_->stop();
  clock_->setStyleSheet("");
  if (talk_) talk_->Finish();
  const Handle blank = LineBlank();
  if (blank == 0) return;
  // The connection is ended only when a line is still up; the talk itself is finished either way.
  orders_->EndConnection(blank, true);
  Refresh();
}

void DeskWindow::FailB(bool busy) {
  // Busy and no-answer apply only before side B answers, never during a talk.
  if (LineBlank() == 0 || (talk_ && talk_->Running())) return;
  const Handle blank = line_blank_;
  // The failure mark is set before the connection ends, so the next execute (PgUp on the blank)
  // dials past this entry.
  failed_[blank] = true;
  EndTalk();
  line_->setText(QString(busy ? "Сторона Б: занято" : "Сторона Б: не отвечает") +
                 " — PgUp на бланке наберет следующий номер");
  Status(QString("Заказ %1: %2").arg(blank).arg(busy ? "занято" : "не отвечает"));
  ShowDialList();
}

void DeskWindow::HangUpB() {
  if (LineBlank() == 0) return;
  const Handle blank = line_blank_;
  EndTalk();
  // talk_ still holds the finished talk, so its state gives the final clock and the end line.
  // Without a talk, side B hung up before answering.
  if (talk_) {
    TalkState over = talk_->State();
    over.warning = false;  // the seconds left mean nothing once the talk is over
    clock_->setText(QString::fromStdString(TalkClock(over)));
    line_->setText(QString::fromStdString(TalkEndLine(talk_->State())));
    Status(QString("Заказ %1: %2").arg(blank).arg(line_->text()));
  } else {
    line_->setText("Сторона Б: отбой");
  }
  // ShowMoney now shows the blank's stored final or accumulated cost, because the talk is no
  // longer running.
  ShowMoney(blank);
}

// Returns the file's path, or nothing when the order has no print text or the PDF cannot be
// painted. Each print overwrites order-<id>.pdf in the print folder.
std::optional<QString> DeskWindow::PrintPdf(std::int64_t id) {
  const std::optional<std::string> text = desk_->PrintStoredText(id);
  if (!text) return std::nullopt;
  QDir().mkpath(QString::fromStdString(desk_->Config().print_dir));
  const QString path =
      QString::fromStdString(desk_->Config().print_dir) + QString("/order-%1.pdf").arg(id);
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  // At 300 dpi the margin of 150 device units is half an inch. For example, an A4 page is about
  // 3508 units tall, so a new page starts once the next baseline would pass about 3358.
  pdf.setResolution(300);
  pdf.setTitle(QString("Бланк %1").arg(id));
  pdf.setCreator("transit-desk");
  QPainter painter(&pdf);
  if (!painter.isActive()) return std::nullopt;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamily("Liberation Mono");
  font.setPointSizeF(9);
  painter.setFont(font);
  const int line_height = painter.fontMetrics().lineSpacing();
  const int margin = 150;
  int y = margin + line_height;
  for (const QString& line : QString::fromStdString(*text).split('\n')) {
    if (y > pdf.height() - margin) {
      pdf.newPage();
      y = margin + line_height;
    }
    painter.drawText(margin, y, line);
    y += line_height;
  }
  painter.end();
  Status(QString("Бланк %1 напечатан: %2").arg(id).arg(path));
  return path;
}

void DeskWindow::PrintSelected() {
  // The blank on the form, else the one selected in the queue.
  const std::int64_t id =
      desk_->Shown() != 0 ? static_cast<std::int64_t>(desk_->Shown()) : SelectedId();
  if (id == 0) {
    Status("Нечего печатать: бланк не выбран");
    return;
  }
  const QString layout = QString::fromStdString(desk_->Config().data_dir) + "/Transit.fmt";
  // Printing is refused when Transit.fmt is not readable in the data folder, even though PrintPdf
  // only draws the text that PrintStoredText gives.
  if (!QFileInfo(layout).isReadable()) {
    Status(QString("Печать невозможна: нет шаблона %1").arg(layout));
    return;
  }
  if (!PrintPdf(id)) Status(QString("Бланк %1 не напечатан").arg(id));
}

void DeskWindow::SaveScreenshot() {
  if (options_.shots_dir.isEmpty()) return;
  QDir().mkpath(options_.shots_dir);
  // Files are numbered from 1 with at least two zero-padded digits: shot-01.png, shot-02.png and
  // so on.
  const QString path =
      QString("%1/shot-%2.png").arg(options_.shots_dir).arg(++shots_, 2, 10, QChar('0'));
  // The part of the screen the workstation covers: its main window with the form and the
  // dialogs centred on it.
  const QRect area = frameGeometry();
  // Grabbing window 0 captures that rectangle of the whole screen, so the forms and dialogs lying
  // over the main window are captured with it.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

// Shift+F12 takes a screenshot whichever window has the focus, a modal dialog's too.
bool DeskWindow::eventFilter(QObject* watched, QEvent* event) {
  // ShortcutOverride is accepted as well, so no shortcut in a form or dialog can take Shift+F12
  // first. Auto-repeated presses are swallowed without taking a shot.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_F12 && press->modifiers() == Qt::ShiftModifier) {
      if (event->type() == QEvent::KeyPress && !press->isAutoRepeat()) SaveScreenshot();
      event->accept();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void DeskWindow::closeEvent(QCloseEvent* event) {
  // Timers are stopped and on_request is cleared before Quit, so no row refresh or request
  // callback reaches the window while the desk shuts down.
  talk_timer_->stop();
  row_timer_->stop();
  if (desk_ != nullptr) desk_->Host().on_request = nullptr;
  if (desk_ != nullptr) desk_->Quit();
  event->accept();
}

int RunGui(int argc, char** argv, DeskConfig config, std::optional<std::int32_t> operator_id,
           const GuiOptions& options) {
  // The desk's QApplication exists before the plug-in starts: the plug-in's forms use it.
  QApplication app(argc, argv);
  if (!operator_id) {
    QInputDialog ask;
    ask.setWindowTitle("Рабочее место оператора");
    ask.setLabelText("Номер оператора:");
    ask.setInputMode(QInputDialog::IntInput);
    ask.setIntRange(0, 2147483647);
    ask.setIntValue(config.settings.operator_id);
    ask.setOkButtonText("Начать работу");
    ask.setCancelButtonText("Отмена");
    // Cancelling the operator dialog ends the program with 1 before any desk exists.
    if (ask.exec() != QDialog::Accepted) return 1;
    operator_id = ask.intValue();
  }
  config.settings.operator_id = *operator_id;
  // The screen stamps everything with the machine's clock, as the plug-in does.
  config.real_clock = true;
  DeskWindow window(options);
  // The main window is the owner of the plug-in's forms: its native id goes to the plug-in.
  config.main_window = reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(window.winId()));
  Desk desk(config);
  // A shared queue's orders are taken one by one as the operator opens them.
  if (!desk.Storage().Shared()) {
    // Only an unshared desk restores its stored orders at start. The ones it skips are reported on
    // stderr, one line each.
    for (const std::string& skipped : desk.Restore())
      std::fprintf(stderr, "transit-desk: %s\n", skipped.c_str());
  }
  window.Attach(desk);
  window.show();
  window.activateWindow();
  return QApplication::exec();
}

}  // namespace desk
