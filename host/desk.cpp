#include "desk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "print.h"
#include "text.h"

namespace desk {

namespace {

std::int32_t StatusOf(const std::string& data) {
  const std::string status = DataText(data).Get(PT_DATA_KEY_STATUS);
  try {
    return status.empty() ? -1 : std::stoi(status);
  } catch (const std::exception&) {
    return -1;
  }
}

std::optional<Queue> QueueOfStatus(std::int32_t status) {
  switch (status) {
    case PT_STATUS_POSTPONED:
      return Queue::kPostponed;
    case PT_STATUS_ARCHIVED:
      return Queue::kArchive;
    case PT_STATUS_ANNULLED:
      return Queue::kAnnulled;
    default:
      return std::nullopt;
  }
}

// Makes the folder, and any it needs, readable by the owner only.
void MakePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty() || std::filesystem::is_directory(folder)) return;
  MakePrivateFolder(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) {
    ::chmod(folder.c_str(), 0700);
  } else if (errno != EEXIST) {
    throw DeskError("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
  }
}

// The WAL grows to its checkpoint size before it is written back, and a day stores every talk
// second: a day is not begun on a disk without room for that, rather than stopped in its first
// minutes.
void CheckRoom(const std::string& database) {
  const std::string folder = std::filesystem::path(database).parent_path().string();
  struct statvfs disk {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return;
  const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  // A WAL already there has its room.
  struct stat wal {};
  const std::uint64_t held =
      ::stat((database + "-wal").c_str(), &wal) == 0 ? static_cast<std::uint64_t>(wal.st_size) : 0;
  if (free + held >= Store::kRoomNeeded) return;
  throw DeskError("the disk of " + database + " is nearly full (" + std::to_string(free / 1024) +
                  " KB free, the day needs " + std::to_string(Store::kRoomNeeded / 1024) +
                  " KB): free some space and start again; the day goes on from its last step");
}

}  // namespace

std::string ShownDatabase(const std::string& database) {
  return pg::IsUrl(database) ? pg::Masked(database) : database;
}

std::string PlainError(const DbError& e, const std::string& shown) {
  const std::string database = ShownDatabase(shown);
  const std::string which = "the database " + database;
  if (!e.SqlState().empty()) {
    // A server's failure: its own words name the server, never the password.
    if (e.SqlState().rfind("08", 0) == 0) return "cannot reach " + database + ": " + e.Reason();
    if (e.SqlState() == "42501")
      return "the desk's role may not use " + database + ": " + e.Reason();
    if (e.Busy()) return which + " is busy: " + e.Reason();
    return which + " cannot be used: " + e.Reason();
  }
  if (e.Busy()) return which + " is in use by another desk";
  if (e.Full() || e.Code() == SQLITE_IOERR_WRITE)
    return "the database " + database + " cannot be written (is its disk full?): free some " +
           "space and start again; the day goes on from its last stored step";
  switch (e.Code() & 0xFF) {
    case SQLITE_READONLY:
      return which + " cannot be written (read-only file or folder)";
    case SQLITE_CANTOPEN:
      return which + " cannot be opened: " + e.Reason();
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return which + " is damaged; keep a copy and recover what it holds with: sqlite3 " +
             database + " .recover | sqlite3 recovered.db";
    case SQLITE_IOERR:
      return which + " cannot be read or written (an input/output error): " + e.Reason();
    default:
      return which + " cannot be used: " + e.Reason();
  }
}

double MorningOfToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 8, 0, 0);
}

