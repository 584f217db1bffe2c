// The toolkit below the forms: the one seam between the project's own controls and whatever
// draws them (Qt widgets on Linux in forms/qt/, native Win32 controls on Windows in
// forms/win32/). No toolkit type appears in this header or above it.
//
// A toolkit backend provides:
//   - tToolkit: creates a native control for a neutral control of a given tControlKind under
//     a parent, a timer, a nested (modal) event loop and a popup menu; answers the screen's
//     rectangle and resolution, text measurement and the asynchronous key state.
//   - tNativeControl: one native control. It stores and shows what the neutral control sets
//     (name, geometry, visibility, enabling, text, font, colours, read-only, tab stop, list
//     items, checks, selection, the history's lines) and answers what is read back. A setter
//     that means nothing for a kind is ignored; a getter answers its default.
//   - Painting: an owner-drawn kind (panel, tab set, label with an accelerator) gets a tCanvas
//     in tControlEvents::Paint and the native control paints nothing but its background.
//   - Events: raw key-down, key-up, character (a character typed with Alt held, the system
//     character, comes with PT_SHIFT_ALT in its Shift), focus-in and focus-out, mouse, the
//     operator's text changes, clicks, the window's show, hide, activation and close, all handed up
//     to the tControlEvents given at creation, BEFORE the native control acts on them. The neutral
//     control answers whether it consumed the event; a consumed event never reaches the native
//     control. Key codes are PT_VK_* (forms/keys.h), characters CP1251. Key events reach the
//     control that has the focus only (the form's own when none of its controls has it); a key
//     the focused control leaves is not handed up again by its parents.
//   - The focus-change notification: a form's tControlEvents::FocusChanged runs after the
//     focus moved between two controls of that form (or out of it).
//   - A test driver (tests/forms/driver.h) that finds a control by its name, sends keys and
//     characters through the native event path, and saves an image of a window.
// Texts cross this seam as CP1251 bytes; the backend converts at its own edge.
// Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/keys.h"

namespace transit {

struct tPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const tPoint&) const = default;
};

struct tRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(tPoint p) const {
    return p.X >= Left && p.X < Left + Width && p.Y >= Top && p.Y < Top + Height;
  }
  bool operator==(const tRect&) const = default;
};

// An RGB colour; a control's colour that was never set is the toolkit's default.
struct tColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  bool operator==(const tColor&) const = default;
};

namespace colors {
inline constexpr tColor kBlack{0, 0, 0};
inline constexpr tColor kWhite{0xFF, 0xFF, 0xFF};
inline constexpr tColor kGray{0x80, 0x80, 0x80};
inline constexpr tColor kSilver{0xC0, 0xC0, 0xC0};
inline constexpr tColor kNavy{0, 0, 0x80};
inline constexpr tColor kButtonFace{0xF0, 0xF0, 0xF0};
}  // namespace colors

// A font by its designed family: "MS Sans Serif" and "Courier New" (a backend draws them with
// its metric-compatible equivalents), "Arial", or the symbol font of the header glyphs.
struct tFont {
  enum class tFamily { kSans, kMono, kArial, kSymbol };
  tFamily Family = tFamily::kSans;
  int Pixels = 13;  // the character height in pixels at the form's scale
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const tFont&) const = default;
};

// Text alignment inside a rectangle; combine one horizontal and one vertical flag.
namespace align {
inline constexpr int kLeft = 1;
inline constexpr int kRight = 2;
inline constexpr int kHCenter = 4;
inline constexpr int kTop = 0x10;
inline constexpr int kBottom = 0x20;
inline constexpr int kVCenter = 0x40;
inline constexpr int kWordBreak = 0x100;
}  // namespace align

