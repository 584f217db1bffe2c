// The Win32 pieces of the forms, under Wine with an X server: the window class, the shaped
// popup, the page message, key routing, modal loops, guarded procedures, fonts and scaling.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "forms/win32/display.h"
#include "forms/win32/keys.h"
#include "forms/win32/modal.h"
#include "forms/win32/window.h"
#include "screen_image.h"

namespace transit::win32 {
namespace {

using test::CaptureScreen;
using test::PumpMessages;
using test::SaveArtifact;

// ScriptedHandler throws on this private message, so the tests can check that an exception raised
// by a handler never escapes the window procedure.
constexpr UINT kThrowMessage = WM_APP + 1;
// The probes compare captured screen pixels with these colours exactly, so PaintAsForm fills solid
// areas with no blending.
constexpr COLORREF kBody = RGB(0xFF, 0xFF, 0xE0);
constexpr COLORREF kShadow = RGB(0, 0, 0);

// A window handler whose answers the tests set, recording what it saw.
class ScriptedHandler : public WindowHandler {
 public:
  // When set, its answer is returned for every message except kThrowMessage; when empty, every
  // message is answered with nullopt.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> on_message;
  // Filled before the throw check, so the thrown message is recorded too.
  std::vector<UINT> seen;
  // Set by WindowDestroyed; NothingThrownLeavesAWindowProcedure reads it after DestroyWindow to
  // show that destruction still reaches the handler after a throw.
  bool destroyed = false;

