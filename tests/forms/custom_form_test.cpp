// The operator's edit form behind the real exports: binding and unbinding with the host's
// notifications, the header glyph, enabling by status, the history page, the preview, the
// status commands with their confirmations and refusals, the keys, and a host that re-enters
// while the form waits.
#include <gtest/gtest.h>

#include <functional>

#include "base/cp1251.h"
#include "blank/history.h"
#include "form_fixture.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

using test::Driver;
using test::tWindowId;

// A window of the plug-in other than the edit form, shown and active.
void ShowActive(ui::TForm& window) {
  window.Show(true);
  window.Activate();
  EXPECT_TRUE(WaitUntil([&] { return window.IsActive(); }));
}

// The lines of a history view.
std::vector<std::string> Lines(const ui::THistoryView* view) {
  std::vector<std::string> lines;
  const std::string text = view->Text();
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A data text of a blank: its status and a history.
std::string BlankText(int status, std::string_view history = {}) {
  std::string text = "1=77\r\n4=0\r\n99.-1=" + std::to_string(status) + "\r\n";
  text += history;
  return text;
}

TEST_F(EditFormTest, ShowHideAndOriginThroughTheExports) {
  const WireHandle a = Create(0x101);
  host.ClearRequests();
  const WireHandle window = Show(a);
  EXPECT_NE(window, 0u);
  EXPECT_EQ(window, form->WindowHandle());
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_SHOWN), 1u);
  EXPECT_EQ(Control("lblNOrder")->Text(), "4257");
  EXPECT_EQ(Control("lblDate")->Text(), "16.12.2026 09:05");
  EXPECT_EQ(Control("lblPaymType")->Text(), "Транзит"_cp);
  EXPECT_EQ(form->Caption(), "Транзит"_cp);
  EXPECT_EQ(Driver().Text(Window(), "lblNOrder"), "4257");

  Message origin(PT_ORIGIN_MIN_SIZE);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_ORIGIN, origin.View()));
  const tPoint expected = Control("MainPanel")->ClientToScreen({4, 4});
  EXPECT_EQ(origin.View().I32(PT_ORIGIN_X), expected.X);
  EXPECT_EQ(origin.View().I32(PT_ORIGIN_Y), expected.Y);

  // 0x50002 hides: one request 7, and the blank is no longer bound.
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
  EXPECT_FALSE(form->IsVisible());
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(Blank(a)->Form(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);
  // Hiding a hidden form says nothing.
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);

  // 0x30029 with a null handle hides the form yet answers "no object".
  Show(a);
  std::int32_t result = -1;
  EXPECT_FALSE(host.Deliver(0, PT_MSG_RELEASE_FORM, RecordView(), &result));
  EXPECT_EQ(result, PT_RESULT_NO_OBJECT);
  EXPECT_FALSE(form->IsVisible());
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 2u);
}

TEST_F(EditFormTest, BindingAnotherBlankCommitsTheFirstAndNotifiesHiddenThenShown) {
  const WireHandle a = Create(0x101);
  const WireHandle b = Create(0x102);
  // A field of the blank kind, with an exit handler that records which blank it wrote to.
  auto* edit = FirstField();
  std::vector<tRMTBlank*> committed;
  form->RegisterExitProc(edit, [&](ui::TControl*, bool silent, ui::TControl*&) {
    EXPECT_TRUE(silent);
    committed.push_back(form->Blank());
  });
  Show(a);
  ASSERT_TRUE(edit->Focused());  // the first tab stop takes the focus when the form shows
  form->Pages()->SetTabIndex(2);
  host.ClearRequests();

  Show(b);
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(committed.front(), Blank(a));
  EXPECT_EQ(Blank(a)->Form(), nullptr);
  EXPECT_EQ(form->Blank(), Blank(b));
  const std::vector<std::int32_t> codes = host.Codes();
  const auto hidden = std::find(codes.begin(), codes.end(), PT_REQ_FORM_HIDDEN);
  const auto shown = std::find(codes.begin(), codes.end(), PT_REQ_FORM_SHOWN);
  ASSERT_NE(hidden, codes.end());
  ASSERT_NE(shown, codes.end());
  EXPECT_LT(hidden, shown);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);
  EXPECT_EQ(form->Pages()->TabIndex(), 0);
  EXPECT_EQ(form->PageControl()->ActivePageIndex(), 0);
}

