// The operator's edit form behind the real exports: binding and unbinding with the host's
// notifications, the header glyph, enabling by status, the history page, the preview, the
// status commands with their confirmations and refusals, the keys, and a host that re-enters
// while the form waits.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <map>

#include "base/cp1251.h"
#include "blank/history.h"
#include "form_fixture.h"
#include "forms/controls.h"
#include "forms/panels.h"
#include "forms/qt_text.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

using test::Key;
using test::WhenModal;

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
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_SHOWN), 1u);
  EXPECT_EQ(form->findChild<QLabel*>("lblNOrder")->text(), "4257");
  EXPECT_EQ(form->findChild<QLabel*>("lblDate")->text(), "16.12.2026 09:05");
  EXPECT_EQ(form->findChild<QLabel*>("lblPaymType")->text(), FromCp1251("Транзит"_cp));
  EXPECT_EQ(form->windowTitle(), FromCp1251("Транзит"_cp));

  Message origin(PT_ORIGIN_MIN_SIZE);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_ORIGIN, origin.View()));
  const QWidget* main_panel = form->findChild<QWidget*>("MainPanel");
  const QPoint expected = main_panel->mapToGlobal(QPoint(4, 4));
  EXPECT_EQ(origin.View().I32(PT_ORIGIN_X), expected.x());
  EXPECT_EQ(origin.View().I32(PT_ORIGIN_Y), expected.y());

  // 0x50002 hides: one request 7, and the blank is no longer bound.
  ASSERT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
  EXPECT_FALSE(form->isVisible());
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
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 2u);
}

TEST_F(EditFormTest, BindingAnotherBlankCommitsTheFirstAndNotifiesHiddenThenShown) {
  const WireHandle a = Create(0x101);
  const WireHandle b = Create(0x102);
  // A field of the blank kind, with an exit handler that records which blank it wrote to.
  auto* edit = FirstField();
  std::vector<tRMTBlank*> committed;
  form->RegisterExitProc(edit, [&](QWidget*, bool silent, QWidget*&) {
    EXPECT_TRUE(silent);
    committed.push_back(form->Blank());
  });
  Show(a);
  ASSERT_TRUE(edit->hasFocus());  // the first tab stop takes the focus when the form shows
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
  EXPECT_EQ(form->PageControl()->currentIndex(), 0);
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
    QColor color;
  };
  const Case cases[] = {
      {"connected, whatever the status", kSession, true, true, true, 5, 0xF6, Qt::black},
      {"call in the session", kSession, false, true, true, 1, 0xF1, Qt::black},
      {"call bound to side B", kSession, false, false, true, 1, 0xF5, Qt::black},
      {"session only", kSession, false, false, false, 6, 0xF7, Qt::black},
      {"annulled", 0, false, false, false, 6, 0xFD, Qt::red},
      {"archived", 0, false, false, false, 5, 0x34, Qt::blue},
      {"open, no session", 0, false, false, false, 1, 0x00, Qt::blue},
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
    EXPECT_EQ(form->findChild<QLabel*>("lblSource")->text(), SourceGlyphText(c.glyph));
    // "none" leaves the colour as it was: blue from the archived case before.
    EXPECT_EQ(form->SourceColor(), c.color);
  }
  EXPECT_EQ(SourceGlyphText(0x34), QString::fromUcs4(U"\U0001F5D0"));
}

TEST_F(EditFormTest, ClosedBlankShowsOnlyItsHistoryAndEscOnlyCloses) {
  const WireHandle a = Create(0x101, BlankText(5), 0);
  Show(a);
  EXPECT_FALSE(form->MainFieldsPage()->isEnabled());
  EXPECT_FALSE(form->findChild<QWidget*>("tsAddFields")->isEnabled());
  EXPECT_FALSE(form->findChild<QWidget*>("pnlHeader")->isEnabled());
  EXPECT_TRUE(form->findChild<QWidget*>("tsHistory")->isEnabled());
  EXPECT_TRUE(form->Pages()->isEnabled());
  // Only printing stays, as the host knows the operator.
  for (QAction* action : form->BlankMenu()->actions()) {
    const bool print = action->objectName() == "miPrint";
    EXPECT_EQ(action->isVisible(), print) << action->objectName().toStdString();
    EXPECT_EQ(action->isEnabled(), print) << action->objectName().toStdString();
  }
  // The tab set still turns the pages.
  form->Pages()->SetTabIndex(2);
  EXPECT_EQ(form->PageControl()->currentIndex(), 2);
  host.ClearRequests();
  // No shortcut acts: End does not archive; Esc closes without returning the blank to a queue.
  Key(form, Qt::Key_End);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  Key(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_RETURN_TO_QUEUE), 0u);
}