  std::optional<LRESULT> HandleMessage(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) override {
    seen.push_back(message);
    if (message == kThrowMessage) throw std::runtime_error("thrown inside a window procedure");
    if (on_message) return on_message(window, message, wparam, lparam);
    return std::nullopt;
  }
  void WindowDestroyed(HWND) override { destroyed = true; }
};

// Paints the client area as a form does: the body light yellow, the shadow panels black.
std::optional<LRESULT> PaintAsForm(HWND window, UINT message, int right_shadow, int bottom_shadow) {
  // Only WM_PAINT is answered here; every other message gets nullopt from the caller's lambda.
  if (message != WM_PAINT) return std::nullopt;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH body = CreateSolidBrush(kBody);
  HBRUSH shadow = CreateSolidBrush(kShadow);
  // The whole client area is filled black first and the body is painted over it, so only the last
  // right_shadow columns and bottom_shadow rows stay black. For example, a 439 by 522 client with
  // 8 and 10 gets a body of 431 by 512.
  FillRect(dc, &client, shadow);
  RECT inner{0, 0, client.right - right_shadow, client.bottom - bottom_shadow};
  FillRect(dc, &inner, body);
  DeleteObject(body);
  DeleteObject(shadow);
  EndPaint(window, &paint);
  // Zero marks the paint as handled.
  return LRESULT{0};
}

class Win32Toolkit : public ::testing::Test {
 protected:
  // Runs once for the suite, before any fixture creates the static and edit controls used by the
  // key and colour tests.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  // Each test gets a visible 300 by 200 unowned host window, moved to 600,500 with its size kept.
  void SetUp() override {
    ASSERT_TRUE(window_class_.IsRegistered());
    main_ = window_class_.CreatePopup(nullptr, L"host main window", 300, 200, &main_handler_,
                                      WS_VISIBLE);
    ASSERT_NE(main_, nullptr);
    SetWindowPos(main_, nullptr, 600, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  // The form goes before its owner. IsWindow guards the windows that a test already destroyed, as
  // the exception test and the WM_CLOSE modal test do. Pumping afterwards drains the messages that
  // destruction posts.
  void TearDown() override {
    for (HWND window : {form_, main_}) {
      if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    }
    PumpMessages();
  }

  // The form is owned by main_ and, unlike main_, is created without WS_VISIBLE. Tests that
  // capture the screen show it with SWP_SHOWWINDOW.
  HWND MakeForm(int width, int height) {
    form_ = window_class_.CreatePopup(main_, L"form", width, height, &form_handler_);
    return form_;
  }

  // As a fixture member it is destroyed after TearDown has destroyed its windows. That order is
  // needed: IsRegisteredWithItsModuleUntilDestroyed shows the class is unregistered on
  // destruction, and AClassLeftByAnEarlierStartIsTakenOver shows this cannot happen while a window
  // of the class still exists.
  WindowClass window_class_{L"TransitToolkitTest"};
  ScriptedHandler main_handler_;
  ScriptedHandler form_handler_;
  HWND main_ = nullptr;
  HWND form_ = nullptr;
};

TEST(Win32WindowClass, IsRegisteredWithItsModuleUntilDestroyed) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  {
    WindowClass window_class(L"TransitClassLifetime");
    ASSERT_TRUE(window_class.IsRegistered());
    // Because the class code is linked into the test executable, its module is the process's own
    // module.
    EXPECT_EQ(OwnModule(), GetModuleHandleW(nullptr));  // linked into this program
    EXPECT_TRUE(GetClassInfoExW(OwnModule(), L"TransitClassLifetime", &info));
  }
  // Once the WindowClass has left scope, the class can no longer be found under that module.
  EXPECT_FALSE(GetClassInfoExW(OwnModule(), L"TransitClassLifetime", &info));
}

// The first object's window outlives it, so its registration stays behind. The second object with
// the same name must still report itself registered and create windows. The old window is
// destroyed last.
TEST(Win32WindowClass, AClassLeftByAnEarlierStartIsTakenOver) {
  ScriptedHandler handler;
  HWND outliving = nullptr;
  {
    WindowClass first(L"TransitClassTakeOver");
    outliving = first.CreatePopup(nullptr, L"left", 10, 10, &handler);
    ASSERT_NE(outliving, nullptr);
  }  // cannot be unregistered: its window is still there
  WindowClass second(L"TransitClassTakeOver");
  EXPECT_TRUE(second.IsRegistered());
  HWND window = second.CreatePopup(nullptr, L"new", 10, 10, &handler);
  EXPECT_NE(window, nullptr);
  DestroyWindow(window);
  DestroyWindow(outliving);
}

TEST_F(Win32Toolkit, FormIsAnOwnedPopupWithCaptionAndFrame) {
  HWND form = MakeForm(439, 522);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(GetWindow(form, GW_OWNER), main_);
  // GA_ROOT returning the form itself shows that an owner is not a parent.
  EXPECT_EQ(GetAncestor(form, GA_ROOT), form);  // a top-level window, not a child
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP | WS_CAPTION | WS_THICKFRAME);
  RECT client;
  GetClientRect(form, &client);
  // The client area has exactly the requested size, so CreatePopup grows the outer rectangle to
  // make room for the caption and frame.
  EXPECT_EQ(client.right, 439);
  EXPECT_EQ(client.bottom, 522);
  EXPECT_EQ(HandlerOf(form), &form_handler_);
  // Windows not made by a WindowClass have no handler.
  EXPECT_EQ(HandlerOf(GetDesktopWindow()), nullptr);
}

TEST_F(Win32Toolkit, RegionFollowsTheFormulaAndShowsTheShadow) {
  constexpr int kRight = 8;
  constexpr int kBottom = 10;
  HWND form = MakeForm(439, 522);
  ASSERT_NE(form, nullptr);
  form_handler_.on_message = [&](HWND window, UINT message, WPARAM, LPARAM) {
    return PaintAsForm(window, message, kRight, kBottom);
  };
  RECT outer;
  GetWindowRect(form, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // With a classic frame the real frame is the sizing frame of the system's metrics.
  const int fx = GetSystemMetrics(SM_CXSIZEFRAME);
  const int fy = GetSystemMetrics(SM_CYSIZEFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const FormRegion region = FormRegionOf(form, kRight, kBottom);
  EXPECT_EQ(region.body.left, fx);
  EXPECT_EQ(region.body.top, caption + fy);
  EXPECT_EQ(region.body.right, width - kRight - fx + 1);
  EXPECT_EQ(region.body.bottom, height - kBottom - fy + 1);
  EXPECT_EQ(region.shadow.left, fx + kRight);
  EXPECT_EQ(region.shadow.top, caption + fy + kBottom);
  EXPECT_EQ(region.shadow.right, width - fx);
  EXPECT_EQ(region.shadow.bottom, height - fy);

  // The region is the union of two overlapping rectangles offset from each other, so it is not a
  // single rectangle and GetWindowRgn reports COMPLEXREGION.
  ASSERT_TRUE(ShapeForm(form, kRight, kBottom));
  HRGN held = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(form, held), COMPLEXREGION);
  DeleteObject(held);

  // The host's window behind, so that what the region cuts away shows its colour.
  SetWindowPos(main_, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE);
  // The form goes on top at 40,30 without taking activation.
  SetWindowPos(form, HWND_TOP, 40, 30, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  const test::ScreenImage screen = CaptureScreen();
  SaveArtifact(screen, "win32_shaped_form");
  ASSERT_GT(screen.width, 0);
  GetWindowRect(form, &outer);
  POINT origin{0, 0};
  ClientToScreen(form, &origin);
  // The colour is sampled 20 pixels past the form's right edge, which falls on the host window. It
  // must differ from the shadow, or the cut-away probes below could not tell the two apart.
  const COLORREF desktop = screen.At(outer.left - 1 + width + 20, outer.top + 5);
  ASSERT_NE(desktop, kShadow);
  struct Probe {
    const char* where;
    int x;
    int y;
    COLORREF colour;
  };
  // These are the client's right and bottom edges in screen coordinates. The shadow strips are the
  // last kRight columns and kBottom rows inside them.
  const int right = origin.x + 439;
  const int bottom = origin.y + 522;
  // The two cut probes sit inside the painted strips but outside both region rectangles. At 3
  // pixels below the client top, the right-hand probe is above the shadow, which starts kBottom
  // rows down. At 3 pixels from the client left, the bottom probe is left of the shadow, which
  // starts kRight columns in. The caption probe is above the body's top edge.
  const Probe probes[] = {
      {"body", origin.x + 20, origin.y + 20, kBody},
      {"right shadow", right - 4, origin.y + kBottom + 20, kShadow},
      {"bottom shadow", origin.x + kRight + 20, bottom - 4, kShadow},
      {"cut above the right shadow", right - 4, origin.y + 3, desktop},
      {"cut left of the bottom shadow", origin.x + 3, bottom - 4, desktop},
      {"caption cut away", origin.x + 20, outer.top + 2, desktop},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(screen.At(probe.x, probe.y), probe.colour) << probe.where;
  }
}

TEST_F(Win32Toolkit, PageMessageReachesTheHandlerWithItsDirection) {
  HWND form = MakeForm(100, 100);
  std::vector<bool> turns;
  form_handler_.on_message = [&](HWND, UINT message, WPARAM wparam,
                                 LPARAM) -> std::optional<LRESULT> {
    // Messages other than the page message get nullopt.
    if (message != kPageMessage) return std::nullopt;
    // wparam 0 means the next page and 1 the previous page, as the expected vector shows.
    turns.push_back(IsNextPage(wparam));
    return 0;
  };
  // The message number is a fixed value, not a registered one.
  EXPECT_EQ(kPageMessage, 2024u);
  // Posted messages are dispatched in order, so the recorded directions keep the posting order.
  PostMessageW(form, kPageMessage, 0, 0);
  PostMessageW(form, kPageMessage, 1, 0);
  PostMessageW(form, kPageMessage, 0, 0);
  PumpMessages();
  EXPECT_EQ(turns, (std::vector<bool>{true, false, true}));
}

TEST_F(Win32Toolkit, NothingThrownLeavesAWindowProcedure) {
  HWND form = MakeForm(100, 100);
  // A throw during a sent message yields 0 to the sender. A posted throw, dispatched by
  // PumpMessages, is contained as well.
  EXPECT_EQ(SendMessageW(form, kThrowMessage, 0, 0), 0);
  PostMessageW(form, kThrowMessage, 0, 0);
  PumpMessages();
  EXPECT_TRUE(IsWindow(form));
  DestroyWindow(form);
  EXPECT_TRUE(form_handler_.destroyed);
}

// A form's key sink: records what it saw, consumes what the test names, upper-cases characters.
class RecordingSink : public KeySink {
 public:
  struct Seen {
    HWND control;
    UINT message;
    WPARAM key;
  };
  std::vector<Seen> seen;
  // By default nothing is consumed.
  std::function<bool(UINT, WPARAM)> consume = [](UINT, WPARAM) { return false; };

  // Returning true consumes the message. Otherwise key is passed by reference, and the rewritten
  // character is what the control receives, as the edit's upper-case text shows. The message is
  // recorded before the consume check, so consumed keys are counted too.
  bool PreviewKeyMessage(HWND control, UINT message, WPARAM& key, LPARAM) override {
    seen.push_back({control, message, key});
    if (consume(message, key)) return true;
    if (message == WM_CHAR) key = UpperTyped(static_cast<wchar_t>(key));
    return false;
  }
};

// Text longer than 255 characters would be cut off.
std::wstring TextOf(HWND control) {
  wchar_t text[256] = {};
  GetWindowTextW(control, text, 256);
  return text;
}

TEST_F(Win32Toolkit, KeysOfEveryChildReachTheFormFirst) {
  HWND form = MakeForm(200, 100);
  HWND panel = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, form,
                               nullptr, nullptr, nullptr);
  // The edit is a grandchild of the form through the panel, so routing must reach nested children
  // and not only direct ones.
  HWND edit = CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE, 5, 5, 150, 20, panel,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  RecordingSink sink;
  sink.consume = [](UINT message, WPARAM key) { return message == WM_CHAR && key == L'x'; };
  // From here on, every key message sent to the edit first passes through the sink.
  RouteKeysOfChildren(form, &sink);

  for (const wchar_t typed : std::wstring(L"ax\x0430\x0451q"))
    SendMessageW(edit, WM_CHAR, typed, 1);
  EXPECT_EQ(TextOf(edit), L"A\x0410\x0401Q");  // x consumed; the rest upper case by CP1251
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  // Six entries: the five typed characters, including the consumed x, plus the Return key-down.
  ASSERT_EQ(sink.seen.size(), 6u);
  EXPECT_EQ(sink.seen.back().control, edit);
  EXPECT_EQ(sink.seen.back().message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(sink.seen.back().key, static_cast<WPARAM>(VK_RETURN));

  // Routing stops for this control only. The following z is neither recorded nor upper-cased.
  StopKeyRouting(edit);
  SendMessageW(edit, WM_CHAR, L'z', 1);
  EXPECT_EQ(sink.seen.size(), 6u);
  EXPECT_EQ(TextOf(edit), L"A\x0410\x0401Qz");
}

TEST(Win32Keys, AltAloneAndUnusedSystemCharactersAreConsumed) {
  struct Row {
    UINT message;
    WPARAM key;
    bool consumed;
  };
  // Alt on its own, going down or up, and every WM_SYSCHAR are consumed. Alt+F4 and Alt+X
  // key-downs pass through, and so do the same keys arriving as ordinary rather than system
  // messages.
  const Row rows[] = {
      {WM_SYSKEYDOWN, VK_MENU, true}, {WM_SYSKEYUP, VK_MENU, true},  {WM_SYSCHAR, L'x', true},
      {WM_SYSCHAR, 0x0444, true},     {WM_SYSKEYDOWN, VK_F4, false}, {WM_KEYDOWN, VK_MENU, false},
      {WM_CHAR, L'x', false},         {WM_SYSKEYDOWN, 'X', false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsUnusedSystemKey(row.message, row.key), row.consumed)
        << row.message << " " << row.key;
  }
}

TEST_F(Win32Toolkit, ModalLoopDisablesTheOwnerAndStillDeliversItsMessages) {
  HWND form = MakeForm(100, 100);
  bool done = false;
  bool owner_enabled_inside = true;
  main_handler_.on_message = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_APP) return std::nullopt;
    owner_enabled_inside = IsWindowEnabled(main_) != FALSE;
    done = true;
    return 0;
  };
  // The message is posted before the loop starts, so it is dispatched from inside RunModalLoop
  // while the owner is disabled. Handling it sets done, which ends the loop.
  PostMessageW(main_, WM_APP, 0, 0);  // a host message arriving while the form is modal
  EXPECT_EQ(RunModalLoop(main_, form, [&] { return done; }), ModalEnd::kDone);
  EXPECT_FALSE(owner_enabled_inside);
  // The form still exists after the loop, and the owner is enabled again.
  EXPECT_TRUE(IsWindow(form));  // the owner is enabled before the window goes
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(Win32Toolkit, QuitInsideAModalLoopIsPostedAgain) {
  HWND form = MakeForm(100, 100);
  // A quit that arrives during the loop ends the loop with kQuit. It is posted again with the same
  // exit code, so the caller's own loop still sees it.
  PostQuitMessage(7);
  EXPECT_EQ(RunModalLoop(main_, form, [] { return false; }), ModalEnd::kQuit);
  EXPECT_TRUE(IsWindowEnabled(main_));
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

TEST_F(Win32Toolkit, ModalLoopEndsWhenItsWindowIsDestroyedAndLeavesADisabledOwnerDisabled) {
  HWND form = MakeForm(100, 100);
  // The owner was disabled before the loop, so the loop must restore that state rather than enable
  // the owner on exit.
  EnableWindow(main_, FALSE);  // an outer modal window holds the owner
  // WM_CLOSE gets nullopt from form_handler_, and the window is destroyed, which ends the loop
  // with kWindowGone.
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunModalLoop(main_, form, [] { return false; }), ModalEnd::kWindowGone);
  EXPECT_FALSE(IsWindowEnabled(main_));
  // Re-enabled so that TearDown starts from a normal owner.
  EnableWindow(main_, TRUE);
}

TEST(Win32Text, CodePageRoundTripsThroughTheWideApi) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) {
    // Byte 0x98 is unassigned in code page 1251, so it is left out. Every other non-zero byte must
    // survive the round trip.
    if (byte != 0x98) every.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(Narrow(Widen(every)), every);
  EXPECT_EQ(Widen("Транзит"_cp), L"\x0422\x0440\x0430\x043D\x0437\x0438\x0442");
  // A character outside the code page narrows to a question mark.
  EXPECT_EQ(Narrow(L"a\x4E2D"), "a?");
}

TEST(Win32Text, TypedCharactersUpperCaseByTheCodePageTable) {
  const std::pair<wchar_t, wchar_t> rows[] = {
      {L'a', L'A'},     {L'z', L'Z'},     {L'1', L'1'},     {0x0430, 0x0410},
      {0x044F, 0x042F}, {0x0451, 0x0401}, {0x0457, 0x0407}, {0x045E, 0x040E},
      {0x0491, 0x0490}, {0x00E9, 0x00E9},  // not in the code page: kept
      {0x4E2D, 0x4E2D},
  };
  for (const auto& [typed, upper] : rows) {
    EXPECT_EQ(UpperTyped(typed), upper) << static_cast<int>(typed);
  }
}

TEST_F(Win32Toolkit, DpiIsReadFromTheWindowAndSizesScaleByScreenWidth) {
  HDC dc = GetDC(main_);
  const int dc_dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(main_, dc);
  EXPECT_EQ(WindowDpi(main_), dc_dpi);
  EXPECT_EQ(ScreenWidthOf(main_), GetSystemMetrics(SM_CXSCREEN));
  struct Row {
    int designed, dpi, screen, scaled;
  };
  // Every row fits designed × dpi / 96 × min(screen, 1024) / 1024, rounded. For example, 439 × 800
  // / 1024 is 342.97, which gives 343; 8 × 144 / 96 gives 12 with no reduction on a 1920-pixel
  // screen; 439 × 120 / 96 × 640 / 1024 gives 343.
  const Row rows[] = {
      {439, 96, 1024, 439}, {439, 96, 1280, 439}, {439, 96, 800, 343},
      {522, 96, 800, 408},  {8, 144, 1920, 12},   {439, 120, 640, 343},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ScaleDesigned(row.designed, row.dpi, row.screen), row.scaled)
        << row.designed << " at " << row.dpi << " dpi on " << row.screen;
  }
}

// How many pixels of `colour` a text leaves when drawn into a white bitmap.
int InkOf(HFONT font, const std::wstring& text, COLORREF colour = RGB(0, 0, 0)) {
  constexpr int kWidth = 400;
  constexpr int kHeight = 60;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // A negative height makes a top-down DIB with 32 bits per pixel, so row 0 is the top of the
  // text.
  info.bmiHeader = {sizeof info.bmiHeader, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return -1;
  SelectObject(dc, bitmap);
  SelectObject(dc, font);
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 2, 2, text.data(), static_cast<int>(text.size()));
  // The flush makes sure GDI has finished drawing before the DIB bits are read directly.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  // In a 32-bit BI_RGB DIB each pixel is 0x00RRGGBB, the reverse of COLORREF's byte order, so the
  // wanted value is rebuilt in that order.
  const std::uint32_t wanted =
      (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int ink = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) ink += (pixels[i] & 0xFFFFFF) == wanted ? 1 : 0;
  // The DC is deleted before the bitmap, so the bitmap is no longer selected into a DC when it is
  // freed.
  DeleteDC(dc);
  DeleteObject(bitmap);
  return ink;
}

TEST(Win32Fonts, DesignedFacesExistAndCyrillicRenders) {
  // Wine's own fonts come from fonts-wine, linked into the prefix.
  EXPECT_TRUE(HasFontFace(L"MS Sans Serif"));
  EXPECT_TRUE(HasFontFace(L"Tahoma"));
  const std::wstring cyrillic = L"\x0410\x0411\x0416\x042F\x0430\x0431\x044F\x0401\x0451";
  for (const wchar_t* face : {SansFace(), MonoFace()}) {
    HFONT font = CreatePixelFont(face, 13, false, RUSSIAN_CHARSET);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(HasGlyphs(font, cyrillic)) << Narrow(face);
    // More than 40 black pixels across the nine letters shows that real glyphs were drawn.
    EXPECT_GT(InkOf(font, cyrillic), 40) << Narrow(face);
    DeleteObject(font);
  }
  std::printf("sans face: %s; fixed-pitch face: %s\n", Narrow(SansFace()).c_str(),
              Narrow(MonoFace()).c_str());
}

// The strokes that a line across the middle of "00" meets: a clean pair has four, two of each
// digit. Wine draws Liberation Sans at 13 pixels with a bulge at the middle of each side of the
// zero that joins the two digits there, so that they read as crossed: three.
int StrokesAcrossDoubleZero(HFONT font) {
  constexpr int kSize = 48;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(dc, bitmap);
  SelectObject(dc, font);
  RECT all{0, 0, kSize, kSize};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 4, 4, L"00", 2);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  // Ink: darker than mid grey, so that smoothed edges count once.
  const auto ink = [pixels](int x, int y) { return (pixels[y * kSize + x] & 0xFF) < 0x80; };
  // These bound the rows that hold ink. If there is no ink at all, bottom stays -1 and the scan
  // below is skipped, which returns 0.
  int top = kSize;
  int bottom = -1;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (ink(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  int strokes = 0;
  const int middle = (top + bottom) / 2;
  for (int x = 0; bottom >= 0 && x < kSize; ++x) {
    // A stroke is counted where an inked pixel has no ink to its left. In a clean "00", the two
    // sides of each zero give four strokes.
    strokes += ink(x, middle) && !(x > 0 && ink(x - 1, middle)) ? 1 : 0;
  }
  DeleteDC(dc);
  DeleteObject(bitmap);
  return strokes;
}

// The sans faces draw the history's times and the header's numbers at the designed sizes
// without crossed digits, with Cyrillic.
TEST(Win32Fonts, SansFacesDrawCleanDigitsAtTheDesignedSizes) {
  const std::wstring cyrillic = L"\x0410\x0416\x042F\x0430\x0434\x044F\x0401";
  // Two faces at three sizes, each plain and bold, make twelve fonts. Every one must give four
  // strokes.
  for (const wchar_t* face : {SansFace(), ScalableSansFace()}) {
    for (const int pixels : {11, 13, 16}) {
      for (const bool bold : {false, true}) {
        HFONT font = CreatePixelFont(face, pixels, bold, RUSSIAN_CHARSET);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(StrokesAcrossDoubleZero(font), 4)
            << Narrow(face) << " " << pixels << " px" << (bold ? " bold" : "");
        EXPECT_TRUE(HasGlyphs(font, cyrillic)) << Narrow(face);
        DeleteObject(font);
      }
    }
  }
  std::printf("scalable sans face: %s\n", Narrow(ScalableSansFace()).c_str());
}

// Wine's Wingdings holds few glyphs and none of the header's: there the header draws their
// Unicode equivalents, as on Linux, with a face that has them.
TEST(Win32Fonts, HeaderGlyphsRenderFromWingdingsOrTheirUnicodeEquivalents) {
  ASSERT_TRUE(HasFontFace(L"Wingdings"));
  HFONT wingdings = CreatePixelFont(L"Wingdings", 35, false, SYMBOL_CHARSET);
  HFONT symbols = CreatePixelFont(L"Symbola", 35);
  ASSERT_NE(wingdings, nullptr);
  ASSERT_NE(symbols, nullptr);
  const std::pair<wchar_t, wchar_t> glyphs[] = {
      {0xF6, 0x2B01}, {0xF1, 0x21E7}, {0xF5, 0x2B00}, {0xF7, 0x2B03}, {0xFD, 0x2612},
  };
  std::string lacking;
  for (const auto& [code, unicode] : glyphs) {
    // A symbol font maps its codes at U+F000 and above.
    if (HasGlyphs(wingdings, std::wstring(1, static_cast<wchar_t>(0xF000 + code)))) continue;
    lacking += " " + std::to_string(code);
    const std::wstring equivalent(1, unicode);
    EXPECT_TRUE(HasGlyphs(symbols, equivalent)) << static_cast<int>(code);
    EXPECT_GT(InkOf(symbols, equivalent), 20) << static_cast<int>(code);
  }
  std::printf("Wingdings lacks the header codes:%s\n", lacking.c_str());
  DeleteObject(wingdings);
  DeleteObject(symbols);
}

TEST_F(Win32Toolkit, ReadOnlyEditKeepsItsColoursThroughTheColourMessages) {
  HWND form = MakeForm(200, 60);
  HWND edit =
      CreateWindowExW(0, WC_EDITW, L"\x0418\x0412\x0410\x041D", WS_CHILD | WS_VISIBLE | ES_READONLY,
                      10, 10, 150, 24, form, nullptr, nullptr, nullptr);
  ControlColours colours;
  UINT asked = 0;
  form_handler_.on_message = [&](HWND, UINT message, WPARAM wparam,
                                 LPARAM) -> std::optional<LRESULT> {
    // The handler answers both colour messages and records the last one it was asked.
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLOREDIT) return std::nullopt;
    asked = message;
    return reinterpret_cast<LRESULT>(
        colours.Answer(reinterpret_cast<HDC>(wparam), kReadOnlyText, RGB(255, 255, 255)));
  };
  SetWindowPos(form, HWND_TOP, 40, 30, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const test::ScreenImage screen = CaptureScreen();
  SaveArtifact(screen, "win32_read_only_edit");
  // A read-only edit asks for its colours as a static control, not as an edit.
  EXPECT_EQ(asked, static_cast<UINT>(WM_CTLCOLORSTATIC));
  RECT box;
  GetWindowRect(edit, &box);
  // The background, sampled 3 pixels inside the bottom-right corner, must be the white passed to
  // Answer.
  EXPECT_EQ(screen.At(box.right - 3, box.bottom - 3), RGB(255, 255, 255));
  bool grey_text = false;
  // Only the first 60 columns are searched. Finding one exact kReadOnlyText pixel is enough to
  // show that the text colour was applied.
  for (int x = box.left; x < box.left + 60 && !grey_text; ++x) {
    for (int y = box.top; y < box.bottom && !grey_text; ++y) {
      grey_text = screen.At(x, y) == kReadOnlyText;
    }
  }
  EXPECT_TRUE(grey_text);
}

TEST(Win32RichEdit, LibraryIsLoadedAtRunTimeAndFreedAfterItsControls) {
  // The library must not be loaded before a RichEditLibrary exists, and it must be unloaded again
  // once the object leaves scope.
  EXPECT_EQ(GetModuleHandleW(L"msftedit.dll"), nullptr);
  {
    RichEditLibrary library;
    ASSERT_TRUE(library.IsLoaded());
    HWND history = CreateWindowExW(0, RichEditLibrary::kClassName, L"", WS_POPUP, 0, 0, 100, 100,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(history, nullptr);
    // The control is destroyed while the library is still held, before the object leaves scope.
    DestroyWindow(history);
  }
  EXPECT_EQ(GetModuleHandleW(L"msftedit.dll"), nullptr);
}

}  // namespace
}  // namespace transit::win32
