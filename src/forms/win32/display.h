// Text, fonts, colours and scaling of the plug-in's Win32 windows.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace transit::win32 {

// CP1251 texts of the plug-in to and from the UTF-16 of the wide API, through the project's code
// page table (never the system's code page). A character that CP1251 lacks becomes '?'.
[[nodiscard]] std::wstring Widen(std::string_view cp1251);
[[nodiscard]] std::string Narrow(std::wstring_view text);

// The "\n" line breaks of the forms as the "\r\n" of a multi-line control, and back.
[[nodiscard]] std::wstring WithCrLf(std::wstring_view text);
[[nodiscard]] std::string WithoutCr(std::string text);

// The upper case of a typed character by the CP1251 table (Cyrillic included), whatever the
// locale; a character outside the code page stays as it is.
[[nodiscard]] wchar_t UpperTyped(wchar_t typed);

// The dots per inch the window runs at: GetDpiForWindow where the system has it, else the
// LOGPIXELSX of the window's display context. The process's DPI awareness is the host's and is
// never changed here.
[[nodiscard]] int WindowDpi(HWND window);
// A size designed at 96 dots per inch, at `dpi`, shrunk by screen width : 1024 on a screen less
// than 1024 pixels wide.
[[nodiscard]] int ScaleDesigned(int designed, int dpi, int screen_width);
// The width of the screen (the monitor) that shows `window`.
[[nodiscard]] int ScreenWidthOf(HWND window);

// A font of `face` whose characters are `pixel_height` pixels high (the cell less its internal
// leading), as the forms' designed sizes are given.
[[nodiscard]] HFONT CreatePixelFont(const wchar_t* face, int pixel_height, bool bold = false,
                                    BYTE charset = DEFAULT_CHARSET);
// True when the system has a font family of exactly this face name.
[[nodiscard]] bool HasFontFace(const wchar_t* face);
// True when the system has `face` itself, not a substitute, with the Cyrillic letters.
[[nodiscard]] bool HasCyrillicFace(const wchar_t* face);
// The face a form's sans text is drawn with: "MS Sans Serif" when it has Cyrillic, else Wine's
// "Tahoma", else the metric-compatible "Liberation Sans" (which Wine draws with crossed zeros).
[[nodiscard]] const wchar_t* SansFace();
// A scalable face for controls that scale their text (the rich edit): "Microsoft Sans Serif"
// where Windows has it, else "Tahoma", else "Liberation Sans".
[[nodiscard]] const wchar_t* ScalableSansFace();
// The face of fixed-pitch text: "Courier New" when it has Cyrillic, else the metric-compatible
// "Liberation Mono" (Wine ships only the bitmap "Courier").
[[nodiscard]] const wchar_t* MonoFace();
// True when every character of `text` has a glyph in `font`.
[[nodiscard]] bool HasGlyphs(HFONT font, std::wstring_view text);

// The colours of a control, answered from its parent's WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC and
// WM_CTLCOLORLISTBOX. A read-only edit receives WM_CTLCOLORSTATIC, whose default would paint it
// in the system's grey: answering with the control's own colours keeps its background, and lets
// a read-only field show its text in grey as the forms want.
inline constexpr COLORREF kReadOnlyText = RGB(0x80, 0x80, 0x80);
class ControlColours {
 public:
  ControlColours() = default;
  ~ControlColours();
  ControlColours(const ControlColours&) = delete;
  ControlColours& operator=(const ControlColours&) = delete;
  // Sets `dc`'s text and background colours and answers the brush of `background`, which stays
  // valid while this object lives.
  [[nodiscard]] HBRUSH Answer(HDC dc, COLORREF text, COLORREF background);

 private:
  struct Brush {
    COLORREF colour;
    HBRUSH brush;
  };
  std::vector<Brush> brushes_;
};

// Msftedit.dll, loaded at run time before the first RichEdit is created and freed when the last
// holder lets go, which the form does after its windows are destroyed.
class RichEditLibrary {
 public:
  RichEditLibrary();
  ~RichEditLibrary();
  RichEditLibrary(const RichEditLibrary&) = delete;
  RichEditLibrary& operator=(const RichEditLibrary&) = delete;
  [[nodiscard]] bool IsLoaded() const { return module_ != nullptr; }
  // The window class of its RichEdit control.
  static constexpr const wchar_t* kClassName = L"RICHEDIT50W";

 private:
  HMODULE module_;
};

}  // namespace transit::win32
