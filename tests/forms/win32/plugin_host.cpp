#include "plugin_host.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "blank/history.h"
#include "forms/win32/display.h"
#include "forms/win32/subclass.h"
#include "held_objects.h"
#include "screen_image.h"
#include "support/fake_host.h"
#include "support/switch_host.h"
#include "support/tariff_engine.h"
#include "transit_host.h"

namespace {

// The plug-in's PT_ProcessMessage as loaded from transit.dll: the fake host delivers through it.
PT_ProcessMessageFn g_process = nullptr;

}  // namespace

extern "C" PT_Bool PT_CALL PT_ProcessMessage(PT_Handle handle, int32_t code,
                                             PT_MessageRecord* record, int32_t* result) {
  if (g_process == nullptr) {
    if (result != nullptr) *result = PT_RESULT_FAILED;
    return 0;
  }
  return g_process(handle, code, record, result);
}

namespace transit::win32::test {
namespace {

using testing::FakeHost;
using testing::Message;
using testing::TariffEngine;

constexpr WireHandle kSession = 0x200;
constexpr UINT kGiveUpMilliseconds = 60000;

int failures = 0;

void Check(bool condition, const std::string& what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  ++failures;
}

std::string Utf8(std::string_view cp1251) {
  return Cp1251ToUtf8(cp1251);
}

// The plug-in loaded from beside the program and started with the host's main window, with a
// fake host and its tariff engine (the directory) answering the plug-in's requests.
class PluginHost {
 public:
  explicit PluginHost(HWND main) : main_(main) {
    host.SetParam(PT_PARAM_OPERATOR, 12);
    engine.Install(host);
    AnswerBlankDetails(host);
    for (const std::int32_t code :
         std::initializer_list<std::int32_t>{PT_REQ_ARCHIVE, PT_REQ_ANNUL, PT_REQ_RETURN_TO_QUEUE,
                                             PT_REQ_FORM_SHOWN, PT_REQ_FORM_HIDDEN}) {
      host.On(code, [](WireHandle, RecordView) { return true; });
    }
    // The status line: the plug-in's texts are printed for whoever reads the log.
    host.On(PT_REQ_SHOW_TEXT, [](WireHandle, RecordView r) {
      std::printf("status line: %s\n", Utf8(r.FixedText(13, 257)).c_str());
      std::fflush(stdout);
      return true;
    });
  }
  ~PluginHost() { Stop(); }
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  bool Start() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    library_ = LoadLibraryW((folder + L"transit.dll").c_str());
    if (library_ == nullptr) return false;
    initialize_ = reinterpret_cast<PT_InitializeFn>(
        reinterpret_cast<void*>(GetProcAddress(library_, PT_INITIALIZE_NAME)));
    finalize_ = reinterpret_cast<PT_FinalizeFn>(
        reinterpret_cast<void*>(GetProcAddress(library_, PT_FINALIZE_NAME)));
    g_process = reinterpret_cast<PT_ProcessMessageFn>(
        reinterpret_cast<void*>(GetProcAddress(library_, PT_PROCESS_MESSAGE_NAME)));
    if (initialize_ == nullptr || finalize_ == nullptr || g_process == nullptr) return false;
    std::int32_t type_id = 0;
    const char* type_name = nullptr;
    std::int32_t result = -1;
    started_ = initialize_(main_, &type_id, &type_name, &FakeHost::Callback, &result) != 0;
    return started_;
  }

  // Finalises the plug-in and unloads it. The form's window and its class go at PT_Finalize.
  void Stop() {
    if (started_) {
      std::int32_t result = -1;
      Check(finalize_(&result) != 0, "PT_Finalize");
      started_ = false;
      Check(form_ == nullptr || !IsWindow(form_), "the form's window is gone after PT_Finalize");
      WNDCLASSEXW info{};
      info.cbSize = sizeof info;
      Check(GetClassInfoExW(library_, L"TransitForm", &info) == FALSE,
            "the form's window class is unregistered at PT_Finalize");
    }
    if (library_ != nullptr) {
      g_process = nullptr;
      FreeLibrary(library_);
      library_ = nullptr;
    }
  }

