/*
 * Paints and manages the project's own child controls of kinds drawn here rather than by a native
 * control: panels, tab sets, labels, group boxes, images and page areas. PaintContent chooses by
 * kind: panels and tab sets hand a Win32Canvas to the neutral control's Paint event, while labels,
 * group boxes and images are drawn directly. Win32Canvas wraps one device context plus the
 * toolkit's cached fonts, and creates and deletes its brush or pen within each call. Text in the
 * symbol font goes through DrawSymbolText, which falls back from Wingdings to Unicode equivalents
 * and then to plain letters.
 */
#include "forms/win32/control_kinds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/source_glyph.h"
#include "forms/win32/win32_toolkit.h"

namespace transit::win32 {
namespace {

// A text with line breaks keeps them: DrawText centres or bottoms a single line only, so such a
// text is drawn from the top.
UINT DrawTextFlags(int alignment, bool accelerator, bool lines = false) {
  // DT_NOPREFIX prints '&' as itself; without it DrawText hides the '&' and underlines the
  // character after it.
  UINT flags = accelerator ? 0 : DT_NOPREFIX;
  if (alignment & align::kRight) {
    flags |= DT_RIGHT;
  } else if (alignment & align::kHCenter) {
    flags |= DT_CENTER;
  }
  if (alignment & align::kWordBreak) {
    flags |= DT_WORDBREAK;
  } else if (!lines) {
    // Vertical alignment only applies to a single line; e.g. kVCenter without kWordBreak and with
    // lines false gives DT_SINGLELINE | DT_VCENTER, while lines true gives neither.
    flags |= DT_SINGLELINE;
    if (alignment & align::kBottom) {
      flags |= DT_BOTTOM;
    } else if (alignment & align::kVCenter) {
      flags |= DT_VCENTER;
    }
  }
  return flags;
}

// The Unicode characters of a text of glyph codes, as UTF-16.
std::wstring SymbolEquivalents(std::string_view codes) {
  std::wstring equivalent;
  for (const char c : codes) {
    const char32_t code_point = source_glyph::CodePoint(static_cast<std::uint8_t>(c));
    // A code point beyond 16 bits becomes a surrogate pair; e.g. 0x1F600 minus 0x10000 is 0xF600,
    // whose top ten bits give 0xD83D and low ten bits give 0xDE00.
    if (code_point > 0xFFFF) {
      equivalent += static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10));
      equivalent += static_cast<wchar_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else if (code_point != 0) {
      equivalent += static_cast<wchar_t>(code_point);
    }
  }
  return equivalent;
}

// The letters that stand for a text of glyph codes.
std::string SymbolLetters(std::string_view codes) {
  std::string letters;
  for (const char c : codes) {
    // A code whose letter is 0 is skipped in the same way.
    if (const char letter = source_glyph::Letter(static_cast<std::uint8_t>(c))) {
      letters += letter;
    }
  }
  return letters;
}

// Draws a text of the symbol font: Wingdings's own glyphs where it has them all, else their
// Unicode equivalents from a face that has them, else the letters that stand for them. A face
// without a character draws a wrong one ("?[" for a character beyond 16 bits).
void DrawSymbolText(HDC dc, Win32Toolkit& toolkit, const tFont& font, const std::string& text,
                    RECT* rect, UINT flags) {
  std::wstring codes;
  for (const char c : text)
    codes.push_back(static_cast<wchar_t>(0xF000 + static_cast<unsigned char>(c)));
  HFONT wingdings = toolkit.FontOf(font);
  if (HasGlyphs(wingdings, codes)) {
    SelectObject(dc, wingdings);
    DrawTextW(dc, codes.c_str(), static_cast<int>(codes.size()), rect, flags | DT_NOPREFIX);
    return;
  }
  // At least one pixel, the same floor the toolkit's font cache uses.
  const int pixels = std::max(font.Pixels, 1);
  HFONT symbols = CreatePixelFont(L"Symbola", pixels);
  std::wstring shown = SymbolEquivalents(text);
  HFONT face = symbols;
  if (!HasGlyphs(symbols, shown)) {
    shown = Widen(SymbolLetters(text));
    face = toolkit.FontOf(tFont{tFont::tFamily::kSans, pixels});
  }
  HGDIOBJ old = SelectObject(dc, face);
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), rect, flags | DT_NOPREFIX);
  SelectObject(dc, old);
  // The Symbola font was created here on both fallback paths, so it is deleted here; the Wingdings
  // and sans fonts belong to the toolkit's cache and stay.
  DeleteObject(symbols);
}

COLORREF ToColorRef(tColor c) {
  return RGB(c.R, c.G, c.B);
}

class Win32Canvas final : public tCanvas {
 public:
  Win32Canvas(HDC dc, Win32Toolkit& toolkit) : dc_(dc), toolkit_(toolkit) {}

