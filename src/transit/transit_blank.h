// tTransitMTF: the transit order blank (type id 7, "Транзит"), and its class.
//
// An operator of a calling point (side A) orders a talk with a subscriber of a called point
// (side B). The blank keeps both points, the order, the talk held and its amounts, and stores
// them in its data text next to the base keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp1251.h"
#include "base/lists.h"
#include "base/money.h"
#include "blank/blank.h"
#include "frame/descriptor.h"
#include "tariff/tar_service.h"
#include "tariff/tar_session.h"

namespace transit {

inline constexpr std::int32_t kTransitTypeId = 7;
// The refusal of an annulment without the service notes on offer.
inline constexpr std::string_view kNoServNotesToAnnul =
    "Нельзя аннулировать бланки без отметок!"_cp;
// "No limit" of talk limits.
inline constexpr std::int32_t kNoTalkLimit = 2147483647;
// Talk allowances from this value up count as no limit where the side texts show them.
inline constexpr std::int32_t kUnlimitedAllowanceFrom = 2147483645;

// The order categories, indexes 0 to 4.
const std::vector<std::string>& CategoryList();

class tTransitMTF : public tRMTBlank {
 public:
  // Bounds of the text fields, in characters; a longer value is cut.
  static constexpr std::size_t kCodeSize = 15;  // codes, operators, order numbers
  static constexpr std::size_t kNameSize = 63;  // places, phones, name, services, notes
  static constexpr std::size_t kTarNumberSize = 31;
  static constexpr std::size_t kNotesSize = 255;

  // A tariff item on offer: its text and its packed value.
  struct TarItem {
    std::string name;
    std::int32_t code = 0;
  };

  tTransitMTF(WireHandle host_handle, WireHandle session, std::int32_t id_high,
              std::int32_t id_low);
  // Closes a tariff service still open, so the engine never keeps a talk of a freed blank.
  ~tTransitMTF() override;

  std::int32_t GetTypeId() const override { return kTransitTypeId; }
  const char* GetTypeName() const override;

  void SetOrderedDuration(std::int32_t seconds) override;
  std::int32_t GetTalkSeconds() override { return talk_seconds_; }
  // While a tariff service runs the talk seconds do not go back, so no tariffed second is lost:
  // such a value is refused (false).
  bool SetTalkSeconds(std::int32_t seconds) override;
  // The ordered duration when there is one (above 0), else no limit.
  std::int32_t GetTalkLimit() override;
  // The data text into buffer when `size` (its capacity) allows; `size` := the text's length.
  bool WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) override;
  // Loads a non-empty text with SetDataText; a parse error reaches the caller.
  bool InitFromData(std::optional<std::string_view> text, std::int32_t* result) override;
  // The print template read from "Transit.fmt" in the current folder; FileError when missing.
  std::string GetDefaultPrintTemplate() override;
  // The transit macros for the transit kind id; other names go to the base macros.
  void GetMacroValue(std::int32_t kind_id, std::string_view name, std::string_view format,
                     RecordView area, std::string& text) override;

  // ---- fields ----
  std::int32_t GetCategType() const { return categ_type_; }
  void SetCategType(std::int32_t value) { categ_type_ = value; }
  const std::string& GetSourceCode() const { return source_code_; }
  void SetSourceCode(std::string_view value);
  const std::string& GetSourcePlace() const { return source_place_; }
  void SetSourcePlace(std::string_view value);
  const std::string& GetSourceOper() const { return source_oper_; }
  void SetSourceOper(std::string_view value);
  const std::string& GetSourceNOrder() const { return source_norder_; }
  void SetSourceNOrder(std::string_view value);
  const std::string& GetDestCode() const { return dest_code_; }
  void SetDestCode(std::string_view value);
  const std::string& GetDestPlace() const { return dest_place_; }
  void SetDestPlace(std::string_view value);
  const std::string& GetDestPhones() const { return dest_phones_; }
  // Stores the value as a normalised comma list and keeps the phones it adds in NewPhones.
  void SetDestPhones(std::string_view value);
  // Stores the value cut to its bound, without the setter's normalisation and new phones.
  void StoreDestPhones(std::string_view value);
  const std::string& GetDestName() const { return dest_name_; }
  void SetDestName(std::string_view value);
  const std::string& GetDestOper() const { return dest_oper_; }
  void SetDestOper(std::string_view value) { dest_oper_ = value; }
  const std::string& GetDestNOrder() const { return dest_norder_; }
  void SetDestNOrder(std::string_view value) { dest_norder_ = value; }
  const std::string& GetServNotes() const { return serv_notes_; }
  void SetServNotes(std::string_view value);
  const std::string& GetServices() const { return services_; }
  void SetServices(std::string_view value);
  const std::string& GetNotes() const { return notes_; }
  // Line breaks (CR LF, LF or CR) are stored as CR LF.
  void SetNotes(std::string_view value);
  bool GetTarActivated() const { return tar_activated_; }
  void SetTarActivated(bool value) { tar_activated_ = value; }
  const std::string& GetTarNumberText() const { return tar_number_; }
  void SetTarNumberText(std::string_view value);
  TDateTime GetTalkStart() const { return talk_start_; }
  void SetTalkStart(TDateTime value) { talk_start_ = value; }
  TDateTime GetTalkEnd() const { return talk_end_; }
  void SetTalkEnd(TDateTime value) { talk_end_ = value; }
  Money GetFinalCost() const { return final_cost_; }
  void SetFinalCost(Money value) { final_cost_ = value; }
  Money GetAccumCost() const { return accum_cost_; }
  void SetAccumCost(Money value) { accum_cost_ = value; }