Desk::Desk(const DeskConfig& config)
    : config_(config),
      switch_(config.start_time > 0 ? config.start_time : MorningOfToday(), config.real_clock) {
  if (!config.read_only && config.database != ":memory:" && !pg::IsUrl(config.database))
    CheckRoom(config.database);
  try {
    store_ = std::make_unique<Store>(
        config.database, config.read_only ? Db::Access::kReadOnly : Db::Access::kCreate);
  } catch (const DbRefused& e) {
    throw DeskError(e.what());
  } catch (const DbError& e) {
    if (config.read_only && (e.Code() & 0xFF) == SQLITE_CANTOPEN)
      throw DeskError("there is no database " + ShownDatabase(config.database));
    throw DeskError(PlainError(e, config.database), e.what());
  }
  try {
    if (!config.read_only) store_->Share(config.desk, config.lease_seconds, switch_.Now());
    engine_ = std::make_unique<Engine>(store_->Database(), config.data_dir, config.desk);
  } catch (const SeedError& e) {
    throw DeskError(std::string("bad seed file ") + e.what());
  } catch (const DbError& e) {
    throw DeskError(PlainError(e, config.database), e.what());
  }
  engine_->long_distance_prefix = config.settings.long_distance_prefix;
  if (const Status loaded = host_.Load(config.library); !loaded) throw DeskError(loaded.Error());
  InstallHandlers();
  switch_.Install(host_);
  if (const Status started = host_.Initialize(config.main_window); !started)
    throw DeskError(started.Error());
  session_ = switch_.OpenSession(config.settings.operator_id);
}

Desk::~Desk() {
  try {
    Quit();
  } catch (...) {
    // Nothing may escape a destructor; what was stored before stays stored.
  }
}

void Desk::InstallHandlers() {
  static const std::pair<std::int32_t, Handler> kHandlers[] = {
      {PT_REQ_HOST_PARAM, &Desk::HostParam},
      {PT_REQ_ORDER_NUMBER, &Desk::OrderNumber},
      {PT_REQ_CREATE_TIME, &Desk::CreateTime},
      {PT_REQ_BLANK_ID, &Desk::BlankId},
      {PT_REQ_HOST_CHANGED, &Desk::HostChanged},
      {PT_REQ_RELOAD, &Desk::Reload},
      {PT_REQ_SHOW_TEXT, &Desk::ShowText},
      {PT_REQ_ARCHIVE, &Desk::Archive},
      {PT_REQ_ANNUL, &Desk::Annul},
      {PT_REQ_POSTPONE, &Desk::Postpone},
      {PT_REQ_EXECUTE, &Desk::Execute},
      {PT_REQ_RETURN_TO_QUEUE, &Desk::ReturnToQueue},
      {PT_REQ_DUPLICATE, &Desk::DuplicateRequest},
      {PT_REQ_TAR_CODE, &Desk::TarCode},
      {PT_REQ_TAR_NUMBER, &Desk::TarNumber},
      {PT_REQ_TAR_TEXT, &Desk::TarText},
      {PT_REQ_FORWARD_KEY, &Desk::ForwardKey},
      {PT_REQ_FORM_SHOWN, &Desk::FormShown},
      {PT_REQ_FORM_HIDDEN, &Desk::FormHidden},
      {PT_REQ_ACTIVATION_REFUSED, &Desk::ActivationRefused},
      {PT_REQ_PRINT, &Desk::PrintRequest},
      {PT_REQ_PRINT_AS, &Desk::PrintRequest},
      {PT_REQ_LOOKUP_CODE, &Desk::LookupCode},
      {PT_REQ_TARIFF, &Desk::Tariff},
      {PT_REQ_TARIFF_ERROR_TEXT, &Desk::TariffErrorText},
  };
  for (const auto& [code, handler] : kHandlers) {
    host_.On(code, [this, code = code, handler = handler](Handle handle, Rec r) {
      const Handle blank = BlankOf(code, handle);
      const bool answer = (this->*handler)(handle, r);
      if (on_answered) on_answered(code, blank, answer);
      return answer;
    });
  }
  switch_.on_attach = [this](Handle session, char side, Handle call) {
    const Handle blank = BlankOf(PT_REQ_ATTACH_CALL, session);
    const bool answer = AttachCall(side, call);
    if (on_answered) on_answered(PT_REQ_ATTACH_CALL, blank, answer);
    return answer;
  };
}