TEST_F(EditFormTest, FormIsUpdatingWhileItBindsAndRefreshes) {
  const WireHandle a = Create(0x101);
  std::vector<bool> updating;
  host.On(PT_REQ_GET_CONN, [&](WireHandle, RecordView) {
    updating.push_back(form->Blank() != nullptr && form->Blank()->IsFormUpdating());
    return false;
  });
  Show(a);
  ASSERT_FALSE(updating.empty());
  EXPECT_TRUE(updating.back());
  EXPECT_EQ(form->UpdateCount(), 0);
  updating.clear();
  ASSERT_TRUE(Send(a, PT_MSG_NOTIFY_CHANGED));  // the blank changed: RefreshView
  ASSERT_FALSE(updating.empty());
  EXPECT_TRUE(updating.back());
  EXPECT_EQ(form->UpdateCount(), 0);
  EXPECT_FALSE(Blank(a)->IsFormUpdating());
}

TEST_F(EditFormTest, HeaderGlyphFollowsWhereTheBlankStands) {
  struct Case {
    const char* name;
    WireHandle session;
    bool conn;
    bool session_call;
    bool call_b;
    int status;
    std::uint8_t glyph;
    tColor color;
  };
  constexpr tColor kRed{0xFF, 0, 0};
  constexpr tColor kBlue{0, 0, 0xFF};
  const Case cases[] = {
      {"connected, whatever the status", kSession, true, true, true, 5, 0xF6, colors::kBlack},
      {"call in the session", kSession, false, true, true, 1, 0xF1, colors::kBlack},
      {"call bound to side B", kSession, false, false, true, 1, 0xF5, colors::kBlack},
      {"session only", kSession, false, false, false, 6, 0xF7, colors::kBlack},
      {"annulled", 0, false, false, false, 6, 0xFD, kRed},
      {"archived", 0, false, false, false, 5, 0x34, kBlue},
      {"open, no session", 0, false, false, false, 1, 0x00, kBlue},
  };
  bool conn = false;
  bool session_call = false;
  bool call_b = false;
  host.On(PT_REQ_GET_CONN, [&](WireHandle, RecordView r) {
    r.SetU32(PT_BLANK_ARG, conn ? 0x900 : 0);
    return conn;
  });
  host.On(PT_REQ_SESSION_CALL, [&](WireHandle, RecordView r) {
    r.SetU32(PT_BLANK_ARG, session_call ? 0x701 : 0);
    return session_call;
  });
  host.On(PT_REQ_GET_CALL, [&](WireHandle, RecordView r) {
    const bool has = call_b && r.U8(9) == 'B';
    r.SetU32(10, has ? 0x702 : 0);
    return has;
  });
  WireHandle handle = 0x101;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn = c.conn;
    session_call = c.session_call;
    call_b = c.call_b;
    const WireHandle blank = Create(handle++, BlankText(c.status), c.session);
    Show(blank);
    EXPECT_EQ(form->SourceGlyph(), c.glyph);
    // The symbol font's text is the glyph's code.
    EXPECT_EQ(Control("lblSource")->Text(),
              c.glyph == 0 ? std::string() : std::string(1, static_cast<char>(c.glyph)));
    // "none" leaves the colour as it was: blue from the archived case before.
    EXPECT_EQ(form->SourceColor(), c.color);
  }
}

