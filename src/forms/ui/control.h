// The forms' own controls, written once over the toolkit seam (forms/toolkit.h): a control owns
// its native control and is the receiver of its events; a windowed control owns its children.
// Texts are CP1251. No toolkit type appears here.
//
//   ui::TForm form("fmProbe", {0, 0, 400, 300});
//   auto* header = form.Add<ui::TPanel>("pnlHeader", {0, 0, 400, 40});
//   auto* edit = header->Add<ui::TEdit>("edHeader", {10, 10, 120, 20});
//   edit->OnKeyPress = [](char& ch) { if (ch == ' ') ch = 0; };
//   form.Find<ui::TEdit>("edHeader") == edit;
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/keys.h"
#include "forms/toolkit.h"

namespace transit::ui {

class TForm;
class TWinControl;

// What a control is created with; only TWinControl::Add makes one, so every child has its owner.
class tCreate {
 public:
  TWinControl* Parent() const { return parent_; }
  std::string_view Name() const { return name_; }
  const tRect& Bounds() const { return bounds_; }

 private:
  friend class TWinControl;
  tCreate(TWinControl* parent, std::string_view name, const tRect& bounds)
      : parent_(parent), name_(name), bounds_(bounds) {}
  TWinControl* parent_;
  std::string_view name_;
  tRect bounds_;
};

// One control on a form. The native control is created with it and destroyed with it; its events
// come here first. A control is created through its parent's Add and destroyed with its parent
// (or by TWinControl::Delete).
class TControl : public tControlEvents {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // ---- identity
  // The designed name ("edSourceCode"); the tests find controls by it.
  const std::string& Name() const { return name_; }
  tControlKind Kind() const { return kind_; }
  TWinControl* Parent() const { return parent_; }
  // The form the control is on (itself for a form); nullptr only while a form is built.
  TForm* Form() const;
  tNativeControl* Native() const { return native_.get(); }
  // A windowed control can take the focus and holds a place in the tab order; labels and
  // images are not windowed.
  virtual bool IsWindowed() const { return true; }
  // The caption searched for an accelerator ("&" and the letter): a label's, a button's, a
  // group box's; empty for other controls.
  virtual std::string AcceleratorCaption() const { return {}; }

  // ---- geometry, in the parent's client coordinates (a form's in screen coordinates)
  const tRect& Bounds() const { return bounds_; }
  void SetBounds(const tRect& bounds);
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width; }
  int Height() const { return bounds_.Height; }
  // (0, 0, Width, Height).
  tRect ClientRect() const { return {0, 0, bounds_.Width, bounds_.Height}; }
  tPoint ClientToScreen(tPoint point) const;
  // The client rectangle in screen coordinates.
  tRect ScreenBounds() const;

  // ---- state
  // The control's own flag; Showing() also asks the parents (a page that is not the active one
  // is not showing, nor anything on it).
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  bool Showing() const;
  // The control's own flag; EnabledInTree() also asks the parents (a disabled page disables
  // every control on it).
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  bool EnabledInTree() const;

  // ---- look
  // A control without a font of its own uses its parent's (a form without one uses the
  // toolkit's default, as the native control does).
  void SetFont(const tFont& font);
  tFont Font() const;
  bool HasOwnFont() const { return font_.has_value(); }
  // The background colour; a control without one shows its parent's.
  void SetColor(tColor color);
  std::optional<tColor> Color() const { return color_; }
  // The text colour; `disabled_too` keeps it when the control is disabled.
  void SetTextColor(tColor color, bool disabled_too = false);
  tColor TextColor() const { return text_color_.value_or(colors::kBlack); }
  void Invalidate();

  // ---- text: an edit's or memo's text, a caption ("&" marks an accelerator), a form's title
  virtual void SetText(std::string_view text);
  virtual std::string Text() const;

  // ---- tab order and focus
  void SetTabStop(bool tab_stop);
  bool TabStop() const { return tab_stop_; }
  // The place among the windowed siblings in the tab order (0 first).
  void SetTabOrder(int index);
  int TabOrder() const;
  bool Focused() const;
  void SetFocus(tFocusReason reason = tFocusReason::kOther);
  // Shown and enabled, the parents included.
  bool CanFocus() const;