Handle Desk::BlankOf(std::int32_t request, Handle handle) const {
  if (PT_FAMILY_OF(request) == PT_FAMILY_BLANK) return handle;
  return shown_ != 0 ? shown_ : hidden_;
}

bool Desk::HostParam(Handle, Rec r) {
  const Settings& settings = config_.settings;
  const std::int32_t id = r.I32(PT_HPARAM_ID);
  if (id == PT_PARAM_LONG_DISTANCE_PREFIX) {
    if (r.Size() < PT_HPARAM_VALUE + 2) return false;
    r.SetText(PT_HPARAM_VALUE,
              std::min<std::size_t>(r.Size() - PT_HPARAM_VALUE, PT_HPARAM_TEXT_CAPACITY),
              settings.long_distance_prefix);
    return true;
  }
  if (r.Size() < PT_HPARAM_INT_SIZE) return false;
  if (id == PT_PARAM_OPERATOR) {
    r.SetI32(PT_HPARAM_VALUE, settings.operator_id);
    return true;
  }
  const auto it = settings.params.find(id);
  if (it == settings.params.end()) return false;
  r.SetI32(PT_HPARAM_VALUE, it->second);
  return true;
}

bool Desk::OrderNumber(Handle blank, Rec r) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  r.SetI32(PT_ASK_VALUE, static_cast<std::int32_t>(live->id));
  return true;
}

bool Desk::CreateTime(Handle blank, Rec r) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  r.SetF64(PT_ASK_VALUE, live->created);
  return true;
}

bool Desk::BlankId(Handle blank, Rec r) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  r.SetI32(PT_BLANK_ID_LOW, static_cast<std::int32_t>(live->id));
  r.SetI32(PT_BLANK_ID_HIGH, 0);
  return true;
}

bool Desk::HostChanged(Handle blank, Rec) {
  return Save(blank, "changed");
}

bool Desk::Reload(Handle blank, Rec r) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  const std::optional<StoredBlank> stored = store_->Get(live->id);
  if (!stored || stored->data.size() > PT_RELOAD_TEXT_SIZE ||
      !r.Fits(PT_RELOAD_TEXT, stored->data.size()))
    return false;
  r.SetI32(PT_RELOAD_LENGTH, static_cast<std::int32_t>(stored->data.size()));
  r.SetBytes(PT_RELOAD_TEXT, stored->data);
  return true;
}

bool Desk::ShowText(Handle, Rec r) {
  status_lines_.push_back(r.Text(PT_SHOW_TEXT_TEXT, PT_SHOW_TEXT_MAX_CHARS + 1));
  if (status_lines_.size() > 100) status_lines_.erase(status_lines_.begin());
  if (on_status) on_status(Cp1251ToUtf8(status_lines_.back()));
  return true;
}

bool Desk::ToQueue(Handle blank, Queue queue) {
  Live* live = FindLive(blank);
  if (live == nullptr) return false;
  live->queue = queue;
  return true;
}

// The form unbinds its blank before it asks: the blank is the one on the form, else the one
// it hid last.
// The form unbinds its blank before it asks: the blank is the one on the form, else the one it
// hid last. Only a blank still in service (open or executing) goes back to the open queue; a
// postponement, archive or annulment the operator confirmed stands. The blank is stored with a
// journal line that says which; the answer is the same either way.
bool Desk::ReturnToQueue(Handle, Rec) {
  const Handle blank = shown_ != 0 ? shown_ : hidden_;
  Live* live = FindLive(blank);
  if (live == nullptr) return false;
  if (live->queue == Queue::kOpen || live->queue == Queue::kExecuting) {
    live->queue = Queue::kOpen;
    // Stored, a blank is filed by its status: one taken up from the postponed queue and executed
    // is still postponed, and goes back there.
    const std::optional<std::string> text = host_.DataText(live->reference);
    if (text && QueueOfStatus(StatusOf(*text)) == Queue::kPostponed)
      live->queue = Queue::kPostponed;
  }
  Save(blank, live->queue == Queue::kOpen
                  ? std::string("returned to the open queue")
                  : "not returned to the open queue: " + std::string(QueueName(live->queue)));
  return true;
}

