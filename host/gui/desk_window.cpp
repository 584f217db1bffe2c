#include "desk_window.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QShortcut>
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

#include "text.h"

namespace desk {

namespace {

constexpr std::array<Queue, 5> kQueues = {Queue::kOpen, Queue::kPostponed, Queue::kExecuting,
                                          Queue::kArchive, Queue::kAnnulled};
constexpr std::array<const char*, 5> kQueueTitles = {"Открытые", "Отложенные", "Исполняемые",
                                                     "Архив", "Аннулированные"};

QString FromCp1251(const std::string& text) {
  return QString::fromStdString(Cp1251ToUtf8(text));
}

// Sends the form's page message to its window from the application's X connection, as a host
// that holds only the window id does.
bool SendPageMessage(std::uint32_t window, std::uint32_t direction) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window == 0) return false;
  xcb_connection_t* connection = x11->connection();
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(PT_PAGE_MESSAGE_ATOM)),
                      PT_PAGE_MESSAGE_ATOM);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return false;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = reply->atom;
  event.data.data32[0] = direction;
  std::free(reply);
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  return true;
}

}  // namespace

DeskWindow::DeskWindow(const GuiOptions& options) : options_(options) {
  setWindowTitle("Рабочее место оператора");
  auto* split = new QSplitter(Qt::Vertical, this);
  auto* top = new QSplitter(Qt::Horizontal, split);

  queues_ = new QTabWidget(top);
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    auto* table = new QTableWidget(0, 2, queues_);
    table->setHorizontalHeaderLabels({"№", "Бланк"});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });
    tables_[i] = table;
    queues_->addTab(table, kQueueTitles[i]);
  }

  auto* calls_box = new QGroupBox("Вызовы", top);
  auto* calls_layout = new QVBoxLayout(calls_box);
  calls_ = new QListWidget(calls_box);
  calls_layout->addWidget(new QLabel("Входящие (F4 — новый вызов, Ctrl+L):", calls_box));
  calls_layout->addWidget(calls_);
  line_ = new QLabel("Сторона Б: нет соединения", calls_box);
  clock_ = new QLabel("Разговор: 00:00", calls_box);
  QFont big = clock_->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  clock_->setFont(big);
  calls_layout->addWidget(line_);
  calls_layout->addWidget(clock_);
  auto* help = new QLabel(
      "F2 новый заказ, F3 открыть, F5 обновить, F6 страница бланка, F12 печать в PDF; "
      "F8 ответ, F9 занято, F10 не отвечает, F11 отбой стороны Б; "
      "Ctrl+1..5 очереди, Ctrl+L вызовы, Ctrl+H история, Enter открыть, Ctrl+Q выход",
      calls_box);
  help->setWordWrap(true);
  line_->setWordWrap(true);
  calls_layout->addWidget(help);
  // The selection is the session's selected call, which the form's attach command takes.
  connect(calls_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (desk_ == nullptr) return;
    const Handle call = row < 0 ? 0 : calls_->item(row)->data(Qt::UserRole).toUInt();
    desk_->Sw().Select(desk_->Session(), call);
  });
  top->setStretchFactor(0, 3);
  top->setStretchFactor(1, 1);

  auto* history_box = new QGroupBox("Строка состояния: история (Ctrl+H)", split);
  auto* history_layout = new QVBoxLayout(history_box);
  history_ = new QListWidget(history_box);
  history_layout->addWidget(history_);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);

  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  talk_timer_ = new QTimer(this);
  talk_timer_->setInterval(options_.talk_ms);
  connect(talk_timer_, &QTimer::timeout, this, [this] { TalkSecond(); });
  resize(1240, 760);
}

