// The operator's screen: the queues of blanks, the calls panel with side B's dial list, the strip
// of side B's line, the talk clock and the money, the status line with its history, and the
// host's keys. The plug-in's form is a window of
// its own, owned by this one.
//
// Keys (in the main window, and forwarded by the form through request 1 while it has the focus):
//   F2 new order          F3 open the selected blank / preview an archived one
//   F4 an incoming call   F5 refresh the queues        F6 the form's next page
//   F8 side B answers     F9 side B is busy            F10 side B does not answer
//   F11 side B hangs up   F12 print to PDF             Shift+F12 a screenshot
// In the main window only: Ctrl+1..5 a queue, Ctrl+F the search, Ctrl+L the calls, Ctrl+H the
// status history, Enter opens the selected blank, Ctrl+Q quits.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "desk.h"
#include "line.h"
#include "orders.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;

namespace desk {

struct GuiOptions {
  int talk_ms = 1000;  // real milliseconds per simulated talk second
  QString shots_dir;   // where Shift+F12 saves screenshots
};

class DeskWindow : public QMainWindow {
 public:
  explicit DeskWindow(const GuiOptions& options);

  // Takes the desk (made after this window, which owns the plug-in's forms) and its keys.
  void Attach(Desk& desk);

  // Host commands, also behind the keys above.
  void NewOrder();
  void OpenSelected();
  void IncomingCall();
  void Refresh();
  void NextPage();
  void AnswerB();
  void FailB(bool busy);
  void HangUpB();
  void PrintSelected();
  void SaveScreenshot();

  // Execute: side B dialled at the next entry of its dial list (after a busy or unanswered
  // one, the order's next phone).
  void DialB(Handle blank);

  // Writes a PDF of the blank's printout; its path, none when the blank cannot be printed.
  std::optional<QString> PrintPdf(std::int64_t id);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's parts, in the order they are made (which is the focus order).
  void BuildQueues(QWidget* parent);
  QWidget* BuildCalls(QWidget* parent);
  void BuildLine(QWidget* parent);
  QWidget* BuildHistory(QWidget* parent);
  QWidget* BuildStrip(QWidget* parent);
  void BuildTimers();
  void BuildKeys();
  // What the screen does after the desk has answered one of the plug-in's requests.
  void Answered(std::int32_t request, Handle blank, bool ok);
  void FormHidden();
  void Status(const QString& text);
  void RefreshCalls();
  // Side B's panel: its dial list with the entry dialled, for the blank on the line.
  void ShowDialList();
  // The calls panel as it is before any dialling (between orders).
  void ResetLine();
  void TalkSecond();
  void EndTalk();
  bool HostKey(std::uint16_t key, std::int32_t shift);
  std::int64_t SelectedId() const;
  Handle LineBlank() const;
  // The blank's queue tab shown with its row selected.
  void SelectBlank(std::int64_t id);
  // The shown blank's row and money from its data text now.
  void RefreshShownRow();
  void ShowMoney(Handle blank);
  // The key line: the order's keys while the form has the focus, the desk's otherwise.
  void UpdateKeyLine();
  // An order given up with nothing entered leaves the desk and the store; on a shared queue, any
  // other order left for its queue (and not on the line) is let go for the other desks.
  void DropIfEmpty(Handle blank);
  // A shared queue: the queues read again when another desk changes one, and who holds what.
  void WatchNotices();
  int HolderOf(std::int64_t id) const;

  GuiOptions options_;
  Desk* desk_ = nullptr;
  std::map<std::int64_t, int> holders_;  // the orders other desks hold, by id
  bool refresh_due_ = false;
  std::optional<Orders> orders_;
  QTabWidget* queues_ = nullptr;
  std::array<QTableWidget*, 5> tables_{};
  QLineEdit* search_ = nullptr;
  QListWidget* calls_ = nullptr;
  QListWidget* dial_ = nullptr;
  QLabel* line_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* money_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* keys_ = nullptr;
  QListWidget* history_ = nullptr;
  QTimer* talk_timer_ = nullptr;
  QTimer* row_timer_ = nullptr;
  Handle line_blank_ = 0;                   // the blank whose side B the desk dialled last
  std::map<Handle, std::int64_t> dialled_;  // the dial list entry each blank's side B has now
  std::map<Handle, bool> failed_;           // that entry was busy or did not answer
  std::optional<Talk> talk_;
  bool row_refresh_due_ = false;
  int shots_ = 0;
  std::uint32_t channel_ = 0;
};

// The screen over the desk of `config`: asks for the operator when `operator_id` is empty, and
// runs until the window closes. The process's exit code.
int RunGui(int argc, char** argv, DeskConfig config, std::optional<std::int32_t> operator_id,
           const GuiOptions& options);

}  // namespace desk
