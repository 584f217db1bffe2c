#include "forms/ui/form.h"

#include <algorithm>
#include <string>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "forms/ui/controls.h"
#include "forms/ui/menu.h"
#include "frame/activity.h"

namespace transit::ui {

namespace {

std::vector<TForm*>& LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
}

// The ordinary form of the plug-in (not modal, not a popup) that was activated last.
TForm*& LastActiveOrdinary() {
  static TForm* form = nullptr;
  return form;
}

void AppendTabOrder(const TWinControl* parent, std::vector<TControl*>& list) {
  for (TControl* child : TabOrderList(parent)) {
    list.push_back(child);
    // A tab stop is one control; a container that is not one is entered.
    if (IsTabStop(child)) continue;
    if (const auto* win = dynamic_cast<const TWinControl*>(child)) AppendTabOrder(win, list);
  }
}

// One step of the accelerator search: whether `control` matched `accel` ("&" and the upper-case
// character); a match may name the control to focus.
bool FindAccelerator(TControl* control, const std::string& accel, TControl** target) {
  const auto matches = [&] {
    return UpperCase(control->AcceleratorCaption()).find(accel) != std::string::npos;
  };
  if (auto* label = dynamic_cast<TLabel*>(control)) {
    if (!matches()) return false;
    TControl* focus = label->FocusControl();
    if (focus != nullptr && ui::CanFocus(focus)) *target = focus;
    return true;
  }
  if (auto* button = dynamic_cast<TButton*>(control)) {
    if (!matches()) return false;
    if (ui::CanFocus(button)) button->Click();
    return true;
  }
  if (auto* box = dynamic_cast<TGroupBox*>(control); box != nullptr && matches()) {
    if (ui::CanFocus(box)) {
      for (int i = 0; i < box->ControlCount(); ++i) {
        TControl* child = box->Control(i);
        if (child->IsWindowed() && ui::CanFocus(child)) {
          *target = child;
          break;
        }
      }
    }
    return true;
  }
  auto* win = dynamic_cast<TWinControl*>(control);
  if (win == nullptr || !ui::CanFocus(win)) return false;
  for (int i = 0; i < win->ControlCount(); ++i) {
    if (FindAccelerator(win->Control(i), accel, target)) return true;
  }
  return false;
}

bool IsDialogChar(std::int32_t shift) {
  return (shift & PT_SHIFT_ALT) != 0 && (shift & PT_SHIFT_CTRL) == 0;
}

}  // namespace

TForm::TForm(std::string_view name, const tRect& bounds)
    : TWinControl(name, bounds, tControlKind::kForm) {
  LiveForms().push_back(this);
}

TForm::~TForm() {
  destroying_ = true;
  *alive_ = false;
  if (modal_loop_ != nullptr) modal_loop_->Quit();
  // The controls go while the form can still be told of them.
  DestroyChildren();
  std::erase(LiveForms(), this);
  if (LastActiveOrdinary() == this) LastActiveOrdinary() = nullptr;
}

const std::vector<TForm*>& TForm::Forms() {
  return LiveForms();
}

TForm* TForm::FormOf(const tNativeControl* native) {
  if (native == nullptr) return nullptr;
  for (TForm* form : LiveForms()) {
    if (form->Native() == native) return form;
  }
  return nullptr;
}

TControl* TForm::ControlOf(const tNativeControl* native) {
  if (native == nullptr || native == Native()) return nullptr;
  for (TControl* control : AllControls()) {
    if (control->Native() == native) return control;
  }
  return nullptr;
}

bool TForm::Owns(const TControl* control) const {
  if (control == nullptr) return false;
  const std::vector<TControl*> all = AllControls();
  return std::find(all.begin(), all.end(), control) != all.end();
}

