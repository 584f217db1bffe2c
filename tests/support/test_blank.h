// Test doubles: a blank that records which operations the host reached, its class, and a form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "blank/blank.h"
#include "blank/form.h"
#include "frame/descriptor.h"

namespace transit::testing {

// A blank of type id 9 that logs the name of every operation a message reaches and answers
// the flags it is told to.
class tTestBlank : public tRMTBlank {
 public:
  using tRMTBlank::tRMTBlank;
  ~tTestBlank() override;

  std::int32_t GetTypeId() const override { return 9; }
  const char* GetTypeName() const override { return "Test"; }

  bool CanDial() override { return Log("CanDial", flag); }
  bool CanDialSide(char side) override { return Log(std::string("CanDialSide ") + side, flag); }
  bool HasCall(char side) override { return Log(std::string("HasCall ") + side, flag); }
  void UpdateFormState() override { Log("UpdateFormState"); }
  void NotifyChanged() override { Log("NotifyChanged"); }
  void OnTick() override { Log("OnTick"); }
  void OnHostValue(std::int32_t v) override { Log("OnHostValue " + std::to_string(v)); }
  void OnCallAttached(tRMTCall* call) override;
  void OnCallDetached(tRMTCall* call) override;
  void OnCallEvent(tRMTCall* call, std::int32_t v) override;
  void OnCallUpdated(tRMTCall*) override { Log("OnCallUpdated"); }
  void OnCallStateChanged(tRMTCall*) override { Log("OnCallStateChanged"); }
  void OnCallNotify(tRMTCall*) override { Log("OnCallNotify"); }
  bool CanConnectCall(tRMTCall*) override { return Log("CanConnectCall", flag); }
  bool BeforeConnect() override { return Log("BeforeConnect", flag); }
  void OnConnStart() override { Log("OnConnStart"); }
  void OnConnEnd() override { Log("OnConnEnd"); }
  bool CanTarificate() override { return Log("CanTarificate", flag); }
  void StartTarification() override { Log("StartTarification"); }
  void ContinueTarification(std::uint8_t v) override {
    Log("ContinueTarification " + std::to_string(v));
  }
  void OnTalkTime(std::int32_t v, std::uint8_t b) override;
  void OnHostNotify() override { Log("OnHostNotify"); }
  void OnCallNotify2(tRMTCall*) override { Log("OnCallNotify2"); }
  std::int32_t GetAuxValue() override { return Log("GetAuxValue", 77); }
  std::int32_t GetAuxValue2() override { return Log("GetAuxValue2", -2); }
  bool CanArchive() override { return Log("CanArchive", can); }
  bool CanAnnul() override { return Log("CanAnnul", can); }
  bool CanPostpone() override { return Log("CanPostpone", can); }
  bool Archive(bool d) override { return Log(d ? "Archive dup" : "Archive", flag); }
  bool Annul(bool d) override { return Log(d ? "Annul dup" : "Annul", flag); }
  bool Postpone() override { return Log("Postpone", flag); }
  void OnHostIntArray(std::int32_t v, std::span<const std::int32_t> values,
                      std::uint8_t b) override;
  bool CanAcceptCall(tRMTCall*) override { return Log("CanAcceptCall", flag); }
  ResolvedNumber ResolveNumber(std::string_view number) override;
  std::string GetSideInfoText(char side, std::int32_t kind) override;
  void AfterCreate(bool taken) override { Log(taken ? "AfterCreate taken" : "AfterCreate"); }
  bool InitFromData(std::optional<std::string_view> text, std::int32_t* result) override;
  bool WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) override;
  std::int32_t GetTalkLimit() override { return talk_limit; }
  std::int32_t GetTalkSeconds() override { return talk_seconds; }
  bool SetTalkSeconds(std::int32_t s) override {
    talk_seconds = s;
    return true;
  }
  Money GetCost() override { return cost; }
  // Raises while fail_reads is set, as a getter of a real blank may.
  std::string GetDestNumber() override;
  std::int32_t GetSideValue(char side) override { return side == 'B' ? side_b : 0; }
  void GetMacroValue(std::int32_t kind_id, std::string_view name, std::string_view format,
                     RecordView area, std::string& text) override;

