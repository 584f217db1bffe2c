// The plug-in started inside the test's Qt application with its own registration (the transit
// blank and the operator's edit form), a fake host and a fixed clock: the edit form as a host
// drives it, through the exports, with real key events through the form's window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "forms/controls.h"
#include "forms/custom_form.h"
#include "frame/descriptor.h"
#include "frame/registry.h"
#include "support/fake_host.h"
#include "support/tariff_engine.h"
#include "test_app.h"

namespace transit::testing {

class EditFormTest : public ::testing::Test {
 public:
  static constexpr WireHandle kSession = 0x200;

  // 16 December 2026 10:15:30.
  static TDateTime Clock() { return EncodeDateTime(2026, 12, 16, 10, 15, 30, 0); }

  void SetUp() override {
    SetClock(&Clock);
    host.SetParam(PT_PARAM_OPERATOR, 12);
    engine.Install(host);
    // The host knows its blanks' numbers and creation times.
    host.On(PT_REQ_ORDER_NUMBER, [](WireHandle handle, RecordView r) {
      r.SetI32(PT_BLANK_ARG, static_cast<std::int32_t>(4000 + handle));
      return true;
    });
    host.On(PT_REQ_CREATE_TIME, [](WireHandle, RecordView r) {
      r.SetF64(PT_BLANK_ARG, EncodeDateTime(2026, 12, 16, 9, 5, 0, 0));
      return true;
    });
    // ... and their identifiers, which the tariff engine needs.
    host.On(PT_REQ_BLANK_ID, [](WireHandle, RecordView r) {
      r.SetI32(13, 5);
      r.SetI32(17, 16);
      return true;
    });
    std::int32_t type_id = 0;
    const char* type_name = nullptr;
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
    form = dynamic_cast<TfmCustomMTF*>(PluginDescriptor().SharedForm.get());
    ASSERT_NE(form, nullptr);
    // A modal window that nobody answers within three seconds fails the test instead of
    // hanging it.
    QObject::connect(&modal_guard_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      modal_ticks_ = modal != nullptr && modal == last_modal_ ? modal_ticks_ + 1 : 0;
      last_modal_ = modal;
      if (modal_ticks_ > 30) {
        ADD_FAILURE() << "a modal window was left open";
        modal->close();
      }
    });
    modal_guard_.start(100);
  }
  void TearDown() override {
    modal_guard_.stop();
    PT_Finalize(nullptr);
    SetClock({});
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
    QCoreApplication::processEvents();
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
    QCoreApplication::processEvents();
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
  TEdit* FirstField() const { return form->findChild<TEdit*>("edSourcePlace"); }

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
  QTimer modal_guard_;
  QPointer<QWidget> last_modal_;
  int modal_ticks_ = 0;
};

}  // namespace transit::testing