// The duplicate: the new blank is created (class message 2) before the answer.
bool Desk::DuplicateRequest(Handle blank, Rec r) {
  const Handle made = Duplicate(blank);
  if (made == 0) return false;
  r.SetU32(PT_ASK_VALUE, Find(made)->reference);
  return true;
}

bool Desk::TarCode(Handle, Rec r) {
  r.SetI32(PT_ASK_VALUE, 0);
  return true;
}

// The calling point of the blank, as the host knows it from side A's call: its tariff number
// (the town's tag) and its code.
bool Desk::TarNumber(Handle blank, Rec r) {
  const Engine::Town* town = CallingTown(blank);
  if (town == nullptr) return false;
  r.SetI32(PT_ASK_VALUE, town->tag);
  return true;
}

bool Desk::TarText(Handle blank, Rec r) {
  const Engine::Town* town = CallingTown(blank);
  if (town == nullptr) return false;
  r.SetText(PT_TARTEXT_TEXT, PT_TARTEXT_TEXT_SIZE, town->code);
  return true;
}

bool Desk::ForwardKey(Handle, Rec r) {
  const bool taken = on_key && on_key(r.Get<std::uint16_t>(PT_KEY_CODE), r.I32(PT_KEY_SHIFT));
  r.SetU8(PT_KEY_HANDLED, taken ? 1 : 0);
  return true;
}

// The form has committed its edits: the blank it showed is stored.
bool Desk::FormHidden(Handle, Rec) {
  const Handle shown = shown_;
  shown_ = 0;
  if (shown != 0) hidden_ = shown;
  return shown == 0 || Save(shown, "form hidden");
}

bool Desk::ActivationRefused(Handle, Rec r) {
  r.SetI32(PT_ASK_VALUE, 0);
  return true;
}

bool Desk::PrintRequest(Handle, Rec r) {
  const auto it = by_reference_.find(r.U32(PT_PRINT_BLANK));
  if (it == by_reference_.end()) return false;
  if (on_print) return on_print(FindLive(it->second)->id);
  try {
    return Print(it->second).has_value();
  } catch (const DeskError& e) {
    status_lines_.push_back(Utf8ToCp1251(e.what()));
    if (on_status) on_status(e.what());
    return false;
  }
}

bool Desk::LookupCode(Handle, Rec r) {
  r.SetI32(PT_LOOKUP_ANSWER, engine_->LookupCode(r.Text(PT_LOOKUP_TEXT, PT_LOOKUP_TEXT_SIZE)));
  return true;
}

// The call goes to the duplicate being made, else to the blank on the form (the operator's
// attach command), else to the blank made last.
bool Desk::AttachCall(char side, Handle call) {
  const Handle target = duplicate_ != 0 ? std::exchange(duplicate_, 0)
                        : shown_ != 0   ? shown_
                                        : last_created_;
  const Live* live = Find(target);
  if (live == nullptr || !switch_.Move(call, target, side)) return false;
  Event(target, PT_MSG_ATTACH_CALL, static_cast<std::int32_t>(call));
  return true;
}

const Engine::Town* Desk::CallingTown(Handle blank) {
  const Switch::Call* call = switch_.Find(switch_.CallOn(blank, PT_SIDE_A));
  return call == nullptr ? nullptr : engine_->TownOfNumber(call->caller);
}

Desk::Live* Desk::FindLive(Handle blank) {
  const auto it = live_.find(blank);
  return it == live_.end() ? nullptr : &it->second;
}

const Desk::Live* Desk::Find(Handle blank) const {
  const auto it = live_.find(blank);
  return it == live_.end() ? nullptr : &it->second;
}