  // Class message 2: a blank from a data text; its reference.
  WireHandle Create(WireHandle host_handle, std::string_view text) {
    Message m = testing::CreateBlankMessage(host_handle, kSession, text);
    host.Deliver(0, PT_MSG_CREATE_BLANK, m.View());
    return m.View().U32(PT_CREATE_REFERENCE);
  }
  // Message 0x30028: the form's top-level window, as the reply gives it.
  HWND Show(WireHandle reference, std::int32_t mode = 0) {
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    m.I32(PT_BLANK_ARG, mode);
    Check(host.Deliver(reference, PT_MSG_SHOW_FORM, m.View()), "message 0x30028 shows the form");
    form_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(m.View().U32(PT_BLANK_ARG)));
    return form_;
  }
  // Message 0x50001 with a data text: the preview's window.
  HWND Preview(std::string_view text) {
    Message m(static_cast<std::uint32_t>(PT_PREVIEW_MIN_SIZE + text.size()));
    m.I32(PT_PREVIEW_TEXT_LENGTH, static_cast<std::int32_t>(text.size()))
        .I32(PT_PREVIEW_TEXT_OFFSET, PT_PREVIEW_MIN_SIZE);
    m.View().CopyIn(PT_PREVIEW_MIN_SIZE, text.data(), text.size());
    Check(host.Deliver(0, PT_MSG_FORM_PREVIEW, m.View()), "message 0x50001 shows the preview");
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(m.View().U32(PT_PREVIEW_WINDOW)));
  }
  bool Send(WireHandle reference, std::int32_t code) {
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    return host.Deliver(reference, code, m.View());
  }
  // Message 0x30001, read as a host reads it: the data text's keys and values.
  std::map<std::string, std::string> DataText(WireHandle reference) {
    Message probe(PT_DATA_TEXT_MIN_SIZE);
    host.Deliver(reference, PT_MSG_DATA_TEXT, probe.View());
    const std::int32_t length = probe.View().I32(PT_DATA_TEXT_CAPACITY);
    Message read(static_cast<std::uint32_t>(PT_DATA_TEXT_BUFFER + std::max(length, 0)));
    read.I32(PT_DATA_TEXT_CAPACITY, length);
    std::map<std::string, std::string> values;
    if (!host.Deliver(reference, PT_MSG_DATA_TEXT, read.View())) return values;
    const auto bytes = read.View().Bytes(PT_DATA_TEXT_BUFFER, static_cast<std::size_t>(length));
    const std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (const std::size_t eq = line.find('='); eq != std::string::npos) {
        values[line.substr(0, eq)] = line.substr(eq + 1);
      }
      at = end + 2;
    }
    return values;
  }
  // An int32 property by message 0x30002.
  std::int32_t IntProperty(WireHandle reference, std::int32_t code) {
    Message m(PT_PROP_MIN_SIZE + 4);
    m.I32(PT_PROP_CODE, code).I32(PT_PROP_CAPACITY, 4).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    if (!host.Deliver(reference, PT_MSG_GET_PROPERTY, m.View())) return -1;
    return m.View().I32(PT_PROP_MIN_SIZE);
  }
  void SetIntProperty(WireHandle reference, std::int32_t code, std::int32_t value) {
    Message m(PT_PROP_MIN_SIZE + 4);
    m.I32(PT_PROP_CODE, code).I32(PT_PROP_CAPACITY, 4).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    m.I32(PT_PROP_MIN_SIZE, value);
    host.Deliver(reference, PT_MSG_SET_PROPERTY, m.View());
  }

  [[nodiscard]] HMODULE Library() const { return library_; }

  FakeHost host;
  TariffEngine engine;

 private:
  HWND main_;
  HWND form_ = nullptr;
  HMODULE library_ = nullptr;
  PT_InitializeFn initialize_ = nullptr;
  PT_FinalizeFn finalize_ = nullptr;
  bool started_ = false;
};

// Dispatches messages until `done` or the time is up.
void RunUntil(const std::function<bool()>& done, int milliseconds) {
  for (int waited = 0; !done() && waited < milliseconds; waited += 20) PumpMessages(20);
}

// The window a host gets for the form: a popup with a caption and a frame, owned by the main
// window, shaped, of a class of transit.dll's own.
void CheckFormWindow(HWND form, HWND main, HMODULE library) {
  Check(IsWindow(form) && IsWindowVisible(form), "the form's window is shown");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
  Check((style & WS_POPUP) != 0 && (style & WS_CHILD) == 0, "the form is a popup window");
  Check((style & WS_CAPTION) == WS_CAPTION, "the form has a caption");
  Check((style & (WS_THICKFRAME | WS_BORDER)) != 0, "the form has a frame");
  Check(GetWindow(form, GW_OWNER) == main, "the form is owned by the host's main window");
  Check(GetAncestor(form, GA_ROOT) == form, "the handle is the top-level window's");
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  Check(GetWindowRgn(form, region) != ERROR, "the form's window is shaped by a region");
  DeleteObject(region);
  Check(reinterpret_cast<HMODULE>(GetClassLongPtrW(form, GCLP_HMODULE)) == library,
        "the form's class is registered with transit.dll's module handle");
}

// Window enumeration callbacks are stdcall on x86, which a lambda's function pointer is not.
BOOL CALLBACK NoteVisibleChild(HWND child, LPARAM data) {
  if (IsWindowVisible(child)) reinterpret_cast<std::set<HWND>*>(data)->insert(child);
  return TRUE;
}