  // ---- hooks
  // Key-down, after the form's shortcuts, key preview and dialog keys: setting `key` to 0
  // keeps the key from the native control (its character still reaches OnKeyPress).
  std::function<void(std::uint16_t& key, std::int32_t shift)> OnKeyDown;
  // The typed CP1251 character; setting it to 0 types nothing.
  std::function<void(char& ch)> OnKeyPress;
  // The control got the focus; lost it.
  std::function<void()> OnEnter;
  std::function<void()> OnExit;
  // The operator changed the text (not raised by SetText), or a list's row, or a tab.
  std::function<void()> OnChange;
  // A button pressed, a list row chosen (Enter, double click).
  std::function<void()> OnClick;
  // A mouse event on the control; answer true to keep it from the native control.
  std::function<bool(const tMouseEvent& event)> OnMouse;

 protected:
  TControl(const tCreate& create, tControlKind kind);
  // A form: a top-level window.
  TControl(std::string_view name, const tRect& bounds, tControlKind kind);

  // Whether the control types this dialog key itself (a memo taking Tab or Enter).
  virtual bool WantsDialogKey(bool /*tab*/) const { return false; }

  // ---- tControlEvents: a control hands keys to its form first.
  bool KeyDown(tKeyEvent& event) override;
  bool KeyUp(tKeyEvent& event) override;
  bool Char(tCharEvent& event) override;
  void FocusIn(tFocusReason reason) override;
  void FocusOut(tFocusReason reason) override;
  bool Mouse(const tMouseEvent& event) override;
  void Changed() override;
  void Click() override;
  void SelectionChanged() override;

  // The own parts of the key path, after the form's: the hooks. Derived controls extend them.
  virtual bool ControlKeyDown(tKeyEvent& event);
  virtual bool ControlChar(tCharEvent& event);

 private:
  friend class TWinControl;
  friend class TForm;

  void CreateNative(tNativeControl* parent);
  // Visible, and so are its parents up to the form (and a page is its area's active one).
  bool VisibleInForm() const;

  std::string name_;
  tControlKind kind_;
  TWinControl* parent_ = nullptr;
  std::unique_ptr<tNativeControl> native_;
  tRect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  bool tab_stop_ = false;
  std::optional<tFont> font_;
  std::optional<tColor> color_;
  std::optional<tColor> text_color_;
};

// A control with children. It owns them: they are destroyed before it, in reverse order of
// creation.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  // Creates a child of kind T (a class with a constructor from tCreate) in this control, with a
  // designed name and bounds in this control's client coordinates.
  template <class T>
  T* Add(std::string_view name, const tRect& bounds) {
    auto child = std::make_unique<T>(tCreate(this, name, bounds));
    T* raw = child.get();
    Adopt(std::move(child));
    return raw;
  }
  // Destroys a child of this control (and its subtree).
  void Delete(TControl* child);

  int ControlCount() const { return static_cast<int>(children_.size()); }
  // The children in creation order.
  TControl* Control(int index) const { return children_.at(index).get(); }
  // The whole subtree, depth first in each parent's child order, without this control.
  std::vector<TControl*> AllControls() const;
  // The control of that designed name in the subtree (this control included), or nullptr.
  TControl* FindControl(std::string_view name);
  template <class T>
  T* Find(std::string_view name) {
    return dynamic_cast<T*>(FindControl(name));
  }

 protected:
  using TControl::TControl;
  // Destroys every child now (a form does it first thing in its destructor, while it can
  // still be told of them).
  void DestroyChildren();

 private:
  friend class TControl;
  friend std::vector<TControl*> TabOrderList(const TWinControl* parent);
  friend void SetTabOrder(TControl* control, int index);
  void Adopt(std::unique_ptr<TControl> child);

  std::vector<std::unique_ptr<TControl>> children_;
  // Explicit tab order: fixed once SetTabOrder was used in this parent.
  std::vector<TControl*> tab_order_;
};

// ---- tab order

// The windowed children of `parent` in tab order: creation order until SetTabOrder places one,
// after which the order is fixed (controls added later come last). Labels and images are not
// in it.
std::vector<TControl*> TabOrderList(const TWinControl* parent);
void SetTabOrder(TControl* control, int index);
// A windowed control whose tab stop is on.
bool IsTabStop(const TControl* control);
// Shown and enabled, its parents included.
bool CanFocus(const TControl* control);

// ---- scaling and fonts

// a × b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);
// The primary screen's rectangle.
tRect ScreenRect();
// Scales a control and its subtree by m : d: positions (not the root's), sizes and the fonts
// set on the controls themselves.
void ScaleControls(TControl* root, int m, int d);
// The designed "MS Sans Serif" font of `pixels` height.
tFont SansFont(int pixels, bool bold = false);

}  // namespace transit::ui