void TForm::Forget(const TControl* control) {
  std::erase_if(exit_procs_, [control](const auto& entry) { return entry.first == control; });
  if (active_ == control) active_ = nullptr;
  if (last_focused_ == control) last_focused_ = nullptr;
  if (default_button_ == control) default_button_ = nullptr;
  if (cancel_button_ == control) cancel_button_ = nullptr;
  if (destroying_) return;
  for (TControl* other : AllControls()) {
    if (auto* label = dynamic_cast<TLabel*>(other); label != nullptr) {
      if (label->focus_control_ == control) label->focus_control_ = nullptr;
    }
  }
}

// ---- Exit handlers

bool TForm::RegisterExitProc(TControl* control, TExitProc handler) {
  if (!handler || control == nullptr) return false;
  for (auto& [entry_control, holder] : exit_procs_) {
    if (entry_control == control) {
      holder->ExitProc = std::move(handler);
      return true;
    }
  }
  exit_procs_.emplace_back(control,
                           std::make_unique<tExitProcHolder>(tExitProcHolder{std::move(handler)}));
  return true;
}

void TForm::RunExitProc(TControl* control, bool silent, TControl*& focus_to) {
  TExitProc handler;
  for (const auto& [entry_control, holder] : exit_procs_) {
    if (entry_control == control && holder) handler = holder->ExitProc;  // it may re-register
  }
  if (handler) {
    try {
      handler(control, silent, focus_to);
    } catch (...) {
      // A failing handler must not stop the focus movement or reach the host.
    }
  }
  if (last_focused_ == control) last_focused_ = nullptr;
}

void TForm::CommitEdits() {
  if (active_ != nullptr && active_->EnabledInTree()) {
    TControl* scratch = nullptr;
    RunExitProc(active_, true, scratch);
  }
}

// ---- Focus

void TForm::SetActiveControl(TControl* control, tFocusReason reason) {
  // A hidden or disabled control cannot take the focus; the form may be hidden itself, and then
  // the control gets the focus when the form is shown.
  if (control == nullptr || control == this || !Owns(control) || !control->VisibleInForm() ||
      !control->EnabledInTree()) {
    return;
  }
  active_ = control;
  control->Native()->SetFocus(reason);
}

TControl* TForm::FindNextControl(TControl* current, bool forward) const {
  std::vector<TControl*> list;
  AppendTabOrder(this, list);
  const int count = static_cast<int>(list.size());
  if (count == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (list[i] == current) start = i;
  }
  if (start < 0) start = forward ? count - 1 : 0;
  int i = start;
  do {
    i = forward ? (i + 1) % count : (i == 0 ? count : i) - 1;
    if (IsTabStop(list[i]) && ui::CanFocus(list[i])) return list[i];
  } while (i != start);
  return nullptr;
}

void TForm::FocusChanged(tNativeControl* /*old_control*/, tNativeControl* now) {
  if (destroying_ || now == nullptr) return;  // the focus left the form: it keeps its control
  TControl* control = ControlOf(now);
  active_ = control;
  SetFocusedControl(control);
}

void TForm::SetFocusedControl(TControl* control) {
  // The handler is due only when the focus went to another control: a window that gets its
  // focus back (after a popup, say) has not left its control.
  TControl* left = last_focused_;
  if (left != nullptr && left != control) {
    TControl* scratch = nullptr;
    RunExitProc(left, true, scratch);
  }
  last_focused_ = active_;
}

// ---- Keys

bool TForm::PreviewKeyDown(TControl* /*control*/, tKeyEvent& event) {
  if (destroying_ || replaying_) return false;
  if (popup_menu_ != nullptr) {
    if (TMenuItem* item = popup_menu_->FindShortcut(event.Key, event.Shift)) {
      item->Click();
      return true;
    }
  }
  if (key_preview_) {
    FormKeyDown(event);
    if (event.Key == 0 || event.Handled) return true;
  }
  return DialogKey(event);
}

bool TForm::PreviewKeyUp(tKeyEvent& event) {
  if (destroying_ || replaying_ || !key_preview_) return false;
  FormKeyUp(event);
  return event.Key == 0 || event.Handled;
}