// The child windows of `form` that are visible now.
std::set<HWND> VisibleChildren(HWND form) {
  std::set<HWND> children;
  EnumChildWindows(form, &NoteVisibleChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The window of the plug-in shown modally over the form now (the form disabled meanwhile), or
// nullptr.
HWND ModalOver(HWND form, HWND main) {
  HWND active = GetActiveWindow();
  if (active == nullptr || active == form || active == main || IsWindowEnabled(form)) {
    return nullptr;
  }
  return active;
}

std::string Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return Cp1251ToUtf8(Narrow(text));
}

// ---- the order typed with real keys

// What the typing script waits for: the host prints a line at each step. Once the order is back
// in the open queue, the host takes it again and shows it, as a host does when the operator
// picks it from the queue; once it is archived, the host ends.
struct Progress {
  PluginHost* plugin = nullptr;
  WireHandle order = 0;
  HWND form = nullptr;
  HWND main = nullptr;
  HWND modal = nullptr;
  bool queued = false;
  bool archived = false;
};
Progress* progress = nullptr;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void CALLBACK WatchProgress(HWND, UINT, UINT_PTR, DWORD) {
  if (progress == nullptr) return;
  Progress& p = *progress;
  HWND modal = ModalOver(p.form, p.main);
  if (modal != p.modal) {
    p.modal = modal;
    if (modal != nullptr) {
      Say("dialog: " + Caption(modal));
      SaveArtifact(CaptureScreen(), "win32_plugin_order_dialog");
    }
  }
  if (!p.queued && p.plugin->host.CountOf(PT_REQ_RETURN_TO_QUEUE) > 0) {
    p.queued = true;
    Check(!IsWindowVisible(p.form), "the form is hidden once the order is back in the queue");
    Say("returned to the open queue");
    PumpMessages(100);
    Check(p.plugin->Show(p.order) == p.form, "the same window shows the order again");
    Say("shown again");
  }
  if (!p.archived && p.modal == nullptr && p.plugin->host.CountOf(PT_REQ_ARCHIVE) > 0) {
    p.archived = true;
    Say("archived");
    PostQuitMessage(0);
  }
}

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) {
  std::fprintf(stderr, "the order was not finished in time\n");
  PostQuitMessage(2);
}

}  // namespace

int TypedOrder(HWND main) {
  PluginHost plugin(main);
  if (!plugin.Start()) {
    std::fprintf(stderr, "transit.dll did not start\n");
    return 1;
  }
  const WireHandle order = plugin.Create(0x101, "4=0\r\n");
  Check(order != 0, "a new blank is created");
  HWND form = plugin.Show(order);
  PumpMessages(200);
  CheckFormWindow(form, main, plugin.Library());
  Check(GetFocus() != nullptr && IsChild(form, GetFocus()), "a field of the form has the focus");
  SaveArtifact(CaptureScreen(), "win32_plugin_order_blank");

  Progress watched{&plugin, order, form, main, nullptr, false, false};
  progress = &watched;
  const UINT_PTR watch = SetTimer(nullptr, 0, 100, &WatchProgress);
  const UINT_PTR give_up = SetTimer(nullptr, 0, kGiveUpMilliseconds, &GiveUp);
  std::printf("ready: %s\n", Caption(form).c_str());
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, watch);
  KillTimer(nullptr, give_up);
  progress = nullptr;
  const int status = static_cast<int>(message.wParam);
  Check(status == 0, "the order was finished");
  PumpMessages(100);
  SaveArtifact(CaptureScreen(), "win32_plugin_order_archived");

  // What was typed reached the blank, field by field in the Tab order, with the towns the
  // directory gave for the codes.
  std::map<std::string, std::string> fields = plugin.DataText(order);
  const std::pair<const char*, std::string> expected[] = {
      {"5", "ОРЕНБУРГ"_cp.data()}, {"6", "3532"},     {"7", "IVANOVA"}, {"8", "115"}, {"10", "495"},
      {"11", "МОСКВА"_cp.data()},  {"12", "1234567"}, {"13", "PETROV"},
  };
  for (const auto& [key, value] : expected) {
    Check(fields[key] == value, std::string("field ") + key + " is \"" + Utf8(value) +
                                    "\", not \"" + Utf8(fields[key]) + "\"");
  }
  Check(plugin.host.CountOf(PT_REQ_ARCHIVE) == 1, "End and Enter archived the order");
  Check(plugin.IntProperty(order, PT_PROP_STATUS) == 5, "the blank's status is archived");
  Check(plugin.host.CountOf(PT_REQ_RETURN_TO_QUEUE) == 1, "Esc returned to the open queue");
  plugin.Stop();
  std::printf("%s\n", failures == 0 ? "the order was typed and archived" : "failures");
  return failures == 0 ? 0 : 1;
}

