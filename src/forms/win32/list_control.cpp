/*
 * Wraps a system list box, either as a plain list or, for the check-list kind, as an owner-drawn
 * list whose marks live in checks_, one entry per row, kept in step by AddRow, DeleteItem and
 * SetItems. Selection changes reach events_ from LBN_SELCHANGE, from SetItemIndex and from
 * toggling a box, but not while setting_ is raised by SetItems and AddItem. Enter and a double
 * click report a click, the space bar and a press on a box toggle a mark, and DrawItem paints each
 * check-list row's box and tabbed text.
 */
#include "forms/win32/control_kinds.h"

#include <commctrl.h>

#include <algorithm>

namespace transit::win32 {
namespace {

// Pixels reserved at a row's left for its box: presses with x below 18 hit it, and the text starts
// 20 pixels in.
constexpr int kCheckBoxWidth = 16;

}  // namespace

HWND ListControl::CreateNative(HWND parent_window) {
  // LBS_NOINTEGRALHEIGHT keeps the height that is given rather than a whole number of rows;
  // LBS_NOTIFY makes the box send LBN_SELCHANGE, which Notified reports.
  constexpr DWORD kList =
      WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
  if (kind_ == tControlKind::kCheckListBox) {
    // The row height is answered through WM_MEASUREITEM during this call.
    return CreateSystemControl(parent_window, WC_LISTBOXW, kList | LBS_OWNERDRAWFIXED);
  }
  HWND list = CreateSystemControl(parent_window, WC_LISTBOXW, kList | LBS_USETABSTOPS);
  if (list != nullptr) SendMessageW(list, LB_SETITEMHEIGHT, 0, item_height_);
  return list;
}

void ListControl::SetItems(const std::vector<std::string>& items) {
  if (!IsList()) return;
  // Raised for the whole refill, so that notifications sent meanwhile are not reported as
  // selection changes.
  setting_ = true;
  SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
  checks_.clear();
  for (const std::string& item : items) AddRow(item);
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  setting_ = false;
}

void ListControl::AddItem(std::string_view item) {
  if (!IsList()) return;
  setting_ = true;
  AddRow(item);
  setting_ = false;
}

void ListControl::DeleteItem(int index) {
  if (!IsList() || index < 0 || index >= ItemCount()) return;
  SendMessageW(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  // The mark at the same index goes too, so later marks stay with their rows.
  if (static_cast<std::size_t>(index) < checks_.size()) checks_.erase(checks_.begin() + index);
}

int ListControl::ItemCount() const {
  if (!IsList()) return 0;
  return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0));
}

std::string ListControl::Item(int index) const {
  if (!IsList() || index < 0 || index >= ItemCount()) return {};
  const auto length = SendMessageW(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // LB_GETTEXTLEN answers a negative LB_ERR for a bad index; the buffer has one extra unit for the
  // terminator, which is cut off afterwards.
  if (length < 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(hwnd_, LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return Narrow(text);
}

void ListControl::SetItemIndex(int index) {
  if (!IsList()) return;
  const int before = ItemIndex();
  // Any negative index clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so the owner is
  // told here, and only when the index changed.
  SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index < 0 ? -1 : index), 0);
  // Choosing a row by program tells the control's owner too, as the operator's choice would.
  if (ItemIndex() != before && !setting_ && events_ != nullptr) events_->SelectionChanged();
}

int ListControl::ItemIndex() const {
  if (!IsList()) return -1;
  const auto index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void ListControl::SetItemHeight(int pixels) {
  item_height_ = std::max(pixels, 1);
  if (IsList()) SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, item_height_);
}

void ListControl::SetChecked(int index, bool checked) {
  if (index < 0 || static_cast<std::size_t>(index) >= checks_.size()) return;
  checks_[static_cast<std::size_t>(index)] = checked;
  InvalidateItem(index);
}

bool ListControl::Checked(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < checks_.size() &&
         checks_[static_cast<std::size_t>(index)];
}

void ListControl::SetTabStops(const std::vector<int>& stops) {
  tab_stops_ = stops;
  // The stops are kept in pixels in every case; a check list uses them as they are in DrawItem.
  if (!IsList() || stops.empty() || kind_ == tControlKind::kCheckListBox) return;
  // A list box takes its tab stops in dialog units of its font: four to a mean character.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  const int mean = std::max<int>(metrics.tmAveCharWidth, 1);
  std::vector<INT> units;
  // With an average width of 7 pixels, a stop at 70 pixels becomes MulDiv(70, 4, 7) = 40 units.
  for (const int pixels : stops) units.push_back(MulDiv(pixels, 4, mean));
  SendMessageW(hwnd_, LB_SETTABSTOPS, units.size(), reinterpret_cast<LPARAM>(units.data()));
}

int ListControl::ItemAt(tPoint point) const {
  if (!IsList()) return -1;
  const auto hit = SendMessageW(hwnd_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.X, point.Y));
  // The answer is the nearest row: the point must lie on it.
  const int index = LOWORD(hit);
  RECT row{};
  if (index >= ItemCount() || SendMessageW(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                           reinterpret_cast<LPARAM>(&row)) == LB_ERR) {
    return -1;
  }
  return PtInRect(&row, POINT{point.X, point.Y}) ? index : -1;
}