void DeskWindow::Attach(Desk& desk) {
  desk_ = &desk;
  orders_.emplace(desk, false);
  setWindowTitle(
      QString("Рабочее место оператора — оператор %1").arg(desk.Config().settings.operator_id));
  desk.on_status = [this](const std::string& text) { Status(QString::fromStdString(text)); };

  PluginHost& host = desk.Host();
  // The F-keys the desk handles; what they start runs from the desk's own loop, after the
  // request has answered.
  host.On(PT_REQ_FORWARD_KEY, [this](Handle, Rec r) {
    const bool handled = HostKey(r.Get<std::uint16_t>(PT_KEY_CODE), r.I32(PT_KEY_SHIFT));
    r.SetU8(PT_KEY_HANDLED, handled ? 1 : 0);
    return true;
  });
  // Execute: side B is dialled once the form's command has finished.
  const PluginHost::Handler execute = host.HandlerOf(PT_REQ_EXECUTE);
  host.On(PT_REQ_EXECUTE, [this, execute](Handle blank, Rec r) {
    const bool ok = execute && execute(blank, r);
    if (ok) {
      QTimer::singleShot(0, this, [this, blank] {
        if (desk_->Find(blank) == nullptr) return;
        line_blank_ = blank;
        // After a busy or unanswered phone, the next execute dials the order's next phone.
        std::size_t& entry = redials_[blank];
        bool dialled = orders_->Dial(blank, entry);
        if (!dialled && entry > 0) dialled = orders_->Dial(blank, entry = 0);
        if (dialled) {
          line_->setText(QString("Сторона Б: вызов %1 (F8 ответ, F9 занято, F10 не отвечает)")
                             .arg(QString::fromStdString(
                                 desk_->Sw().Find(desk_->Sw().CallOn(blank, 'B'))->number)));
        } else {
          line_->setText("Сторона Б: соединение не установлено");
        }
        RefreshCalls();
        Refresh();
      });
    }
    return ok;
  });
  // The form hidden: the operator is back at the queues.
  const PluginHost::Handler hidden = host.HandlerOf(PT_REQ_FORM_HIDDEN);
  host.On(PT_REQ_FORM_HIDDEN, [this, hidden](Handle blank, Rec r) {
    const bool ok = !hidden || hidden(blank, r);
    QTimer::singleShot(0, this, [this] {
      Refresh();
      activateWindow();
      raise();
    });
    return ok;
  });
  for (const std::int32_t code :
       std::initializer_list<std::int32_t>{PT_REQ_ARCHIVE, PT_REQ_ANNUL, PT_REQ_POSTPONE,
                                           PT_REQ_ATTACH_CALL, PT_REQ_RETURN_TO_QUEUE}) {
    const PluginHost::Handler previous = host.HandlerOf(code);
    host.On(code, [this, previous](Handle blank, Rec r) {
      const bool ok = previous && previous(blank, r);
      QTimer::singleShot(0, this, [this] { Refresh(); });
      return ok;
    });
  }
  // Printing from the form: a PDF.
  const auto print = [this](Handle, Rec r) {
    for (const auto& [handle, live] : desk_->LiveBlanks()) {
      if (live.reference == r.U32(PT_PRINT_BLANK)) return PrintPdf(live.id).has_value();
    }
    return false;
  };
  host.On(PT_REQ_PRINT, print);
  host.On(PT_REQ_PRINT_AS, print);
  BuildKeys();
  qApp->installEventFilter(this);
  Refresh();
}

void DeskWindow::BuildKeys() {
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
  key(QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
    calls_->setFocus();
    if (calls_->currentRow() < 0 && calls_->count() > 0) calls_->setCurrentRow(0);
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_H), [this] { history_->setFocus(); });
  for (int i = 0; i < 5; ++i) {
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
  if (shift != 0 || key < PT_VK_F1 || key > PT_VK_F24) return false;
  const auto it = kFKeys.find(key - PT_VK_F1 + 1);
  if (it == kFKeys.end()) return false;
  // It runs from the desk's own loop, after the request has answered.
  const Command command = it->second;
  QTimer::singleShot(0, this, [this, command] { command(*this); });
  return true;
}

void DeskWindow::Status(const QString& text) {
  status_->setText(text);
  history_->addItem(QDateTime::currentDateTime().toString("HH:mm:ss  ") + text);
  while (history_->count() > 200) delete history_->takeItem(0);
  history_->scrollToBottom();
}

void DeskWindow::NewOrder() {
  desk_->HideForm();
  const Handle blank = desk_->NewBlank(std::nullopt);
  if (blank == 0) {
    Status("Бланк не создан");
    return;
  }
  Refresh();
  desk_->Show(blank, 0);
}