TEST_F(EditFormTest, ClosedBlankShowsOnlyItsHistoryAndEscOnlyCloses) {
  const WireHandle a = Create(0x101, BlankText(5), 0);
  Show(a);
  EXPECT_FALSE(form->MainFieldsPage()->Enabled());
  EXPECT_FALSE(Control("tsAddFields")->Enabled());
  EXPECT_FALSE(Control("pnlHeader")->Enabled());
  EXPECT_FALSE(Control("edSourcePlace")->EnabledInTree());
  EXPECT_FALSE(Driver().IsEnabled(Window(), "edSourcePlace"));
  EXPECT_TRUE(Control("tsHistory")->Enabled());
  EXPECT_TRUE(form->Pages()->Enabled());
  // Only printing stays, as the host knows the operator.
  const ui::TPopupMenu& menu = *form->BlankMenu();
  for (int i = 0; i < menu.Count(); ++i) {
    const bool print = menu.Item(i)->Name() == "miPrint";
    EXPECT_EQ(menu.Item(i)->Visible(), print) << menu.Item(i)->Name();
    EXPECT_EQ(menu.Item(i)->Enabled(), print) << menu.Item(i)->Name();
  }
  // The tab set still turns the pages.
  form->Pages()->SetTabIndex(2);
  EXPECT_EQ(form->PageControl()->ActivePageIndex(), 2);
  host.ClearRequests();
  // No shortcut acts: End does not archive; Esc closes without returning the blank to a queue.
  Press(PT_VK_END);
  EXPECT_EQ(Driver().ModalWindow(), 0u);
  Press(PT_VK_ESCAPE);
  EXPECT_FALSE(form->IsVisible());
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_RETURN_TO_QUEUE), 0u);
}

TEST_F(EditFormTest, OpenBlankMenuHasItsItemsAndEscReturnsTheBlankToTheOpenQueue) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  struct Item {
    const char* name;
    std::string_view caption;
    tShortCut shortcut;
    const char* shown;
  };
  const Item items[] = {
      {"miDuplicate", "Дубль бланка"_cp, {PT_VK_INSERT, 0}, "Ins"},
      {"miArchivate", "В архив"_cp, {PT_VK_END, 0}, "End"},
      {"miAnnulate", "Аннулировать"_cp, {PT_VK_DELETE, 0}, "Del"},
      {"miPostpone", "Отложить"_cp, {PT_VK_HOME, 0}, "Home"},
      {"miCancel", "В очередь открытых"_cp, {PT_VK_ESCAPE, 0}, "Esc"},
      {"N1", "-", {}, ""},
      {"miAttachAsA", "Привязать как А"_cp, {PT_VK_PRIOR, PT_SHIFT_CTRL}, "Ctrl+PgUp"},
      {"miAttachAsB", "Привязать как Б"_cp, {PT_VK_NEXT, PT_SHIFT_CTRL}, "Ctrl+PgDn"},
      {"N2", "-", {}, ""},
      {"miExecute", "Исполнить"_cp, {PT_VK_PRIOR, 0}, "PgUp"},
      {"N3", "-", {}, ""},
      {"miPrint", "Печать"_cp, {}, ""},
  };
  const ui::TPopupMenu& menu = *form->BlankMenu();
  ASSERT_EQ(menu.Count(), static_cast<int>(std::size(items)));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].name);
    const ui::TMenuItem& item = *menu.Item(static_cast<int>(i));
    EXPECT_EQ(item.Name(), items[i].name);
    EXPECT_EQ(item.IsSeparator(), items[i].caption == "-");
    EXPECT_EQ(item.Caption(), items[i].caption);
    EXPECT_EQ(item.ShortCut(), items[i].shortcut);
    EXPECT_EQ(item.ShortCutText(), items[i].shown);
    EXPECT_TRUE(item.Visible());
    EXPECT_TRUE(item.Enabled());
  }
  host.ClearRequests();
  Press(PT_VK_ESCAPE);
  EXPECT_FALSE(form->IsVisible());
  EXPECT_EQ(host.CountOf(PT_REQ_RETURN_TO_QUEUE), 1u);
  EXPECT_EQ(host.Requests().back().handle, kSession);
}

TEST_F(EditFormTest, StatusCommandsConfirmThenRun) {
  const WireHandle a = Create(0x101, BlankText(1));
  host.On(PT_REQ_ARCHIVE, [](WireHandle, RecordView) { return true; });
  Show(a);
  host.ClearRequests();
  // Cancel: nothing happens.
  std::string question;
  WhenModal([&](tWindowId modal) {
    question = Driver().Text(modal, "Message");
    Driver().Press(modal, PT_VK_ESCAPE);
  });
  Press(PT_VK_END);
  EXPECT_EQ(question, "Архивировать бланк?"_cp);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 0u);
  EXPECT_EQ(Blank(a)->GetStatus(), 1);
  // OK: the blank archives itself.
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_END);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
}

