// The workstation: the plug-in host, the store, the directory and tariff engine and the switch
// put together, with the live blanks and when they are stored.
//
// A blank's data text is stored after every message that may change it (status operations,
// call and connection events, property writes), when the form hides, and before every release;
// a talk second stores only the talk's seconds, in the store's small row for them.
// What the operator sees as one step is one transaction: the message, what the engine charged
// while it ran, and the blank it changed. A stored blank is recreated from its data text when
// it is worked on; a row the plug-in refuses is reported and skipped, and stays stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine.h"
#include "plugin_host.h"
#include "result.h"
#include "settings.h"
#include "store.h"
#include "switch.h"

namespace desk {

// An error a user can act on; its text is one line. The detail (SQLite's statement and words)
// is for --verbose.
class DeskError : public std::runtime_error {
 public:
  explicit DeskError(const std::string& what, std::string detail = {})
      : std::runtime_error(what), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// A store's failure said in one plain line about `database`, without SQL.
std::string PlainError(const DbError& e, const std::string& database);
// The database as it may be shown: a server's URL without its password.
std::string ShownDatabase(const std::string& database);

struct DeskConfig {
  std::string library;    // the plug-in
  std::string database;   // a file, ":memory:", or a postgresql:// URL
  std::int32_t desk = 1;  // the desk's id among the desks sharing a server's queue
  // A shared queue: how long a taken order stays this desk's without a heartbeat, and how often
  // the desk renews its leases and sweeps the expired ones of stopped desks (real seconds).
  double lease_seconds = 30;
  double heartbeat_seconds = 10;
  std::string data_dir;  // seed files and Transit.fmt
  std::string print_dir;
  Settings settings;
  std::string settings_path;        // where `settings` were read
  double start_time = 0;            // the simulated clock's start; 0 for today 08:00
  bool real_clock = false;          // the screen: the machine's clock stamps everything
  PT_Handle main_window = nullptr;  // the operator's screen, owner of the plug-in's forms
  bool read_only = false;           // list, show, print: the database is never changed
};

class Desk {
 public:
  struct Live {
    std::int64_t id = 0;
    Handle reference = 0;  // the plug-in's reference of the blank
    Queue queue = Queue::kOpen;
    double created = 0;
  };

  // Opens the store and the engine, loads and starts the plug-in. Raises DeskError.
  explicit Desk(const DeskConfig& config);
  ~Desk();

  // Recreates the stored blanks of the active queues; the rows skipped, with why.
  std::vector<std::string> Restore();
  // The stored blank `id` as a live one, recreated from its data text when it is not live. Fails
  // with an empty text when there is no such row, with why when the plug-in refuses it.
  Result<Handle> Take(std::int64_t id);
  // Hides the form (which commits the focused field), stores every live blank (not while an
  // error unwinds: the store keeps its last whole step), finalises.
  void Quit();

  // A new blank, from a data text or empty; its host handle, 0 when the plug-in refused.
  Handle NewBlank(const std::optional<std::string>& data_text,
                  const Store::Session* session = nullptr, const OrderOrigin& origin = {});
  // A new blank with the order data of `blank` (what the duplicate request creates); its host
  // handle, 0 when none was made. The copy is placed for the same caller.
  Handle Duplicate(Handle blank);
  // The same for a stored blank that is not live (recreated for it, then released unchanged).
  Handle DuplicateStored(std::int64_t id);
  // A line under every printout from now on (code page 1251): the day says it is simulated.
  void SetPrintNote(std::string note) { print_note_ = std::move(note); }
  // Archived blanks stored from now on are due to be printed (the day prints them).
  void PrintArchived(bool on) { print_archived_ = on; }
  // Stores the blank's data text now; false when the plug-in gave none.
  bool Save(Handle blank, std::string_view what = {});
  // Stores and releases the blank.
  void Release(Handle blank);
  void SetQueue(Handle blank, Queue queue);