bool TForm::PreviewChar(tCharEvent& event) {
  if (destroying_ || !IsDialogChar(event.Shift)) return false;
  DialogChar(event.Char);
  return true;
}

bool TForm::DialogKey(tKeyEvent& event) {
  if (event.Shift & (PT_SHIFT_ALT | PT_SHIFT_CTRL)) return false;
  const std::uint16_t key = event.Key;
  if (key == PT_VK_ESCAPE) {
    if (cancel_button_ == nullptr || !ui::CanFocus(cancel_button_)) return false;
    cancel_button_->Click();
    return true;
  }
  const bool enter = key == PT_VK_RETURN;
  const bool tab = key == PT_VK_TAB;
  if (!enter && !tab) return false;
  if (enter) {
    if (auto* button = dynamic_cast<TButton*>(active_);
        button != nullptr && button->EnabledInTree()) {
      button->Click();
      return true;
    }
    if (default_button_ != nullptr && ui::CanFocus(default_button_)) {
      default_button_->Click();
      return true;
    }
  }

  // This path runs the handler itself; the focus change that follows must not run it again.
  last_focused_ = nullptr;
  TControl* current = active_;
  if (current == nullptr || !current->EnabledInTree()) {
    // From the form itself Tab goes to the first control, Shift+Tab to the last.
    if (tab) FocusNext(current, !event.Has(PT_SHIFT_SHIFT));
    return tab;
  }
  if (current->WantsDialogKey(tab)) return false;
  TControl* focus_to = nullptr;
  RunExitProc(current, false, focus_to);
  if (!Owns(current)) current = nullptr;
  bool forward = true;
  if (tab) {
    // After Tab the focus always moves on; only Enter follows the handler's wish.
    focus_to = nullptr;
    forward = !event.Has(PT_SHIFT_SHIFT);
  }
  if (focus_to != nullptr && Owns(focus_to) && ui::CanFocus(focus_to)) {
    SetActiveControl(focus_to, tFocusReason::kOther);
  } else {
    FocusNext(current, forward);
  }
  return true;
}

void TForm::FocusNext(TControl* current, bool forward) {
  TControl* next = FindNextControl(current, forward);
  if (next != nullptr && next != active_) {
    SetActiveControl(next, forward ? tFocusReason::kTab : tFocusReason::kBacktab);
  }
}

void TForm::DialogChar(char ch) {
  const std::string accel = std::string("&") + UpperChar(ch);
  TControl* target = nullptr;
  const std::shared_ptr<bool> alive = alive_;
  for (int i = 0; i < ControlCount(); ++i) {
    if (FindAccelerator(Control(i), accel, &target)) break;
  }
  if (!*alive || target == nullptr) return;
  if (active_ != nullptr && ui::CanFocus(active_)) {
    TControl* scratch = nullptr;  // the handler's wish is not followed here
    RunExitProc(active_, false, scratch);
  }
  if (*alive && Owns(target) && ui::CanFocus(target)) {
    SetActiveControl(target, tFocusReason::kShortcut);
  }
}

void TForm::ReplayKey(std::uint16_t key, std::int32_t shift) {
  tKeyEvent event;
  event.Key = key;
  event.Shift = shift;
  if (DialogKey(event)) return;
  const bool character =
      (key >= PT_VK_A && key < PT_VK_A + 26) || (key >= PT_VK_0 && key < PT_VK_0 + 10);
  if (character && IsDialogChar(shift)) {
    DialogChar(static_cast<char>(key));
    return;
  }
  TControl* target = active_ != nullptr ? active_ : this;
  const std::shared_ptr<bool> alive = alive_;
  replaying_ = true;
  target->Native()->SendKey(key, shift);
  if (*alive) replaying_ = false;
}

void TForm::FormContextMenu(tPoint screen) {
  if (popup_menu_ != nullptr) popup_menu_->Popup(screen);
}

// ---- Window

