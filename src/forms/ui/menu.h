// A popup menu of commands with shortcuts. The form that shows it (TForm::SetPopupMenu) matches
// the shortcuts of its enabled, visible items before any other key handling, whichever control
// has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/keys.h"
#include "forms/toolkit.h"

namespace transit::ui {

// The shortcut's text as a menu shows it: "Ins", "Del", "Ctrl+PgUp", "F5".
std::string ShortCutText(const tShortCut& shortcut);

class TMenuItem {
 public:
  TMenuItem(std::string_view name, std::string_view caption, tShortCut shortcut = {});

  const std::string& Name() const { return name_; }
  // CP1251; "-" makes a separator.
  void SetCaption(std::string_view caption) { caption_ = caption; }
  const std::string& Caption() const { return caption_; }
  bool IsSeparator() const { return caption_ == "-"; }
  void SetShortCut(tShortCut shortcut) { shortcut_ = shortcut; }
  const tShortCut& ShortCut() const { return shortcut_; }
  std::string ShortCutText() const { return ui::ShortCutText(shortcut_); }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool Visible() const { return visible_; }
  // Runs OnClick when the item is enabled.
  void Click();

  std::function<void()> OnClick;

 private:
  std::string name_;
  std::string caption_;
  tShortCut shortcut_;
  bool enabled_ = true;
  bool visible_ = true;
};

class TPopupMenu {
 public:
  TPopupMenu() = default;
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  // Appends an item (owned by the menu); a caption "-" makes a separator.
  TMenuItem* Add(std::string_view name, std::string_view caption, tShortCut shortcut = {});
  TMenuItem* AddSeparator(std::string_view name) { return Add(name, "-"); }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Item(int index) const { return items_.at(index).get(); }
  TMenuItem* Find(std::string_view name) const;
  // The enabled, visible item whose shortcut is this key with exactly these modifiers
  // (PT_SHIFT_SHIFT, _ALT, _CTRL; other flags are ignored), or nullptr.
  TMenuItem* FindShortcut(std::uint16_t key, std::int32_t shift) const;

  // Runs OnPopup, shows the visible items at a screen point (through the toolkit), waits for the
  // operator and clicks the chosen item. Answers the chosen item, or nullptr.
  TMenuItem* Popup(tPoint screen);

  // Runs before the menu opens.
  std::function<void()> OnPopup;

 private:
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

}  // namespace transit::ui