// ---- message 2024

int PageMessage(HWND main) {
  PluginHost plugin(main);
  if (!plugin.Start()) return 1;
  HWND form = plugin.Show(plugin.Create(0x101, "4=0\r\n"));
  PumpMessages(200);
  CheckFormWindow(form, main, plugin.Library());
  const std::set<HWND> main_page = VisibleChildren(form);
  const auto turn = [&](WPARAM direction) {
    PostMessageW(form, PT_WM_PAGE, direction, 0);
    RunUntil([&] { return VisibleChildren(form) != main_page; }, 2000);
    PumpMessages(50);
    return VisibleChildren(form);
  };
  const std::set<HWND> next = turn(PT_PAGE_NEXT);
  Check(next != main_page, "message 2024 (next) turned the page");
  // Turned back with the previous page's direction: the main page again.
  PostMessageW(form, PT_WM_PAGE, 1, 0);
  RunUntil([&] { return VisibleChildren(form) == main_page; }, 2000);
  Check(VisibleChildren(form) == main_page, "message 2024 (previous) turned back");
  // A preview is shown in the same top-level window.
  Message hide(PT_BLANK_FLAG_MIN_SIZE);
  plugin.host.Deliver(0, PT_MSG_FORM_HIDE, hide.View());
  Check(plugin.Preview("4=0\r\n5=ТВЕРЬ\r\n"_cp) == form,
        "message 0x50001 answers the form's window");
  PumpMessages(100);
  Check(IsWindowVisible(form), "the preview is shown");
  plugin.Stop();
  return failures == 0 ? 0 : 1;
}

// ---- screenshots

