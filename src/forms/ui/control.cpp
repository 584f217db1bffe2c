/*
 * Builds the control tree over the toolkit seam. Each TControl creates its native peer when it is
 * constructed and receives that peer's events, passing keys to its form's preview before its own
 * hooks. TWinControl owns its children through unique_ptr and keeps an optional explicit tab
 * order, which TabOrderList merges with creation order. Visibility, enabling and font are resolved
 * by walking the parent pointers up to the root. On destruction, each child leaves its parent's
 * tab order and tells the form to forget it. A parent destroys its children before itself, so
 * those pointers are still valid when a child uses them.
 */
#include "forms/ui/control.h"

#include <algorithm>
#include <utility>

#include "forms/ui/form.h"
#include "forms/ui/panels.h"

namespace transit::ui {

namespace {

// The kinds the operator types into or picks from: tab stops from the start.
bool TabStopKind(tControlKind kind) {
  // Every other kind starts without a tab stop; SetTabStop can change any control's setting later.
  switch (kind) {
    case tControlKind::kEdit:
    case tControlKind::kMaskEdit:
    case tControlKind::kListBox:
    case tControlKind::kCheckListBox:
    case tControlKind::kMemo:
    case tControlKind::kHistoryView:
    case tControlKind::kButton:
      return true;
    default:
      return false;
  }
}

// The kinds with a context menu of their own.
bool OwnContextMenu(tControlKind kind) {
  // Controls of every other kind pass a right-click to the form's menu; see Mouse.
  return kind == tControlKind::kEdit || kind == tControlKind::kMaskEdit ||
         kind == tControlKind::kMemo || kind == tControlKind::kHistoryView;
}

}  // namespace

// ---- TControl

TControl::TControl(const tCreate& create, tControlKind kind)
    : name_(create.Name()),
      kind_(kind),
      parent_(create.Parent()),
      bounds_(create.Bounds()),
      tab_stop_(TabStopKind(kind)) {
  // The native is parented to the parent's native, which already exists because a parent builds
  // its children through Add.
  CreateNative(parent_ != nullptr ? parent_->Native() : nullptr);
  // A page area shows only its active page; the others stay as it left them.
  if (parent_ != nullptr && parent_->Kind() != tControlKind::kPageArea) native_->SetVisible(true);
}

// A form has no parent and starts with its visible flag off.
TControl::TControl(std::string_view name, const tRect& bounds, tControlKind kind)
    : name_(name), kind_(kind), bounds_(bounds), visible_(false), tab_stop_(TabStopKind(kind)) {
  CreateNative(nullptr);
}

// A form has no parent and skips this block. For a child, the parent chain is still intact here,
// so Form() can still reach the form and the form can drop its pointer to this control.
TControl::~TControl() {
  if (parent_ != nullptr) {
    std::erase(parent_->tab_order_, this);
    if (TForm* form = Form()) form->Forget(this);
  }
}

void TControl::CreateNative(tNativeControl* parent) {
  native_ = Toolkit().Create(kind_, parent, this);
  native_->SetName(name_);
  native_->SetGeometry(bounds_);
}

// Returns nullptr when the root of the chain is not a form.
TForm* TControl::Form() const {
  const TControl* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  // Only a form is made without a parent.
  return top->kind_ == tControlKind::kForm ? static_cast<TForm*>(const_cast<TControl*>(top))
                                           : nullptr;
}

void TControl::SetBounds(const tRect& bounds) {
  bounds_ = bounds;
  native_->SetGeometry(bounds);
}

tPoint TControl::ClientToScreen(tPoint point) const {
  return native_->ClientToScreen(point);
}

// The origin comes from the native's mapping, and the size from the stored bounds.
tRect TControl::ScreenBounds() const {
  const tPoint origin = ClientToScreen({0, 0});
  return {origin.X, origin.Y, bounds_.Width, bounds_.Height};
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  native_->SetVisible(visible);
}

// The root counts as visible whatever its own flag says, because Showing checks the form's
// IsVisible separately. A page that is not its area's active page returns false, and so does every
// control beneath it.
bool TControl::VisibleInForm() const {
  if (parent_ == nullptr) return true;
  if (!visible_) return false;
  if (const auto* area = dynamic_cast<const TPageArea*>(parent_)) {
    if (area->ActivePage() != this) return false;
  }
  return parent_->VisibleInForm();
}

bool TControl::Showing() const {
  const TForm* form = Form();
  return VisibleInForm() && form != nullptr && form->IsVisible();
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  native_->SetEnabled(enabled);
}

// The walk includes the form, so a disabled form makes every control in it report disabled.
bool TControl::EnabledInTree() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetFont(const tFont& font) {
  font_ = font;
  native_->SetFont(font);
}

// The nearest font set on this control or a parent wins. If none is set, a default-constructed
// tFont is returned.
tFont TControl::Font() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (c->font_) return *c->font_;
  }
  return tFont{};
}