TEST_F(EditFormTest, RefusedCommandShowsTheBlanksTextAndOpensNoDialog) {
  // A transit blank without a called code cannot be executed.
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  host.ClearRequests();
  Press(PT_VK_PRIOR);  // a dialog opened by mistake would fail through the guard
  EXPECT_EQ(host.CountOf(PT_REQ_EXECUTE), 0u);
  const std::vector<std::string> texts = StatusTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], Blank(a)->LastErrorText());
  EXPECT_FALSE(texts[0].empty());
}

TEST_F(EditFormTest, AttachNeedsASelectedCall) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  host.ClearRequests();
  Press(PT_VK_NEXT, PT_SHIFT_CTRL);  // no current session at all
  EXPECT_EQ(StatusTexts(),
            std::vector<std::string>{std::string("Не указан вызов для привязки!"_cp)});
  EXPECT_EQ(host.CountOf(PT_REQ_ATTACH_CALL), 0u);

  host.On(PT_REQ_CURRENT_SESSION, [](WireHandle, RecordView r) {
    r.SetU32(PT_BLANK_ARG, 0x300);
    return true;
  });
  host.On(PT_REQ_SELECTED_CALL, [](WireHandle session, RecordView r) {
    EXPECT_EQ(session, 0x300u);
    r.SetU32(PT_BLANK_ARG, 0x777);
    return true;
  });
  host.ClearRequests();
  Press(PT_VK_NEXT, PT_SHIFT_CTRL);
  ASSERT_EQ(host.CountOf(PT_REQ_ATTACH_CALL), 1u);
  for (const FakeHost::Request& r : host.Requests()) {
    if (r.code != PT_REQ_ATTACH_CALL) continue;
    EXPECT_EQ(r.handle, kSession);  // the bound blank's session attaches
    ASSERT_GE(r.bytes.size(), 14u);
    EXPECT_EQ(r.bytes[9], 'B');
    EXPECT_EQ(r.bytes[10] | r.bytes[11] << 8 | r.bytes[12] << 16 | r.bytes[13] << 24, 0x777);
  }
}

TEST_F(EditFormTest, PreviewIsReadOnlyAndWithoutTextKeepsTheBoundBlank) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  // Without text: empty fields, the bound blank stays bound.
  const WireHandle window = Preview(std::nullopt);
  EXPECT_EQ(window, form->WindowHandle());
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_TRUE(form->IsVisible());

  host.ClearRequests();
  const std::string text = BlankText(
      1, HistoryText({{EncodeDateTime(2026, 12, 15, 8, 30, 0, 0), "Создан оператором 7"_cp}}));
  Preview(text);
  ASSERT_EQ(form->Blank(), form->ViewBlank());
  EXPECT_TRUE(form->ViewBlank()->ViewOnly());
  EXPECT_EQ(Blank(a)->Form(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);
  EXPECT_EQ(form->PopupMenu(), nullptr);
  EXPECT_FALSE(Control("pnlHeader")->Enabled());
  EXPECT_FALSE(form->MainFieldsPage()->Enabled());
  EXPECT_TRUE(Control("tsHistory")->Enabled());
  EXPECT_NE(form->HistoryEdit()->Text().find("Создан оператором 7"_cp), std::string::npos);
  // No command runs on a preview.
  form->DoArchive();
  Press(PT_VK_END);
  EXPECT_EQ(Driver().ModalWindow(), 0u);
  Press(PT_VK_ESCAPE);
  EXPECT_FALSE(form->IsVisible());
}

TEST_F(EditFormTest, HistoryStartsEveryDayWithABoldNavyDateLine) {
  const std::string text =
      BlankText(1, HistoryText({{EncodeDateTime(2026, 12, 14, 23, 59, 0, 0), "первая"_cp},
                                {EncodeDateTime(2026, 12, 15, 0, 1, 0, 0), "вторая"_cp},
                                {EncodeDateTime(2026, 12, 15, 0, 2, 0, 0), "третья"_cp}}));
  Show(Create(0x101, text));
  // The blank taken today adds its own line, under a date line of today. (How the date lines
  // look is the listing's own test.)
  const std::vector<std::string> lines = Lines(form->HistoryEdit());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].substr(0, 3), "14 ");
  EXPECT_EQ(lines[1], "    23:59:00 первая"_cp);
  EXPECT_EQ(lines[2].substr(0, 3), "15 ");
  EXPECT_EQ(lines[4], "    00:02:00 третья"_cp);
  EXPECT_EQ(lines[5].substr(0, 3), "16 ");
}