std::int64_t DeskWindow::SelectedId() const {
  const auto* table = static_cast<QTableWidget*>(queues_->currentWidget());
  const int row = table->currentRow();
  if (row < 0 || table->item(row, 0) == nullptr) return 0;
  return table->item(row, 0)->data(Qt::UserRole).toLongLong();
}

void DeskWindow::OpenSelected() {
  const std::int64_t id = SelectedId();
  if (id == 0) return;
  const auto handle = static_cast<Handle>(id);
  if (desk_->Find(handle) != nullptr) {
    desk_->HideForm();
    // Mode 2: the focus on the called phones, where the operator goes on with an order.
    desk_->Show(handle, 2);
    return;
  }
  // A closed blank: shown read-only from its stored data text.
  if (const std::optional<StoredBlank> row = desk_->Storage().Get(id)) {
    desk_->HideForm();
    if (desk_->Host().Preview(row->data) == 0) Status("Просмотр не удался");
  }
}

void DeskWindow::IncomingCall() {
  const std::vector<std::string> callers = desk_->Tariff().CallerNumbers();
  if (callers.empty()) return;
  desk_->Sw().AddIncoming(callers[channel_ % callers.size()],
                          1 + static_cast<std::int32_t>(channel_ % 60));
  ++channel_;
  RefreshCalls();
  if (calls_->currentRow() < 0) calls_->setCurrentRow(0);
}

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
    desk_->Sw().Select(desk_->Session(), 0);
  }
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

  std::array<int, 5> rows{};
  std::array<std::int64_t, 5> keep{};
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    keep[i] = tables_[i]->currentRow() >= 0 && tables_[i]->item(tables_[i]->currentRow(), 0)
                  ? tables_[i]->item(tables_[i]->currentRow(), 0)->data(Qt::UserRole).toLongLong()
                  : 0;
    tables_[i]->setRowCount(0);
  }
  for (const StoredBlank& row : desk_->Storage().All()) {
    Queue queue = row.queue;
    std::string text = row.data;
    if (const Desk::Live* live = desk_->Find(static_cast<Handle>(row.id))) {
      queue = live->queue;
      text = desk_->DataText(static_cast<Handle>(row.id)).value_or(text);
    }
    const auto index = static_cast<std::size_t>(std::find(kQueues.begin(), kQueues.end(), queue) -
                                                kQueues.begin());
    QTableWidget* table = tables_[index];
    const int at = rows[index]++;
    table->insertRow(at);
    auto* id = new QTableWidgetItem(QString::number(row.id));
    id->setData(Qt::UserRole, static_cast<qlonglong>(row.id));
    table->setItem(at, 0, id);
    table->setItem(at, 1,
                   new QTableWidgetItem(FromCp1251(desk_->Host().ShortInfo(text).value_or(""))));
    if (row.id == keep[index]) table->selectRow(at);
  }
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    queues_->setTabText(static_cast<int>(i), QString("%1 (%2)").arg(kQueueTitles[i]).arg(rows[i]));
    tables_[i]->resizeColumnToContents(0);
    if (tables_[i]->currentRow() < 0 && rows[i] > 0) tables_[i]->selectRow(rows[i] - 1);
  }
  RefreshCalls();
}

void DeskWindow::NextPage() {
  if (!SendPageMessage(desk_->FormWindow(), PT_PAGE_NEXT)) Status("Бланк не открыт");
}

Handle DeskWindow::LineBlank() const {
  const Handle blank = line_blank_;
  if (desk_->Find(blank) == nullptr || desk_->Sw().ConnOf(blank) == nullptr) return 0;
  return blank;
}

void DeskWindow::AnswerB() {
  const Handle blank = LineBlank();
  Switch::Call* called = desk_->Sw().Find(desk_->Sw().CallOn(blank, 'B'));
  if (blank == 0 || called == nullptr || talk_timer_->isActive()) return;
  called->state = PT_CALL_STATE_CONNECTED;
  desk_->Sw().ConnOf(blank)->state = PT_CONN_STATE_TALKING;
  desk_->Event(blank, PT_MSG_START_TARIFICATION);
  talk_seconds_ = 0;
  talk_limit_ = desk_->IntProperty(blank, PT_PROP_TALK_LIMIT).value_or(0);
  line_->setText("Сторона Б: разговор (F11 отбой)");
  clock_->setText("Разговор: 00:00");
  talk_timer_->start();
}