void TControl::SetColor(tColor color) {
  color_ = color;
  native_->SetColor(tColorRole::kBackground, color);
  native_->Invalidate();
}

void TControl::SetTextColor(tColor color, bool disabled_too) {
  text_color_ = color;
  native_->SetColor(tColorRole::kText, color);
  if (disabled_too) native_->SetColor(tColorRole::kDisabledText, color);
  native_->Invalidate();
}

void TControl::Invalidate() {
  native_->Invalidate();
}

void TControl::SetText(std::string_view text) {
  native_->SetText(text);
}

std::string TControl::Text() const {
  return native_->Text();
}

void TControl::SetTabStop(bool tab_stop) {
  tab_stop_ = tab_stop;
  native_->SetTabStop(tab_stop);
}

void TControl::SetTabOrder(int index) {
  ui::SetTabOrder(this, index);
}

// Gives -1 for labels and images, because TabOrderList only holds windowed controls, and 0 for a
// form.
int TControl::TabOrder() const {
  if (parent_ == nullptr) return 0;
  const std::vector<TControl*> list = TabOrderList(parent_);
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool TControl::Focused() const {
  return native_->HasFocus();
}

// Focusing goes through the form so that its active control stays in step. A form itself, or a
// control with no form, focuses its native directly.
void TControl::SetFocus(tFocusReason reason) {
  if (TForm* form = Form(); form != nullptr && form != this) {
    form->SetActiveControl(this, reason);
  } else {
    native_->SetFocus(reason);
  }
}

bool TControl::CanFocus() const {
  return Showing() && EnabledInTree();
}

// ---- events: the form's part first, then the control's own

bool TControl::KeyDown(tKeyEvent& event) {
  // If the form's preview consumes the key, the control's hooks never see it.
  TForm* form = Form();
  if (form != nullptr && form->PreviewKeyDown(this, event)) return true;
  return ControlKeyDown(event);
}

bool TControl::KeyUp(tKeyEvent& event) {
  TForm* form = Form();
  // Key-up only reaches the form's preview; a control has no key-up hook of its own.
  return form != nullptr && form->PreviewKeyUp(event);
}

bool TControl::Char(tCharEvent& event) {
  TForm* form = Form();
  if (form != nullptr && form->PreviewChar(event)) return true;
  return ControlChar(event);
}

bool TControl::ControlKeyDown(tKeyEvent& event) {
  if (OnKeyDown) {
    // The key is copied so the hook can rewrite it; a 0 written back keeps it from the native.
    // Returning false still lets the native handle the event.
    std::uint16_t key = event.Key;
    OnKeyDown(key, event.Shift);
    event.Key = key;
  }
  return false;
}

bool TControl::ControlChar(tCharEvent& event) {
  // A character the toolkit sent as 0 does not reach the hook.
  if (OnKeyPress && event.Char != 0) OnKeyPress(event.Char);
  return false;
}

void TControl::FocusIn(tFocusReason /*reason*/) {
  if (OnEnter) OnEnter();
}

void TControl::FocusOut(tFocusReason /*reason*/) {
  if (OnExit) OnExit();
}

bool TControl::Mouse(const tMouseEvent& event) {
  // OnMouse goes first. A context menu is reported as handled only when a form takes it.
  if (OnMouse && OnMouse(event)) return true;
  if (event.Kind == tMouseEvent::tKind::kContextMenu && !OwnContextMenu(kind_)) {
    if (TForm* form = Form()) {
      form->FormContextMenu({event.ScreenX, event.ScreenY});
      return true;
    }
  }
  return false;
}

void TControl::Changed() {
  if (OnChange) OnChange();
}

void TControl::Click() {
  if (OnClick) OnClick();
}

// A selection change raises the same OnChange as a text change.
void TControl::SelectionChanged() {
  if (OnChange) OnChange();
}

// ---- TWinControl

TWinControl::~TWinControl() {
  DestroyChildren();
}

void TWinControl::Adopt(std::unique_ptr<TControl> child) {
  children_.push_back(std::move(child));
}

void TWinControl::DestroyChildren() {
  // Children are popped from the back, so they die in reverse creation order. Each child leaves
  // children_ before its destructor runs, so that destructor never finds itself among its parent's
  // children. Each child also erases itself from tab_order_, and the clear afterwards empties it
  // regardless.
  while (!children_.empty()) {
    std::unique_ptr<TControl> child = std::move(children_.back());
    children_.pop_back();
    child.reset();
  }
  tab_order_.clear();
}

void TWinControl::Delete(TControl* child) {
  // A pointer that is not a direct child is ignored. The child is taken out of children_ before it
  // is destroyed.
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const auto& owned) { return owned.get() == child; });
  if (it == children_.end()) return;
  std::unique_ptr<TControl> doomed = std::move(*it);
  children_.erase(it);
  doomed.reset();
}