  // The operator's screen: shows the blank in the plug-in's form (message 0x30028), and hides
  // the form (0x50002), which commits its edits; the blank it showed is stored then.
  bool Show(Handle blank, std::int32_t mode = 0);
  Handle Shown() const { return shown_; }
  // The blank the form showed last before it was hidden; 0 when none or released.
  Handle Hidden() const { return hidden_; }
  // The form's window id as the last show answered it; 0 when none.
  std::uint32_t FormWindow() const { return form_window_; }
  void HideForm();

  // Messages to a blank, stored after them.
  bool Flag(Handle blank, std::int32_t code, std::int32_t arg = 0);
  bool Event(Handle blank, std::int32_t code, std::int32_t arg = 0, std::uint8_t byte = 0);
  // One simulated talk second: the talk seconds written (property 4) and a tick; the seconds
  // are stored on their own (Store::SaveTalk), the text is not read.
  bool TalkSecond(Handle blank, std::int32_t seconds);
  std::optional<std::string> DataText(Handle blank);
  std::optional<std::int32_t> IntProperty(Handle blank, std::int32_t property);
  std::optional<double> DoubleProperty(Handle blank, std::int32_t property);

  // The blank's printout through Transit.fmt (UTF-8); the history listing as for Print.
  std::optional<std::string> PrintText(Handle blank, const std::string* history_from = nullptr);
  // Prints the blank through Transit.fmt; the printout's path. The history listing comes from
  // `history_from` when given (a stored data text), else from the blank's data text now. A
  // printout is a new file, never one written before; raises DeskError when it cannot be
  // written (a full disk) or the template is missing.
  std::optional<std::string> Print(Handle blank, const std::string* history_from = nullptr);
  // Prints a stored blank (recreated for the printout, then released).
  std::optional<std::string> PrintStored(std::int64_t id);
  // The archive's due printout of blank `id`, and the mark that it is done, once: a printout
  // the desk made before it was stopped counts as done. The printout's path.
  std::optional<std::string> PrintDue(std::int64_t id);
  // The printout of a stored blank (UTF-8), as PrintStored makes it.
  std::optional<std::string> PrintStoredText(std::int64_t id);

  const Live* Find(Handle blank) const;
  const std::map<Handle, Live>& LiveBlanks() const { return live_; }
  PluginHost& Host() { return host_; }
  Switch& Sw() { return switch_; }
  Engine& Tariff() { return *engine_; }
  Store& Storage() { return *store_; }
  const DeskConfig& Config() const { return config_; }
  std::uint64_t Stores() const { return stores_; }
  const std::vector<std::string>& StatusLines() const { return status_lines_; }
  Handle Session() const { return session_; }

  // After a message: what a request handler raised in a store (a full disk) is raised here, so
  // that the step's transaction is rolled back as a whole.
  void Check();
  // Runs `body` as one step of the operator's: one transaction (none on a database opened
  // read-only), committed after the body and Check. An exception from either rolls it back.
  //
  // A step that writes a blank of a shared queue that this desk has lost writes nothing: the desk
  // drops its copy of that blank and says so (DropLost); the step answers as having done nothing.
  template <typename Body>
  auto InStep(Body&& body) -> decltype(body()) {
    const bool outermost = steps_ == 0;
    ++steps_;
    try {
      std::optional<Transaction> step;
      if (!store_->Database().ReadOnly()) step.emplace(store_->Database());
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        Check();
        if (step) step->Commit();
        --steps_;
      } else {
        auto result = body();
        Check();
        if (step) step->Commit();
        --steps_;
        return result;
      }
    } catch (const LeaseLost& lost) {
      --steps_;
      if (!outermost) throw;
      DropLost(lost.Id());
      if constexpr (!std::is_void_v<decltype(body())>) return decltype(body()){};
    } catch (...) {
      --steps_;
      throw;
    }
  }

  // A shared queue: every heartbeat interval, renews this desk's leases and returns the orders of
  // desks that stopped to their queues (one status line each); those orders. Cheap between
  // heartbeats.
  std::vector<Returned> Beat();
  // Takes a stored blank of a shared queue for this desk; false when another desk holds it.
  bool Claim(std::int64_t id) { return store_->Claim(id); }

