#include "forms/win32/control_kinds.h"

#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "forms/win32/win32_toolkit.h"

namespace transit::win32 {
namespace {

bool IsScalable(HFONT font) {
  if (font == nullptr) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  DeleteDC(dc);
  return (metrics.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) != 0;
}

}  // namespace

HWND HistoryView::CreateNative(HWND parent_window) {
  // Msftedit.dll is loaded before its first control and freed with the toolkit, after the forms.
  if (!toolkit_.LoadRichEdit()) return nullptr;
  return CreateSystemControl(parent_window, RichEditLibrary::kClassName,
                             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                 ES_AUTOVSCROLL | ES_AUTOHSCROLL);
}

// A read-only listing shows no caret, as on Qt. The rich edit makes one whenever it takes the
// focus or moves its selection, in its own handling of the message, so the caret is removed by a
// message posted behind those.
std::optional<LRESULT> HistoryView::KindMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  constexpr UINT kRemoveCaret = WM_APP + 1;
  if (message == kRemoveCaret) {
    caret_removal_posted_ = false;
    if (GetFocus() == hwnd_) DestroyCaret();
    return 0;
  }
  const bool may_show_caret =
      message == WM_SETFOCUS || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
      (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == EM_SETSEL ||
      message == EM_EXSETSEL || message == EM_REPLACESEL || message == EM_STREAMIN ||
      message == EM_SETTEXTEX || message == WM_SETTEXT || message == WM_SIZE ||
      message == WM_SETFONT || message == WM_VSCROLL;
  // A view that comes into sight by a way not told (a parent shown by the system) lists its
  // lines before it paints or takes the focus.
  if (message == WM_PAINT || message == WM_SETFOCUS) ListPending();
  if (may_show_caret && !caret_removal_posted_ && hwnd_ != nullptr) {
    caret_removal_posted_ = PostMessageW(hwnd_, kRemoveCaret, 0, 0) != FALSE;
  }
  return TextFieldControl::KindMessage(message, wparam, lparam);
}

// The lines joined by line breaks, as the listing was given: each line ends with a paragraph mark,
// so the rich edit's text has one line break after the last line, which is not the listing's.
std::string HistoryView::Text() const {
  ListPending();
  std::string text = WithoutCr(NativeText());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::wstring HistoryView::WindowTextOf(std::string_view text) const {
  return WithCrLf(Widen(text));
}

void HistoryView::SetColor(tColorRole role, tColor color) {
  Win32Control::SetColor(role, color);
  if (role == tColorRole::kBackground && hwnd_ != nullptr) {
    SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, RGB(color.R, color.G, color.B));
  }
}

void HistoryView::SetLines(const std::vector<tTextLine>& lines) {
  if (hwnd_ == nullptr) return;
  if (!IsWindowVisible(hwnd_)) {
    pending_ = Pending{true, lines, false};
    return;
  }
  pending_.reset();
  ListNow(Pending{true, lines, false});
}

void HistoryView::AppendLines(const std::vector<tTextLine>& lines) {
  if (hwnd_ == nullptr) return;
  if (!IsWindowVisible(hwnd_)) {
    if (!pending_) pending_.emplace();
    pending_->lines.insert(pending_->lines.end(), lines.begin(), lines.end());
    return;
  }
  ListPending();
  ListNow(Pending{false, lines, false});
}

void HistoryView::ScrollToEnd() {
  if (hwnd_ != nullptr && !IsWindowVisible(hwnd_)) {
    if (!pending_) pending_.emplace();
    pending_->scroll_to_end = true;
    return;
  }
  ListPending();
  TextFieldControl::ScrollToEnd();
}

void HistoryView::SetSelection(int start, int length) {
  ListPending();
  TextFieldControl::SetSelection(start, length);
}

int HistoryView::SelStart() const {
  ListPending();
  return TextFieldControl::SelStart();
}

int HistoryView::SelLength() const {
  ListPending();
  return TextFieldControl::SelLength();
}

void HistoryView::Revealed() {
  TextFieldControl::Revealed();
  ListPending();
}

void HistoryView::ListPending() const {
  if (!pending_ || hwnd_ == nullptr) return;
  const Pending pending = std::move(*pending_);
  pending_.reset();
  // The view is the same one for its readers; only its native window changes.
  const_cast<HistoryView*>(this)->ListNow(pending);
}

// Drawn in one batch: no redraw until the lines are in. A rich edit that holds a listing is
// replaced by a fresh one rather than emptied: Wine's takes a time growing with the square of the
// listing to empty itself (seconds for a few thousand lines), a new control none. One with the
// operator's focus is emptied, so that the focus stays.
void HistoryView::ListNow(const Pending& pending) {
  if (pending.replace && GetWindowTextLengthW(hwnd_) > 0 && GetFocus() != hwnd_) Renew();
  SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  if (pending.replace) SetWindowTextW(hwnd_, L"");
  AddLines(pending.lines);
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (pending.scroll_to_end) TextFieldControl::ScrollToEnd();
}

void HistoryView::Renew() {
  HWND parent = GetParent(hwnd_);
  RECT place{};
  GetWindowRect(hwnd_, &place);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
  // The styles carry visibility, enabling, read-only, the border and the tab stop.
  HWND fresh = CreateWindowExW(
      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), RichEditLibrary::kClassName, L"",
      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), place.left, place.top,
      place.right - place.left, place.bottom - place.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), OwnModule(), nullptr);
  if (fresh == nullptr) return;  // the old one is emptied instead
  SendMessageW(fresh, WM_SETFONT, reinterpret_cast<WPARAM>(PaintFont()), FALSE);
  if (const auto background = Background()) {
    SendMessageW(fresh, EM_SETBKGNDCOLOR, 0, *background);
  }
  ReplaceWindow(fresh);
  caret_removal_posted_ = false;  // a removal posted to the old window is lost with it
}