// Each child is listed before its own subtree.
std::vector<TControl*> TWinControl::AllControls() const {
  std::vector<TControl*> all;
  for (const auto& child : children_) {
    all.push_back(child.get());
    if (const auto* win = dynamic_cast<const TWinControl*>(child.get())) {
      const std::vector<TControl*> below = win->AllControls();
      all.insert(all.end(), below.begin(), below.end());
    }
  }
  return all;
}

TControl* TWinControl::FindControl(std::string_view name) {
  // This control is checked first, then each child before its subtree. With duplicate names, the
  // first one in that order wins.
  if (Name() == name) return this;
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
    if (auto* win = dynamic_cast<TWinControl*>(child.get())) {
      if (TControl* found = win->FindControl(name)) return found;
    }
  }
  return nullptr;
}

// ---- tab order

std::vector<TControl*> TabOrderList(const TWinControl* parent) {
  // With children A, B and C, SetTabOrder(C, 0) stores C, A, B. A child D created afterwards is
  // not stored, so it follows them here.
  std::vector<TControl*> list;
  for (TControl* placed : parent->tab_order_) list.push_back(placed);
  // Controls not placed (all of them until SetTabOrder was used) follow in creation order.
  for (const auto& child : parent->children_) {
    if (!child->IsWindowed()) continue;
    if (std::find(list.begin(), list.end(), child.get()) == list.end()) {
      list.push_back(child.get());
    }
  }
  return list;
}

// The index is clamped, so -5 places the control first and 99 places it last. Storing the whole
// merged list fixes the order from then on.
void SetTabOrder(TControl* control, int index) {
  TWinControl* parent = control->Parent();
  if (parent == nullptr || !control->IsWindowed()) return;
  std::vector<TControl*> list = TabOrderList(parent);
  std::erase(list, control);
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, control);
  parent->tab_order_ = list;
}

bool IsTabStop(const TControl* control) {
  // A form is never a tab stop, even though it is windowed.
  return control->Kind() != tControlKind::kForm && control->IsWindowed() && control->TabStop();
}

bool CanFocus(const TControl* control) {
  return control->CanFocus();
}

// ---- scaling and fonts

int MulDiv(int a, int b, int c) {
  // The product is computed in long long so that a × b cannot overflow int. 21 / 2 gives quotient
  // 10 and remainder 1; since 2 × 1 ≥ 2, the result is 11. -21 / 2 gives -11 the same way.
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  long long quotient = product / c;
  const long long remainder = product % c;
  const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
  if (2 * (remainder < 0 ? -remainder : remainder) >= divisor) {
    quotient += (product < 0) != (c < 0) ? -1 : 1;
  }
  return static_cast<int>(quotient);
}

tRect ScreenRect() {
  return Toolkit().ScreenRect();
}

namespace {

// The root is called with move false, so it keeps its position and only its size changes. With 3 :
// 2, a width of 7 becomes 11. A font never drops below one pixel.
void ScaleOne(TControl* control, int m, int d, bool move) {
  const tRect r = control->Bounds();
  tRect scaled{r.Left, r.Top, MulDiv(r.Width, m, d), MulDiv(r.Height, m, d)};
  if (move) {
    scaled.Left = MulDiv(r.Left, m, d);
    scaled.Top = MulDiv(r.Top, m, d);
  }
  control->SetBounds(scaled);
  // A font of the control's own scales; an inherited one follows its parent.
  if (control->HasOwnFont()) {
    tFont font = control->Font();
    font.Pixels = std::max(1, MulDiv(font.Pixels, m, d));
    control->SetFont(font);
  }
}

}  // namespace

void ScaleControls(TControl* root, int m, int d) {
  // An equal ratio or a zero divisor leaves everything as it is. AllControls lists the subtree
  // once, so each child is scaled exactly once.
  if (m == d || d == 0) return;
  ScaleOne(root, m, d, false);
  if (const auto* win = dynamic_cast<const TWinControl*>(root)) {
    for (TControl* child : win->AllControls()) ScaleOne(child, m, d, true);
  }
}

tFont SansFont(int pixels, bool bold) {
  tFont font;
  font.Family = tFont::tFamily::kSans;
  font.Pixels = pixels;
  font.Bold = bold;
  return font;
}

}  // namespace transit::ui
