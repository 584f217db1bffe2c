// The edit form's costs: binding a blank with a long history against setting the same rich text
// into a plain rich edit; binding a filled transit order, refreshing it, and showing its talk on
// a tick; and starting the plug-in with its form against a bare application.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "forms/custom_form.h"
#include "forms/transit_form.h"
#include "frame/descriptor.h"
#include "frame/record.h"
#include "frame/registry.h"
#include "transit/transit_blank.h"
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
BENCHMARK(BM_BindBlankWithLongHistory)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// A transit order with every field filled, a talk and a history of a working day.
std::string FilledOrderText() {
  std::string text(
      "4=1\r\n5=ТВЕРЬ\r\n6=4822\r\n7=ИВАНОВА\r\n8=115\r\n10=495\r\n11=МОСКВА\r\n"
      "12=4951234567,4957654321\r\n13=ПЕТРОВ\r\nDestOper=СИДОРОВА\r\nDestNOrder=77\r\n"
      "15=ПРИМ\r\n16=СРОЧ,УВЕД\r\n17.Count=2\r\n17.0=Позвонить после 18:00\r\n"
      "17.1=Абонент предупреждён\r\n14=600\r\n20=20261216110200\r\n22=125\r\n"_cp);
  const std::string history = TextWithHistory(20);
  return text + history.substr(history.find("H.Count"));
}

// The form bound to a filled order, shown; none when start-up failed.
TfmTransitMTF* BindFilledOrder(tRMTBlank** bound) {
  tRMTBlank* blank = StartWithBlank(FilledOrderText());
  auto* form = dynamic_cast<TfmTransitMTF*>(PluginDescriptor().SharedForm.get());
  if (blank == nullptr || form == nullptr) return nullptr;
  form->SetBlank(blank);
  QCoreApplication::processEvents();
  *bound = blank;
  return form;
}

// Runs `step` on the form bound to a filled order, for each iteration.
template <typename Step>
void OnFilledOrder(benchmark::State& state, Step step) {
  tRMTBlank* blank = nullptr;
  TfmTransitMTF* form = BindFilledOrder(&blank);
  if (form == nullptr) {
    state.SkipWithError("no plug-in");
    return;
  }
  for (auto _ : state) {
    step(state, *form, *blank);
    QCoreApplication::processEvents();
  }
  form->SetBlank(nullptr);
  PT_Finalize(nullptr);
}

void BM_BindFilledTransitOrder(benchmark::State& state) {
  OnFilledOrder(state, [](benchmark::State& s, TfmTransitMTF& form, tRMTBlank& blank) {
    s.PauseTiming();
    form.SetBlank(nullptr);
    s.ResumeTiming();
    form.SetBlank(&blank);
  });
}
BENCHMARK(BM_BindFilledTransitOrder)->Unit(benchmark::kMicrosecond);

void BM_RefreshFilledTransitOrder(benchmark::State& state) {
  OnFilledOrder(state,
                [](benchmark::State&, TfmTransitMTF& form, tRMTBlank&) { form.RefreshView(); });
}
BENCHMARK(BM_RefreshFilledTransitOrder)->Unit(benchmark::kMicrosecond);

// What a tick of a running talk costs the form: the talk labels, one second on.
void BM_TalkInfoOnATick(benchmark::State& state) {
  std::int32_t seconds = 125;
  OnFilledOrder(state, [&seconds](benchmark::State&, TfmTransitMTF& form, tRMTBlank& blank) {
    blank.SetTalkSeconds(++seconds);
    form.UpdateTalkInfo();
  });
}
BENCHMARK(BM_TalkInfoOnATick)->Unit(benchmark::kMicrosecond);

// The history as rich text, for the comparison below: what a rich edit is given to show it.
QString HistoryHtml(const tBlankHistory& history) {
  QString html = QStringLiteral("<html><body style=\"white-space:pre\">");
  double last_day = std::floor(Now());
  TDateTime time = 0;
  std::string text;
  for (int i = 0; i < history.Count(); ++i) {
    if (!history.GetEntry(i, time, text)) continue;
    const double day = std::floor(time);
    if (i == 0 || day != last_day) {
      html += QStringLiteral("<p style=\"margin:0\"><b><font color=\"#000080\">");
      html += QString::fromStdString(Cp1251ToUtf8(FormatDateTime("DD MMMM YYYY"_cp, time)));
      html += QStringLiteral("</font></b></p>");
      last_day = day;
    }
    html += QStringLiteral("<p style=\"margin:0\">");
    html += QString::fromStdString(Cp1251ToUtf8(FormatDateTime("    HH:NN:SS "_cp, time) + text))
                .toHtmlEscaped();
    html += QStringLiteral("</p>");
  }
  html += QStringLiteral("</body></html>");
  return html;
}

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