// The native controls a neutral control may ask for.
enum class tControlKind {
  kForm,          // a top-level window (the blank form, a popup, a dialog)
  kPanel,         // a container, owner-drawn (bevels and borders)
  kLabel,         // static text; "&" marks the accelerator letter
  kEdit,          // one line of text
  kMaskEdit,      // one line whose typing the neutral mask logic decides (forms/mask.h)
  kListBox,       // a single-choice list of text rows
  kCheckListBox,  // a list of rows with a check box each
  kMemo,          // several lines of plain text
  kHistoryView,   // read-only lines with bold and coloured runs (the blank's history)
  kTabSet,        // a row of tabs, owner-drawn
  kPageArea,      // holds pages; shows one at a time, no tabs of its own
  kButton,        // a push button
  kGroupBox,      // a framed container with a caption
  kImage,         // shows a system icon
};

// The system icons an image can show.
enum class tIcon { kNone, kWarning, kError, kInformation, kQuestion };

// The colours a control is given.
enum class tColorRole {
  kBackground,
  kText,
  kDisabledText,  // the text of a disabled control; set with kText when both must agree
};

// One run of a history line.
struct tTextRun {
  std::string Text;  // CP1251
  bool Bold = false;
  tColor Color = colors::kBlack;
};
using tTextLine = std::vector<tTextRun>;

// Drawing on an owner-drawn control, in its client coordinates, inside tControlEvents::Paint.
class tCanvas {
 public:
  virtual ~tCanvas() = default;
  virtual void FillRect(const tRect& rect, tColor color) = 0;
  // A one-pixel line from (x1, y1) to (x2, y2), both ends included.
  virtual void Line(int x1, int y1, int x2, int y2, tColor color) = 0;
  // A CP1251 text in the rectangle; "&" underlines the letter after it when `accelerator`.
  virtual void Text(const tRect& rect, std::string_view text, const tFont& font, tColor color,
                    int alignment, bool accelerator = false) = 0;
};

class tNativeControl;

// What a native control hands up. Every answer defaults to "not consumed".
class tControlEvents {
 public:
  virtual ~tControlEvents() = default;
  // Key-down, before the native control: answer true (or set event.Handled) to consume it.
  virtual bool KeyDown(tKeyEvent& /*event*/) { return false; }
  virtual bool KeyUp(tKeyEvent& /*event*/) { return false; }
  // The character of a key, after KeyDown let the key through. Char = 0 types nothing; a
  // changed Char types the new one.
  virtual bool Char(tCharEvent& /*event*/) { return false; }
  virtual void FocusIn(tFocusReason /*reason*/) {}
  virtual void FocusOut(tFocusReason /*reason*/) {}
  virtual bool Mouse(const tMouseEvent& /*event*/) { return false; }
  // The operator changed the text (typing, pasting, deleting); not raised by SetText.
  virtual void Changed() {}
  // A button was pressed, a row chosen (Enter, double click), a tab clicked.
  virtual void Click() {}
  // The current row of a list changed, or a row's check box was toggled.
  virtual void SelectionChanged() {}
  // Owner-drawn kinds: draw the client area.
  virtual void Paint(tCanvas& /*canvas*/) {}
  virtual void Resized() {}
  // A form only.
  virtual void Shown() {}
  virtual void Hidden() {}
  virtual void Activated() {}
  virtual void Deactivated() {}
  // The window is asked to close (its close box, Alt+F4); answer false to keep it open.
  virtual bool CloseQuery() { return true; }
  // A form only: the host asked it to turn its page (the page message; on X11 a client message
  // of the atom the host header names, on Windows message 2024), to the next one when `forward`.
  virtual void PageMessage(bool /*forward*/) {}
  // After the focus moved inside the form (or left it: `now` is nullptr).
  virtual void FocusChanged(tNativeControl* /*old_control*/, tNativeControl* /*now*/) {}
};

// One native control. Created by tToolkit::Create; destroying it destroys the native control
// and (for containers) the native children that are not owned elsewhere.
class tNativeControl {
 public:
  virtual ~tNativeControl() = default;