void TForm::Show(bool activate) {
  visible_ = true;
  Native()->Show(activate);
}

void TForm::Hide() {
  visible_ = false;
  Native()->Hide();
}

bool TForm::IsVisible() const {
  return Native()->IsVisible();
}

bool TForm::IsActive() const {
  return Native()->IsActive();
}

void TForm::Activate() {
  Native()->Activate();
}

void TForm::Close() {
  if (!FormCloseQuery()) return;
  if (modal_loop_ != nullptr) {
    if (modal_result_ == modal_result::kNone) SetModalResult(modal_result::kCancel);
    return;
  }
  Hide();
}

std::uintptr_t TForm::WindowHandle() const {
  return Native()->NativeHandle();
}

void TForm::SetShape(const std::vector<tRect>& rects) {
  shape_ = rects;
  Native()->SetShape(rects);
}

void TForm::SetWindowStyle(bool popup, bool tool, bool stays_on_top) {
  popup_ = popup;
  Native()->SetWindowStyle(popup, tool, stays_on_top);
}

void TForm::SetOwnerHandle(std::uintptr_t owner) {
  Native()->SetOwnerHandle(owner);
}

void TForm::Shown() {
  visible_ = true;
  if (!destroying_) FormShow();
}

void TForm::Hidden() {
  visible_ = false;
  if (!destroying_) FormHide();
}

void TForm::Activated() {
  if (destroying_) return;
  if (!IsModal() && !IsPopup()) {
    // The ordinary form active before hears that another one took over, also when a window of
    // the host was active in between (its own window was no longer active to be told).
    TForm* previous = LastActiveOrdinary();
    LastActiveOrdinary() = this;
    if (previous != nullptr && previous != this && !previous->destroying_) {
      previous->FormDeactivate();
    }
  }
  FormActivate();
}

void TForm::Deactivated() {
  if (destroying_) return;
  // Only another ordinary window of the plug-in unbinds; the host's windows, menus and the
  // form's own modal pick lists and dialogs do not.
  const TForm* taker = FormOf(Toolkit().ActivationTaker());
  // Told once: here, or when the other form's activation came first.
  if (taker != nullptr && taker != this && !taker->IsModal() && !taker->IsPopup() &&
      LastActiveOrdinary() == this) {
    LastActiveOrdinary() = nullptr;
    FormDeactivate();
  }
}

bool TForm::CloseQuery() {
  if (!FormCloseQuery()) return false;
  if (modal_loop_ != nullptr && modal_result_ == modal_result::kNone) {
    SetModalResult(modal_result::kCancel);
  }
  return true;
}

void TForm::PageMessage(bool forward) {
  if (!destroying_) FormPageMessage(forward);
}

// ---- Modal showing

int TForm::ShowModal() {
  TForm* previous = nullptr;
  for (TForm* form : LiveForms()) {
    if (form != this && form->IsActive()) previous = form;
  }
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<bool> previous_alive = previous != nullptr ? previous->alive_ : nullptr;
  modal_result_ = modal_result::kNone;
  modal_ = true;
  Native()->SetModal(true);
  Show(true);
  if (modal_result_ == modal_result::kNone) {
    // The host's loop runs meanwhile and may call the exports: the caller's objects are in use.
    const ActivityScope active;
    std::unique_ptr<tModalLoop> loop = Toolkit().CreateModalLoop();
    modal_loop_ = loop.get();
    loop->Run();
    if (!*alive) return modal_result::kCancel;  // destroyed while shown
    modal_loop_ = nullptr;
  }
  Hide();
  Native()->SetModal(false);
  modal_ = false;
  // Without a window manager nothing gives the focus back to the form that opened this one.
  if (previous != nullptr && *previous_alive && previous->IsVisible()) previous->Activate();
  return modal_result_;
}

void TForm::SetModalResult(int result) {
  modal_result_ = result;
  if (result != modal_result::kNone && modal_loop_ != nullptr) modal_loop_->Quit();
}

}  // namespace transit::ui
