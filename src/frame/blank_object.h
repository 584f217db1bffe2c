// What the frame sees of a blank: the operations that host messages reach. The blank base
// class implements every one of them; the frame dispatches to them and knows nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/dial_list.h"
#include "frame/object.h"

namespace transit {

class tRMTCall;

// The three forms a number resolves to through the tariff engine's prefixes.
struct ResolvedNumber {
  std::string tariff_form;  // first: as the tariff engine takes it (replacement prefix 2)
  std::string host_form;    // second: given to the host beside it (replacement prefix 1)
  std::string spare_form;   // third: kept, never sent (replacement prefix 3)
};

class tBlankObject : public tInternalClass {
 public:
  explicit tBlankObject(WireHandle host_handle) : tInternalClass(ObjectKind::kBlank, host_handle) {}

  // The reference the host names this blank by: issued at registration, 0 before.
  WireHandle Reference() const { return RegistryKey(); }

  // ---- creation (class message 2) ----
  // Loads the host's data text (none for a new blank); false or an error refuses the blank.
  virtual bool InitFromData(std::optional<std::string_view> text, std::int32_t* result) = 0;
  virtual void AfterCreate(bool taken) = 0;
  // From registration on the identifier is asked from the host.
  virtual void ForgetBlankId() = 0;

  // ---- blank messages ----
  // Writes the data text to the start of `buffer` when it fits there (a null buffer fits
  // nothing); `length` receives the text's length in every case.
  virtual bool WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) = 0;
  virtual bool GetProperty(RecordView record, std::int32_t* result) = 0;
  virtual bool SetProperty(RecordView record, std::int32_t* result) = 0;
  virtual bool CanDial() = 0;
  virtual bool CanDialSide(char side) = 0;
  virtual bool HasCall(char side) = 0;
  virtual ResolvedNumber ResolveNumber(std::string_view number) = 0;
  virtual void UpdateFormState() = 0;
  virtual void NotifyChanged() = 0;
  virtual void OnTick() = 0;
  virtual void OnHostValue(std::int32_t value) = 0;
  // History line, then OnCallAttached / OnCallDetached.
  virtual void AttachCallEvent(tRMTCall* call) = 0;
  virtual void DetachCallEvent(tRMTCall* call) = 0;
  virtual void OnCallEvent(tRMTCall* call, std::int32_t value) = 0;
  virtual void OnCallUpdated(tRMTCall* call) = 0;
  virtual void OnCallStateChanged(tRMTCall* call) = 0;
  virtual void OnCallNotify(tRMTCall* call) = 0;
  virtual bool CanConnectCall(tRMTCall* call) = 0;
  // The list kept for the side, or none when the blank gives none.
  virtual tRMTDialAddressList* GetDialAddressList(char side) = 0;
  virtual bool BeforeConnect() = 0;
  virtual void OnConnStart() = 0;
  // False when the blank has no connection.
  virtual bool CheckTalkLimit() = 0;
  virtual void OnConnEnd() = 0;
  virtual bool CanTarificate() = 0;
  virtual void StartTarification() = 0;
  virtual void ContinueTarification(std::uint8_t value) = 0;
  virtual void OnTalkTime(std::int32_t value, std::uint8_t flag) = 0;
  virtual void ShowForm(std::int32_t mode) = 0;
  // The window handle of the form bound to the blank, 0 when none.
  virtual WireHandle FormWindowHandle() const = 0;
  virtual void ReleaseForm() = 0;
  virtual std::string GetTitleText(std::int32_t kind) = 0;
  virtual std::string GetSideInfoText(char side, std::int32_t kind) = 0;
  virtual void OnHostNotify() = 0;
  virtual void OnCallNotify2(tRMTCall* call) = 0;
  virtual std::int32_t GetAuxValue() = 0;
  virtual bool CanArchive() = 0;
  virtual bool CanAnnul() = 0;
  virtual bool CanPostpone() = 0;
  virtual bool Archive(bool from_duplication) = 0;
  virtual bool Annul(bool from_duplication) = 0;
  virtual bool Postpone() = 0;
  virtual void OnHostIntArray(std::int32_t value, std::span<const std::int32_t> values,
                              std::uint8_t flag) = 0;
  virtual std::int32_t GetAuxValue2() = 0;
  virtual bool CanAcceptCall(tRMTCall* call) = 0;
  // The value of a print macro: `text` receives it as text, `area` (when given) the typed
  // value. An error means the macro could not be served.
  virtual void GetMacroValue(std::int32_t kind_id, std::string_view name, std::string_view format,
                             RecordView area, std::string& text) = 0;
};

}  // namespace transit