  // ---- every kind
  // The designed name ("edSourceCode"); the test driver finds controls by it.
  virtual void SetName(std::string_view name) = 0;
  virtual std::string Name() const = 0;
  // In the parent's client coordinates; a form's in screen coordinates.
  virtual void SetGeometry(const tRect& rect) = 0;
  virtual tRect Geometry() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // Shown, its parents included.
  virtual bool IsVisible() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetFont(const tFont& font) = 0;
  virtual void SetColor(tColorRole role, tColor color) = 0;
  // Text of an edit, memo, label, button, group box or form caption (CP1251; "&" marks an
  // accelerator in labels, buttons and group boxes).
  virtual void SetText(std::string_view text) = 0;
  virtual std::string Text() const = 0;
  // Whether Tab may bring the focus here, and whether a click may.
  virtual void SetTabStop(bool tab_stop) = 0;
  virtual void SetFocus(tFocusReason reason = tFocusReason::kOther) = 0;
  virtual bool HasFocus() const = 0;
  // Redraw soon (an owner-drawn control is painted through tControlEvents::Paint).
  virtual void Invalidate() = 0;
  // Acts on a key as if the operator pressed it while this control has the focus: the key goes
  // through this control's own events (KeyDown, Char) and then to the native control. Used to
  // replay a key that the host replaced.
  virtual void SendKey(std::uint16_t /*key*/, std::int32_t /*shift*/) {}
  // A value that names the native control for the platform: the X11 window id or the HWND
  // of a form; 0 when it has none yet.
  virtual std::uintptr_t NativeHandle() = 0;

  // ---- edits and memos
  virtual void SetReadOnly(bool read_only) = 0;
  // Without a border (the forms draw a line under the edit instead).
  virtual void SetBorderless(bool borderless) = 0;
  // The selection in characters; a caret alone is a selection of length 0.
  virtual void SetSelection(int start, int length) = 0;
  virtual int SelStart() const = 0;
  virtual int SelLength() const = 0;
  // Memo: whether Tab and Enter type into it.
  virtual void SetWantKeys(bool tabs, bool returns) = 0;

  // ---- list boxes, check list boxes
  virtual void SetItems(const std::vector<std::string>& items) = 0;
  virtual void AddItem(std::string_view item) = 0;
  virtual void DeleteItem(int index) = 0;
  virtual int ItemCount() const = 0;
  virtual std::string Item(int index) const = 0;
  // -1 for none; setting -1 removes the selection.
  virtual void SetItemIndex(int index) = 0;
  virtual int ItemIndex() const = 0;
  virtual void SetItemHeight(int pixels) = 0;
  virtual void SetChecked(int index, bool checked) = 0;
  virtual bool Checked(int index) const = 0;
  // Tab stops of list rows, in pixels.
  virtual void SetTabStops(const std::vector<int>& stops) = 0;
  // The row at a point of the client area, or -1.
  virtual int ItemAt(tPoint /*point*/) const { return -1; }

  // ---- labels
  // How a label's caption sits in its rectangle (align::* flags; kWordBreak wraps it).
  virtual void SetAlignment(int /*alignment*/) {}

  // ---- history view
  virtual void SetLines(const std::vector<tTextLine>& lines) = 0;
  // Appends lines without laying out the ones already there.
  virtual void AppendLines(const std::vector<tTextLine>& lines) = 0;
  virtual void ScrollToEnd() = 0;

  // ---- page area: which child container is shown
  virtual void SetCurrentPage(tNativeControl* page) = 0;

  // ---- button
  // Drawn as the form's default button (the one Enter clicks).
  virtual void SetDefault(bool /*is_default*/) {}

  // ---- image
  virtual void SetIcon(tIcon icon) = 0;

