// The form tests' view of a window, whatever toolkit draws it: find a control by its designed
// name, press keys as the operator does, read texts and states, save an image. A toolkit's test
// support implements it (tests/forms/qt/, tests/forms/win32/); the same test source then runs on
// each.
//
//   tFormDriver& d = Driver();
//   d.Focus(form, "edSourceCode");
//   d.Type(form, "495");
//   d.Press(form, PT_VK_TAB);
//   EXPECT_TRUE(d.HasFocus(form, "edSourceOper"));
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace transit::test {

// A top-level window as the driver names it: the native handle (X11 window id, HWND) of the
// form's window. 0 means the active window.
using tWindowId = std::uintptr_t;

// A control's client area as the screen shows it: 0xRRGGBB pixels, rows top to bottom.
struct tImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;

  [[nodiscard]] bool Empty() const { return Width <= 0 || Height <= 0; }
  // The colour at (x, y); 0xFFFFFFFF outside the image.
  [[nodiscard]] std::uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFFFFu;
    return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                  static_cast<std::size_t>(x)];
  }
};

// What reached a window (and its controls) while pending events ran.
struct tEventCount {
  int Total = 0;
  int Repaints = 0;  // the window system's repaints still due
};

class tFormDriver {
 public:
  virtual ~tFormDriver() = default;

  // Installs the toolkit the tests run on as the forms' toolkit.
  virtual void InstallToolkit() = 0;
  // Makes a shown window the active one and waits until it is; fails the test when it never is.
  virtual void Activate(tWindowId window) = 0;

  // Whether the window has a control of that designed name (the window's own name included).
  virtual bool Has(tWindowId window, std::string_view name) = 0;
  // Gives a control the focus, as a click would, and waits until it has it.
  virtual void Focus(tWindowId window, std::string_view name) = 0;
  // Selects the whole text of an edit, as the mouse would (keys may be the form's shortcuts).
  virtual void SelectAll(tWindowId window, std::string_view name) = 0;
  // A key down and up through the window system (PT_VK_*, PT_SHIFT_* flags).
  virtual void Press(tWindowId window, std::uint16_t key, std::int32_t shift = 0) = 0;
  // Each CP1251 character typed as a key with its character.
  virtual void Type(tWindowId window, std::string_view text) = 0;
  // One CP1251 character typed with modifiers held (Alt+З), as the keyboard sends it. A driver
  // that cannot hold modifiers with a character types it plainly.
  virtual void TypeChar(tWindowId window, char ch, std::int32_t /*shift*/) {
    Type(window, std::string_view(&ch, 1));
  }
  // A left click in the middle of a control; a driver without a mouse gives it the focus.
  virtual void Click(tWindowId window, std::string_view name) { Focus(window, name); }
  // A right click at a point of a control's client area, as the window system reports it.
  virtual void RightClick(tWindowId window, std::string_view name, int x, int y) = 0;

  // A control's text (CP1251): an edit's, a label's caption, a button's.
  virtual std::string Text(tWindowId window, std::string_view name) = 0;
  // A list's rows.
  virtual std::vector<std::string> Items(tWindowId window, std::string_view name) = 0;
  virtual bool IsEnabled(tWindowId window, std::string_view name) = 0;
  virtual bool IsVisible(tWindowId window, std::string_view name) = 0;
  virtual bool HasFocus(tWindowId window, std::string_view name) = 0;
  // The name of the control with the focus; empty for none.
  virtual std::string FocusedName() = 0;
  // The active modal window, or 0.
  virtual tWindowId ModalWindow() = 0;
  // The rows of the popup menu that is open ("Caption\tShortcut", separators empty), or none.
  virtual std::vector<std::string> MenuRows() = 0;
  // Lets pending events (paints, timers, posted messages) run.
  virtual void Process() = 0;
  // Lets pending events run and counts those that reached the window or its controls.
  virtual tEventCount ProcessCounting(tWindowId window) = 0;
  // Runs `action` from the event loop, after the events already posted (as a host's own
  // posted message would).
  virtual void Post(std::function<void()> action) = 0;
  // Lets events run for a while.
  virtual void Wait(int milliseconds) = 0;
  // Saves the window as drawn into the tests' artifacts folder; answers whether it was saved.
  virtual bool SaveImage(tWindowId window, std::string_view file_name) = 0;
  // A control's client area as the screen shows it; the window as it draws itself for an empty
  // name.
  virtual tImage Grab(tWindowId window, std::string_view name = {}) = 0;
  // Saves an image into the tests' artifacts folder; answers whether it was saved.
  virtual bool SaveImage(const tImage& image, std::string_view file_name) = 0;
  // The screen area that holds these windows with their frames, as the screen shows it.
  virtual tImage GrabWindows(const std::vector<tWindowId>& windows) = 0;

  // A top-level window of the host (not of the plug-in), shown and made active; closed again.
  virtual tWindowId OpenHostWindow() = 0;
  virtual void CloseHostWindow(tWindowId window) = 0;
  // The window system minimises a window, or restores it.
  virtual void Minimise(tWindowId window, bool minimised) = 0;
};

// The driver of the toolkit the tests run on.
tFormDriver& Driver();

// A window of the host for as long as it lives: shown and active.
class tHostWindow {
 public:
  tHostWindow() : id_(Driver().OpenHostWindow()) {}
  ~tHostWindow() { Driver().CloseHostWindow(id_); }
  tHostWindow(const tHostWindow&) = delete;
  tHostWindow& operator=(const tHostWindow&) = delete;
  [[nodiscard]] tWindowId Id() const { return id_; }

 private:
  tWindowId id_;
};

// Runs `action` with the modal window as soon as one is up (from the loop that the modal window
// runs). Fails the test when none comes up within five seconds.
void OnModal(std::function<void(tWindowId modal)> action);
// Stops the waits for modal windows still pending (before the toolkit goes).
void StopModalWaits();
// Lets events run until `done` holds or `milliseconds` passed; answers `done`.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 2000);
// The grey level (0..255) of a 0xRRGGBB colour.
int Grey(std::uint32_t rgb);

}  // namespace transit::test
