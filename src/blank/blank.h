// tRMTBlank: the frame's model of one order blank.
//
// The host owns the blank's persistent life (number, storage, calls, connection); the blank
// holds its data while the host works with it, answers the host's blank messages and asks the
// host for what it does not hold. Every operation has a base behaviour here; a concrete blank
// kind overrides what it needs and calls the base where its behaviour says so.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/lists.h"
#include "base/money.h"
#include "blank/data_text.h"
#include "blank/history.h"
#include "frame/blank_object.h"
#include "frame/dial_list.h"
#include "frame/host.h"
#include "transit_host.h"

namespace transit {

class tBlankForm;
class tRMTCall;
class tRMTConn;
class tRMTSession;

// Blank statuses.
namespace blank_status {
inline constexpr std::int32_t kNone = PT_STATUS_NONE;
inline constexpr std::int32_t kPostponed = PT_STATUS_POSTPONED;
inline constexpr std::int32_t kInService = PT_STATUS_IN_SERVICE;
inline constexpr std::int32_t kArchived = PT_STATUS_ARCHIVED;
inline constexpr std::int32_t kAnnulled = PT_STATUS_ANNULLED;
}  // namespace blank_status

class tRMTBlank : public tBlankObject {
 public:
  // The constructor of every blank kind: host handle, session handle, identifier parts.
  tRMTBlank(WireHandle host_handle, WireHandle session, std::int32_t id_high, std::int32_t id_low);
  ~tRMTBlank() override;

  // ---- class operations, reached through the blank's class ----
  virtual std::int32_t GetTypeId() const = 0;
  virtual const char* GetTypeName() const = 0;
  std::int32_t KindId() const { return PT_KIND_ID(GetTypeId()); }

  // ---- virtual operations, in slot order ----
  virtual std::string GetDataText();
  virtual void SetDataText(std::string_view text);
  virtual void SetForm(tBlankForm* form);
  virtual bool IsFormUpdating();
  virtual std::string GetInfoText();
  virtual void SetInfoText(std::string_view text);
  virtual std::int32_t GetDatabaseIndex();
  virtual std::int32_t GetTarCode();
  virtual std::int32_t GetTarNumber();
  virtual std::string GetTarText();
  virtual tRMTSession* GetSession();
  virtual std::int32_t GetOrderNumber();
  virtual TDateTime GetCreateTime();
  virtual TDateTime GetOrderTime();
  virtual void SetOrderTime(TDateTime value);
  virtual TDateTime GetExecTime();
  virtual void SetExecTime(TDateTime value);
  virtual std::int32_t GetPaymType();
  virtual void SetPaymType(std::int32_t value);
  virtual std::int32_t GetOrderedDuration();
  virtual void SetOrderedDuration(std::int32_t seconds);
  virtual std::int32_t GetStatus();
  virtual void SetStatus(std::int32_t value);
  virtual std::int32_t GetFirstOper();
  virtual std::int32_t GetLastOper();
  virtual TDateTime GetCloseTime();
  virtual TDateTime GetHostDateTime();
  virtual std::int32_t GetCurOper();
  virtual std::int32_t GetHostParam3();
  virtual tRMTCall* GetSessionCall();
  virtual tRMTCall* GetCall(char side);
  virtual tRMTConn* GetConn();
  virtual bool IsShown();
  virtual std::string GetSides();
  virtual std::int32_t GetTalkSeconds();
  // False when the blank keeps its own count instead (a write of property 4 then fails).
  virtual bool SetTalkSeconds(std::int32_t seconds);
  virtual std::int32_t GetSideValue(char side);
  virtual void SetSideValue(char side, std::int32_t value);
  virtual std::int32_t GetTalkLimit();
  virtual std::int32_t GetSideValue2(char side);
  virtual std::int32_t SpareGet1();
  virtual void SpareDo1();
  virtual std::int32_t SpareGet2();
  virtual void SpareDo2();
  virtual std::int32_t GetHostTag1();
  virtual void SetHostTag1(std::int32_t value);
  virtual std::int32_t GetHostTag2();
  virtual void SetHostTag2(std::int32_t value);
  virtual std::string GetDestNumber();
  virtual std::string GetSourceNumber();
  virtual Money GetCost();
  tRMTDialAddressList* GetDialAddressList(char side) override;
  std::string GetTitleText(std::int32_t kind) override;
  std::int32_t GetAuxValue() override;
  std::int32_t GetAuxValue2() override;
  std::string GetSideInfoText(char side, std::int32_t kind) override;
  virtual bool ReloadFromHost();
  virtual bool NotifyHostChanged();
  bool WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) override;
  bool InitFromData(std::optional<std::string_view> text, std::int32_t* result) override;
  bool GetProperty(RecordView record, std::int32_t* result) override;
  bool SetProperty(RecordView record, std::int32_t* result) override;
  virtual std::string GetDefaultPrintTemplate();
  void GetMacroValue(std::int32_t kind_id, std::string_view name, std::string_view format,
                     RecordView area, std::string& text) override;
  void NotifyChanged() override;
  void AfterCreate(bool taken) override;
  void OnTick() override;
  void UpdateFormState() override;
  virtual void OnCallAttached(tRMTCall* call);
  virtual void OnCallDetached(tRMTCall* call);
  void OnCallEvent(tRMTCall* call, std::int32_t value) override;
  void OnCallUpdated(tRMTCall* call) override;
  void OnCallStateChanged(tRMTCall* call) override;
  void OnCallNotify(tRMTCall* call) override;
  bool CanConnectCall(tRMTCall* call) override;
  bool BeforeConnect() override;
  void OnConnStart() override;
  bool CheckTalkLimit() override;
  void OnConnEnd() override;
  void OnHostNotify() override;
  bool CanTarificate() override;
  void StartTarification() override;
  void ContinueTarification(std::uint8_t value) override;
  void OnTalkTime(std::int32_t value, std::uint8_t flag) override;
  void OnHostValue(std::int32_t value) override;
  void OnCallNotify2(tRMTCall* call) override;
  void OnHostIntArray(std::int32_t value, std::span<const std::int32_t> values,
                      std::uint8_t flag) override;
  bool CanAcceptCall(tRMTCall* call) override;
  virtual void ShowHostText(std::string_view text);
  void ShowForm(std::int32_t mode) override;
  void ReleaseForm() override;
  virtual void CommitFormEdit();
  virtual void Print();
  virtual void PrintAs(std::int32_t value);
  virtual bool CanAttach(char side);
  bool CanArchive() override;
  bool CanAnnul() override;
  bool CanPostpone() override;
  virtual bool CanExecute();
  virtual bool CanDuplicate();
  bool Archive(bool from_duplication) override;
  bool Annul(bool from_duplication) override;
  bool Postpone() override;
  virtual bool Execute();
  virtual tRMTBlank* Duplicate();
  bool CanDialSide(char side) override;
  bool HasCall(char side) override;
  bool CanDial() override;
  ResolvedNumber ResolveNumber(std::string_view number) override;
  virtual std::int32_t SpareGet3();
  virtual std::int32_t SpareGet4();
  virtual void ShowLastError();