Handle Desk::Recreate(std::int64_t id, const std::string& data, Queue queue, double created) {
  const auto handle = static_cast<Handle>(id);
  live_[handle] = {id, 0, queue, created};
  PluginHost::NewBlank blank;
  blank.host_handle = handle;
  blank.session = session_;
  blank.id_low = static_cast<std::int32_t>(id);
  blank.id_high = 0;
  if (!data.empty()) blank.data_text = data;
  const Handle reference = host_.CreateBlank(blank);
  if (reference == 0) {
    live_.erase(handle);
    return 0;
  }
  live_[handle].reference = reference;
  by_reference_[reference] = handle;
  last_created_ = handle;
  return handle;
}

void Desk::Check() {
  if (const std::exception_ptr failure = host_.TakeFailure()) {
    try {
      std::rethrow_exception(failure);
    } catch (const DbError&) {
      throw;
    } catch (...) {
      // Any other failure of a handler is the failed request the plug-in has seen.
    }
  }
}

Handle Desk::NewBlank(const std::optional<std::string>& data_text, const Store::Session* session,
                      const OrderOrigin& origin) {
  // The row, its data text and the session's count of orders: one step, never an empty row.
  return InStep([&]() -> Handle {
    const double now = switch_.Now();
    const std::int64_t id = store_->AddBlank(now, session, origin);
    const Handle handle = Recreate(id, data_text.value_or(""), Queue::kOpen, now);
    if (handle == 0) {
      // Kept with the text the plug-in refused, so nothing handed in is lost.
      store_->Save(id, data_text.value_or(""), -1, Queue::kAnnulled, now, "refused by the plug-in");
      return 0;
    }
    Save(handle, "created");
    return handle;
  });
}

Result<Handle> Desk::Take(std::int64_t id) {
  const auto handle = static_cast<Handle>(id);
  if (Find(handle) != nullptr) return handle;
  const std::optional<StoredBlank> row = store_->Get(id);
  if (!row) return Fail("");
  if (Recreate(row->id, row->data, row->queue, row->created) == 0) {
    return Fail("blank " + std::to_string(id) +
                ": the plug-in refused its stored data text; the row is kept and skipped");
  }
  return handle;
}

Handle Desk::DuplicateStored(std::int64_t id) {
  const auto handle = static_cast<Handle>(id);
  if (Find(handle) != nullptr) return Duplicate(handle);
  const std::optional<StoredBlank> row = store_->Get(id);
  if (!row || Recreate(row->id, row->data, row->queue, row->created) == 0) return 0;
  const Handle made = Duplicate(handle);
  // Released without storing: the original is not changed by its copy.
  const Handle reference = live_[handle].reference;
  by_reference_.erase(reference);
  live_.erase(handle);
  host_.ReleaseBlank(reference);
  return made;
}

Handle Desk::Duplicate(Handle blank) {
  const Live* live = Find(blank);
  if (live == nullptr) return 0;
  const std::optional<std::string> text = host_.DataText(live->reference);
  if (!text) return 0;
  OrderOrigin origin;
  origin.duplicate_of = live->id;
  if (const std::optional<StoredBlank> row = store_->Get(live->id)) {
    origin.caller = row->caller;
    origin.index = row->order_index;
  }
  // The order's data go over; its own life (number, status, history, talk and amounts) does not.
  desk::DataText copy(*text);
  for (const char* key :
       {"1", "2", "50", PT_DATA_KEY_STATUS, "99.-11", "99.-12", "99.0", "19", "20", "21",
        PT_DATA_KEY_TALK_SECONDS, PT_DATA_KEY_FINAL_COST, PT_DATA_KEY_ACCUM_COST, "H.Count"}) {
    copy.Set(key, "");
  }
  for (int i = 0; copy.Has("H." + std::to_string(i)); ++i) copy.Set("H." + std::to_string(i), "");
  const std::int64_t original = live->id;
  return InStep([&] {
    const Handle made = NewBlank(copy.Join(), nullptr, origin);
    duplicate_ = made;
    if (made != 0) Save(made, "duplicate of " + std::to_string(original));
    return made;
  });
}

