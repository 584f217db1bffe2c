#include "forms/win32/display.h"

#include <algorithm>
#include <initializer_list>

#include "base/cp1251.h"

namespace transit::win32 {
namespace {

constexpr int kDesignedDpi = 96;
constexpr int kDesignedScreenWidth = 1024;

wchar_t WideOf(unsigned char byte) {
  const char32_t code = Cp1251ToUnicode(static_cast<char>(byte));
  return static_cast<wchar_t>(code);
}

// The CP1251 byte of a UTF-16 unit, or -1 when the code page lacks it.
int ByteOfWide(wchar_t unit) {
  return cp1251_detail::ByteOf(static_cast<char32_t>(unit));
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

}  // namespace

// True when the system has `face` itself (not a substitute) with the Cyrillic letters.
bool HasCyrillicFace(const wchar_t* face) {
  if (!HasFontFace(face)) return false;
  HFONT font = CreatePixelFont(face, 11, false, RUSSIAN_CHARSET);
  if (font == nullptr) return false;
  wchar_t chosen[LF_FACESIZE] = {};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextFaceW(dc, LF_FACESIZE, chosen);
  SelectObject(dc, old);
  DeleteDC(dc);
  const bool cyrillic = lstrcmpiW(chosen, face) == 0 &&
                        HasGlyphs(font, L"\x0410\x0411\x0416\x042F\x0430\x044F\x0401");
  DeleteObject(font);
  return cyrillic;
}

std::wstring Widen(std::string_view cp1251) {
  std::wstring wide;
  wide.reserve(cp1251.size());
  for (const char c : cp1251) wide.push_back(WideOf(static_cast<unsigned char>(c)));
  return wide;
}

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t unit : text) {
    const int byte = ByteOfWide(unit);
    narrow.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return narrow;
}

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out.push_back(L'\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

wchar_t UpperTyped(wchar_t typed) {
  const int byte = ByteOfWide(typed);
  if (byte < 0) return typed;
  return WideOf(static_cast<unsigned char>(UpperChar(static_cast<char>(byte))));
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Present from Windows 10 1607 on; looked up so that older systems still load the plug-in.
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi_for_window != nullptr && window != nullptr) {
    const UINT dpi = get_dpi_for_window(window);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC dc = GetDC(window);
  if (dc == nullptr) return kDesignedDpi;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  return dpi > 0 ? dpi : kDesignedDpi;
}

int ScaleDesigned(int designed, int dpi, int screen_width) {
  int size = MulDiv(designed, dpi, kDesignedDpi);
  if (screen_width > 0 && screen_width < kDesignedScreenWidth) {
    size = MulDiv(size, screen_width, kDesignedScreenWidth);
  }
  return size;
}

int ScreenWidthOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    return info.rcMonitor.right - info.rcMonitor.left;
  }
  return GetSystemMetrics(SM_CXSCREEN);
}

HFONT CreatePixelFont(const wchar_t* face, int pixel_height, bool bold, BYTE charset) {
  LOGFONTW font{};
  // A negative height asks for the character height, as the designed sizes are.
  font.lfHeight = -pixel_height;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = charset;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

bool HasFontFace(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

bool HasGlyphs(HFONT font, std::wstring_view text) {
  if (text.empty()) return true;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  const DWORD converted = GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()),
                                           glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (converted == GDI_ERROR) return false;
  for (const WORD glyph : glyphs) {
    if (glyph == 0xFFFF) return false;
  }
  return true;
}

namespace {

// Under Wine, Liberation Sans comes last: Wine draws it at the forms' small sizes unhinted and
// in one colour, and the two sides of its zero bulge at the middle until neighbouring zeros
// join ("10:00:00" reads crossed). Tahoma, which Wine brings with Cyrillic, draws them cleanly.
const wchar_t* FirstCyrillicFace(std::initializer_list<const wchar_t*> faces) {
  for (const wchar_t* face : faces) {
    if (HasCyrillicFace(face)) return face;
  }
  return L"Liberation Sans";
}

}  // namespace

const wchar_t* SansFace() {
  static const wchar_t* const face = FirstCyrillicFace({L"MS Sans Serif", L"Tahoma"});
  return face;
}

const wchar_t* ScalableSansFace() {
  static const wchar_t* const face = FirstCyrillicFace({L"Microsoft Sans Serif", L"Tahoma"});
  return face;
}

const wchar_t* MonoFace() {
  static const wchar_t* const face =
      HasCyrillicFace(L"Courier New") ? L"Courier New" : L"Liberation Mono";
  return face;
}

ControlColours::~ControlColours() {
  for (const Brush& brush : brushes_) DeleteObject(brush.brush);
}

HBRUSH ControlColours::Answer(HDC dc, COLORREF text, COLORREF background) {
  SetTextColor(dc, text);
  SetBkColor(dc, background);
  for (const Brush& brush : brushes_) {
    if (brush.colour == background) return brush.brush;
  }
  HBRUSH brush = CreateSolidBrush(background);
  if (brush != nullptr) brushes_.push_back(Brush{background, brush});
  return brush;
}

// From the system folder by its full path, so that no file of the host's folder or the current
// folder can stand in for it.
RichEditLibrary::RichEditLibrary() : module_(nullptr) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring path = std::wstring(folder, length) + L"\\Msftedit.dll";
  module_ = LoadLibraryW(path.c_str());
}

RichEditLibrary::~RichEditLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace transit::win32