TEST_F(EditFormTest, KeysGoToTheHostWhichMayTakeOrReplaceThem) {
  const WireHandle a = Create(0x101, BlankText(1));
  auto* edit = FirstField();
  Show(a);
  ASSERT_TRUE(edit->Focused());
  struct Offer {
    std::uint16_t key;
    std::int32_t shift;
  };
  std::vector<Offer> offers;
  std::function<bool(RecordView)> answer = [](RecordView) { return false; };
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    const std::uint16_t key = r.U16(9);
    // Modifier keys are offered too, as they are pressed; the cases below look at the others.
    if (key != PT_VK_SHIFT && key != PT_VK_CONTROL) offers.push_back({key, r.I32(11)});
    return answer(r);
  });

  // An F-key the host does not take is offered twice; with Alt only once; Alt alone never.
  Press(PT_VK_F1 + 1, PT_SHIFT_SHIFT);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, PT_VK_F1 + 1);
  EXPECT_EQ(offers[0].shift, PT_SHIFT_SHIFT);
  offers.clear();
  Press(PT_VK_F24, PT_SHIFT_ALT);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].key, PT_VK_F24);
  EXPECT_EQ(offers[0].shift, PT_SHIFT_ALT);
  offers.clear();
  const std::size_t before = host.CountOf(PT_REQ_FORWARD_KEY);
  Press(PT_VK_MENU);
  EXPECT_EQ(host.CountOf(PT_REQ_FORWARD_KEY), before);

  // Typed keys are offered first; a key the host takes does not reach the edit.
  answer = [](RecordView r) {
    r.SetU8(15, r.U16(9) == 'X' ? 1 : 0);
    return true;
  };
  Type("ax");
  EXPECT_EQ(edit->Text(), "A");  // the field turns input into upper case
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, 'A');

  // The host replaces Q with W: the edit gets w.
  answer = [](RecordView r) {
    if (r.U16(9) == 'Q') r.SetU16(9, 'W');
    r.SetU8(15, 0);
    return true;
  };
  Type("q");
  EXPECT_EQ(edit->Text(), "AW");
  // A Cyrillic letter travels as the code of its key.
  offers.clear();
  Type("й"_cp);
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers[0].key, 'Q');
}

TEST_F(EditFormTest, PauseAndTheMenuKeyOpenTheMenuUnderTheHeader) {
  Show(Create(0x101, BlankText(1)));
  MenuAnsweringToolkit menus;
  const ui::TControl* header = Control("pnlHeader");
  for (const std::uint16_t key : {PT_VK_PAUSE, PT_VK_APPS}) {
    Press(key);
    ASSERT_EQ(menus.shown.size(), key == PT_VK_PAUSE ? 1u : 2u);
    EXPECT_EQ(menus.shown.back().at, header->ClientToScreen({0, header->Height()}));
  }
  // The rows as the menu shows them, with their shortcuts.
  const std::vector<tMenuRow>& rows = menus.shown.back().rows;
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].Caption, "Дубль бланка"_cp);
  EXPECT_EQ(rows[0].ShortCut, "Ins");
  // A row chosen runs its command: "В очередь открытых" unbinds.
  menus.answer = std::string("В очередь открытых"_cp);
  Press(PT_VK_PAUSE);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_RETURN_TO_QUEUE), 1u);
}

TEST_F(EditFormTest, PageMessageTurnsThePagesAround) {
  Show(Create(0x101, BlankText(1)));
  form->TurnPage(true);
  EXPECT_EQ(form->PageControl()->ActivePageIndex(), 1);
  form->TurnPage(true);
  form->TurnPage(true);
  EXPECT_EQ(form->Pages()->TabIndex(), 0);  // wrapped from the last
  form->TurnPage(false);
  EXPECT_EQ(form->PageControl()->ActivePageIndex(), 2);
}