namespace {

// A key pressed and released through the system's input queue, as the keyboard does.
void Press(WORD key) {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = key;
    inputs[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(2, inputs, sizeof inputs[0]);
}

// Alt held with a letter of a Russian layout, as the system delivers it to the focused window:
// Alt's key-down, handled before the letter's key is struck, the letter as a system character,
// Alt's key-up. (The X server's keyboard has no Cyrillic letters.)
void PressAltWith(wchar_t letter) {
  const auto alt_scan = static_cast<LPARAM>(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM alt_held = 1 | alt_scan | (LPARAM{1} << 29);
  PostMessageW(GetFocus(), WM_SYSKEYDOWN, VK_MENU, alt_held);
  PumpMessages(50);
  PostMessageW(GetFocus(), WM_SYSCHAR, letter, alt_held);
  PumpMessages(50);
  PostMessageW(GetFocus(), WM_KEYUP, VK_MENU, 1 | alt_scan | (LPARAM{3} << 30));
}

RECT ScreenRectOf(HWND window, bool client) {
  RECT r{};
  if (client) {
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  } else {
    GetWindowRect(window, &r);
  }
  return r;
}

// The share of the pixels of a screen rectangle that have `colour`.
double ColourShare(const ScreenImage& screen, const RECT& part, COLORREF colour) {
  const ScreenImage cut = Crop(screen, part);
  if (cut.pixels.empty()) return 0;
  std::size_t hits = 0;
  for (int y = 0; y < cut.height; ++y) {
    for (int x = 0; x < cut.width; ++x) hits += cut.At(x, y) == colour ? 1 : 0;
  }
  return static_cast<double>(hits) / static_cast<double>(cut.pixels.size());
}

void CheckShare(const ScreenImage& screen, const RECT& part, COLORREF colour, double at_least,
                const std::string& what) {
  const double share = ColourShare(screen, part, colour);
  char text[64];
  std::snprintf(text, sizeof text, " (%.3f of the pixels)", share);
  Check(share >= at_least, what + text);
}

// Saves the screen around `window` (its frame and the shadow below and right of it), and around
// `beside` too when given (the form under a modal window).
ScreenImage Shot(HWND window, const std::string& name, HWND beside = nullptr) {
  const ScreenImage screen = CaptureScreen();
  RECT around = ScreenRectOf(window, false);
  if (beside != nullptr) {
    const RECT other = ScreenRectOf(beside, false);
    UnionRect(&around, &around, &other);
  }
  around.left -= 8;
  around.top -= 8;
  around.right += 16;
  around.bottom += 16;
  SaveArtifact(Crop(screen, around), name);
  return screen;
}

// Runs `action` with the modal window as soon as one is up over `form`, from the loop the modal
// window runs.
struct ModalWatch {
  HWND form = nullptr;
  HWND main = nullptr;
  std::function<void(HWND)> action;
  bool done = false;
};
ModalWatch* modal_watch = nullptr;

void CALLBACK WatchModal(HWND, UINT, UINT_PTR timer, DWORD) {
  if (modal_watch == nullptr || modal_watch->done) return;
  HWND modal = ModalOver(modal_watch->form, modal_watch->main);
  if (modal == nullptr) return;
  KillTimer(nullptr, timer);
  modal_watch->done = true;
  PumpMessages(200);
  modal_watch->action(modal);
}

// Presses `key` at the form and runs `action` with the modal window it brings up; false when none
// came up.
bool WithModal(HWND form, HWND main, WORD key, std::function<void(HWND)> action) {
  ModalWatch watch{form, main, std::move(action), false};
  modal_watch = &watch;
  SetTimer(nullptr, 0, 50, &WatchModal);
  Press(key);
  RunUntil([&] { return watch.done && ModalOver(form, main) == nullptr; }, 5000);
  modal_watch = nullptr;
  PumpMessages(100);
  return watch.done;
}

// An order with every field the form shows filled in, and a history of four entries.
std::string FullOrderText() {
  std::string order_text(
      "4=1\r\n5=ТВЕРЬ\r\n6=4822\r\n7=ИВАНОВА\r\n8=115\r\n10=495\r\n11=МОСКВА\r\n"
      "12=4951234567,4957654321\r\n13=ПЕТРОВ\r\n15=ПРИМ\r\n16=СРОЧ,УВЕД\r\n17.Count=2\r\n"
      "17.0=Позвонить после 18:00\r\n17.1=Абонент предупреждён о стоимости\r\n14=600\r\n"_cp);
  tBlankHistory history;
  history.AddEntry("Создан оператором 12"_cp, EncodeDateTime(2026, 12, 15, 17, 2, 0, 0));
  history.AddEntry("Отложен"_cp, EncodeDateTime(2026, 12, 15, 17, 5, 0, 0));
  history.AddEntry("Взят оператором 12"_cp, EncodeDateTime(2026, 12, 16, 9, 30, 0, 0));
  history.AddEntry("Разговор 2:05"_cp, EncodeDateTime(2026, 12, 16, 10, 2, 0, 0));
  std::vector<std::string> lines;
  history.SaveToLines(lines);
  order_text += "H.Count=" + std::to_string(lines.size()) + "\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    order_text += "H." + std::to_string(i) + "=" + lines[i] + "\r\n";
  }
  return order_text;
}

constexpr COLORREF kBody = RGB(0xFF, 0xFF, 0xE0);
constexpr COLORREF kNavy = RGB(0, 0, 0x80);

}  // namespace

int FormScreens(HWND main) {
  PluginHost plugin(main);
  plugin.engine.points.push_back({"3842", "Кемерово,Белово,Юрга"_cp.data(), {}, 4, 33, 80});
  if (!plugin.Start()) return 1;
  const COLORREF behind = GetSysColor(COLOR_APPWORKSPACE);  // the main window's client area
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF white = GetSysColor(COLOR_WINDOW);

  // A typical order: its three pages.
  HWND form = plugin.Show(plugin.Create(0x101, FullOrderText()));
  PumpMessages(300);
  CheckFormWindow(form, main, plugin.Library());
  const RECT client = ScreenRectOf(form, true);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  ScreenImage screen = Shot(form, "win32_transit_main");
  const auto colour_at = [&](int x, int y, COLORREF colour, const char* what) {
    const std::string wrong = CheckColour(screen, client.left + x, client.top + y, colour);
    Check(wrong.empty(), std::string(what) + ": " + wrong);
  };
  CheckShare(screen, client, kBody, 0.4, "the main page is drawn in the body's colour");
  colour_at(width / 2, height - 2, RGB(0, 0, 0), "the bottom shadow");
  colour_at(width - 2, height / 2, RGB(0, 0, 0), "the right shadow");
  colour_at(width - 2, 2, behind, "the region cuts the corner above the right shadow");
  colour_at(2, height - 2, behind, "the region cuts the corner left of the bottom shadow");

  PostMessageW(form, PT_WM_PAGE, PT_PAGE_NEXT, 0);
  PumpMessages(300);
  screen = Shot(form, "win32_transit_additional");
  CheckShare(screen, client, kBody, 0.15, "the additional page is drawn in the body's colour");
  CheckShare(screen, client, white, 0.3, "the notes are on the window colour");
  PostMessageW(form, PT_WM_PAGE, PT_PAGE_NEXT, 0);
  PumpMessages(300);
  screen = Shot(form, "win32_transit_history");
  CheckShare(screen, client, kNavy, 0.0005, "the history's date lines are navy");
  PostMessageW(form, PT_WM_PAGE, PT_PAGE_NEXT, 0);  // back to the main page
  PumpMessages(200);

  // The check list of services over its list box: Alt+у, then the space bar.
  PressAltWith(0x0443);
  PumpMessages(200);
  Check(Caption(GetParent(GetFocus())) == Utf8("&Услуги"_cp), "Alt+у focused the services");
  Check(WithModal(form, main, VK_SPACE,
                  [&](HWND modal) {
                    const ScreenImage shot = Shot(modal, "win32_transit_check_list", form);
                    CheckShare(shot, ScreenRectOf(modal, true), white, 0.3,
                               "the check list's rows are on the window colour");
                    Press(VK_ESCAPE);
                  }),
        "the space bar opened the check list");

  // The pick list of a code with three names, on a new blank (the order before sent back to the
  // queue with Esc): the code, then Tab.
  Press(VK_ESCAPE);
  PumpMessages(200);
  Check(!IsWindowVisible(form), "Esc hid the form");
  HWND blank = plugin.Show(plugin.Create(0x102, "4=0\r\n"));
  Check(blank == form, "the same window shows the next blank");
  PumpMessages(200);
  Press(VK_TAB);
  for (const WORD digit : {'3', '8', '4', '2'}) Press(digit);
  PumpMessages(100);
  Check(WithModal(form, main, VK_TAB,
                  [&](HWND modal) {
                    const ScreenImage shot = Shot(modal, "win32_transit_pick_list", form);
                    CheckShare(shot, ScreenRectOf(modal, true), white, 0.3,
                               "the pick list's rows are on the window colour");
                    Press(VK_ESCAPE);
                  }),
        "Tab after a code of three names opened the pick list");

  // The dialog asking whether to archive; Esc answers no.
  Check(WithModal(form, main, VK_END,
                  [&](HWND modal) {
                    const ScreenImage shot = Shot(modal, "win32_transit_dialog", form);
                    CheckShare(shot, ScreenRectOf(modal, true), face, 0.5,
                               "the dialog is drawn in the face colour");
                    CheckShare(shot, ScreenRectOf(form, true), kBody, 0.2,
                               "the form stays shown behind its dialog");
                    Press(VK_ESCAPE);
                  }),
        "End asked whether to archive");
  Check(plugin.host.CountOf(PT_REQ_ARCHIVE) == 0, "Esc on the question archives nothing");
  Check(IsWindowVisible(form), "the form is still shown");
  plugin.Stop();
  return failures == 0 ? 0 : 1;
}

// ---- orders one after another

namespace {

void TypeText(const char* text) {
  for (const char* c = text; *c != 0; ++c) {
    Press(static_cast<WORD>(*c));
    PumpMessages(5);
  }
}

void TypeKey(WORD key) {
  Press(key);
  PumpMessages(10);
}

// An order's fields typed with keys, field by field in the Tab order from the first one.
void TypeOrder() {
  TypeKey(VK_TAB);
  TypeText("3532");
  TypeKey(VK_TAB);
  TypeText("IVANOVA");
  TypeKey(VK_TAB);
  TypeText("115");
  TypeKey(VK_TAB);
  TypeKey(VK_TAB);
  TypeText("495");
  TypeKey(VK_TAB);
  TypeText("1234567");
  TypeKey(VK_TAB);
  TypeText("PETROV");
  TypeKey(VK_TAB);
  PumpMessages(20);
}

}  // namespace

int Soak(HWND main, int orders) {
  constexpr int kSettled = 10;
  PluginHost plugin(main);
  if (!plugin.Start()) return 1;
  CountObjectsOf(plugin.Library());
  const HeldObjects before = HeldNow();
  HeldObjects settled;
  std::map<std::string, std::string> archived;
  std::string archived_text;
  int archives = 0;
  int annulments = 0;
  const DWORD start = GetTickCount();
  for (int order = 1; order <= orders; ++order) {
    const WireHandle blank = plugin.Create(0x10000 + static_cast<WireHandle>(order), "4=0\r\n");
    Check(blank != 0, "order " + std::to_string(order) + " is created");
    HWND form = plugin.Show(blank);
    PumpMessages(30);
    TypeOrder();
    if (order % 2 == 1) {
      // Archived through the form: End, and Enter on the question.
      const std::size_t was = plugin.host.CountOf(PT_REQ_ARCHIVE);
      WithModal(form, main, VK_END, [](HWND) { Press(VK_RETURN); });
      if (plugin.host.CountOf(PT_REQ_ARCHIVE) == was + 1) {
        ++archives;
        archived_text.clear();
        for (const auto& [key, value] : plugin.DataText(blank)) {
          archived_text += key + "=" + value + "\r\n";
        }
      }
    } else if (plugin.Send(blank, PT_MSG_ANNUL)) {
      ++annulments;
    }
    PumpMessages(20);
    Message hide(PT_BLANK_FLAG_MIN_SIZE);
    plugin.host.Deliver(0, PT_MSG_FORM_HIDE, hide.View());
    // Now and then an archived order looked at again, between the orders.
    if (order % 5 == 0 && !archived_text.empty()) {
      plugin.Preview(archived_text);
      PumpMessages(20);
      plugin.host.Deliver(0, PT_MSG_FORM_HIDE, hide.View());
    }
    Message release(PT_BLANK_FLAG_MIN_SIZE);
    plugin.host.Deliver(blank, PT_MSG_RELEASE_BLANK, release.View());
    plugin.host.ClearRequests();
    PumpMessages(10);
    if (order == kSettled) settled = HeldNow();
  }
  const HeldObjects after = HeldNow();
  std::printf("before the first order: %s\n", before.Text().c_str());
  std::printf("after %d orders: %s\n", kSettled, settled.Text().c_str());
  std::printf("after %d orders: %s\n", orders, after.Text().c_str());
  std::printf("%d archived through the form, %d annulled by the host, in %.1f s\n", archives,
              annulments, static_cast<double>(GetTickCount() - start) / 1000);
  Check(archives == (orders + 1) / 2, "every other order was archived through the form");
  Check(after.SameObjects(settled), "the orders after the tenth left nothing behind");
  Check(after.private_kib * 10 <= settled.private_kib * 11,
        "the private memory grew by at most 10 %");
  plugin.Stop();
  const HeldObjects stopped = HeldNow();
  std::printf("after PT_Finalize: %s\n", stopped.Text().c_str());
  Check(stopped.gdi_objects == 0 && stopped.dcs == 0 && stopped.menus == 0 && stopped.timers == 0,
        "PT_Finalize left no GDI object, DC, menu or timer of the plug-in");
  return failures == 0 ? 0 : 1;
}

// ---- a bind paints once

namespace {

// What each window of the form was sent while a test watches it.
struct WindowCounts {
  int paints = 0;
  int erases = 0;
  int texts = 0;
};
std::map<HWND, WindowCounts> counts;

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_PAINT:
      ++counts[window].paints;
      break;
    case WM_ERASEBKGND:
      ++counts[window].erases;
      break;
    case WM_SETTEXT:
      ++counts[window].texts;
      break;
    default:
      break;
  }
  return DefSubclass(window, message, wparam, lparam);
}