TEST_F(EditFormTest, OpenBlankMenuHasItsItemsAndEscReturnsTheBlankToTheOpenQueue) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  struct Item {
    const char* name;
    std::string_view caption;
    QKeySequence shortcut;
  };
  const Item items[] = {
      {"miDuplicate", "Дубль бланка"_cp, QKeySequence(Qt::Key_Insert)},
      {"miArchivate", "В архив"_cp, QKeySequence(Qt::Key_End)},
      {"miAnnulate", "Аннулировать"_cp, QKeySequence(Qt::Key_Delete)},
      {"miPostpone", "Отложить"_cp, QKeySequence(Qt::Key_Home)},
      {"miCancel", "В очередь открытых"_cp, QKeySequence(Qt::Key_Escape)},
      {"N1", {}, {}},
      {"miAttachAsA", "Привязать как А"_cp, QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
      {"miAttachAsB", "Привязать как Б"_cp, QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
      {"N2", {}, {}},
      {"miExecute", "Исполнить"_cp, QKeySequence(Qt::Key_PageUp)},
      {"N3", {}, {}},
      {"miPrint", "Печать"_cp, {}},
  };
  const QList<QAction*> actions = form->BlankMenu()->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(actions[i]->objectName(), items[i].name);
    EXPECT_EQ(actions[i]->isSeparator(), items[i].caption.empty());
    EXPECT_EQ(actions[i]->text(), FromCp1251(items[i].caption));
    EXPECT_EQ(actions[i]->shortcut(), items[i].shortcut);
    EXPECT_TRUE(actions[i]->isVisible());
    EXPECT_TRUE(actions[i]->isEnabled());
  }
  host.ClearRequests();
  Key(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(host.CountOf(PT_REQ_RETURN_TO_QUEUE), 1u);
  EXPECT_EQ(host.Requests().back().handle, kSession);
}

TEST_F(EditFormTest, StatusCommandsConfirmThenRun) {
  const WireHandle a = Create(0x101, BlankText(1));
  host.On(PT_REQ_ARCHIVE, [](WireHandle, RecordView) { return true; });
  Show(a);
  host.ClearRequests();
  // Cancel: nothing happens.
  QString question;
  WhenModal([&](QWidget* modal) {
    question = modal->findChild<QLabel*>("Message")->text();
    Key(modal, Qt::Key_Escape);
  });
  Key(form, Qt::Key_End);
  EXPECT_EQ(question, FromCp1251("Архивировать бланк?"_cp));
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 0u);
  EXPECT_EQ(Blank(a)->GetStatus(), 1);
  // OK: the blank archives itself.
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_End);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
}