  void FillRect(const tRect& rect, tColor color) override {
    // Win32 FillRect leaves out the right and bottom edges, so Right() and Bottom() act as
    // exclusive bounds.
    const RECT r{rect.Left, rect.Top, rect.Right(), rect.Bottom()};
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    ::FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  void Line(int x1, int y1, int x2, int y2, tColor color) override {
    HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
    HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
    SetPixelV(dc_, x2, y2, ToColorRef(color));  // LineTo leaves the last point out
    SelectObject(dc_, old);
    DeleteObject(pen);
  }
  void Text(const tRect& rect, std::string_view text, const tFont& font, tColor color,
            int alignment, bool accelerator) override {
    RECT r{rect.Left, rect.Top, rect.Right(), rect.Bottom()};
    // Transparent background mode lets whatever is already painted show between the glyphs.
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, ToColorRef(color));
    // The previous font is put back at the end, leaving the device context as it was found.
    HGDIOBJ old = SelectObject(dc_, toolkit_.FontOf(font));
    const UINT flags = DrawTextFlags(alignment, accelerator);
    if (font.Family == tFont::tFamily::kSymbol) {
      DrawSymbolText(dc_, toolkit_, font, std::string(text), &r, flags);
    } else {
      const std::wstring wide = Widen(text);
      DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r, flags);
    }
    SelectObject(dc_, old);
  }

 private:
  HDC dc_;
  Win32Toolkit& toolkit_;
};

}  // namespace

HWND PaintedControl::CreateNative(HWND parent_window) {
  switch (kind_) {
    case tControlKind::kPanel:
    case tControlKind::kGroupBox:
    case tControlKind::kPageArea:
      // Containers: Tab and the dialog functions look inside them.
      return CreateOwnChild(parent_window, WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
    default:
      return CreateOwnChild(parent_window, WS_VISIBLE | WS_CLIPSIBLINGS, 0);
  }
}

void PaintedControl::SetCurrentPage(tNativeControl* page) {
  // Only a page area has pages, and nothing can be shown before its window exists.
  if (kind_ != tControlKind::kPageArea || hwnd_ == nullptr) return;
  HWND shown = WindowOf(page);
  // A page counts only if its window is a direct child of this page area; any other is ignored.
  if (shown == nullptr || GetParent(shown) != hwnd_) return;
  // On a form in sight, the page's fields take what they hold before the page shows.
  if (IsWindowVisible(hwnd_) && !IsWindowVisible(shown)) RevealWithin(shown);
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // SW_SHOWNA shows the chosen page without activating it; every other child is hidden, so
    // exactly one page stays visible.
    ShowWindow(child, child == shown ? SW_SHOWNA : SW_HIDE);
  }
}

void PaintedControl::SetIcon(tIcon icon) {
  icon_ = icon;
  // The new icon appears at the next paint.
  Invalidate();
}

void PaintedControl::SetAlignment(int alignment) {
  alignment_ = alignment;
  Invalidate();
}

void PaintedControl::PaintContent(HDC dc, const RECT& client) {
  switch (kind_) {
    case tControlKind::kPanel:
    case tControlKind::kTabSet: {
      Win32Canvas canvas(dc, toolkit_);
      events_->Paint(canvas);
      break;
    }
    case tControlKind::kLabel:
      PaintLabel(dc, client);
      break;
    case tControlKind::kGroupBox:
      PaintGroupBox(dc, client);
      break;
    case tControlKind::kImage:
      PaintIcon(dc);
      break;
    default:
      break;
  }
}

void PaintedControl::PaintLabel(HDC dc, RECT client) {
  // The accelerator is always underlined, not only after Alt.
  const bool lines = caption_.find('\n') != std::string::npos;
  // Without a designed alignment, a caption containing '\n' wraps from the top, and any other
  // caption is one line centred vertically; e.g. "A\nB" with kVCenter is still drawn from the top.
  const UINT flags = alignment_ ? DrawTextFlags(*alignment_, true, lines)
                     : lines    ? DT_WORDBREAK
                                : (DT_SINGLELINE | DT_VCENTER);
  if (DesignedFont().Family == tFont::tFamily::kSymbol) {
    DrawSymbolText(dc, toolkit_, DesignedFont(), caption_, &client, flags);
  } else {
    const std::wstring text = Widen(caption_);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, flags);
  }
}

void PaintedControl::PaintGroupBox(HDC dc, const RECT& client) {
  const std::wstring text = Widen(caption_);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  RECT frame = client;
  // The frame starts half a text height down, so its etched line runs through the middle of the
  // caption.
  frame.top += extent.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  // Without a caption the frame alone is drawn.
  if (text.empty()) return;
  // The caption box starts 8 pixels in and is 4 pixels wider than the text; filling it hides the
  // frame line behind the text. e.g. text 50 wide gives a box from 8 to 62, with the text starting
  // at 10.
  RECT caption{8, 0, 8 + extent.cx + 4, extent.cy};
  HBRUSH brush = CreateSolidBrush(EffectiveBackground());
  ::FillRect(dc, &caption, brush);
  DeleteObject(brush);
  caption.left += 2;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption, DT_SINGLELINE);
}

void PaintedControl::PaintIcon(HDC dc) const {
  LPCWSTR which = nullptr;
  switch (icon_) {
    case tIcon::kWarning:
      which = MAKEINTRESOURCEW(32515);  // IDI_WARNING
      break;
    case tIcon::kError:
      which = MAKEINTRESOURCEW(32513);  // IDI_ERROR
      break;
    case tIcon::kInformation:
      which = MAKEINTRESOURCEW(32516);  // IDI_INFORMATION
      break;
    case tIcon::kQuestion:
      which = MAKEINTRESOURCEW(32514);  // IDI_QUESTION
      break;
    case tIcon::kNone:
      break;
  }
  if (which != nullptr) {
    // Shared system icons from LoadIconW are drawn at 32 by 32 pixels in the top-left corner and
    // are never destroyed.
    DrawIconEx(dc, 0, 0, LoadIconW(nullptr, which), 32, 32, 0, nullptr, DI_NORMAL);
  }
}

}  // namespace transit::win32
