// The plug-in started inside the test's application with its own registration (the transit
// blank and the operator's edit form), a fake host and a fixed clock: the edit form as a host
// drives it, through the exports, with real key events through the form's window (the test
// driver's).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "driver.h"
#include "forms/custom_form.h"
#include "forms/ui/controls.h"
#include "forms/ui/timer.h"
#include "frame/descriptor.h"
#include "frame/registry.h"
#include "support/fake_host.h"
#include "support/tariff_engine.h"

namespace transit::testing {

// The plug-in's form whose window is `window`, or nullptr.
inline ui::TForm* FormOfWindow(test::tWindowId window) {
  for (ui::TForm* form : ui::TForm::Forms()) {
    if (form->WindowHandle() == window) return form;
  }
  return nullptr;
}

// Waits, letting events run, until `done` holds or two seconds passed; answers `done`.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done() && std::chrono::steady_clock::now() < end) test::Driver().Process();
  return done();
}

// The toolkit the forms run on, with its popup menus answered by the test: each menu shown is
// recorded and answered with the row of the caption in `answer` (none for empty).
class MenuAnsweringToolkit final : public tToolkit {
 public:
  MenuAnsweringToolkit() : real_(Toolkit()) { SetToolkit(this); }
  ~MenuAnsweringToolkit() override { SetToolkit(&real_); }
  MenuAnsweringToolkit(const MenuAnsweringToolkit&) = delete;
  MenuAnsweringToolkit& operator=(const MenuAnsweringToolkit&) = delete;

  struct Shown {
    std::vector<tMenuRow> rows;
    tPoint at;
  };
  std::vector<Shown> shown;
  std::string answer;

  int PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) override {
    shown.push_back({rows, screen});
    for (const tMenuRow& row : rows) {
      if (!answer.empty() && row.Caption == answer && row.Enabled) return row.Id;
    }
    return 0;
  }
  std::unique_ptr<tNativeControl> Create(tControlKind kind, tNativeControl* parent,
                                         tControlEvents* events) override {
    return real_.Create(kind, parent, events);
  }
  std::unique_ptr<tNativeTimer> CreateTimer(std::function<void()> on_timer) override {
    return real_.CreateTimer(std::move(on_timer));
  }
  std::unique_ptr<tModalLoop> CreateModalLoop() override { return real_.CreateModalLoop(); }
  tRect ScreenRect() const override { return real_.ScreenRect(); }
  int ScreenDpi() const override { return real_.ScreenDpi(); }
  tPoint TextExtent(const tFont& font, std::string_view text) const override {
    return real_.TextExtent(font, text);
  }
  bool KeyDownNow(std::uint16_t key) const override { return real_.KeyDownNow(key); }
  tNativeControl* FocusedControl() const override { return real_.FocusedControl(); }
  tNativeControl* ActivationTaker() const override { return real_.ActivationTaker(); }
  std::string ClipboardText() const override { return real_.ClipboardText(); }
  void SetClipboardText(std::string_view text) override { real_.SetClipboardText(text); }

  // The captions of the visible rows of the last menu shown, separators left out.
  std::vector<std::string> LastCaptions() const {
    std::vector<std::string> captions;
    if (shown.empty()) return captions;
    for (const tMenuRow& row : shown.back().rows) {
      if (!row.Separator) captions.push_back(row.Caption);
    }
    return captions;
  }

 private:
  tToolkit& real_;
};

class EditFormTest : public ::testing::Test {
 public:
  static constexpr WireHandle kSession = 0x200;

  // 16 December 2026 10:15:30.
  static TDateTime Clock() { return EncodeDateTime(2026, 12, 16, 10, 15, 30, 0); }

  void SetUp() override {
    SetClock(&Clock);
    host.SetParam(PT_PARAM_OPERATOR, 12);
    engine.Install(host);
    AnswerBlankDetails(host);
    std::int32_t type_id = 0;
    const char* type_name = nullptr;
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
    form = dynamic_cast<TfmCustomMTF*>(PluginDescriptor().SharedForm.get());
    ASSERT_NE(form, nullptr);
    // A modal window that nobody answers within three seconds fails the test instead of
    // hanging it.
    modal_guard_ = std::make_unique<ui::TTimer>();
    modal_guard_->SetInterval(100);
    modal_guard_->OnTimer = [this] {
      const test::tWindowId modal = test::Driver().ModalWindow();
      modal_ticks_ = modal != 0 && modal == last_modal_ ? modal_ticks_ + 1 : 0;
      last_modal_ = modal;
      if (modal_ticks_ > 30) {
        ADD_FAILURE() << "a modal window was left open";
        if (ui::TForm* open = FormOfWindow(modal)) open->Close();
      }
    };
    modal_guard_->SetEnabled(true);
  }
  void TearDown() override {
    modal_guard_.reset();
    when_modal_.reset();
    PT_Finalize(nullptr);
    SetClock({});
  }

