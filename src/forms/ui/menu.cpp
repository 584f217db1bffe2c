/*
 * Gives menu shortcuts their display text and runs the popup menu: item lookup by name, shortcut
 * matching for the form's key handling, and showing the menu through the toolkit. Popup builds one
 * row per visible item, labelled with ShortCutText, and maps the toolkit's answer back to the item
 * it then clicks.
 */
#include "forms/ui/menu.h"

#include <utility>

namespace transit::ui {

namespace {

// Letters and digits come back as the key code taken as one character, and F1 to F24 by their
// offset (PT_VK_F1 + 4 gives "F5"). Any other unnamed key gives an empty string.
std::string KeyName(std::uint16_t key) {
  switch (key) {
    case PT_VK_BACK:
      return "BkSp";
    case PT_VK_TAB:
      return "Tab";
    case PT_VK_RETURN:
      return "Enter";
    case PT_VK_ESCAPE:
      return "Esc";
    case PT_VK_SPACE:
      return "Space";
    case PT_VK_PRIOR:
      return "PgUp";
    case PT_VK_NEXT:
      return "PgDn";
    case PT_VK_END:
      return "End";
    case PT_VK_HOME:
      return "Home";
    case PT_VK_LEFT:
      return "Left";
    case PT_VK_UP:
      return "Up";
    case PT_VK_RIGHT:
      return "Right";
    case PT_VK_DOWN:
      return "Down";
    case PT_VK_INSERT:
      return "Ins";
    case PT_VK_DELETE:
      return "Del";
    case PT_VK_PAUSE:
      return "Pause";
    default:
      break;
  }
  if (key >= PT_VK_F1 && key <= PT_VK_F24) return "F" + std::to_string(key - PT_VK_F1 + 1);
  if ((key >= PT_VK_A && key < PT_VK_A + 26) || (key >= PT_VK_0 && key < PT_VK_0 + 10)) {
    return std::string(1, static_cast<char>(key));
  }
  return {};
}

// FindShortcut masks both sides with these bits, so other flags in `shift`, such as mouse buttons,
// do not stop a match.
constexpr std::int32_t kModifiers = PT_SHIFT_SHIFT | PT_SHIFT_ALT | PT_SHIFT_CTRL;

}  // namespace

std::string ShortCutText(const tShortCut& shortcut) {
  std::string name = KeyName(shortcut.Key);
  // A key without a name empties the whole text, modifiers included, so the menu shows no
  // shortcut.
  if (name.empty()) return {};
  std::string text;
  // The prefixes go Shift, Ctrl, Alt: Ctrl with PgUp gives "Ctrl+PgUp", and Shift and Ctrl with F5
  // give "Shift+Ctrl+F5".
  if (shortcut.Shift & PT_SHIFT_SHIFT) text += "Shift+";
  if (shortcut.Shift & PT_SHIFT_CTRL) text += "Ctrl+";
  if (shortcut.Shift & PT_SHIFT_ALT) text += "Alt+";
  return text + name;
}

// ---- TMenuItem

TMenuItem::TMenuItem(std::string_view name, std::string_view caption, tShortCut shortcut)
    : name_(name), caption_(caption), shortcut_(shortcut) {}

void TMenuItem::Click() {
  // A disabled item, a separator or an item without a command does nothing.
  if (!enabled_ || IsSeparator() || !OnClick) return;
  // A copy: the command may change the menu.
  const std::function<void()> on_click = OnClick;
  on_click();
}

// ---- TPopupMenu

TMenuItem* TPopupMenu::Add(std::string_view name, std::string_view caption, tShortCut shortcut) {
  items_.push_back(std::make_unique<TMenuItem>(name, caption, shortcut));
  return items_.back().get();
}

TMenuItem* TPopupMenu::Find(std::string_view name) const {
  for (const auto& item : items_) {
    if (item->Name() == name) return item.get();
  }
  return nullptr;
}

TMenuItem* TPopupMenu::FindShortcut(std::uint16_t key, std::int32_t shift) const {
  // A zero key matches nothing, so an item whose shortcut key is 0 is never found. When two items
  // share a shortcut, the first in list order wins.
  if (key == 0) return nullptr;
  for (const auto& item : items_) {
    if (item->IsSeparator() || !item->Enabled() || !item->Visible()) continue;
    const tShortCut& s = item->ShortCut();
    if (s.Key == key && (shift & kModifiers) == (s.Shift & kModifiers)) return item.get();
  }
  return nullptr;
}

TMenuItem* TPopupMenu::Popup(tPoint screen) {
  if (OnPopup) OnPopup();
  std::vector<tMenuRow> rows;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TMenuItem& item = *items_[i];
    if (!item.Visible()) continue;
    tMenuRow row;
    if (item.IsSeparator()) {
      row.Separator = true;
    } else {
      // The id is the item's position plus one, counted over all items, including hidden ones.
      // With the third item hidden, choosing the fourth still answers 4, which maps back to
      // items_[3].
      row.Id = static_cast<int>(i) + 1;
      row.Caption = item.Caption();
      row.ShortCut = item.ShortCutText();
      row.Enabled = item.Enabled();
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return nullptr;
  const int chosen = Toolkit().PopupMenu(rows, screen);
  // An answer of 0 or below, or past the items, clicks nothing. A chosen item is returned even
  // when Click did nothing because it is disabled.
  if (chosen <= 0 || chosen > static_cast<int>(items_.size())) return nullptr;
  TMenuItem* item = items_[static_cast<std::size_t>(chosen) - 1].get();
  item->Click();
  return item;
}

}  // namespace transit::ui