std::vector<std::string> Desk::Restore() {
  std::vector<std::string> skipped;
  for (const StoredBlank& row : store_->Active()) {
    if (Recreate(row.id, row.data, row.queue, row.created) == 0) {
      skipped.push_back("blank " + std::to_string(row.id) +
                        ": the plug-in refused its stored data text; the row is kept and skipped");
    }
  }
  return skipped;
}

bool Desk::Save(Handle blank, std::string_view what) {
  Live* live = FindLive(blank);
  if (live == nullptr) return false;
  const std::optional<std::string> text = host_.DataText(live->reference);
  if (!text) return false;
  const std::int32_t status = StatusOf(*text);
  // Executing keeps a postponed blank's status: it is in the executing queue until its next
  // status operation.
  const std::optional<Queue> queue = QueueOfStatus(status);
  if (queue && !(*queue == Queue::kPostponed && live->queue == Queue::kExecuting))
    live->queue = *queue;
  if (store_->Database().ReadOnly()) return false;
  store_->Save(live->id, *text, status, live->queue, switch_.Now(), what, print_archived_);
  ++stores_;
  return true;
}

void Desk::SetQueue(Handle blank, Queue queue) {
  if (Live* live = FindLive(blank)) live->queue = queue;
}

void Desk::Release(Handle blank) {
  Live* live = FindLive(blank);
  if (live == nullptr) return;
  InStep([&] {
    Save(blank, "released");
    store_->Let(live->id);
    engine_->ForgetBlank(static_cast<std::uint32_t>(live->id));
    const Handle reference = live->reference;
    by_reference_.erase(reference);
    live_.erase(blank);
    if (shown_ == blank) shown_ = 0;
    if (hidden_ == blank) hidden_ = 0;
    if (duplicate_ == blank) duplicate_ = 0;
    host_.ReleaseBlank(reference);
    switch_.DropBlank(blank);
  });
}

void Desk::Say(const std::string& utf8) {
  status_lines_.push_back(Utf8ToCp1251(utf8));
  if (status_lines_.size() > 100) status_lines_.erase(status_lines_.begin());
  if (on_status) on_status(utf8);
}

void Desk::DropLost(std::int64_t id) {
  const auto handle = static_cast<Handle>(id);
  if (Live* live = FindLive(handle)) {
    engine_->ForgetBlank(static_cast<std::uint32_t>(live->id));
    const Handle reference = live->reference;
    by_reference_.erase(reference);
    live_.erase(handle);
    if (shown_ == handle) shown_ = 0;
    if (hidden_ == handle) hidden_ = 0;
    if (duplicate_ == handle) duplicate_ = 0;
    host_.ReleaseBlank(reference);
    switch_.DropBlank(handle);
  }
  Say("order " + std::to_string(id) +
      ": this desk lost it (its lease ran out and another desk may have taken it); nothing "
      "was written, and its copy here is dropped");
}

std::vector<Returned> Desk::Beat() {
  if (!store_->Shared()) return {};
  const auto now = std::chrono::steady_clock::now();
  if (now - last_beat_ < std::chrono::duration<double>(config_.heartbeat_seconds)) return {};
  last_beat_ = now;
  for (const std::int64_t id : store_->Heartbeat()) DropLost(id);
  std::vector<Returned> returned = store_->Sweep(switch_.Now());
  for (const Returned& r : returned) {
    Say("order " + std::to_string(r.id) + ": desk " + std::to_string(r.desk) +
        " stopped; the order is back in its queue" + (r.interrupted ? " (talk cut off)" : ""));
  }
  return returned;
}

bool Desk::Show(Handle blank, std::int32_t mode) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  Buffer message(PT_BLANK_FLAG_MIN_SIZE);
  message.View().SetI32(PT_BLANK_ARG, mode);
  if (!host_.Send(live->reference, PT_MSG_SHOW_FORM, message.View())) return false;
  form_window_ = message.View().U32(PT_BLANK_ARG);
  shown_ = blank;
  duplicate_ = 0;
  return true;
}