void HistoryView::AddLines(const std::vector<tTextLine>& lines) {
  if (lines.empty()) return;
  const std::string rtf = LinesRtf(lines);
  GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
  const auto end = SendMessageW(hwnd_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
  SETTEXTEX how{ST_SELECTION, CP_ACP};
  SendMessageW(hwnd_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
               reinterpret_cast<LPARAM>(rtf.c_str()));
}

std::string HistoryView::LinesRtf(const std::vector<tTextLine>& lines) const {
  // The designed font, not the control's answer to WM_GETFONT, which a rich edit may leave
  // empty (Wine's does).
  const tFont designed = DesignedFont();
  HFONT handle = PaintFont();
  LOGFONTW font{};
  GetObjectW(handle, sizeof font, &font);
  // The rich edit scales what it draws: a bitmap face (MS Sans Serif) comes out squeezed, so
  // the listing takes a scalable face of the same size.
  const std::wstring face = IsScalable(handle) ? std::wstring(font.lfFaceName) : ScalableSansFace();
  const int pixels = std::max(designed.Pixels, 1);
  // Half points at the window's resolution, the largest size not above the designed pixels:
  // a size rounded up lays the text out wider than the glyphs that Wine then draws (gaps
  // inside words, bold lost on digits).
  const int half_points = std::max(1, pixels * 144 / std::max(WindowDpi(hwnd_), 1));
  std::vector<COLORREF> colours;
  const auto colour_index = [&colours](COLORREF c) {
    const auto found = std::find(colours.begin(), colours.end(), c);
    if (found != colours.end()) return static_cast<int>(found - colours.begin()) + 1;
    colours.push_back(c);
    return static_cast<int>(colours.size());
  };
  std::string body;
  char buffer[16];
  for (const tTextLine& line : lines) {
    for (const tTextRun& run : line) {
      std::snprintf(buffer, sizeof buffer, "\\cf%d",
                    colour_index(RGB(run.Color.R, run.Color.G, run.Color.B)));
      body += buffer;
      body += run.Bold ? "\\b " : "\\b0 ";
      for (const char c : run.Text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
          body += '\\';
          body += c;
        } else if (byte >= 0x80 || byte < 0x20) {
          std::snprintf(buffer, sizeof buffer, "\\'%02x", byte);
          body += buffer;
        } else {
          body += c;
        }
      }
    }
    body += "\\b0\\par\n";
  }
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 " +
                    Narrow(face) + ";}}{\\colortbl;";
  for (const COLORREF c : colours) {
    std::snprintf(buffer, sizeof buffer, "\\red%d", GetRValue(c));
    rtf += buffer;
    std::snprintf(buffer, sizeof buffer, "\\green%d", GetGValue(c));
    rtf += buffer;
    std::snprintf(buffer, sizeof buffer, "\\blue%d;", GetBValue(c));
    rtf += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "}\\f0\\fs%d ", half_points);
  rtf += buffer;
  return rtf + body + "}";
}

}  // namespace transit::win32
