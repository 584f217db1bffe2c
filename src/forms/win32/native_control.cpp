#include "forms/win32/native_control.h"

#include <commctrl.h>
#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "forms/source_glyph.h"
#include "forms/win32/display.h"
#include "forms/win32/keys.h"
#include "forms/win32/win32_toolkit.h"
#include "forms/win32/window.h"

namespace transit::win32 {
namespace {

constexpr wchar_t kControlProperty[] = L"transit.control";
constexpr int kCheckBoxWidth = 16;

// Above 0 while a control is being destroyed: the messages of its teardown (focus leaving,
// hiding) reach no neutral control, which may be half destroyed itself.
int tearing_down = 0;
// Why the next focus change happens; the control that receives the focus reads it once.
tFocusReason pending_reason = tFocusReason::kOther;
// Control identifiers, unique in the process, so that a parent finds a child by its identifier
// while the child's window is still being created (an owner-drawn list asks its item height
// then).
int next_control_id = 1000;
// During a form's Deactivated: the control (a form) of this toolkit that takes the activation.
tNativeControl* activation_taker = nullptr;

COLORREF ToColorRef(tColor c) {
  return RGB(c.R, c.G, c.B);
}

std::string Utf16ToCp1251Char(wchar_t unit) {
  return Narrow(std::wstring_view(&unit, 1));
}

// "\n" line breaks of the forms to the "\r\n" of a multi-line edit and back.
std::wstring WithCrLf(std::wstring text) {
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

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

UINT DrawTextFlags(int alignment, bool accelerator) {
  UINT flags = accelerator ? 0 : DT_NOPREFIX;
  if (alignment & align::kRight) {
    flags |= DT_RIGHT;
  } else if (alignment & align::kHCenter) {
    flags |= DT_CENTER;
  }
  if (alignment & align::kWordBreak) {
    flags |= DT_WORDBREAK;
  } else {
    flags |= DT_SINGLELINE;
    if (alignment & align::kBottom) {
      flags |= DT_BOTTOM;
    } else if (alignment & align::kVCenter) {
      flags |= DT_VCENTER;
    }
  }
  return flags;
}

// Draws a text of the symbol font: Wingdings's own glyph where it has one, else the Unicode
// equivalent in a face that has it.
void DrawSymbolText(HDC dc, HFONT wingdings, const std::string& text, RECT* rect, UINT flags) {
  std::wstring codes;
  for (const char c : text)
    codes.push_back(static_cast<wchar_t>(0xF000 + static_cast<unsigned char>(c)));
  if (HasGlyphs(wingdings, codes)) {
    SelectObject(dc, wingdings);
    DrawTextW(dc, codes.c_str(), static_cast<int>(codes.size()), rect, flags | DT_NOPREFIX);
    return;
  }
  std::wstring equivalent;
  for (const char c : text) {
    const char32_t code_point = source_glyph::CodePoint(static_cast<std::uint8_t>(c));
    if (code_point > 0xFFFF) {
      equivalent += static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10));
      equivalent += static_cast<wchar_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else if (code_point != 0) {
      equivalent += static_cast<wchar_t>(code_point);
    }
  }
  LOGFONTW designed{};
  GetObjectW(wingdings, sizeof designed, &designed);
  HFONT symbols = CreatePixelFont(L"Symbola", -designed.lfHeight);
  HGDIOBJ old = SelectObject(dc, symbols);
  DrawTextW(dc, equivalent.c_str(), static_cast<int>(equivalent.size()), rect, flags | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(symbols);
}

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

class Win32Canvas final : public tCanvas {
 public:
  Win32Canvas(HDC dc, Win32Toolkit& toolkit) : dc_(dc), toolkit_(toolkit) {}

  void FillRect(const tRect& rect, tColor color) override {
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
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, ToColorRef(color));
    HGDIOBJ old = SelectObject(dc_, toolkit_.FontOf(font));
    const UINT flags = DrawTextFlags(alignment, accelerator);
    if (font.Family == tFont::tFamily::kSymbol) {
      DrawSymbolText(dc_, toolkit_.FontOf(font), std::string(text), &r, flags);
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

class Win32Control;
Win32Control* ControlOf(HWND window);

class Win32Control final : public tNativeControl, public WindowHandler {
 public:
  Win32Control(Win32Toolkit& toolkit, tControlKind kind, Win32Control* parent,
               tControlEvents* events)
      : toolkit_(toolkit), kind_(kind), parent_(parent), events_(events) {}

  ~Win32Control() override {
    *alive_ = false;
    if (hwnd_ == nullptr) return;
    ++tearing_down;
    HWND window = hwnd_;
    Detach();
    DestroyWindow(window);
    --tearing_down;
  }

  // Creates the window; false when the system refused.
  bool CreateWindowOf() {
    HWND parent_window = parent_ != nullptr ? parent_->hwnd_ : nullptr;
    if (kind_ != tControlKind::kForm && parent_window == nullptr) return false;
    id_ = next_control_id++;
    if (next_control_id > 0x7FFF) next_control_id = 1000;
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const auto system_control = [&](const wchar_t* class_name, DWORD style, DWORD ex_style) {
      return CreateWindowExW(ex_style, class_name, L"", child | style, 0, 0, 0, 0, parent_window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), OwnModule(),
                             nullptr);
    };
    Register(id_, this);
    switch (kind_) {
      case tControlKind::kForm:
        own_class_ = true;
        hwnd_ = toolkit_.FormClass().CreatePopup(nullptr, L"", 0, 0, this, WS_CLIPCHILDREN);
        if (hwnd_ != nullptr) {
          SetWindowLongPtrW(hwnd_, GWL_EXSTYLE,
                            GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        }
        break;
      case tControlKind::kPanel:
      case tControlKind::kGroupBox:
      case tControlKind::kPageArea:
        own_class_ = true;
        hwnd_ = toolkit_.ChildClass().CreateChild(parent_window, WS_VISIBLE | WS_CLIPSIBLINGS,
                                                  WS_EX_CONTROLPARENT, id_, this);
        break;
      case tControlKind::kLabel:
      case tControlKind::kTabSet:
      case tControlKind::kImage:
        own_class_ = true;
        hwnd_ = toolkit_.ChildClass().CreateChild(parent_window, WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                                  id_, this);
        break;
      case tControlKind::kEdit:
      case tControlKind::kMaskEdit:
        hwnd_ = system_control(WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0);
        break;
      case tControlKind::kMemo:
        hwnd_ = system_control(
            WC_EDITW,
            WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0);
        break;
      case tControlKind::kListBox:
        hwnd_ = system_control(WC_LISTBOXW,
                               WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                   LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS | LBS_HASSTRINGS,
                               0);
        if (hwnd_ != nullptr) SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, item_height_);
        break;
      case tControlKind::kCheckListBox:
        // The item height is answered through WM_MEASUREITEM during this call.
        hwnd_ = system_control(WC_LISTBOXW,
                               WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                   LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                               0);
        break;
      case tControlKind::kHistoryView:
        if (toolkit_.LoadRichEdit()) {
          hwnd_ = system_control(RichEditLibrary::kClassName,
                                 WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                 0);
        }
        break;
      case tControlKind::kButton:
        hwnd_ = system_control(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0);
        break;
    }
    if (hwnd_ == nullptr) {
      Unregister(id_);
      return false;
    }
    SetPropW(hwnd_, kControlProperty, this);
    // A control takes its parent's font until it is given its own, as the forms expect.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(PaintFont()), FALSE);
    if (!own_class_) {
      SetWindowSubclass(hwnd_, &SubclassProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    return true;
  }

  HWND Window() const { return hwnd_; }
  tControlKind Kind() const { return kind_; }
  tControlEvents* Events() const { return events_; }
  void SetPageHandler(std::function<void(bool)> handler) { page_handler_ = std::move(handler); }

  // ---- every kind
  void SetName(std::string_view name) override { name_ = std::string(name); }
  std::string Name() const override { return name_; }
  void SetGeometry(const tRect& r) override {
    if (hwnd_ == nullptr) return;
    if (kind_ == tControlKind::kForm) {
      RECT outer{r.Left, r.Top, r.Right(), r.Bottom()};
      AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
      SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      MoveWindow(hwnd_, r.Left, r.Top, r.Width, r.Height, TRUE);
    }
  }
  tRect Geometry() const override {
    if (hwnd_ == nullptr) return {};
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (kind_ == tControlKind::kForm) {
      POINT origin{0, 0};
      ::ClientToScreen(hwnd_, &origin);
      return {origin.x, origin.y, client.right, client.bottom};
    }
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&outer), 2);
    return {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
  }
  void SetVisible(bool visible) override {
    if (hwnd_ == nullptr) return;
    if (kind_ == tControlKind::kForm) {
      ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
    } else {
      ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    }
  }
  bool IsVisible() const override { return hwnd_ != nullptr && IsWindowVisible(hwnd_); }
  void SetEnabled(bool enabled) override {
    if (kind_ == tControlKind::kForm) disabled_by_program_ = !enabled;
    if (hwnd_ != nullptr) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  }
  // Disabled with any container up to its form; a form that a modal window disabled for a
  // while still counts as enabled, as the operator will find it so.
  bool IsEnabled() const override {
    if (hwnd_ == nullptr) return false;
    if (kind_ == tControlKind::kForm) return !disabled_by_program_;
    for (HWND w = hwnd_; w != nullptr && (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) != 0;
         w = GetParent(w)) {
      if (!IsWindowEnabled(w)) return false;
    }
    return true;
  }
  void SetFont(const tFont& font) override {
    font_ = font;
    has_font_ = true;
    ApplyFont(toolkit_.FontOf(font));
  }
  void SetColor(tColorRole role, tColor color) override {
    const COLORREF c = ToColorRef(color);
    switch (role) {
      case tColorRole::kBackground:
        background_ = c;
        if (kind_ == tControlKind::kHistoryView && hwnd_ != nullptr) {
          SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, c);
        }
        break;
      case tColorRole::kText:
        text_ = c;
        break;
      case tColorRole::kDisabledText:
        disabled_text_ = c;
        break;
    }
    Invalidate();
  }
  void SetText(std::string_view text) override {
    caption_ = std::string(text);
    if (hwnd_ == nullptr) return;
    setting_ = true;
    std::wstring wide = Widen(text);
    if (kind_ == tControlKind::kMemo || kind_ == tControlKind::kHistoryView) {
      wide = WithCrLf(std::move(wide));
    }
    SetWindowTextW(hwnd_, wide.c_str());
    setting_ = false;
    if (own_class_) Invalidate();
  }
  std::string Text() const override {
    if (hwnd_ == nullptr || (own_class_ && kind_ != tControlKind::kForm)) return caption_;
    std::string text = Narrow(WindowText(hwnd_));
    if (kind_ == tControlKind::kMemo || kind_ == tControlKind::kHistoryView) {
      text = WithoutCr(std::move(text));
    }
    return text;
  }
  void SetTabStop(bool tab_stop) override {
    if (hwnd_ == nullptr) return;
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    style = tab_stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  }
  void SetFocus(tFocusReason reason) override {
    if (hwnd_ == nullptr) return;
    pending_reason = reason;
    ::SetFocus(hwnd_);
    pending_reason = tFocusReason::kOther;
  }
  bool HasFocus() const override { return hwnd_ != nullptr && GetFocus() == hwnd_; }
  void Invalidate() override {
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
  }
  std::uintptr_t NativeHandle() override {
    return kind_ == tControlKind::kForm ? reinterpret_cast<std::uintptr_t>(hwnd_) : 0;
  }

  // ---- edits and memos
  void SetReadOnly(bool read_only) override {
    if (hwnd_ != nullptr && IsEditKind()) SendMessageW(hwnd_, EM_SETREADONLY, read_only, 0);
  }
  void SetBorderless(bool borderless) override {
    if (hwnd_ == nullptr) return;
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    style = borderless ? (style & ~static_cast<LONG_PTR>(WS_BORDER)) : (style | WS_BORDER);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  void SetSelection(int start, int length) override {
    if (hwnd_ != nullptr && IsEditKind()) {
      SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(start),
                   static_cast<LPARAM>(start + length));
    }
  }
  int SelStart() const override {
    DWORD start = 0;
    DWORD end = 0;
    if (hwnd_ != nullptr && IsEditKind()) {
      SendMessageW(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    }
    return static_cast<int>(start);
  }
  int SelLength() const override {
    DWORD start = 0;
    DWORD end = 0;
    if (hwnd_ != nullptr && IsEditKind()) {
      SendMessageW(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    }
    return static_cast<int>(end - start);
  }
  void SetWantKeys(bool tabs, bool returns) override {
    want_tabs_ = tabs;
    want_returns_ = returns;
  }

  // ---- lists
  void SetItems(const std::vector<std::string>& items) override {
    if (!IsListKind()) return;
    setting_ = true;
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    checks_.clear();
    for (const std::string& item : items) AddRow(item);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
    setting_ = false;
  }
  void AddItem(std::string_view item) override {
    if (!IsListKind()) return;
    setting_ = true;
    AddRow(item);
    setting_ = false;
  }
  void DeleteItem(int index) override {
    if (!IsListKind() || index < 0 || index >= ItemCount()) return;
    SendMessageW(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    if (static_cast<std::size_t>(index) < checks_.size()) {
      checks_.erase(checks_.begin() + index);
    }
  }
  int ItemCount() const override {
    if (!IsListKind()) return 0;
    return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0));
  }
  std::string Item(int index) const override {
    if (!IsListKind() || index < 0 || index >= ItemCount()) return {};
    const auto length = SendMessageW(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(hwnd_, LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Narrow(text);
  }
  void SetItemIndex(int index) override {
    if (!IsListKind()) return;
    const int before = ItemIndex();
    SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index < 0 ? -1 : index), 0);
    // Choosing a row by program tells the control's owner too, as the operator's choice would.
    if (ItemIndex() != before && !setting_ && events_ != nullptr) events_->SelectionChanged();
  }
  int ItemIndex() const override {
    if (!IsListKind()) return -1;
    const auto index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
  }
  void SetItemHeight(int pixels) override {
    item_height_ = std::max(pixels, 1);
    if (IsListKind()) SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, item_height_);
  }
  void SetChecked(int index, bool checked) override {
    if (index < 0 || static_cast<std::size_t>(index) >= checks_.size()) return;
    checks_[static_cast<std::size_t>(index)] = checked;
    InvalidateItem(index);
  }
  bool Checked(int index) const override {
    return index >= 0 && static_cast<std::size_t>(index) < checks_.size() &&
           checks_[static_cast<std::size_t>(index)];
  }
  void SetTabStops(const std::vector<int>& stops) override {
    tab_stops_ = stops;
    if (!IsListKind() || stops.empty() || kind_ == tControlKind::kCheckListBox) return;
    // A list box takes its tab stops in dialog units of its font: four to a mean character.
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int mean = std::max<int>(metrics.tmAveCharWidth, 1);
    std::vector<INT> units;
    for (const int pixels : stops) units.push_back(MulDiv(pixels, 4, mean));
    SendMessageW(hwnd_, LB_SETTABSTOPS, units.size(), reinterpret_cast<LPARAM>(units.data()));
  }

  // ---- history view: drawn in one batch
  void SetLines(const std::vector<tTextLine>& lines) override {
    if (kind_ != tControlKind::kHistoryView || hwnd_ == nullptr) return;
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SetWindowTextW(hwnd_, L"");
    AddLines(lines);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void AppendLines(const std::vector<tTextLine>& lines) override {
    if (kind_ != tControlKind::kHistoryView || hwnd_ == nullptr) return;
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    AddLines(lines);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void ScrollToEnd() override {
    if (hwnd_ != nullptr) SendMessageW(hwnd_, WM_VSCROLL, SB_BOTTOM, 0);
  }

  // ---- page area
  void SetCurrentPage(tNativeControl* page) override {
    if (kind_ != tControlKind::kPageArea || hwnd_ == nullptr) return;
    HWND shown = WindowOf(page);
    if (shown == nullptr || GetParent(shown) != hwnd_) return;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      ShowWindow(child, child == shown ? SW_SHOWNA : SW_HIDE);
    }
  }

  // ---- image
  void SetIcon(tIcon icon) override {
    icon_ = icon;
    Invalidate();
  }

  // ---- form
  void Show(bool activate) override {
    if (hwnd_ == nullptr) return;
    if (activate) {
      ShowWindow(hwnd_, SW_SHOW);
      Activate();
    } else {
      ShowWindow(hwnd_, SW_SHOWNA);
    }
  }
  void Hide() override {
    if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
  }
  void Activate() override {
    if (hwnd_ == nullptr) return;
    SetForegroundWindow(hwnd_);
    SetActiveWindow(hwnd_);
  }
  bool IsActive() const override { return hwnd_ != nullptr && GetActiveWindow() == hwnd_; }
  void SetShape(const std::vector<tRect>& rects) override {
    if (hwnd_ == nullptr) return;
    if (rects.empty()) {
      SetWindowRgn(hwnd_, nullptr, TRUE);
      return;
    }
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    for (const tRect& r : rects) {
      HRGN piece = CreateRectRgn(r.Left, r.Top, r.Right(), r.Bottom());
      CombineRgn(shape, shape, piece, RGN_OR);
      DeleteObject(piece);
    }
    // Once set, the region is the system's.
    if (SetWindowRgn(hwnd_, shape, TRUE) == 0) DeleteObject(shape);
  }
  void SetWindowStyle(bool popup, bool tool, bool stays_on_top) override {
    if (hwnd_ == nullptr || kind_ != tControlKind::kForm) return;
    const tRect client = Geometry();
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_BORDER);
    if (!popup) style |= WS_CAPTION | WS_THICKFRAME;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
    LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    ex_style = tool ? (ex_style | WS_EX_TOOLWINDOW)
                    : (ex_style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex_style);
    SetWindowPos(hwnd_, stays_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetGeometry(client);
  }
  void SetOwnerHandle(std::uintptr_t owner) override {
    if (hwnd_ == nullptr || kind_ != tControlKind::kForm) return;
    // The host's value is only handed to the system, which checks it.
    HWND owner_window = reinterpret_cast<HWND>(owner);
    if (owner_window != nullptr && !IsWindow(owner_window)) return;
    SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_window));
  }
  tPoint ClientToScreen(tPoint point) const override {
    POINT p{point.X, point.Y};
    if (hwnd_ != nullptr) ::ClientToScreen(hwnd_, &p);
    return {p.x, p.y};
  }

  // ---- messages
  std::optional<LRESULT> HandleMessage(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) override {
    if (message == WM_NCCREATE && hwnd_ == nullptr) hwnd_ = window;
    if (tearing_down > 0 || events_ == nullptr) return Reflected(message, wparam, lparam);
    const std::shared_ptr<bool> alive = alive_;
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        return KeyDownMessage(message, wparam, lparam);
      case WM_KEYUP:
      case WM_SYSKEYUP: {
        tKeyEvent up{static_cast<std::uint16_t>(wparam), ShiftOf(message, lparam), false, false};
        const bool consumed = events_->KeyUp(up) || up.Handled;
        if (!*alive || consumed || IsUnusedSystemKey(message, wparam)) return 0;
        return CallDefault(message, up.Key, lparam);
      }
      case WM_CHAR:
      case WM_SYSCHAR:
        return CharMessage(message, wparam, lparam);
      case WM_SYSCOMMAND:
        // Alt alone, F10 and an unused Alt+character would open the system menu: never.
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
        return std::nullopt;
      case WM_SETFOCUS: {
        const LRESULT result = CallDefault(message, wparam, lparam);
        const tFocusReason reason = pending_reason;
        pending_reason = tFocusReason::kOther;
        events_->FocusIn(reason);
        if (*alive) NotifyFocusChange(ControlOf(reinterpret_cast<HWND>(wparam)), this);
        return result;
      }
      case WM_KILLFOCUS: {
        const LRESULT result = CallDefault(message, wparam, lparam);
        events_->FocusOut(pending_reason);
        // A window of another toolkit or of the host took the focus: the form hears of it here.
        if (*alive && ControlOf(reinterpret_cast<HWND>(wparam)) == nullptr) {
          NotifyFocusChange(this, nullptr);
        }
        return result;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        return MouseMessage(message, wparam, lparam);
      case WM_CONTEXTMENU: {
        if (reinterpret_cast<HWND>(wparam) != hwnd_) return std::nullopt;
        tMouseEvent m;
        m.Kind = tMouseEvent::tKind::kContextMenu;
        POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (screen.x == -1 && screen.y == -1) {  // from the keyboard
          screen = {0, 0};
          ::ClientToScreen(hwnd_, &screen);
        }
        POINT local = screen;
        ScreenToClient(hwnd_, &local);
        m.X = local.x;
        m.Y = local.y;
        m.ScreenX = screen.x;
        m.ScreenY = screen.y;
        if (events_->Mouse(m)) return 0;
        return std::nullopt;
      }
      case WM_SIZE:
        events_->Resized();
        return Reflected(message, wparam, lparam);
      case WM_WINDOWPOSCHANGED:
        if (kind_ == tControlKind::kForm) {
          const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
          if (position->flags & SWP_SHOWWINDOW) events_->Shown();
          if (*alive && (position->flags & SWP_HIDEWINDOW)) events_->Hidden();
          if (!*alive) return 0;
        }
        return std::nullopt;
      case WM_ACTIVATE:
        if (kind_ == tControlKind::kForm) return ActivateMessage(wparam, lparam);
        return std::nullopt;
      case WM_CLOSE:
        // Closing hides the window; the form decides whether it may.
        if (kind_ == tControlKind::kForm) {
          if (events_->CloseQuery() && *alive) ShowWindow(hwnd_, SW_HIDE);
          return 0;
        }
        return std::nullopt;
      default:
        if (message == kPageMessage && kind_ == tControlKind::kForm) {
          if (page_handler_) page_handler_(IsNextPage(wparam));
          return 0;
        }
        return Reflected(message, wparam, lparam);
    }
  }

  void WindowDestroyed(HWND) override { Detach(); }

  // The notifications and requests that a child window sends its parent, answered by the child's
  // own control (a native group box or panel would keep them).
  std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ERASEBKGND:
        if (!own_class_) return std::nullopt;
        return EraseBackground(reinterpret_cast<HDC>(wparam));
      case WM_PAINT:
        if (!own_class_) return std::nullopt;
        Paint();
        return 0;
      case WM_COMMAND:
        if (lparam != 0) {
          if (Win32Control* child = ControlOf(reinterpret_cast<HWND>(lparam))) {
            child->Notified(HIWORD(wparam));
            return 0;
          }
        }
        return std::nullopt;
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
        if (Win32Control* child = ControlOf(reinterpret_cast<HWND>(lparam))) {
          if (HBRUSH brush = child->AnswerColours(reinterpret_cast<HDC>(wparam))) {
            return reinterpret_cast<LRESULT>(brush);
          }
        }
        return std::nullopt;
      case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        if (Win32Control* child = Registered(static_cast<int>(measure->CtlID))) {
          measure->itemHeight = static_cast<UINT>(child->item_height_);
          return TRUE;
        }
        return std::nullopt;
      }
      case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (Win32Control* child = ControlOf(draw->hwndItem)) {
          child->DrawCheckRow(*draw);
          return TRUE;
        }
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  // Identifier to control, for WM_MEASUREITEM during creation.
  static Win32Control* Registered(int id) {
    // The newest first: the one being created, should an old identifier come round again.
    const auto& registry = Registry();
    for (auto entry = registry.rbegin(); entry != registry.rend(); ++entry) {
      if (entry->first == id) return entry->second;
    }
    return nullptr;
  }

 private:
  static std::vector<std::pair<int, Win32Control*>>& Registry() {
    static std::vector<std::pair<int, Win32Control*>> registry;
    return registry;
  }
  static void Register(int id, Win32Control* control) { Registry().emplace_back(id, control); }
  static void Unregister(int id) {
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [id](const auto& entry) { return entry.first == id; }),
                   registry.end());
  }