  // ---- frame routines ----
  // Lets go of the form while the whole blank still exists: the form commits its edits into it.
  void BeforeRelease() override { ReleaseForm(); }
  void AttachCallEvent(tRMTCall* call) override;
  void DetachCallEvent(tRMTCall* call) override;
  void ForgetBlankId() override;
  WireHandle FormWindowHandle() const override;

  // ---- non-virtual operations ----
  // The identifier as far as known; asked from the host once the blank is registered.
  BlankId GetBlankId();
  // The session's bracket (see SessionBracket); an error on the way is ignored.
  void OpenSessionBracket() noexcept;
  void CloseSessionBracket() noexcept;

  tBlankForm* Form() const { return form_; }
  const std::string& LastErrorText() const { return last_error_text_; }
  void SetLastErrorText(std::string text) { last_error_text_ = std::move(text); }
  tBlankHistory& History() { return history_; }
  // The ordered duration as given, without the rules a blank kind's setter applies (the form
  // writes its field so when it commits).
  void StoreOrderedDuration(std::int32_t seconds) { ordered_duration_ = seconds; }
  bool ViewOnly() const { return view_only_; }
  void SetViewOnly(bool value) { view_only_ = value; }
  WireHandle SessionHandle() const { return session_handle_; }

 private:
  // The base keys: one table of key, field, getter and fallback, read and written in order.
  struct DataKey;
  static std::span<const DataKey> DataKeys();

 protected:
  // The data text's keys: the base keys in their order, then the history. A concrete blank
  // writes its own keys after these and reads its own after calling the base.
  virtual void WriteDataFields(DataTextWriter& out);
  virtual void ReadDataFields(DataTextReader& data);

  // The bound form while it is still the plug-in's shared form; none once that form is gone
  // (shut-down destroys the form before the blanks).
  tBlankForm* LiveForm() const;

  // Print request `code` with the blank's reference and `value`, inside the session bracket.
  void SendPrint(std::int32_t code, std::int32_t value);

  // Fields loaded from a data text; assigned directly, without the virtual setters.
  WireHandle session_handle_;
  bool view_only_ = false;
  tBlankForm* form_ = nullptr;
  std::string info_text_;
  std::map<std::string, std::unique_ptr<tRMTDialAddressList>> dial_lists_;
  std::int32_t id_low_;
  std::int32_t id_high_;
  std::int32_t host_tag1_ = 0;
  std::int32_t host_tag2_ = 0;
  std::string last_error_text_;
  TDateTime order_time_;
  TDateTime exec_time_ = 0;
  std::int32_t paym_type_ = 0;
  std::int32_t status_ = blank_status::kNone;
  std::int32_t order_number_ = -1;
  TDateTime create_time_;
  tBlankHistory history_;
  std::int32_t first_oper_;
  std::int32_t last_oper_ = -1;
  TDateTime close_time_ = 0;
  TDateTime host_date_time_ = 0;
  std::int32_t ordered_duration_ = -1;
  std::int32_t aux_value2_ = -2;
};

// Holds a blank's session bracket open for its lifetime: opened when made, closed when gone,
// so that every opening is paired with one closing whatever way the caller leaves.
//
//   SessionBracket bracket(blank);
//   bracket.Close();              // closed early, for a request that must run outside it
//   if (!done) bracket.Reopen();  // and opened again; closed at the end
class SessionBracket {
 public:
  explicit SessionBracket(tRMTBlank& blank) : blank_(blank) { blank_.OpenSessionBracket(); }
  ~SessionBracket() { Close(); }
  SessionBracket(const SessionBracket&) = delete;
  SessionBracket& operator=(const SessionBracket&) = delete;

  void Close() {
    if (open_) blank_.CloseSessionBracket();
    open_ = false;
  }
  void Reopen() {
    if (!open_) blank_.OpenSessionBracket();
    open_ = true;
  }

 private:
  tRMTBlank& blank_;
  bool open_ = true;
};

}  // namespace transit