TEST_F(EditFormTest, RefusedCommandShowsTheBlanksTextAndOpensNoDialog) {
  // A transit blank without a called code cannot be executed.
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  host.ClearRequests();
  Key(form, Qt::Key_PageUp);  // a dialog opened by mistake would fail through the guard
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
  Key(form, Qt::Key_PageDown, Qt::ControlModifier);  // no current session at all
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
  Key(form, Qt::Key_PageDown, Qt::ControlModifier);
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
  EXPECT_TRUE(form->isVisible());

  host.ClearRequests();
  const std::string text = BlankText(
      1, HistoryText({{EncodeDateTime(2026, 12, 15, 8, 30, 0, 0), "Создан оператором 7"_cp}}));
  Preview(text);
  ASSERT_EQ(form->Blank(), form->ViewBlank());
  EXPECT_TRUE(form->ViewBlank()->ViewOnly());
  EXPECT_EQ(Blank(a)->Form(), nullptr);
  EXPECT_EQ(host.CountOf(PT_REQ_FORM_HIDDEN), 1u);
  EXPECT_EQ(form->PopupMenu(), nullptr);
  EXPECT_FALSE(form->findChild<QWidget*>("pnlHeader")->isEnabled());
  EXPECT_FALSE(form->MainFieldsPage()->isEnabled());
  EXPECT_TRUE(form->findChild<QWidget*>("tsHistory")->isEnabled());
  EXPECT_TRUE(form->HistoryEdit()->toPlainText().contains(FromCp1251("Создан оператором 7"_cp)));
  // No command runs on a preview.
  form->DoArchive();
  Key(form, Qt::Key_End);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  Key(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(EditFormTest, HistoryStartsEveryDayWithABoldNavyDateLine) {
  const std::string text =
      BlankText(1, HistoryText({{EncodeDateTime(2026, 12, 14, 23, 59, 0, 0), "первая"_cp},
                                {EncodeDateTime(2026, 12, 15, 0, 1, 0, 0), "вторая"_cp},
                                {EncodeDateTime(2026, 12, 15, 0, 2, 0, 0), "третья"_cp}}));
  Show(Create(0x101, text));
  const QTextDocument* doc = form->HistoryEdit()->document();
  QStringList lines;
  std::vector<bool> dates;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    lines << block.text();
    const QTextCharFormat format = block.begin().fragment().charFormat();
    const bool date = format.fontWeight() >= QFont::Bold;
    dates.push_back(date);
    if (date) {
      EXPECT_EQ(format.foreground().color(), QColor(0, 0, 0x80));
    }
  }
  // The blank taken today adds its own line, under a date line of today.
  ASSERT_EQ(lines.size(), 7) << lines.join('|').toStdString();
  EXPECT_EQ(dates, (std::vector<bool>{true, false, true, false, false, true, false}));
  EXPECT_EQ(lines[1], FromCp1251("    23:59:00 первая"_cp));
  EXPECT_EQ(lines[4], FromCp1251("    00:02:00 третья"_cp));
  EXPECT_TRUE(lines[0].startsWith("14 "));
  EXPECT_TRUE(lines[2].startsWith("15 "));
  EXPECT_TRUE(form->HistoryEdit()->textCursor().atEnd());
}

TEST_F(EditFormTest, KeysGoToTheHostWhichMayTakeOrReplaceThem) {
  const WireHandle a = Create(0x101, BlankText(1));
  auto* edit = FirstField();
  Show(a);
  ASSERT_TRUE(edit->hasFocus());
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
  Key(form, Qt::Key_F2, Qt::ShiftModifier);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, PT_VK_F1 + 1);
  EXPECT_EQ(offers[0].shift, PT_SHIFT_SHIFT);
  offers.clear();
  Key(form, Qt::Key_F24, Qt::AltModifier);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].key, PT_VK_F24);
  EXPECT_EQ(offers[0].shift, PT_SHIFT_ALT);
  offers.clear();
  const std::size_t before = host.CountOf(PT_REQ_FORWARD_KEY);
  Key(form, Qt::Key_Alt);
  EXPECT_EQ(host.CountOf(PT_REQ_FORWARD_KEY), before);

  // Typed keys are offered first; a key the host takes does not reach the edit.
  answer = [](RecordView r) {
    r.SetU8(15, r.U16(9) == 'X' ? 1 : 0);
    return true;
  };
  test::Type(form, "ax");
  EXPECT_EQ(edit->text(), "A");  // the field turns input into upper case
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, 'A');

  // The host replaces Q with W: the edit gets w.
  answer = [](RecordView r) {
    if (r.U16(9) == 'Q') r.SetU16(9, 'W');
    r.SetU8(15, 0);
    return true;
  };
  test::Type(form, "q");
  EXPECT_EQ(edit->text(), "AW");
  // A Cyrillic letter travels as the code of its key.
  offers.clear();
  test::KeyText(form, static_cast<Qt::Key>(0x0419), QString(QChar(0x0439)));
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers[0].key, 'Q');
}

TEST_F(EditFormTest, PauseOpensTheMenuUnderTheHeader) {
  Show(Create(0x101, BlankText(1)));
  QPoint shown_at;
  QTimer::singleShot(50, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      shown_at = popup->pos();
      popup->close();
    }
  });
  Key(form, Qt::Key_Pause);
  const QWidget* header = form->findChild<QWidget*>("pnlHeader");
  EXPECT_EQ(shown_at, header->mapToGlobal(QPoint(0, header->height())));
}