// One second of the talk on the simulated clock: the blank's talk seconds and a tick.
void DeskWindow::TalkSecond() {
  const Handle blank = LineBlank();
  if (blank == 0) {
    talk_timer_->stop();
    return;
  }
  desk_->Sw().Advance(1);
  ++talk_seconds_;
  desk_->TalkSecond(blank, talk_seconds_);
  desk_->Host().Flag(desk_->Find(blank)->reference, PT_MSG_CHECK_TALK_LIMIT);
  clock_->setText(QString("Разговор: %1:%2")
                      .arg(talk_seconds_ / 60, 2, 10, QChar('0'))
                      .arg(talk_seconds_ % 60, 2, 10, QChar('0')));
  if (talk_limit_ > 0 && talk_seconds_ >= talk_limit_) HangUpB();  // the switch cuts it
}

void DeskWindow::EndTalk() {
  const Handle blank = LineBlank();
  if (blank == 0) return;
  if (talk_timer_->isActive()) {
    talk_timer_->stop();
    desk_->Event(blank, PT_MSG_TALK_TIME, talk_seconds_);
  }
  orders_->EndConnection(blank, true);
  Refresh();
}

void DeskWindow::FailB(bool busy) {
  if (LineBlank() == 0 || talk_timer_->isActive()) return;
  ++redials_[line_blank_];
  EndTalk();
  line_->setText(busy ? "Сторона Б: занято" : "Сторона Б: не отвечает");
}

void DeskWindow::HangUpB() {
  if (LineBlank() == 0) return;
  EndTalk();
  line_->setText(QString("Сторона Б: отбой, разговор %1 с").arg(talk_seconds_));
}

std::optional<QString> DeskWindow::PrintPdf(std::int64_t id) {
  const std::optional<std::string> text = desk_->PrintStoredText(id);
  if (!text) return std::nullopt;
  QDir().mkpath(QString::fromStdString(desk_->Config().print_dir));
  const QString path =
      QString::fromStdString(desk_->Config().print_dir) + QString("/order-%1.pdf").arg(id);
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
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
  if (id == 0 || !PrintPdf(id)) Status("Нечего печатать");
}

void DeskWindow::SaveScreenshot() {
  if (options_.shots_dir.isEmpty()) return;
  QDir().mkpath(options_.shots_dir);
  const QString path =
      QString("%1/shot-%2.png").arg(options_.shots_dir).arg(++shots_, 2, 10, QChar('0'));
  // The part of the screen the workstation covers: its main window with the form and the
  // dialogs centred on it.
  const QRect area = frameGeometry();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

// Shift+F12 takes a screenshot whichever window has the focus, a modal dialog's too.
bool DeskWindow::eventFilter(QObject* watched, QEvent* event) {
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
  talk_timer_->stop();
  if (desk_ != nullptr) desk_->Quit();
  event->accept();
}

int RunGui(int argc, char** argv, DeskConfig config, std::optional<std::int32_t> operator_id,
           const GuiOptions& options) {
  // The desk's QApplication exists before the plug-in starts: the plug-in's forms use it.
  QApplication app(argc, argv);
  if (!operator_id) {
    bool ok = false;
    const int chosen = QInputDialog::getInt(nullptr, "Рабочее место оператора",
                                            "Оператор (номер):", config.settings.operator_id, 0,
                                            2147483647, 1, &ok);
    if (!ok) return 1;
    operator_id = chosen;
  }
  config.settings.operator_id = *operator_id;
  DeskWindow window(options);
  // The main window is the owner of the plug-in's forms: its native id goes to the plug-in.
  config.main_window = reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(window.winId()));
  Desk desk(config);
  for (const std::string& skipped : desk.Restore())
    std::fprintf(stderr, "transit-desk: %s\n", skipped.c_str());
  window.Attach(desk);
  window.show();
  window.activateWindow();
  return QApplication::exec();
}

}  // namespace desk