  // ---- the form as the operator works it, through the test driver

  // The form's window as the driver names it.
  test::tWindowId Window() const { return form->WindowHandle(); }
  // A key down and up at the form (PT_VK_*, PT_SHIFT_* flags).
  void Press(std::uint16_t key, std::int32_t shift = 0) {
    test::Driver().Press(Window(), key, shift);
  }
  // CP1251 characters typed at the form.
  void Type(std::string_view text) { test::Driver().Type(Window(), text); }
  // A control of the form by its designed name.
  template <class T = ui::TControl>
  T* Control(std::string_view name) const {
    return form->Find<T>(name);
  }
  // Runs `action` with the modal window as soon as one is up (from the loop that the modal
  // window runs). Fails the test when none appears within five seconds.
  void WhenModal(std::function<void(test::tWindowId modal)> action) {
    when_modal_ = std::make_unique<ui::TTimer>();
    when_modal_->SetInterval(10);
    const auto started = std::chrono::steady_clock::now();
    when_modal_->OnTimer = [this, action = std::move(action), started] {
      const test::tWindowId modal = test::Driver().ModalWindow();
      if (modal != 0) {
        when_modal_->SetEnabled(false);
        action(modal);
      } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
        when_modal_->SetEnabled(false);
        ADD_FAILURE() << "no modal window came up";
      }
    };
    when_modal_->SetEnabled(true);
  }

  // Class message 2: a transit blank from a data text (none when empty).
  WireHandle Create(WireHandle host_handle, std::string_view text = {},
                    WireHandle session = kSession) {
    Message m = CreateBlankMessage(host_handle, session, text);
    EXPECT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, m.View()));
    return m.View().U32(PT_CREATE_REFERENCE);
  }

  // Message 0x30028: answers the window handle of the reply.
  WireHandle Show(WireHandle reference, std::int32_t mode = 0) {
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    m.I32(PT_BLANK_ARG, mode);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_SHOW_FORM, m.View()));
    test::Driver().Process();
    return m.View().U32(PT_BLANK_ARG);
  }
  // Message 0x50001 with a data text, or none.
  WireHandle Preview(std::optional<std::string_view> text) {
    const std::size_t size = text ? text->size() : 0;
    Message m(static_cast<std::uint32_t>(PT_PREVIEW_MIN_SIZE + size));
    if (text) {
      m.I32(PT_PREVIEW_TEXT_LENGTH, static_cast<std::int32_t>(size))
          .I32(PT_PREVIEW_TEXT_OFFSET, PT_PREVIEW_MIN_SIZE);
      m.View().CopyIn(PT_PREVIEW_MIN_SIZE, text->data(), size);
    }
    EXPECT_TRUE(host.Deliver(0, PT_MSG_FORM_PREVIEW, m.View()));
    test::Driver().Process();
    return m.View().U32(PT_PREVIEW_WINDOW);
  }
  bool Release(WireHandle reference) {
    return host.Deliver(reference, PT_MSG_RELEASE_BLANK, RecordView());
  }
  bool Send(WireHandle reference, std::int32_t code) {
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    return host.Deliver(reference, code, m.View());
  }
  tRMTBlank* Blank(WireHandle reference) {
    return dynamic_cast<tRMTBlank*>(ObjectManager()->FindBlank(reference));
  }
  // The first field of the main page, which takes the focus when the form shows.
  ui::TEdit* FirstField() const { return Control<ui::TEdit>("edSourcePlace"); }

  // The texts the plug-in sent to the host's status line.
  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> texts;
    for (const FakeHost::Request& r : host.Requests()) {
      if (r.code != PT_REQ_SHOW_TEXT) continue;
      std::vector<std::uint8_t> bytes = r.bytes;
      const RecordView view(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      texts.push_back(view.FixedText(13, 257));
    }
    return texts;
  }

  // History keys of a data text with these entries.
  static std::string HistoryText(
      std::initializer_list<std::pair<TDateTime, std::string_view>> entries) {
    tBlankHistory history;
    for (const auto& [time, text] : entries) history.AddEntry(text, time);
    std::vector<std::string> lines;
    history.SaveToLines(lines);
    std::string out = "H.Count=" + std::to_string(lines.size()) + "\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += "H." + std::to_string(i) + "=" + lines[i] + "\r\n";
    }
    return out;
  }

  FakeHost host;
  TariffEngine engine;
  TfmCustomMTF* form = nullptr;

 private:
  std::unique_ptr<ui::TTimer> modal_guard_;
  std::unique_ptr<ui::TTimer> when_modal_;
  test::tWindowId last_modal_ = 0;
  int modal_ticks_ = 0;
};

}  // namespace transit::testing