  bool GetCodeListsStale() const { return code_lists_stale_; }
  void SetCodeListsStale(bool value) { code_lists_stale_ = value; }
  const std::array<std::string, 4>& GetCodeNumberLists() const { return code_number_lists_; }
  void SetCodeNumberLists(std::array<std::string, 4> lists) {
    code_number_lists_ = std::move(lists);
  }
  std::vector<TarItem>& TarItems() { return tar_items_; }
  NameValueList& NumberCache() { return number_cache_; }
  std::int32_t GetTarCloseCode() const { return tar_close_code_; }
  void SetTarCloseCode(std::int32_t value) { tar_close_code_ = value; }
  TDateTime GetDialTime() const { return dial_time_; }
  void SetDialTime(TDateTime value) { dial_time_ = value; }
  TDateTime GetAnswerTime() const { return answer_time_; }
  void SetAnswerTime(TDateTime value) { answer_time_ = value; }
  // The phones the last SetDestPhones added.
  const std::string& GetNewPhones() const { return new_phones_; }
  void SetNewPhones(std::string_view value) { new_phones_ = value; }
  std::int32_t GetCodeTag() const { return code_tag_; }
  void SetCodeTag(std::int32_t value) { code_tag_ = value; }
  tTransitBlankTarSession& TarSession() { return *tar_session_; }
  // The running tariff service of the talk, or none.
  tBlankTarService* TarService() const { return tar_service_.get(); }

  // ---- checks and status operations (transit_status.cpp) ----
  void AfterCreate(bool taken) override;
  // Stores the refusal as the last error text (unless the form is updating itself).
  bool CanAttach(char side) override;
  bool CanArchive() override;
  bool CanAnnul() override;
  bool CanPostpone() override;
  // Stores the refusal as the last error text (unless the form is updating itself).
  bool CanExecute() override;
  bool CanDuplicate() override;
  bool CanDialSide(char side) override;
  bool HasCall(char side) override;
  // False with `text` = the reason when the blank may not be annulled.
  bool CheckAnnul(std::string& text);
  // No service note is chosen while some are on offer: such a blank is not annulled
  // (kNoServNotesToAnnul).
  bool LacksServNotes();
  bool Archive(bool from_duplication) override;
  bool Annul(bool from_duplication) override;
  bool Postpone() override;
  bool Execute() override;
  // Asks the operator first when the blank holds an amount; archives this blank.
  tRMTBlank* Duplicate() override;

  // ---- tariffication (transit_tariff.cpp) ----
  bool OpenTarSession(bool active);
  void LoadTarItems();
  // The texts of the services (service notes) on offer, in the order of the items.
  int GetServiceChoices(std::vector<std::string>* list);
  int GetServNoteChoices(std::vector<std::string>* list);
  // ServNotes and Services as one comma list.
  std::string JoinTarItems() const;
  TDateTime GetTarTime();
  std::int32_t QueryTalkLimit(std::string_view number, std::int32_t channel, bool active,
                              std::string_view items, TDateTime time);
  Money QueryCost(std::int32_t seconds, std::string_view number, TDateTime time,
                  std::int32_t channel, std::string_view items, bool active);
  // Talk seconds the money allows; kNoTalkLimit when the engine sets no limit.
  std::int32_t GetTalkAllowance();
  Money GetCost() override;
  // A created service, or none (the last error text then says why).
  std::unique_ptr<tBlankTarService> CreateTarService(std::string_view call_number,
                                                     std::string_view tar_number,
                                                     std::int32_t channel, std::string_view items);
  bool OpenCalledService();
  bool ChargeServices();
  bool ChargeServicesWithoutTalk();
  void CloseTarService(std::int32_t seconds, std::string_view items, bool by_call_event);
  bool CanTarificate() override;
  void StartTarification() override;
  void ContinueTarification(std::uint8_t value) override;
  void OnTalkTime(std::int32_t value, std::uint8_t flag) override;
  void OnTick() override;
  void OnCallUpdated(tRMTCall* call) override;

