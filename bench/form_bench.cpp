// The edit form's costs: binding a blank with a long history against setting the same rich text
// into a plain rich edit, and starting the plug-in with its form against a bare application.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "forms/custom_form.h"
#include "frame/descriptor.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "transit_host.h"

namespace transit {
namespace {

PT_Bool PT_CALL RefusingHost(std::int32_t, PT_Handle, std::int32_t, PT_MessageRecord*,
                             std::int32_t* result) {
  if (result != nullptr) *result = PT_RESULT_NOT_HANDLED;
  return 0;
}

// A data text with `entries` history entries over several days.
std::string TextWithHistory(int entries) {
  tBlankHistory history;
  for (int i = 0; i < entries; ++i) {
    history.AddEntry("Entry number " + std::to_string(i) + " of the blank",
                     EncodeDateTime(2026, 12, 1 + i / 100, (i / 10) % 24, i % 60, 0, 0));
  }
  std::vector<std::string> lines;
  history.SaveToLines(lines);
  std::string text = "1=77\r\n4=0\r\n99.-1=1\r\nH.Count=" + std::to_string(lines.size()) + "\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += "H." + std::to_string(i) + "=" + lines[i] + "\r\n";
  }
  return text;
}

// A started plug-in with a blank created from the text; none when start-up failed.
tRMTBlank* StartWithBlank(const std::string& text) {
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
  std::int32_t result = 0;
  if (!PT_Initialize(nullptr, &type_id, &type_name, &RefusingHost, &result)) return nullptr;
  OwnedRecord create(static_cast<std::uint32_t>(PT_CREATE_MIN_SIZE + text.size()));
  RecordView m = create.View();
  m.SetI32(PT_CREATE_ID_LOW, 5);
  m.SetI32(PT_CREATE_ID_HIGH, 16);
  m.SetI32(PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text.size()));
  m.SetI32(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
  m.CopyIn(PT_CREATE_MIN_SIZE, text.data(), text.size());
  if (!PT_ProcessMessage(nullptr, PT_MSG_CREATE_BLANK, m.Raw(), &result)) return nullptr;
  return dynamic_cast<tRMTBlank*>(ObjectManager()->FindBlank(m.U32(PT_CREATE_REFERENCE)));
}

void BM_BindBlankWithLongHistory(benchmark::State& state) {
  tRMTBlank* blank = StartWithBlank(TextWithHistory(static_cast<int>(state.range(0))));
  auto* form = dynamic_cast<TfmCustomMTF*>(PluginDescriptor().SharedForm.get());
  if (blank == nullptr || form == nullptr) {
    state.SkipWithError("no plug-in");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    form->SetBlank(nullptr);
    state.ResumeTiming();
    form->SetBlank(blank);
    QCoreApplication::processEvents();
  }
  form->SetBlank(nullptr);
  PT_Finalize(nullptr);
}
BENCHMARK(BM_BindBlankWithLongHistory)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlainRichEditSameText(benchmark::State& state) {
  tRMTBlank* blank = StartWithBlank(TextWithHistory(static_cast<int>(state.range(0))));
  if (blank == nullptr) {
    state.SkipWithError("no plug-in");
    return;
  }
  const QString html = HistoryHtml(blank->History());
  {
    QTextEdit edit;
    edit.resize(423, 431);
    edit.show();
    for (auto _ : state) {
      state.PauseTiming();
      edit.clear();
      state.ResumeTiming();
      edit.setHtml(html);
      QCoreApplication::processEvents();
    }
  }
  PT_Finalize(nullptr);
}
BENCHMARK(BM_PlainRichEditSameText)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_InitializeWithForm(benchmark::State& state) {
  for (auto _ : state) {
    std::int32_t type_id = 0;
    const char* type_name = nullptr;
    std::int32_t result = 0;
    if (!PT_Initialize(nullptr, &type_id, &type_name, &RefusingHost, &result)) {
      state.SkipWithError("PT_Initialize failed");
      break;
    }
    PT_Finalize(&result);
  }
}
BENCHMARK(BM_InitializeWithForm)->Unit(benchmark::kMillisecond);

void BM_BareApplicationAndWindow(benchmark::State& state) {
  for (auto _ : state) {
    // The application takes the arguments it reads out of argv: a fresh set every time.
    char name[] = "bench";
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    int argc = 3;
    auto app = std::make_unique<QApplication>(argc, argv);
    QWidget window;
    window.winId();
  }
}
BENCHMARK(BM_BareApplicationAndWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace transit

BENCHMARK_MAIN();