// Enter chooses the row; the space bar toggles a check list's current row.
std::optional<LRESULT> ListControl::KindKey(const tKeyEvent& down, bool modified) {
  if (modified) return std::nullopt;
  if (down.Key == PT_VK_RETURN) {
    DropQueuedCharacters();
    events_->Click();
    return 0;
  }
  // Without a current row, the space bar falls through to the list box's own handling.
  if (down.Key == PT_VK_SPACE && kind_ == tControlKind::kCheckListBox) {
    const int row = ItemIndex();
    if (row >= 0) {
      DropQueuedCharacters();
      Toggle(row);
      return 0;
    }
  }
  return std::nullopt;
}

// A click on a row's box toggles it; a double click chooses the row.
std::optional<LRESULT> ListControl::KindMouse(UINT message, WPARAM wparam, LPARAM lparam,
                                              const tMouseEvent& event) {
  if (kind_ == tControlKind::kCheckListBox && message == WM_LBUTTONDOWN &&
      event.X < kCheckBoxWidth + 2) {
    const auto hit = SendMessageW(hwnd_, LB_ITEMFROMPOINT, 0, lparam);
    // A zero high word means the point is inside the client area; an index past the last row is
    // ignored by Toggle.
    if (HIWORD(hit) == 0) {
      // The list box handles the press first, so the row becomes current before its mark flips.
      const LRESULT result = CallDefault(message, wparam, lparam);
      Toggle(LOWORD(hit));
      return result;
    }
  }
  if (message == WM_LBUTTONDBLCLK) {
    const LRESULT result = CallDefault(message, wparam, lparam);
    events_->Click();
    return result;
  }
  return std::nullopt;
}

void ListControl::Notified(WORD code) {
  if (code == LBN_SELCHANGE && !setting_) events_->SelectionChanged();
}

void ListControl::AddRow(std::string_view text) {
  const std::wstring wide = Widen(text);
  SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // Each new row starts unchecked. LB_ADDSTRING appends it because the list has no LBS_SORT, which
  // keeps checks_ aligned.
  checks_.push_back(false);
}

void ListControl::InvalidateItem(int index) {
  RECT row;
  if (IsList() && SendMessageW(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(&row)) != LB_ERR) {
    InvalidateRect(hwnd_, &row, TRUE);
  }
}

void ListControl::Toggle(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= checks_.size()) return;
  checks_[static_cast<std::size_t>(index)] = !checks_[static_cast<std::size_t>(index)];
  InvalidateItem(index);
  // A toggle is reported as a selection change, whether it came from a click or from the space
  // bar.
  events_->SelectionChanged();
}

void ListControl::DrawItem(const DRAWITEMSTRUCT& draw) {
  // An item id of -1 arrives when the list is empty; there is no row to paint.
  if (draw.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  HBRUSH brush = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : EffectiveBackground());
  ::FillRect(draw.hDC, &draw.rcItem, brush);
  DeleteObject(brush);
  // The box is 13 pixels square, or the row's height if that is smaller, and is centred: in a
  // 17-pixel row it starts 2 pixels down.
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
  // The last argument is the origin for the tab stops, so each stop counts from the text's left
  // edge, not the row's.
  TabbedTextOutW(draw.hDC, draw.rcItem.left + kCheckBoxWidth + 4, text_top, text.c_str(),
                 static_cast<int>(text.size()), static_cast<int>(stops.size()),
                 stops.empty() ? nullptr : stops.data(), draw.rcItem.left + kCheckBoxWidth + 4);
  if (draw.itemState & ODS_FOCUS) DrawFocusRect(draw.hDC, &draw.rcItem);
}

}  // namespace transit::win32