TEST_F(EditFormTest, AnotherFormOfThePluginUnbindsButItsOwnDialogDoesNot) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  // The form's own confirmation keeps it bound.
  bool bound_during_dialog = false;
  WhenModal([&](tWindowId modal) {
    bound_during_dialog = form->Blank() == Blank(a) && form->IsVisible();
    Driver().Press(modal, PT_VK_ESCAPE);
  });
  Press(PT_VK_END);
  EXPECT_TRUE(bound_during_dialog);
  EXPECT_EQ(form->Blank(), Blank(a));
  // A window of the host (the host's own toolkit's) does not unbind either.
  const test::tHostWindow host_window;
  EXPECT_EQ(form->Blank(), Blank(a));
  // Another (non-modal) form of the plug-in does.
  ui::TForm other("fmOther");
  ShowActive(other);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->IsVisible());
}

// ---- a host that runs no event loop for a while

TEST_F(EditFormTest, AHostThatRunsNoLoopGetsNoBacklogOfTheHiddenForm) {
  Driver().Process();
  // Orders as a headless host plays them: shown, ticked, hidden, released, without the loop.
  const auto orders = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const WireHandle blank = Create(0x300 + static_cast<WireHandle>(i), BlankText(1));
      Message show(PT_BLANK_FLAG_MIN_SIZE);
      EXPECT_TRUE(host.Deliver(blank, PT_MSG_SHOW_FORM, show.View()));
      EXPECT_TRUE(Send(blank, PT_MSG_TICK));
      EXPECT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
      EXPECT_TRUE(Release(blank));
    }
    // What waited for the form's window when the loop runs at last: none of the shows'
    // repaints.
    const test::tEventCount posted = Driver().ProcessCounting(Window());
    EXPECT_EQ(posted.Repaints, 0);
    return posted.Total;
  };
  orders(2);
  const int few = orders(2);
  EXPECT_LE(orders(20), few);
}

// ---- a host that re-enters while the form waits

struct ReentryCase {
  const char* name;
  std::function<void(EditFormTest&, WireHandle blank, WireHandle other)> host_action;
};

TEST_F(EditFormTest, HostReentersWhileTheConfirmationIsOpen) {
  const ReentryCase cases[] = {
      {"releases the blank",
       [](EditFormTest& t, WireHandle blank, WireHandle) { EXPECT_TRUE(t.Release(blank)); }},
      {"hides the form",
       [](EditFormTest& t, WireHandle, WireHandle) {
         EXPECT_TRUE(t.host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
       }},
      {"shows another blank", [](EditFormTest& t, WireHandle, WireHandle other) { t.Show(other); }},
      {"ticks", [](EditFormTest& t, WireHandle blank,
                   WireHandle) { EXPECT_TRUE(t.Send(blank, PT_MSG_TICK)); }},
      {"shuts down and starts again",
       [](EditFormTest&, WireHandle, WireHandle) {
         std::int32_t result = -1;
         EXPECT_FALSE(PT_Finalize(&result));
         EXPECT_EQ(result, PT_RESULT_FAILED);
         result = -1;
         EXPECT_FALSE(PT_Initialize(nullptr, nullptr, nullptr, &FakeHost::Callback, &result));
         EXPECT_EQ(result, PT_RESULT_FAILED);
       }},
  };
  host.On(PT_REQ_ARCHIVE, [](WireHandle, RecordView) { return true; });
  WireHandle handle = 0x101;
  for (const ReentryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WireHandle blank = Create(handle++, BlankText(1));
    const WireHandle other = Create(handle++, BlankText(1));
    Show(blank);
    host.ClearRequests();
    // The blank stays bound while the host ticks or is refused a shut-down or a new start.
    const bool ticks = std::string_view(c.name) == "ticks" ||
                       std::string_view(c.name) == "shuts down and starts again";
    WhenModal([&](tWindowId modal) {
      c.host_action(*this, blank, other);
      if (Driver().ModalWindow() == modal) Driver().Press(modal, PT_VK_RETURN);  // OK
    });
    Press(PT_VK_END);
    // The archive runs only when the blank is still the bound one.
    EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), ticks ? 1u : 0u);
    if (std::string_view(c.name) == "shows another blank") {
      EXPECT_EQ(form->Blank(), Blank(other));
    }
    host.Deliver(0, PT_MSG_FORM_HIDE, RecordView());
  }
}

