#include "forms/win32/control_kinds.h"

#include <commctrl.h>

namespace transit::win32 {

// ---- text fields

void TextFieldControl::SetReadOnly(bool read_only) {
  if (hwnd_ != nullptr) SendMessageW(hwnd_, EM_SETREADONLY, read_only, 0);
}

void TextFieldControl::SetSelection(int start, int length) {
  ApplyPendingText();
  if (hwnd_ != nullptr) {
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start + length));
  }
}

std::pair<DWORD, DWORD> TextFieldControl::Selection() const {
  DWORD start = 0;
  DWORD end = 0;
  // A text kept out of sight counts as set, with the caret where the system puts it.
  const_cast<TextFieldControl*>(this)->ApplyPendingText();
  if (hwnd_ != nullptr) {
    SendMessageW(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  }
  return {start, end};
}

int TextFieldControl::SelStart() const {
  return static_cast<int>(Selection().first);
}

int TextFieldControl::SelLength() const {
  const auto [start, end] = Selection();
  return static_cast<int>(end - start);
}

void TextFieldControl::ScrollToEnd() {
  ApplyPendingText();
  if (hwnd_ != nullptr) SendMessageW(hwnd_, WM_VSCROLL, SB_BOTTOM, 0);
}

// ---- edits and memos

HWND EditControl::CreateNative(HWND parent_window) {
  if (kind_ == tControlKind::kMemo) {
    return CreateSystemControl(
        parent_window, WC_EDITW,
        WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
  }
  return CreateSystemControl(parent_window, WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER);
}

// A one-line edit given a text has its caret at the end, where the operator goes on typing, as
// the forms expect of every toolkit (the system's edit would put it at the start); a memo keeps
// the system's caret at the start. An edit without the focus moves it there on entry, so that
// until then it shows the start of a text wider than itself.
void EditControl::SetText(std::string_view text) {
  TextFieldControl::SetText(text);
  if (hwnd_ == nullptr || kind_ == tControlKind::kMemo) return;
  caret_to_end_ = GetFocus() != hwnd_;
  if (!caret_to_end_) {
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd_));
    SendMessageW(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
  }
}

void EditControl::SetSelection(int start, int length) {
  caret_to_end_ = false;
  TextFieldControl::SetSelection(start, length);
}

std::optional<LRESULT> EditControl::KindMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFOCUS && caret_to_end_) {
    caret_to_end_ = false;
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd_));
    SendMessageW(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
  }
  return TextFieldControl::KindMessage(message, wparam, lparam);
}

std::string EditControl::Text() const {
  std::string text = NativeText();
  return kind_ == tControlKind::kMemo ? WithoutCr(std::move(text)) : text;
}

std::wstring EditControl::WindowTextOf(std::string_view text) const {
  return kind_ == tControlKind::kMemo ? WithCrLf(Widen(text)) : Widen(text);
}

void EditControl::SetWantKeys(bool tabs, bool returns) {
  want_tabs_ = tabs;
  want_returns_ = returns;
}

void EditControl::Notified(WORD code) {
  if (code == EN_CHANGE && !setting_) events_->Changed();
}

// ---- buttons

HWND PushButton::CreateNative(HWND parent_window) {
  return CreateSystemControl(parent_window, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON);
}

void PushButton::SetDefault(bool is_default) {
  if (hwnd_ != nullptr) {
    SendMessageW(hwnd_, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

std::optional<LRESULT> PushButton::KindKey(const tKeyEvent& down, bool modified) {
  if (down.Key != PT_VK_RETURN || modified) return std::nullopt;
  DropQueuedCharacters();
  SendMessageW(hwnd_, BM_CLICK, 0, 0);
  return 0;
}

void PushButton::Notified(WORD code) {
  if (code == BN_CLICKED) events_->Click();
}

}  // namespace transit::win32