  // What the operations answer.
  bool flag = true;
  bool can = true;
  bool accept_text = true;
  std::string data_text = "0=1\r\n";
  std::int32_t talk_limit = 0;
  std::int32_t talk_seconds = 0;
  std::int32_t side_b = 0;
  bool fail_reads = false;
  Money cost;
  std::vector<std::string> calls;
  // Set to see the destruction of a blank.
  bool* destroyed = nullptr;

 private:
  void Log(std::string name) { calls.push_back(std::move(name)); }
  template <typename T>
  T Log(std::string name, T value) {
    calls.push_back(std::move(name));
    return value;
  }
};

// A blank with nothing but the base behaviour, in session 0x200.
class tBaseBlank : public tRMTBlank {
 public:
  explicit tBaseBlank(WireHandle handle = 0, WireHandle session = 0x200)
      : tRMTBlank(handle, session, 1, 1) {}
  std::int32_t GetTypeId() const override { return 9; }
  const char* GetTypeName() const override { return "Test"; }
};

class tTestBlankClass : public tBlankClass {
 public:
  std::int32_t GetTypeId() const override { return 9; }
  const char* GetTypeName() const override { return "Test"; }
  std::string GetShortInfo(std::optional<std::string_view> text) const override;
  std::string GetMacroHelp(std::int32_t kind_id) const override;
  std::unique_ptr<tBlankObject> Create(WireHandle host, WireHandle session, std::int32_t id_high,
                                       std::int32_t id_low) const override;
  // The blank the last Create made.
  mutable tTestBlank* last = nullptr;
  // InitFromData of new blanks refuses when false.
  mutable bool accept_text = true;
};

// A form double: visible while a blank is bound, counts what the blanks ask of it.
class tTestForm : public tBlankForm {
 public:
  void Hide() override;
  bool IsVisible() const override { return visible; }
  WireHandle WindowHandle() const override { return 0x5150; }
  void ShowPreview(std::optional<std::string_view> text) override;
  Point GetScreenOrigin() override { return {12, 34}; }
  void SetBlank(tRMTBlank* blank) override;
  tRMTBlank* Blank() const override { return blank_; }
  int UpdateCount() const override { return update_count; }
  void CommitEdits() override { ++commits; }
  void RefreshView() override { ++refreshes; }
  void UpdateSourceIcon() override { ++icon_updates; }
  void UpdateEnabling() override { ++enabling_updates; }
  void ApplyShowMode(std::int32_t mode) override { show_modes.push_back(mode); }
  void UpdateTalkInfo() override { ++talk_updates; }

  bool visible = false;
  int update_count = 0;
  int commits = 0;
  int refreshes = 0;
  int icon_updates = 0;
  int enabling_updates = 0;
  int hides = 0;
  std::vector<std::int32_t> show_modes;
  int talk_updates = 0;
  std::optional<std::string> preview;

 private:
  tRMTBlank* blank_ = nullptr;
};

class tTestFormClass : public tFormClass {
 public:
  PT_Handle ApplicationOwner() override { return owner; }
  void SetApplicationOwner(PT_Handle window) override { owner = window; }
  std::unique_ptr<tSharedForm> CreateForm() override;
  void ReleaseApplication() override { ++releases; }

  PT_Handle owner = nullptr;
  tTestForm* last = nullptr;
  int releases = 0;
  // CreateForm raises this message when set.
  std::string fail_with;
};

// Registers the test classes for the test's lifetime and restores the plug-in's own after.
class ScopedTestRegistration {
 public:
  ScopedTestRegistration();
  ~ScopedTestRegistration();
  tTestBlankClass blank_class;
  tTestFormClass form_class;

 private:
  const tBlankClass* saved_blank_class_;
  tFormClass* saved_form_class_;
  InitCallbackFn saved_init_;
  MessageHandlerFn saved_handler_;
  FiniCallbackFn saved_fini_;
};

}  // namespace transit::testing