BOOL CALLBACK WatchWindow(HWND window, LPARAM) {
  SetSubclass(window, &CountingProcedure, 0x7E57, 0);
  return TRUE;
}

BOOL CALLBACK NoteRichEdit(HWND window, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name).find(L"RICHEDIT") != std::wstring::npos ||
      std::wstring(name).find(L"RichEdit") != std::wstring::npos) {
    *reinterpret_cast<HWND*>(found) = window;
  }
  return TRUE;
}

// The form and every window inside it counted from now.
void WatchForm(HWND form) {
  counts.clear();
  WatchWindow(form, 0);
  EnumChildWindows(form, &WatchWindow, 0);
}

// The history's rich edit inside the form.
HWND HistoryWindow(HWND form) {
  HWND found = nullptr;
  EnumChildWindows(form, &NoteRichEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

// No window painted, erased or given a text more than once since WatchForm.
void CheckOnce(const std::string& bind, bool texts) {
  for (const auto& [window, seen] : counts) {
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    wchar_t text[41] = {};
    GetWindowTextW(window, text, 41);
    const std::string which =
        bind + ", window " + Narrow(kind) + " \"" + Cp1251ToUtf8(Narrow(text)) + "\"";
    Check(seen.paints <= 1, which + " is painted once, not " + std::to_string(seen.paints));
    Check(seen.erases <= 1, which + " is erased once, not " + std::to_string(seen.erases));
    if (texts) {
      Check(seen.texts <= 1, which + " is given its text once, not " + std::to_string(seen.texts));
    }
  }
}

}  // namespace

int BindPaints(HWND main) {
  PluginHost plugin(main);
  if (!plugin.Start()) return 1;
  const WireHandle first = plugin.Create(0x101, FullOrderText());
  const WireHandle second = plugin.Create(0x102, FullOrderText());
  HWND form = plugin.Show(first);
  PumpMessages(200);
  Message hide(PT_BLANK_FLAG_MIN_SIZE);
  plugin.host.Deliver(0, PT_MSG_FORM_HIDE, hide.View());
  PumpMessages(100);

  // From hidden: every field is filled once, and the shown form is painted once.
  WatchForm(form);
  Check(plugin.Show(second) == form, "the same window shows the order");
  RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(200);
  Check(counts[form].paints == 1, "the form is painted");
  CheckOnce("bound on the hidden form", true);
  HWND history = HistoryWindow(form);
  Check(history != nullptr, "the form has the history's rich edit");
  Check(GetWindowTextLengthW(history) == 0,
        "the history is not listed while its page is out of sight");

  // Over another order: the form hides and shows again, painted once.
  WatchForm(form);
  plugin.Show(first);
  RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(200);
  Check(counts[form].paints == 1, "the form is painted again");
  CheckOnce("bound over another order", false);
  history = HistoryWindow(form);
  Check(GetWindowTextLengthW(history) == 0,
        "the other order's history is not listed while its page is out of sight");

  // The history's page shown: the history is listed then.
  PostMessageW(form, PT_WM_PAGE, 1, 0);  // the previous page of the first is the last
  RunUntil([&] { return IsWindowVisible(HistoryWindow(form)) != FALSE; }, 2000);
  PumpMessages(100);
  history = HistoryWindow(form);
  Check(IsWindowVisible(history) != FALSE, "the history's page is shown");
  Check(Caption(history).find("Создан оператором 12") != std::string::npos,
        "the history is listed once its page is shown");
  plugin.Stop();
  return failures == 0 ? 0 : 1;
}

// ---- timing

namespace {

double Milliseconds(const LARGE_INTEGER& start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// The median time of `runs` runs of `step`, each followed by painting the whole form; `before`
// runs untimed before each step.
double Median(HWND form, int runs, const std::function<void(int)>& step,
              const std::function<void()>& before = {}) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    if (before) before();
    PumpMessages(5);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    step(run);
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    times.push_back(Milliseconds(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int TimeForm(HWND main) {
  constexpr WireHandle kHandle = 0x101;
  PluginHost plugin(main);
  testing::Switch sw;
  sw.Install(plugin.host);
  if (!plugin.Start()) return 1;
  const WireHandle first = plugin.Create(kHandle, FullOrderText());
  const WireHandle second = plugin.Create(0x102, FullOrderText());
  HWND form = plugin.Show(first);
  PumpMessages(300);

  // Binding: a full order shown on the hidden form (as the operator takes one from the queue),
  // and the other full order bound while the form shows one, each shown and painted.
  const auto hide = [&] {
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    plugin.host.Deliver(0, PT_MSG_FORM_HIDE, m.View());
  };
  const double bind_hidden = Median(
      form, 21, [&](int run) { plugin.Show(run % 2 == 0 ? second : first); }, hide);
  plugin.Show(first);
  const double bind_shown =
      Median(form, 21, [&](int run) { plugin.Show(run % 2 == 0 ? second : first); });

  // A talk in progress on the first order: a tick updates the talk labels; a refresh rebinds
  // every field of the form.
  plugin.Show(first);
  sw.conns[kHandle] = 0x900;
  sw.conn_state = PT_CONN_STATE_TALKING;
  PumpMessages(100);
  int seconds = 0;
  // The system's own share: a popup window of the same size with 40 edits, shown from hidden
  // and painted.
  RECT outer = ScreenRectOf(form, false);
  HWND plain = CreateWindowExW(0, L"STATIC", L"plain", WS_POPUP | WS_CAPTION | WS_THICKFRAME,
                               outer.left, outer.top, outer.right - outer.left,
                               outer.bottom - outer.top, main, nullptr, nullptr, nullptr);
  for (int i = 0; i < 40; ++i) {
    CreateWindowExW(0, L"EDIT", L"1234567", WS_CHILD | WS_VISIBLE | WS_BORDER, 10 + (i % 2) * 200,
                    10 + (i / 2) * 22, 180, 20, plain, nullptr, nullptr, nullptr);
  }
  const double plain_show = Median(
      plain, 21, [&](int) { ShowWindow(plain, SW_SHOW); }, [&] { ShowWindow(plain, SW_HIDE); });
  DestroyWindow(plain);

  const double tick = Median(form, 61, [&](int) {
    plugin.SetIntProperty(first, PT_PROP_TALK_SECONDS, ++seconds);
    plugin.Send(first, PT_MSG_TICK);
  });
  const double refresh = Median(form, 61, [&](int) { plugin.Send(first, PT_MSG_NOTIFY_CHANGED); });
  const auto per_popup = [plain_show](double bind) {
    return plain_show > 0 ? bind / plain_show : 0.0;
  };
  std::printf(
      "bind a full order on the hidden form, shown and painted: %.2f ms\n"
      "bind a full order on the form showing another one, and paint: %.2f ms\n"
      "a plain popup with 40 edits shown from hidden and painted: %.2f ms\n"
      "bind / popup: from hidden %.2f, over another order %.2f\n"
      "tick (talk labels) and paint: %.3f ms; RefreshView and paint: %.3f ms; ratio 1/%.0f\n"
      "(medians: 21, 21, 21, 61 and 61 runs)\n",
      bind_hidden, bind_shown, plain_show, per_popup(bind_hidden), per_popup(bind_shown), tick,
      refresh, tick > 0 ? refresh / tick : 0.0);
  sw.conns.clear();
  sw.conn_state = 0;
  plugin.Stop();
  return failures == 0 ? 0 : 1;
}

}  // namespace transit::win32::test
