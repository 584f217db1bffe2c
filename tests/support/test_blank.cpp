/*
 * A scriptable blank, blank class, form and form class for plug-in tests. The blank logs each
 * callback it receives, answers fixed texts and obeys switches a test sets, such as failing reads
 * or refusing data; the classes keep a non-owning pointer to the newest object they created.
 * ScopedTestRegistration saves the plug-in's registered classes and callbacks, registers the test
 * classes for its lifetime and restores the saved ones when destroyed.
 */
#include "support/test_blank.h"

#include <algorithm>
#include <stdexcept>

#include "frame/wrappers.h"

namespace transit::testing {

tTestBlank::~tTestBlank() {
  // Lets a test that holds a flag see that the framework destroyed the blank it no longer owns.
  if (destroyed != nullptr) *destroyed = true;
}

void tTestBlank::OnCallAttached(tRMTCall* call) {
  Log("OnCallAttached " + std::to_string(call->Handle()));
}

void tTestBlank::OnCallDetached(tRMTCall* call) {
  Log("OnCallDetached " + std::to_string(call->Handle()));
}

void tTestBlank::OnCallEvent(tRMTCall* call, std::int32_t v) {
  Log("OnCallEvent " + std::to_string(call->Handle()) + " " + std::to_string(v));
}

void tTestBlank::OnTalkTime(std::int32_t v, std::uint8_t b) {
  Log("OnTalkTime " + std::to_string(v) + " " + std::to_string(b));
}

void tTestBlank::OnHostIntArray(std::int32_t v, std::span<const std::int32_t> values,
                                std::uint8_t b) {
  std::string line = "OnHostIntArray " + std::to_string(v) + " " + std::to_string(b);
  for (std::int32_t x : values) line += " " + std::to_string(x);
  Log(line);
}

ResolvedNumber tTestBlank::ResolveNumber(std::string_view number) {
  Log("ResolveNumber " + std::string(number));
  // Three parts: the number marked "first:", then two fixed texts.
  return {"first:" + std::string(number), "second", "third"};
}

std::string tTestBlank::GetDestNumber() {
  // With fail_reads set, the read throws, so tests can check how callers handle a failing blank.
  if (fail_reads) throw std::runtime_error("read failed");
  return "dest";
}

std::string tTestBlank::GetSideInfoText(char side, std::int32_t kind) {
  return std::string("side ") + side + " kind " + std::to_string(kind);
}

bool tTestBlank::InitFromData(std::optional<std::string_view> text, std::int32_t* result) {
  Log(text ? "InitFromData " + std::string(*text) : std::string("InitFromData none"));
  // The result is always done, even when accept_text refuses the data.
  SetResult(result, PT_RESULT_DONE);
  return accept_text;
}

bool tTestBlank::WriteDataText(RecordView buffer, std::int32_t& length, std::int32_t* result) {
  // The needed length is always reported, even when the buffer is missing or too small and nothing
  // is copied.
  length = static_cast<std::int32_t>(data_text.size());
  const bool fits = buffer && buffer.Fits(0, length);
  if (fits) buffer.CopyIn(0, data_text.data(), data_text.size());
  SetResult(result, fits ? PT_RESULT_DONE : PT_RESULT_TOO_SMALL);
  return fits;
}

void tTestBlank::GetMacroValue(std::int32_t kind_id, std::string_view name, std::string_view,
                               RecordView area, std::string& text) {
  Log("GetMacroValue " + std::to_string(kind_id) + " " + std::string(name));
  // "FAIL" throws before the text or the area is written.
  if (name == "FAIL") throw std::runtime_error("macro failed");
  text = "value of " + std::string(name);
  WriteMacroValue(area, PT_VALUE_TYPE_TEXT, text.data(), text.size());
}

std::string tTestBlankClass::GetShortInfo(std::optional<std::string_view> text) const {
  return text ? "info:" + std::string(*text) : "info:none";
}

std::string tTestBlankClass::GetMacroHelp(std::int32_t kind_id) const {
  return "help " + std::to_string(kind_id);
}

std::unique_ptr<tBlankObject> tTestBlankClass::Create(WireHandle host, WireHandle session,
                                                      std::int32_t id_high,
                                                      std::int32_t id_low) const {
  auto blank = std::make_unique<tTestBlank>(host, session, id_high, id_low);
  // The class's accept_text is copied at creation, so changing it later affects only blanks
  // created afterwards.
  blank->accept_text = accept_text;
  // A non-owning pointer to the newest blank; the returned unique_ptr owns it.
  last = blank.get();
  return blank;
}

void tTestForm::Hide() {
  ++hides;
  visible = false;
  if (blank_ != nullptr) {
    // blank_ is cleared before SetForm(nullptr), so if that call reaches this form again it finds
    // no blank to detach.
    tRMTBlank* blank = blank_;
    blank_ = nullptr;
    blank->SetForm(nullptr);
  }
}

void tTestForm::ShowPreview(std::optional<std::string_view> text) {
  preview = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  visible = true;
}

void tTestForm::SetBlank(tRMTBlank* blank) {
  // A different blank already shown is detached first, with blank_ cleared before the call for the
  // same reason as in Hide.
  if (blank_ != nullptr && blank_ != blank) {
    tRMTBlank* old = blank_;
    blank_ = nullptr;
    old->SetForm(nullptr);
  }
  blank_ = blank;
  if (blank != nullptr) {
    blank->SetForm(this);
    visible = true;
  } else {
    visible = false;
  }
}

std::unique_ptr<tSharedForm> tTestFormClass::CreateForm() {
  // A nonempty fail_with makes form creation throw that text, so tests can drive the creation
  // failure.
  if (!fail_with.empty()) throw std::runtime_error(fail_with);
  auto form = std::make_unique<tTestForm>();
  last = form.get();
  return form;
}

ScopedTestRegistration::ScopedTestRegistration() {
  // The current descriptor's classes and callbacks are saved before registering, so the destructor
  // can put them all back.
  const tPluginDescriptor& d = PluginDescriptor();
  saved_blank_class_ = d.BlankClass;
  saved_form_class_ = d.FormClass;
  saved_init_ = d.InitCallback;
  saved_handler_ = d.MessageHandler;
  saved_fini_ = d.FiniCallback;
  // Only the test classes are registered; the init, message and fini callbacks are null while this
  // object lives.
  RegisterPlugin(&blank_class, &form_class, nullptr, nullptr, nullptr);
}

ScopedTestRegistration::~ScopedTestRegistration() {
  RegisterPlugin(saved_blank_class_, saved_form_class_, saved_init_, saved_handler_, saved_fini_);
}

}  // namespace transit::testing