  static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* control = reinterpret_cast<Win32Control*>(data);
    if (message == WM_NCDESTROY) {
      RemoveWindowSubclass(window, &SubclassProcedure, 1);
      if (control != nullptr) control->Detach();
      return DefSubclassProc(window, message, wparam, lparam);
    }
    return GuardedCall(
        "control",
        [&] {
          if (auto answer = control->HandleMessage(window, message, wparam, lparam)) {
            return *answer;
          }
          return DefSubclassProc(window, message, wparam, lparam);
        },
        0);
  }

  // Sets the font of this window, and of the child windows at every depth that have none of
  // their own.
  void ApplyFont(HFONT font) {
    if (hwnd_ == nullptr) return;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      Win32Control* control = ControlOf(child);
      if (control != nullptr && !control->has_font_) control->ApplyFont(font);
    }
  }

  // The window no longer reaches this object.
  void Detach() {
    if (hwnd_ == nullptr) return;
    RemovePropW(hwnd_, kControlProperty);
    if (!own_class_) {
      RemoveWindowSubclass(hwnd_, &SubclassProcedure, 1);
    } else {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    }
    Unregister(id_);
    hwnd_ = nullptr;
  }

  LRESULT CallDefault(UINT message, WPARAM wparam, LPARAM lparam) {
    if (own_class_) return DefWindowProcW(hwnd_, message, wparam, lparam);
    return DefSubclassProc(hwnd_, message, wparam, lparam);
  }

  bool IsEditKind() const {
    return kind_ == tControlKind::kEdit || kind_ == tControlKind::kMaskEdit ||
           kind_ == tControlKind::kMemo || kind_ == tControlKind::kHistoryView;
  }
  bool IsListKind() const {
    return hwnd_ != nullptr &&
           (kind_ == tControlKind::kListBox || kind_ == tControlKind::kCheckListBox);
  }

  static std::int32_t ShiftOf(UINT message, LPARAM lparam) {
    std::int32_t shift = MessageShiftState();
    // A system key carries Alt in its context bit, whatever the key state says.
    if ((message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR) &&
        (lparam & (1 << 29)) != 0) {
      shift |= PT_SHIFT_ALT;
    }
    return shift;
  }

  // The characters that TranslateMessage already queued for a key the form consumed.
  void DropQueuedCharacters() {
    MSG pending;
    while (PeekMessageW(&pending, hwnd_, WM_CHAR, WM_DEADCHAR, PM_REMOVE)) {
    }
    while (PeekMessageW(&pending, hwnd_, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE)) {
    }
  }

  std::optional<LRESULT> KeyDownMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const std::shared_ptr<bool> alive = alive_;
    HWND window = hwnd_;
    tKeyEvent down{static_cast<std::uint16_t>(wparam), ShiftOf(message, lparam),
                   (lparam & (1 << 30)) != 0, false};
    const bool consumed = events_->KeyDown(down) || down.Handled;
    if (!*alive) return 0;
    if (consumed) {
      DropQueuedCharacters();
      return 0;
    }
    // Taken: the control does not see the key, its character may still come.
    if (down.Key == 0) return 0;
    const bool modified = (down.Shift & (PT_SHIFT_ALT | PT_SHIFT_CTRL)) != 0;
    if (down.Key == PT_VK_TAB && !modified && !(kind_ == tControlKind::kMemo && want_tabs_)) {
      DropQueuedCharacters();
      MoveFocus((down.Shift & PT_SHIFT_SHIFT) != 0);
      return 0;
    }
    if (down.Key == PT_VK_RETURN && !modified) {
      if (IsListKind() || kind_ == tControlKind::kButton) {
        DropQueuedCharacters();
        if (kind_ == tControlKind::kButton) {
          SendMessageW(window, BM_CLICK, 0, 0);
        } else {
          events_->Click();
        }
        return 0;
      }
    }
    if (down.Key == PT_VK_SPACE && kind_ == tControlKind::kCheckListBox && !modified) {
      const int row = ItemIndex();
      if (row >= 0) {
        DropQueuedCharacters();
        Toggle(row);
        return 0;
      }
    }
    // Alt alone goes no further: no menu mode, no beep.
    if (IsUnusedSystemKey(message, down.Key)) return 0;
    return CallDefault(message, down.Key, lparam);
  }

  std::optional<LRESULT> CharMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto unit = static_cast<wchar_t>(wparam);
    if (message == WM_CHAR && unit < 0x20) {
      // Control characters are keys, not text. Tab, Enter and Esc would make a one-line
      // control beep.
      const bool multi_line = kind_ == tControlKind::kMemo;
      if ((unit == L'\t' && !(multi_line && want_tabs_)) ||
          (unit == L'\r' && !(multi_line && want_returns_)) || unit == 0x1B) {
        return 0;
      }
      return CallDefault(message, wparam, lparam);
    }
    const std::string typed = Utf16ToCp1251Char(unit);
    if (typed == "?" && unit != L'?') {
      // Not in the code page: the forms never hold it.
      return 0;
    }
    tCharEvent event{typed.front(), ShiftOf(message, lparam)};
    const std::shared_ptr<bool> alive = alive_;
    const bool consumed = events_->Char(event);
    // A system character is an accelerator or nothing: it never reaches the control, so
    // nothing beeps.
    if (!*alive || message == WM_SYSCHAR || consumed || event.Char == 0) return 0;
    return CallDefault(message, Widen(std::string_view(&event.Char, 1)).front(), lparam);
  }

  std::optional<LRESULT> MouseMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    tMouseEvent m;
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        m.Kind = tMouseEvent::tKind::kPress;
        pending_reason = tFocusReason::kMouse;
        break;
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        m.Kind = tMouseEvent::tKind::kDoubleClick;
        break;
      default:
        m.Kind = tMouseEvent::tKind::kRelease;
        break;
    }
    m.X = GET_X_LPARAM(lparam);
    m.Y = GET_Y_LPARAM(lparam);
    POINT screen{m.X, m.Y};
    ::ClientToScreen(hwnd_, &screen);
    m.ScreenX = screen.x;
    m.ScreenY = screen.y;
    m.Shift = MessageShiftState();
    if (wparam & MK_LBUTTON) m.Shift |= PT_SHIFT_LEFT_BUTTON;
    if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) {
      m.Shift |= PT_SHIFT_DOUBLE_CLICK;
    }
    const std::shared_ptr<bool> alive = alive_;
    if (events_->Mouse(m) || !*alive) {
      pending_reason = tFocusReason::kOther;
      return 0;
    }
    if (kind_ == tControlKind::kCheckListBox && message == WM_LBUTTONDOWN &&
        m.X < kCheckBoxWidth + 2) {
      const auto hit = SendMessageW(hwnd_, LB_ITEMFROMPOINT, 0, lparam);
      if (HIWORD(hit) == 0) {
        const LRESULT result = CallDefault(message, wparam, lparam);
        Toggle(LOWORD(hit));
        return result;
      }
    }
    if (message == WM_LBUTTONDBLCLK && IsListKind()) {
      const LRESULT result = CallDefault(message, wparam, lparam);
      events_->Click();
      return result;
    }
    return std::nullopt;
  }

  LRESULT ActivateMessage(WPARAM wparam, LPARAM lparam) {
    const std::shared_ptr<bool> alive = alive_;
    if (LOWORD(wparam) == WA_INACTIVE) {
      HWND focused = GetFocus();
      if (focused != nullptr && IsChild(hwnd_, focused)) last_focus_ = focused;
      activation_taker = ControlOf(reinterpret_cast<HWND>(lparam));
      events_->Deactivated();
      activation_taker = nullptr;
      return 0;
    }
    // The dialog manager would put the focus back where it was; no dialog manager runs here.
    if (last_focus_ != nullptr && IsWindow(last_focus_) && IsChild(hwnd_, last_focus_)) {
      pending_reason = tFocusReason::kActiveWindow;
      ::SetFocus(last_focus_);
      pending_reason = tFocusReason::kOther;
    } else {
      ::SetFocus(hwnd_);
    }
    if (*alive) events_->Activated();
    return 0;
  }

  // Tab and Shift+Tab: the next control in the tab order of this control's form.
  void MoveFocus(bool backward) {
    HWND form = GetAncestor(hwnd_, GA_ROOT);
    // From the form itself (no control focused) Tab goes to the first control, Shift+Tab to
    // the last.
    HWND next = nullptr;
    if (hwnd_ != form) {
      next = GetNextDlgTabItem(form, hwnd_, backward ? TRUE : FALSE);
    } else {
      next = GetNextDlgTabItem(form, nullptr, FALSE);
      if (backward && next != nullptr) next = GetNextDlgTabItem(form, next, TRUE);
    }
    if (next == nullptr || next == hwnd_) return;
    pending_reason = backward ? tFocusReason::kBacktab : tFocusReason::kTab;
    ::SetFocus(next);
    pending_reason = tFocusReason::kOther;
  }

  static Win32Control* FormOf(Win32Control* control) {
    if (control == nullptr || control->hwnd_ == nullptr) return nullptr;
    Win32Control* form = ControlOf(GetAncestor(control->hwnd_, GA_ROOT));
    return form != nullptr && form->kind_ == tControlKind::kForm ? form : nullptr;
  }

  // After the focus moved: the form it entered hears of it, and the form it left when another.
  static void NotifyFocusChange(Win32Control* from, Win32Control* to) {
    Win32Control* old_form = FormOf(from);
    Win32Control* new_form = FormOf(to);
    if (new_form != nullptr) new_form->events_->FocusChanged(from, to);
    if (old_form != nullptr && old_form != new_form) {
      old_form->events_->FocusChanged(from, nullptr);
    }
  }

  void Notified(WORD code) {
    if (events_ == nullptr || tearing_down > 0) return;
    switch (kind_) {
      case tControlKind::kEdit:
      case tControlKind::kMaskEdit:
      case tControlKind::kMemo:
        if (code == EN_CHANGE && !setting_) events_->Changed();
        break;
      case tControlKind::kListBox:
      case tControlKind::kCheckListBox:
        if (code == LBN_SELCHANGE && !setting_) events_->SelectionChanged();
        break;
      case tControlKind::kButton:
        if (code == BN_CLICKED) events_->Click();
        break;
      default:
        break;
    }
  }

  COLORREF EffectiveBackground() const {
    if (background_) return *background_;
    if (parent_ != nullptr && own_class_ && kind_ != tControlKind::kForm) {
      return parent_->EffectiveBackground();
    }
    const bool field =
        IsEditKind() || kind_ == tControlKind::kListBox || kind_ == tControlKind::kCheckListBox;
    return GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE);
  }
  COLORREF EffectiveText() const {
    if (hwnd_ != nullptr && !IsEnabled()) {
      return disabled_text_ ? *disabled_text_ : GetSysColor(COLOR_GRAYTEXT);
    }
    return text_ ? *text_ : GetSysColor(COLOR_WINDOWTEXT);
  }

  // The colours of a system control, answered to its parent's colour message. A read-only or
  // disabled edit asks with WM_CTLCOLORSTATIC, whose default is the system's grey face: an edit
  // always answers, so it keeps its field colour as the forms draw it, and the forms' grey text
  // of a read-only field shows.
  HBRUSH AnswerColours(HDC dc) {
    const bool edit = kind_ == tControlKind::kEdit || kind_ == tControlKind::kMaskEdit ||
                      kind_ == tControlKind::kMemo;
    if (!edit && !background_ && !text_ && !disabled_text_) return nullptr;
    return colours_.Answer(dc, EffectiveText(), EffectiveBackground());
  }

  LRESULT EraseBackground(HDC dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    HBRUSH brush = CreateSolidBrush(EffectiveBackground());
    ::FillRect(dc, &client, brush);
    DeleteObject(brush);
    return 1;
  }

  HFONT PaintFont() const {
    if (has_font_) return toolkit_.FontOf(font_);
    for (const Win32Control* c = parent_; c != nullptr; c = c->parent_) {
      if (c->has_font_) return toolkit_.FontOf(c->font_);
    }
    return toolkit_.FontOf(tFont{});
  }
  tFont DesignedFont() const {
    if (has_font_) return font_;
    for (const Win32Control* c = parent_; c != nullptr; c = c->parent_) {
      if (c->has_font_) return c->font_;
    }
    return tFont{};
  }

  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT client;
    GetClientRect(hwnd_, &client);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, EffectiveText());
    HGDIOBJ old_font = SelectObject(dc, PaintFont());
    switch (kind_) {
      case tControlKind::kPanel:
      case tControlKind::kTabSet: {
        Win32Canvas canvas(dc, toolkit_);
        events_->Paint(canvas);
        break;
      }
      case tControlKind::kLabel: {
        // The accelerator is always underlined, not only after Alt.
        const std::wstring text = Widen(caption_);
        const bool lines = caption_.find('\n') != std::string::npos;
        const UINT flags = lines ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        if (DesignedFont().Family == tFont::tFamily::kSymbol) {
          DrawSymbolText(dc, PaintFont(), caption_, &client, flags);
        } else {
          DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, flags);
        }
        break;
      }
      case tControlKind::kGroupBox: {
        const std::wstring text = Widen(caption_);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        RECT frame = client;
        frame.top += extent.cy / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
          RECT caption{8, 0, 8 + extent.cx + 4, extent.cy};
          HBRUSH brush = CreateSolidBrush(EffectiveBackground());
          ::FillRect(dc, &caption, brush);
          DeleteObject(brush);
          caption.left += 2;
          DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption, DT_SINGLELINE);
        }
        break;
      }
      case tControlKind::kImage: {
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
        if (which != nullptr)
          DrawIconEx(dc, 0, 0, LoadIconW(nullptr, which), 32, 32, 0, nullptr, DI_NORMAL);
        break;
      }
      default:
        break;
    }
    SelectObject(dc, old_font);
    EndPaint(hwnd_, &paint);
  }

  void AddRow(std::string_view text) {
    const std::wstring wide = Widen(text);
    SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    checks_.push_back(false);
  }

  void InvalidateItem(int index) {
    RECT row;
    if (IsListKind() && SendMessageW(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&row)) != LB_ERR) {
      InvalidateRect(hwnd_, &row, TRUE);
    }
  }

  void Toggle(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= checks_.size()) return;
    checks_[static_cast<std::size_t>(index)] = !checks_[static_cast<std::size_t>(index)];
    InvalidateItem(index);
    events_->SelectionChanged();
  }

  void DrawCheckRow(const DRAWITEMSTRUCT& draw) {
    if (draw.itemID == static_cast<UINT>(-1)) return;
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    HBRUSH brush =
        CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : EffectiveBackground());
    ::FillRect(draw.hDC, &draw.rcItem, brush);
    DeleteObject(brush);
    const int size = std::min<int>(13, draw.rcItem.bottom - draw.rcItem.top);
    const int top = draw.rcItem.top + (draw.rcItem.bottom - draw.rcItem.top - size) / 2;
    RECT box{draw.rcItem.left + 2, top, draw.rcItem.left + 2 + size, top + size};
    DrawFrameControl(
        draw.hDC, &box, DFC_BUTTON,
        DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(static_cast<int>(draw.itemID)) ? DFCS_CHECKED : 0));
    const std::wstring text = Widen(Item(static_cast<int>(draw.itemID)));
    SetBkMode(draw.hDC, TRANSPARENT);
    SetTextColor(draw.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : EffectiveText());
    std::vector<INT> stops(tab_stops_.begin(), tab_stops_.end());
    TEXTMETRICW metrics{};
    GetTextMetricsW(draw.hDC, &metrics);
    const int text_top =
        draw.rcItem.top + (draw.rcItem.bottom - draw.rcItem.top - metrics.tmHeight) / 2;
    TabbedTextOutW(draw.hDC, draw.rcItem.left + kCheckBoxWidth + 4, text_top, text.c_str(),
                   static_cast<int>(text.size()), static_cast<int>(stops.size()),
                   stops.empty() ? nullptr : stops.data(), draw.rcItem.left + kCheckBoxWidth + 4);
    if (draw.itemState & ODS_FOCUS) DrawFocusRect(draw.hDC, &draw.rcItem);
  }

  // The lines as one RTF text inserted at the end in one message: one layout for the whole
  // listing, however long.
  void AddLines(const std::vector<tTextLine>& lines) {
    if (lines.empty()) return;
    const std::string rtf = LinesRtf(lines);
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const auto end = SendMessageW(hwnd_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
    SETTEXTEX how{ST_SELECTION, CP_ACP};
    SendMessageW(hwnd_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(rtf.c_str()));
  }

  std::string LinesRtf(const std::vector<tTextLine>& lines) const {
    HFONT handle = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    GetObjectW(handle, sizeof font, &font);
    // The rich edit scales what it draws: a bitmap face (MS Sans Serif) comes out squeezed, so
    // the listing takes the scalable face of the same metrics.
    const std::wstring face =
        IsScalable(handle) ? std::wstring(font.lfFaceName) : ScalableSansFace();
    const int pixels = font.lfHeight != 0 ? std::abs(font.lfHeight) : 13;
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
        std::snprintf(buffer, sizeof buffer, "\\cf%d", colour_index(ToColorRef(run.Color)));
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

  Win32Toolkit& toolkit_;
  tControlKind kind_;
  Win32Control* parent_;
  tControlEvents* events_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND hwnd_ = nullptr;
  int id_ = 0;
  bool own_class_ = false;
  std::string name_;
  std::string caption_;
  tFont font_;
  bool has_font_ = false;
  std::optional<COLORREF> background_;
  std::optional<COLORREF> text_;
  std::optional<COLORREF> disabled_text_;
  ControlColours colours_;
  bool setting_ = false;
  bool want_tabs_ = false;
  bool want_returns_ = true;
  bool disabled_by_program_ = false;
  int item_height_ = 16;
  std::vector<bool> checks_;
  std::vector<int> tab_stops_;
  tIcon icon_ = tIcon::kNone;
  HWND last_focus_ = nullptr;
  std::function<void(bool)> page_handler_;
};

Win32Control* ControlOf(HWND window) {
  if (window == nullptr) return nullptr;
  return static_cast<Win32Control*>(GetPropW(window, kControlProperty));
}

}  // namespace

std::unique_ptr<tNativeControl> CreateNativeControl(Win32Toolkit& toolkit, tControlKind kind,
                                                    tNativeControl* parent,
                                                    tControlEvents* events) {
  auto* parent_control = dynamic_cast<Win32Control*>(parent);
  auto control = std::make_unique<Win32Control>(toolkit, kind, parent_control, events);
  control->CreateWindowOf();
  return control;
}

void DestroyQuietly(const std::vector<HWND>& windows) {
  ++tearing_down;
  for (HWND window : windows) {
    if (IsWindow(window)) DestroyWindow(window);
  }
  --tearing_down;
}

void SetPageHandler(tNativeControl* form, std::function<void(bool next)> handler) {
  if (auto* control = dynamic_cast<Win32Control*>(form)) {
    control->SetPageHandler(std::move(handler));
  }
}

tNativeControl* ActivationTaker() {
  return activation_taker;
}

tNativeControl* ControlOfWindow(HWND window) {
  return ControlOf(window);
}

HWND WindowOf(tNativeControl* control) {
  auto* win32 = dynamic_cast<Win32Control*>(control);
  return win32 != nullptr ? win32->Window() : nullptr;
}

}  // namespace transit::win32