TEST_F(EditFormTest, PageMessageTurnsThePagesAround) {
  Show(Create(0x101, BlankText(1)));
  form->TurnPage(true);
  EXPECT_EQ(form->PageControl()->currentIndex(), 1);
  form->TurnPage(true);
  form->TurnPage(true);
  EXPECT_EQ(form->Pages()->TabIndex(), 0);  // wrapped from the last
  form->TurnPage(false);
  EXPECT_EQ(form->PageControl()->currentIndex(), 2);
}

TEST_F(EditFormTest, AnotherFormOfThePluginUnbindsButItsOwnDialogDoesNot) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  // The form's own confirmation keeps it bound.
  bool bound_during_dialog = false;
  WhenModal([&](QWidget* modal) {
    bound_during_dialog = form->Blank() == Blank(a) && form->isVisible();
    Key(modal, Qt::Key_Escape);
  });
  Key(form, Qt::Key_End);
  EXPECT_TRUE(bound_during_dialog);
  EXPECT_EQ(form->Blank(), Blank(a));
  // A window of the host does not unbind either.
  QWidget host_window;
  test::ShowActive(&host_window);
  EXPECT_EQ(form->Blank(), Blank(a));
  // Another (non-modal) form of the plug-in does.
  TForm other;
  test::ShowActive(&other);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->isVisible());
}

// ---- a host that runs no event loop for a while

// Counts the posted events that reach the form or its widgets when the loop runs at last.
class PostedToForm : public QObject {
 public:
  explicit PostedToForm(QWidget* form) : form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && (widget == form_ || form_->isAncestorOf(widget))) {
      ++by_type[event->type()];
    }
    return false;
  }
  int Total() const {
    int total = 0;
    for (const auto& [type, n] : by_type) total += n;
    return total;
  }
  std::map<int, int> by_type;

 private:
  QWidget* form_;
};

TEST_F(EditFormTest, AHostThatRunsNoLoopGetsNoBacklogOfTheHiddenForm) {
  QCoreApplication::processEvents();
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
    PostedToForm posted(form);
    qApp->installEventFilter(&posted);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&posted);
    // Nothing of the shows waits for the hidden form.
    EXPECT_EQ(posted.by_type[QEvent::UpdateLater], 0);
    return posted.Total();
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
    WhenModal([&](QWidget* modal) {
      const QPointer<QWidget> dialog = modal;
      c.host_action(*this, blank, other);
      if (dialog != nullptr) Key(dialog, Qt::Key_Return);  // OK
    });
    Key(form, Qt::Key_End);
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
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_End);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
  EXPECT_EQ(ObjectManager()->FindBlank(a), nullptr);
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->isVisible());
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
  Key(form, Qt::Key_F2);
  EXPECT_EQ(form->Blank(), Blank(b));
  EXPECT_TRUE(form->isVisible());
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
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_Insert);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(form->Blank(), Blank(copy));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Blank(a)->GetStatus(), 5);
}

TEST_F(EditFormTest, RefusedAnnulShowsTheBlankAgainWithItsReason) {
  const WireHandle a = Create(0x101, BlankText(1) + "22=30\r\n");  // a talk was held
  Show(a);
  host.ClearRequests();
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_Delete);
  EXPECT_EQ(host.CountOf(PT_REQ_ANNUL), 0u);
  EXPECT_EQ(form->Blank(), Blank(a));
  EXPECT_TRUE(form->isVisible());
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
  form->RegisterExitProc(edit, [&](QWidget*, bool, QWidget*&) {
    whole.push_back(dynamic_cast<tTransitMTF*>(form->Blank()) != nullptr);
  });
  Show(a);
  ASSERT_TRUE(edit->hasFocus());
  ASSERT_TRUE(Release(a));
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(whole.front());
  EXPECT_EQ(form->Blank(), nullptr);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(EditFormTest, MinimisingIsNotHiding) {
  const WireHandle a = Create(0x101, BlankText(1));
  Show(a);
  host.ClearRequests();
  form->setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  form->setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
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
  test::ShowActive(&counting);
  EXPECT_EQ(counting.activations, 0);
  QWidget other;
  test::ShowActive(&other);
  refused = 0;
  test::ShowActive(&counting);
  EXPECT_EQ(counting.activations, 1);
}

}  // namespace
}  // namespace transit::testing