void Desk::HideForm() {
  if (shown_ == 0) return;
  InStep([&] {
    host_.Send(0, PT_MSG_FORM_HIDE, Rec());
    // A form already hidden sends no request 7: the blank is stored all the same.
    if (shown_ != 0) Save(hidden_ = std::exchange(shown_, 0), "form hidden");
  });
}

bool Desk::Flag(Handle blank, std::int32_t code, std::int32_t arg) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  // The message, what the engine charged meanwhile and the blank it changed: one step.
  return InStep([&] {
    const bool answer = host_.Flag(live->reference, code, arg);
    Save(blank);
    return answer;
  });
}

bool Desk::Event(Handle blank, std::int32_t code, std::int32_t arg, std::uint8_t byte) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  const Handle reference = live->reference;
  // The form follows the switch: which of its fields are open depends on the calls and the
  // connection, so the blank on the form updates it after a change of either.
  const bool switch_change = code == PT_MSG_ATTACH_CALL || code == PT_MSG_DETACH_CALL ||
                             code == PT_MSG_CALL_STATE || code == PT_MSG_CONN_START ||
                             code == PT_MSG_CONN_END;
  return InStep([&] {
    const bool answer = host_.Event(reference, code, arg, byte);
    if (switch_change && blank == shown_ && Find(blank) != nullptr) {
      host_.Event(reference, PT_MSG_UPDATE_FORM_STATE);
    }
    Save(blank);
    return answer;
  });
}

bool Desk::TalkSecond(Handle blank, std::int32_t seconds) {
  const Live* live = Find(blank);
  if (live == nullptr) return false;
  const std::int64_t id = live->id;
  return InStep([&] {
    const bool written = host_.SetIntProperty(live->reference, PT_PROP_TALK_SECONDS, seconds);
    host_.Event(live->reference, PT_MSG_TICK);
    // Only the seconds change during a talk: they are stored in their own small row, without
    // reading and rewriting the whole text. The amount so far stays as stored with the text.
    if (written && !store_->Database().ReadOnly()) store_->SaveTalk(id, seconds, switch_.Now());
    return written;
  });
}

std::optional<std::string> Desk::DataText(Handle blank) {
  const Live* live = Find(blank);
  return live == nullptr ? std::nullopt : host_.DataText(live->reference);
}

std::optional<std::int32_t> Desk::IntProperty(Handle blank, std::int32_t property) {
  const Live* live = Find(blank);
  return live == nullptr ? std::nullopt : host_.IntProperty(live->reference, property);
}

std::optional<double> Desk::DoubleProperty(Handle blank, std::int32_t property) {
  const Live* live = Find(blank);
  return live == nullptr ? std::nullopt : host_.DoubleProperty(live->reference, property);
}

std::optional<std::string> Desk::Print(Handle blank, const std::string* history_from) {
  const Live* live = Find(blank);
  if (live == nullptr) return std::nullopt;
  const std::optional<std::string> printed = PrintText(blank, history_from);
  if (!printed) return std::nullopt;
  return WritePrintout(live->id, *printed);
}