  // ---- form
  // Shows the window without activating it, or activates it too.
  virtual void Show(bool activate) = 0;
  virtual void Hide() = 0;
  virtual void Activate() = 0;
  virtual bool IsActive() const = 0;
  // The window region: a list of rectangles in client coordinates (the forms' windows that
  // take a shape have no frame, so the client area is the whole window); empty for the whole
  // window.
  virtual void SetShape(const std::vector<tRect>& rects) = 0;
  // Shown modally: while it is, the application's other windows take no input. Set before
  // showing.
  virtual void SetModal(bool /*modal*/) {}
  // Stays above its owner; shown as a popup (no caption, no task-bar entry) when `popup`.
  virtual void SetWindowStyle(bool popup, bool tool, bool stays_on_top) = 0;
  // The native window that owns this one (the host's main window), 0 for none.
  virtual void SetOwnerHandle(std::uintptr_t owner) = 0;
  // The screen position of a point of the client area.
  virtual tPoint ClientToScreen(tPoint point) const = 0;
};

// A repeating timer; it fires on the user-interface thread while enabled.
class tNativeTimer {
 public:
  virtual ~tNativeTimer() = default;
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};

// A nested event loop for modal showing: Run returns after Quit; the host's own events go on
// meanwhile.
class tModalLoop {
 public:
  virtual ~tModalLoop() = default;
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

// A popup menu's row as the toolkit shows it.
struct tMenuRow {
  int Id = 0;            // answered by Popup; separators carry 0
  std::string Caption;   // CP1251; empty for a separator
  std::string ShortCut;  // the shortcut's text shown at the right ("Del", "F5")
  bool Enabled = true;
  bool Separator = false;
};

// Keys held back from the window system (tToolkit::HoldTypeAhead).
class tHeldKeys {
 public:
  virtual ~tHeldKeys() = default;
  // Hands the held keys to the form's focused control once the event loop runs again.
  virtual void Release() = 0;
};

class tToolkit {
 public:
  virtual ~tToolkit() = default;

  // A native control of `kind` inside `parent` (nullptr for a top-level window), handing its
  // events to `events`, which must outlive it.
  virtual std::unique_ptr<tNativeControl> Create(tControlKind kind, tNativeControl* parent,
                                                 tControlEvents* events) = 0;
  virtual std::unique_ptr<tNativeTimer> CreateTimer(std::function<void()> on_timer) = 0;
  virtual std::unique_ptr<tModalLoop> CreateModalLoop() = 0;
  // Shows the rows at a screen point, runs until one is chosen or the menu is dismissed, and
  // answers the chosen row's Id, or 0.
  virtual int PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) = 0;

  // The primary screen's rectangle and its horizontal resolution in dots per inch.
  virtual tRect ScreenRect() const = 0;
  virtual int ScreenDpi() const = 0;
  // The width and height of a CP1251 text in a font.
  virtual tPoint TextExtent(const tFont& font, std::string_view text) const = 0;
  // Whether a key is held down now (PT_VK_*).
  virtual bool KeyDownNow(std::uint16_t key) const = 0;
  // The control that has the focus, among the ones this toolkit created; nullptr for none.
  virtual tNativeControl* FocusedControl() const = 0;
  // Keys the operator typed before a window opens are meant for the form below it (a Tab typed
  // past a lookup that opens a pick list). Takes the keys the window system has already received
  // and holds them from the new window; nullptr when the toolkit cannot hold them.
  virtual std::unique_ptr<tHeldKeys> HoldTypeAhead(tNativeControl* /*form*/) { return nullptr; }
  // During a form's tControlEvents::Deactivated: the form of this toolkit that takes the
  // activation, or nullptr (a window of the host, a menu, no window).
  virtual tNativeControl* ActivationTaker() const { return nullptr; }
  // The clipboard's text (CP1251), and setting it.
  virtual std::string ClipboardText() const { return {}; }
  virtual void SetClipboardText(std::string_view /*text*/) {}
};

// The toolkit the forms are drawn with. A backend installs itself before the first form is
// created (the plug-in does it at start-up); Toolkit() without one is a programming error.
tToolkit& Toolkit();
bool HasToolkit();
void SetToolkit(tToolkit* toolkit);

}  // namespace transit