  // Each text for the status line as it comes (UTF-8).
  std::function<void(const std::string&)> on_status;
  // After each request the desk answers: the request, the blank it was about (for a request
  // without a blank, the one on the form, else the one it hid last) and the answer.
  std::function<void(std::int32_t request, Handle blank, bool answer)> on_answered;
  // A key the form offers (request 1): true when the listener takes it. Without one every key
  // stays the form's.
  std::function<bool(std::uint16_t key, std::int32_t shift)> on_key;
  // Printing from the form: the listener prints blank `id` instead of the desk's text printout;
  // true when printed.
  std::function<bool(std::int64_t id)> on_print;

 private:
  using Handler = bool (Desk::*)(Handle, Rec);
  void InstallHandlers();
  // The blank a request is about, as on_answered names it.
  Handle BlankOf(std::int32_t request, Handle handle) const;

  // The plug-in's requests the desk answers, one each (Handle and Rec as the request gives them).
  bool HostParam(Handle, Rec r);
  bool OrderNumber(Handle blank, Rec r);
  bool CreateTime(Handle blank, Rec r);
  bool BlankId(Handle blank, Rec r);
  bool HostChanged(Handle blank, Rec);
  bool Reload(Handle blank, Rec r);
  bool ShowText(Handle, Rec r);
  bool ToQueue(Handle blank, Queue queue);
  bool Archive(Handle blank, Rec) { return ToQueue(blank, Queue::kArchive); }
  bool Annul(Handle blank, Rec) { return ToQueue(blank, Queue::kAnnulled); }
  bool Postpone(Handle blank, Rec) { return ToQueue(blank, Queue::kPostponed); }
  bool Execute(Handle blank, Rec) { return ToQueue(blank, Queue::kExecuting); }
  bool ReturnToQueue(Handle, Rec);
  bool DuplicateRequest(Handle blank, Rec r);
  bool TarCode(Handle, Rec r);
  bool TarNumber(Handle blank, Rec r);
  bool TarText(Handle blank, Rec r);
  bool ForwardKey(Handle, Rec r);
  bool FormShown(Handle, Rec) { return true; }
  bool FormHidden(Handle, Rec);
  bool ActivationRefused(Handle, Rec r);
  bool PrintRequest(Handle, Rec r);
  bool LookupCode(Handle, Rec r);
  bool Tariff(Handle, Rec r) { return engine_->AnswerTariff(r); }
  bool TariffErrorText(Handle, Rec r) { return engine_->AnswerErrorText(r); }
  // A call the plug-in attaches through the session (request 0x1000c, the switch's).
  bool AttachCall(char side, Handle call);

  Live* FindLive(Handle blank);
  // A blank whose lease was lost: released in the plug-in unsaved, with a line for the operator.
  void DropLost(std::int64_t id);
  void Say(const std::string& utf8);
  const Engine::Town* CallingTown(Handle blank);
  std::optional<std::string> WritePrintout(std::int64_t id, const std::string& printed,
                                           bool due = false);
  Handle Recreate(std::int64_t id, const std::string& data, Queue queue, double created);

  DeskConfig config_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Engine> engine_;
  PluginHost host_;
  Switch switch_;
  Handle session_ = 0;
  std::map<Handle, Live> live_;            // by host handle (the row id)
  std::map<Handle, Handle> by_reference_;  // the plug-in's reference -> host handle
  Handle shown_ = 0;
  Handle hidden_ = 0;
  std::uint32_t form_window_ = 0;
  Handle last_created_ = 0;
  Handle duplicate_ = 0;  // made by the duplicate request; its caller is attached next
  std::uint64_t stores_ = 0;
  std::vector<std::string> status_lines_;
  bool quit_ = false;
  int steps_ = 0;                                      // InStep's depth
  std::chrono::steady_clock::time_point last_beat_{};  // the first beat sweeps at once
  bool print_archived_ = false;
  std::string print_note_;
};

// Today at 08:00 local time, as a date-time.
double MorningOfToday();

}  // namespace desk