  // ---- calls and dialling (transit_calls.cpp) ----
  void LoadCodeLists();
  tRMTDialAddressList* GetDialAddressList(char side) override;
  std::string GetCalledNumber();
  std::string GetTarCalledNumber();
  std::int32_t GetCalledChannel();
  std::string GetDestNumber() override;
  std::string GetSourceNumber() override;
  std::string GetSideInfoText(char side, std::int32_t kind) override;
  ResolvedNumber ResolveNumber(std::string_view number) override;
  void ReleaseCalled(tRMTCall* call, tBlankTarService* service);
  void OnCallAttached(tRMTCall* call) override;
  void OnCallStateChanged(tRMTCall* call) override;
  bool CanConnectCall(tRMTCall* call) override;
  void OnConnStart() override;
  void OnConnEnd() override;

 protected:
  void WriteDataFields(DataTextWriter& out) override;
  // Raises ConversionError when key "4" is missing or not an integer, after the base keys and
  // the history and before any transit key are taken.
  void ReadDataFields(DataTextReader& data) override;

 private:
  // The data text's keys: one table of key, field, rule and bound, read and written in order.
  enum class KeyRule;
  struct DataKey;
  static std::span<const DataKey> DataKeys();

  // The texts of the tariff items whose packed value is of the kind, into list; their count.
  int ChoicesOf(bool (*kind)(std::int32_t code), std::vector<std::string>* list) const;
  std::int32_t categ_type_ = -1;
  std::string source_code_;
  std::string source_place_;
  std::string source_oper_;
  std::string source_norder_;
  std::string dest_code_;
  std::string dest_place_;
  std::string dest_phones_;
  std::string dest_name_;
  std::string dest_oper_;
  std::string dest_norder_;
  std::string serv_notes_;
  std::string services_;
  std::string notes_;
  bool tar_activated_ = false;
  std::string tar_number_;
  TDateTime talk_start_ = 0;
  TDateTime talk_end_ = 0;
  std::int32_t talk_seconds_ = 0;
  Money final_cost_;
  Money accum_cost_;
  bool code_lists_stale_ = true;
  std::array<std::string, 4> code_number_lists_;
  std::vector<TarItem> tar_items_;
  NameValueList number_cache_;
  std::int32_t tar_close_code_ = 0;
  TDateTime dial_time_ = 0;
  TDateTime answer_time_ = 0;
  std::string new_phones_;
  std::int32_t code_tag_ = 0;
  std::unique_ptr<tTransitBlankTarSession> tar_session_;
  std::unique_ptr<tBlankTarService> tar_service_;

  // Archived or annulled: no tariff service is opened any more.
  bool IsClosed();
  // The service while it is started (State 2 or 3), else none.
  tBlankTarService* RunningService() const;
  // Passes side A's call to the blank's session when the call asks for it.
  void PassCallerToSession(tRMTCall* caller);
  // The called number of step 1 of GetCalledNumber: the B call's own number when it dials a
  // subscriber's phone of its dial address entry.
  std::optional<std::string> DialledPhone(tRMTCall* called);
  // GetCalledNumber and GetTarCalledNumber for side B's call as already asked.
  std::string CalledNumberOf(tRMTCall* called);
  std::string TarCalledNumberOf(tRMTCall* called);
  // Shows the talk line on the form while the blank is shown.
  void UpdateTalkInfo();
};

// The class operations of the transit blank and its constructor.
class tTransitMTFClass : public tBlankClass {
 public:
  std::int32_t GetTypeId() const override { return kTransitTypeId; }
  const char* GetTypeName() const override;
  // "(code) place -> called", from a data text; empty for no text or one that cannot be read.
  std::string GetShortInfo(std::optional<std::string_view> data_text) const override;
  std::string GetMacroHelp(std::int32_t kind_id) const override;
  std::unique_ptr<tBlankObject> Create(WireHandle host_handle, WireHandle session,
                                       std::int32_t id_high, std::int32_t id_low) const override;
};

// The one instance the plug-in registers.
const tTransitMTFClass& TransitBlankClass();

}  // namespace transit