std::optional<std::string> Desk::WritePrintout(std::int64_t id, const std::string& printed,
                                               bool due) {
  MakePrivateFolder(config_.print_dir);
  // Written whole to a part file of its own, then linked to its name, which never replaces a
  // file there: a printout is complete or absent, and an earlier one stays as it was.
  const std::string base = config_.print_dir + "/order-" + std::to_string(id);
  const std::string part = config_.print_dir + "/.order-" + std::to_string(id) + ".part";
  const auto fail = [&](const std::string& what) -> std::optional<std::string> {
    const std::string why = std::strerror(errno);
    ::unlink(part.c_str());
    throw DeskError("cannot write the printout " + what + ": " + why);
  };
  ::unlink(part.c_str());  // one a stopped desk left
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(part);
  ::fchmod(fd, 0600);
  for (std::size_t done = 0; done < printed.size();) {
    const ssize_t n = ::write(fd, printed.data() + done, printed.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ::close(fd);
      return fail(base + ".txt");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(base + ".txt");
  for (int n = 1;; ++n) {
    const std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
    if (::link(part.c_str(), path.c_str()) == 0) {
      ::unlink(part.c_str());
      return path;
    }
    if (errno != EEXIST) return fail(path);
    // A due printout already there was made before the desk was stopped.
    if (due) {
      ::unlink(part.c_str());
      return path;
    }
  }
}

std::optional<std::string> Desk::PrintText(Handle blank, const std::string* history_from) {
  const Live* live = Find(blank);
  if (live == nullptr) return std::nullopt;
  // The template of the data folder, the one the plug-in itself reads from the current directory
  // when the desk runs there.
  std::ifstream file(config_.data_dir + "/Transit.fmt", std::ios::binary);
  if (!file) return std::nullopt;
  const std::string layout{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::optional<std::string> text = history_from != nullptr
                                              ? std::optional<std::string>(*history_from)
                                              : host_.DataText(live->reference);
  const std::vector<std::string> history =
      text ? HistoryListing(ReadHistory(desk::DataText(*text))) : std::vector<std::string>();
  const Handle reference = live->reference;
  const desk::DataText data(text.value_or(""));
  std::string printed = ExpandTemplate(
      layout,
      [&](std::string_view name) -> std::optional<MacroValue> {
        if (std::optional<std::string> own = DeskField(name, data)) return MacroValue{1, *own};
        const auto value = host_.Macro(reference, name);
        if (!value) return std::nullopt;
        return MacroValue{value->type, value->data};
      },
      history);
  if (!print_note_.empty()) printed += "\r\n\r\n  " + print_note_ + "\r\n";
  return Cp1251ToUtf8(printed);
}

std::optional<std::string> Desk::PrintDue(std::int64_t id) {
  const std::optional<std::string> printed = PrintStoredText(id);
  if (!printed) throw DeskError("blank " + std::to_string(id) + " could not be printed");
  const std::optional<std::string> path = WritePrintout(id, *printed, true);
  store_->MarkPrinted(id);
  return path;
}

std::optional<std::string> Desk::PrintStored(std::int64_t id) {
  const auto handle = static_cast<Handle>(id);
  if (Find(handle) != nullptr) return Print(handle);
  const std::optional<std::string> printed = PrintStoredText(id);
  if (!printed) return std::nullopt;
  return WritePrintout(id, *printed);
}

std::optional<std::string> Desk::PrintStoredText(std::int64_t id) {
  const auto handle = static_cast<Handle>(id);
  if (Find(handle) != nullptr) return PrintText(handle);
  const std::optional<StoredBlank> row = store_->Get(id);
  if (!row || Recreate(row->id, row->data, row->queue, row->created) == 0) return std::nullopt;
  // The stored history: the recreation's own "taken" line is no part of the order's life.
  const std::optional<std::string> printed = PrintText(handle, &row->data);
  // Released without storing: printing changes nothing.
  const Handle reference = live_[handle].reference;
  by_reference_.erase(reference);
  live_.erase(handle);
  host_.ReleaseBlank(reference);
  return printed;
}

void Desk::Quit() {
  if (quit_) return;
  quit_ = true;
  // Left by an error, a step may have been rolled back while the plug-in went on: its blanks
  // are not stored, so the store keeps the last whole step to resume from.
  if (std::uncaught_exceptions() == 0) {
    HideForm();
    for (const auto& entry : std::map<Handle, Live>(live_)) {
      // A shared queue's orders are left for the other desks.
      InStep([&] {
        Save(entry.first, "quit");
        store_->Let(entry.second.id);
      });
    }
  }
  host_.Finalize();
}

}  // namespace desk