TEST_F(EditFormTest, HostReleasesTheBlankInsideItsArchiveRequest) {
  const WireHandle a = Create(0x101, BlankText(1));
  host.On(PT_REQ_ARCHIVE, [&](WireHandle, RecordView) {
    EXPECT_TRUE(Release(a));
    return true;
  });
  Show(a);
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_END);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
  EXPECT_EQ(ObjectManager()->FindBlank(a), nullptr);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->IsVisible());
}

TEST_F(EditFormTest, HostOpensANewBlankInsideForwardKey) {
  const WireHandle a = Create(0x101, BlankText(1));
  const WireHandle b = Create(0x102, BlankText(1));
  Show(a);
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    if (r.U16(9) != PT_VK_F1 + 1) return false;
    Show(b);  // F2: a new order
    r.SetU8(15, 1);
    return true;
  });
  Press(PT_VK_F1 + 1);
  EXPECT_EQ(form->Blank(), Blank(b));
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(Blank(a)->Form(), nullptr);
}

TEST_F(EditFormTest, DuplicateShowsTheNewBlank) {
  const WireHandle a = Create(0x101, BlankText(1));
  WireHandle copy = 0;
  host.On(PT_REQ_DUPLICATE, [&](WireHandle, RecordView r) {
    copy = Create(0x150);
    r.SetU32(PT_BLANK_ARG, copy);
    return copy != 0;
  });
  host.On(PT_REQ_ARCHIVE, [](WireHandle, RecordView) { return true; });
  Show(a);
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_INSERT);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(form->Blank(), Blank(copy));
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(Blank(a)->GetStatus(), 5);
}

TEST_F(EditFormTest, RefusedAnnulShowsTheBlankAgainWithItsReason) {
  const WireHandle a = Create(0x101, BlankText(1) + "22=30\r\n");  // a talk was held
  Show(a);
  host.ClearRequests();
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_DELETE);
  EXPECT_EQ(host.CountOf(PT_REQ_ANNUL), 0u);
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_SHOWN), 1u);
  EXPECT_EQ(StatusTexts(),
            std::vector<std::string>{std::string("Нельзя аннулировать бланки с разговором!"_cp)});
}

TEST_F(EditFormTest, ReleasingAShownBlankCommitsIntoTheWholeBlank) {
  const WireHandle a = Create(0x101, BlankText(1));
  auto* edit = FirstField();
  // The handler sees the blank as what it is: a transit blank not yet partly destroyed.
  std::vector<bool> whole;
  form->RegisterExitProc(edit, [&](ui::TControl*, bool, ui::TControl*&) {
    whole.push_back(dynamic_cast<tTransitMTF*>(form->Blank()) != nullptr);
  });
  Show(a);
  ASSERT_TRUE(edit->Focused());
  ASSERT_TRUE(Release(a));
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(whole.front());
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->IsVisible());
}

TEST_F(EditFormTest, MinimisingIsNotHiding) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  host.ClearRequests();
  // The window system minimises it, and restores it.
  Driver().Minimise(Window(), true);
  Driver().Minimise(Window(), false);
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 0u);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_SHOWN), 0u);
}

// A form of a blank kind that counts its activations.
class CountingForm : public TfmCustomMTF {
 public:
  using TfmCustomMTF::TfmCustomMTF;
  void AfterActivate() override { ++activations; }
  int activations = 0;
};

TEST_F(EditFormTest, ActivationThatTheHostRefusesDoesNothing) {
  CountingForm counting(TransitBlankClass());
  std::int32_t refused = 1;
  host.On(PT_REQ_ACTIVATION_REFUSED, [&](WireHandle, RecordView r) {
    r.SetI32(PT_BLANK_ARG, refused);
    return true;
  });
  ShowActive(counting);
  EXPECT_EQ(counting.activations, 0);
  const test::tHostWindow other;
  refused = 0;
  ShowActive(counting);
  EXPECT_EQ(counting.activations, 1);
}

}  // namespace
}  // namespace transit::testing
