// Type-ahead at the operator's form under a real X server: keys sent with xdotool from outside
// the process while the form is busy (a code lookup that opens a pick list) reach the form's
// next field, not the pick list. Run under an X server with xdotool installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/cp1251.h"
#include "forms/custom_form.h"
#include "forms/ui/controls.h"
#include "frame/descriptor.h"
#include "frame/registry.h"
#include "support/fake_host.h"
#include "support/tariff_engine.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

// xdotool as another process runs it; this process handles nothing meanwhile, so every key
// waits in the X queue until the form's loop runs again.
void XdoTool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

TEST(X11TypeAhead, KeysTypedBeforeAPickListWasUpGoToTheNextField) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server";
  FakeHost host;
  TariffEngine engine;
  engine.Install(host);
  engine.points.push_back({"4822", std::string("Тверь,Торжок"_cp), {}, 5, 34, 81});
  host.On(PT_REQ_BLANK_ID, [](WireHandle, RecordView r) {
    r.SetI32(13, 5);
    r.SetI32(17, 16);
    return true;
  });
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
  std::int32_t result = -1;
  ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto* form = dynamic_cast<TfmCustomMTF*>(PluginDescriptor().SharedForm.get());
  ASSERT_NE(form, nullptr);

  Message create = CreateBlankMessage(0x101, 0x200, "4=0\r\n");
  ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, create.View()));
  const WireHandle order = create.View().U32(PT_CREATE_REFERENCE);
  Message show(PT_BLANK_FLAG_MIN_SIZE);
  ASSERT_TRUE(host.Deliver(order, PT_MSG_SHOW_FORM, show.View()));
  ASSERT_TRUE(WaitFor([&] { return form->IsVisible(); }));
  auto* code = form->Find<ui::TEdit>("edSourceCode");
  auto* oper = form->Find<ui::TEdit>("edSourceOper");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(oper, nullptr);
  form->SetActiveControl(code);
  XdoTool("windowfocus " + std::to_string(form->WindowHandle()));
  ASSERT_TRUE(WaitFor([&] { return form->IsActive() && code->Focused(); }));

  // The code, Tab, and the operator's name at once: the lookup of a code with two names opens
  // the pick list only after all of it was typed.
  // The pick list runs its own loop: the operator's answer comes from a timer inside it, once
  // the list is on the screen and has the keyboard.
  bool answered = false;
  QTimer operator_at_list;
  QObject::connect(&operator_at_list, &QTimer::timeout, [&] {
    const auto& forms = ui::TForm::Forms();
    const bool list_up = std::any_of(forms.begin(), forms.end(), [](const ui::TForm* f) {
      return f->IsModal() && f->IsActive();
    });
    if (answered || !list_up) return;
    answered = true;
    XdoTool("key Down Return");
  });
  operator_at_list.start(50);
  XdoTool("type --delay 20 4822");
  XdoTool("key Tab");
  XdoTool("type --delay 20 77");

  ASSERT_TRUE(WaitFor([&] { return oper->Text() == "77"; }))
      << "operator " << oper->Text() << ", code " << code->Text() << ", list answered " << answered
      << ", focus "
      << (form->ActiveControl() != nullptr ? form->ActiveControl()->Name() : std::string("none"));
  EXPECT_TRUE(answered);
  auto* blank = dynamic_cast<tTransitMTF*>(ObjectManager()->FindBlank(order));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->GetSourcePlace(), "ТОРЖОК"_cp);
  EXPECT_EQ(blank->GetSourceCode(), "4822");
  EXPECT_TRUE(oper->Focused());
  PT_Finalize(nullptr);
}

}  // namespace
}  // namespace transit::testing
