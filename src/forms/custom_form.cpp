#include "forms/custom_form.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "forms/message_dialog.h"
#include "forms/show_list_form.h"
#include "forms/ui/controls.h"
#include "forms/ui/fonts.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "frame/activity.h"
#include "frame/host.h"
#include "frame/registry.h"
#include "frame/wrappers.h"

namespace transit {

namespace {

// The designed sizes, at 96 dpi.
constexpr int kShadowRight = 8;
constexpr int kShadowBottom = 10;
constexpr int kTabSetHeight = 22;

constexpr tColor kLightYellow{0xFF, 0xFF, 0xE0};
constexpr tColor kTabBackground{0xFF, 0xFF, 0xD0};
constexpr tColor kOtherTab{0xEE, 0xEE, 0xEE};
constexpr tColor kIvory{0xFF, 0xFF, 0xF0};
constexpr tColor kRed{0xFF, 0, 0};
constexpr tColor kBlue{0, 0, 0xFF};

// The operations the status commands run.
void ArchiveOp(tRMTBlank& b) {
  b.Archive(false);
}
void AnnulOp(tRMTBlank& b) {
  b.Annul(false);
}
void PostponeOp(tRMTBlank& b) {
  b.Postpone();
}
void ExecuteOp(tRMTBlank& b) {
  b.Execute();
}
void DuplicateOp(tRMTBlank& b) {
  b.Duplicate();
}

// A label of the given name, bounds and caption alignment.
ui::TLabel* MakeLabel(ui::TWinControl* parent, std::string_view name, const tRect& bounds,
                      int alignment) {
  auto* label = parent->Add<ui::TLabel>(name, bounds);
  label->SetAlignment(alignment);
  return label;
}

// Whether `control` is `ancestor` or lies inside it.
bool IsInside(const ui::TControl* control, const ui::TControl* ancestor) {
  for (; control != nullptr; control = control->Parent()) {
    if (control == ancestor) return true;
  }
  return false;
}

}  // namespace

std::vector<tRect> FormWindowShape(int width, int height, int shadow_right, int shadow_bottom,
                                   int caption, int frame_x, int frame_y) {
  // Rectangles as (left, top, right, bottom) with right and bottom exclusive.
  const auto rect = [](int left, int top, int right, int bottom) {
    return tRect{left, top, right - left, bottom - top};
  };
  return {rect(frame_x, caption + frame_y, width - shadow_right - frame_x + 1,
               height - shadow_bottom - frame_y + 1),
          rect(frame_x + shadow_right, caption + frame_y + shadow_bottom, width - frame_x,
               height - frame_y)};
}

// ---- creation and destruction

TfmCustomMTF::TfmCustomMTF(const tBlankClass& blank_class)
    : TfmCustomMTF("fmCustomMTF", blank_class, Layout()) {
  FinishCreate();
}

TfmCustomMTF::TfmCustomMTF(std::string_view name, const tBlankClass& blank_class,
                           const Layout& layout)
    : ui::TForm(name, {0, 0, layout.client_width, layout.client_height}) {
  // The view blank: the blank class's constructor with no host handle, no id, no session.
  std::unique_ptr<tBlankObject> view = blank_class.Create(0, 0, -1, -1);
  view_blank_.reset(dynamic_cast<tRMTBlank*>(view.get()));
  if (view_blank_ != nullptr) (void)view.release();

  CreateControls(layout);
  CreateMenu();
  const std::string type_name(blank_class.GetTypeName());
  lbl_paym_type_->SetText(type_name);
  SetCaption(type_name);
}

void TfmCustomMTF::FinishCreate() {
  ClearControls();
  pc_pages_->SetActivePageIndex(0);

  const int screen_width = ui::ScreenRect().Width;
  if (screen_width < 1024) ui::ScaleControls(this, screen_width, 1024);
  SetShape(FormWindowShape(Width(), Height(), pnl_r_shadow_->Width(), pnl_b_shadow_->Height()));

  tbs_pages_->SetTabIndex(0);
  ui::AdjustFormFonts(this);

  const tRect screen = ui::ScreenRect();
  SetBounds({screen.Left + (screen.Width - Width()) / 2,
             screen.Top + (screen.Height - Height()) / 2, Width(), Height()});
  SetKeyPreview(true);
  SetPopupMenu(blank_menu_.get());
  // The native window exists from the start: its handle is the host's window handle.
  (void)ui::TForm::WindowHandle();
}

TfmCustomMTF::~TfmCustomMTF() {
  ReleaseBeforeDestroy();
}

void TfmCustomMTF::ReleaseBeforeDestroy() {
  if (destroying_) return;
  destroying_ = true;
  SetPopupMenu(nullptr);
  // The blanks must not reach a form that is going; nothing is committed or announced now.
  if (blank_ != nullptr && blank_->Form() == this) blank_->SetForm(nullptr);
  blank_ = nullptr;
  if (view_blank_ != nullptr && view_blank_->Form() == this) view_blank_->SetForm(nullptr);
  ui::TForm::Hide();
}

void TfmCustomMTF::CreateControls(const Layout& layout) {
  SetFont(ui::SansFont(11));
  const int client_width = layout.client_width;
  const int client_height = layout.client_height;

  pnl_b_shadow_ = Add<ui::TPanel>("pnlBShadow",
                                  {0, client_height - kShadowBottom, client_width, kShadowBottom});
  pnl_b_shadow_->SetColor(colors::kBlack);
  pnl_r_shadow_ = Add<ui::TPanel>(
      "pnlRShadow", {client_width - kShadowRight, 0, kShadowRight, client_height - kShadowBottom});
  pnl_r_shadow_->SetColor(colors::kBlack);

  main_panel_ = Add<ui::TPanel>("MainPanel",
                                {0, 0, client_width - kShadowRight, client_height - kShadowBottom});
  main_panel_->SetColor(kLightYellow);
  main_panel_->SetSingleBorder(true);
  main_panel_->SetBorderWidth(2);
  main_panel_->SetBevelInner(ui::TBevel::kLowered);
  main_panel_->SetFont(ui::SansFont(13));
  const tRect inner = main_panel_->AlignRect();

  pnl_header_ = main_panel_->Add<ui::TPanel>(
      "pnlHeader", {inner.Left, inner.Top, inner.Width, layout.header_height});
  pnl_header_->SetColor(kLightYellow);
  pnl_header_->SetBorderWidth(1);
  const tRect head = pnl_header_->AlignRect();
  lbl_source_ = MakeLabel(pnl_header_, "lblSource", {head.Left, head.Top, 28, head.Height},
                          align::kLeft | align::kTop);
  lbl_source_->SetFont({tFont::tFamily::kSymbol, 35});
  lbl_source_->SetTextColor(colors::kBlack, true);

  panel2_ = pnl_header_->Add<ui::TPanel>("Panel2", {head.Left + 28, head.Top, 118, head.Height});
  panel2_->SetColor(kLightYellow);
  lbl_date_ = MakeLabel(panel2_, "lblDate", {0, 0, 118, 16}, align::kLeft | align::kVCenter);
  lbl_paym_type_ = MakeLabel(panel2_, "lblPaymType", {0, 16, 118, head.Height - 16},
                             align::kLeft | align::kVCenter);
  lbl_paym_type_->SetFont(ui::SansFont(13, true));

  const int free_width = layout.free_space_width;
  pnl_hdr_free_space_ = pnl_header_->Add<ui::TPanel>(
      "pnlHdrFreeSpace", {head.Right() - free_width, head.Top, free_width, head.Height});
  pnl_hdr_free_space_->SetBorderWidth(1);
  pnl_hdr_free_space_->SetColor(kLightYellow);

  const int middle_left = head.Left + 28 + 118;
  const int middle_width =
      layout.order_panel_width > 0 ? layout.order_panel_width : head.Width - 28 - 118 - free_width;
  panel6_ =
      pnl_header_->Add<ui::TPanel>("Panel6", {middle_left, head.Top, middle_width, head.Height});
  panel6_->SetColor(kLightYellow);
  panel7_ = panel6_->Add<ui::TPanel>("Panel7", {0, 0, middle_width, head.Height});
  panel7_->SetColor(kLightYellow);
  const std::string number_sign("№"_cp);
  const tFont number_font = ui::SansFont(16, true);
  const int sign_width = Toolkit().TextExtent(number_font, number_sign).X;
  label17_ = MakeLabel(panel7_, "Label17", {0, 0, sign_width, head.Height},
                       align::kLeft | align::kVCenter);
  label17_->SetCaption(number_sign);
  label17_->SetFont(number_font);
  lbl_n_order_ =
      MakeLabel(panel7_, "lblNOrder", {sign_width, 0, middle_width - sign_width, head.Height},
                align::kLeft | align::kVCenter);
  lbl_n_order_->SetFont(number_font);
  // A closed blank disables the header; its labels still read as they are, not greyed.
  for (ui::TLabel* label : {lbl_date_, lbl_paym_type_, label17_, lbl_n_order_}) {
    label->SetTextColor(colors::kBlack, true);
  }

  tbs_pages_ = main_panel_->Add<ui::TTabSet>(
      "tbsPages", {inner.Left, inner.Bottom() - kTabSetHeight, inner.Width, kTabSetHeight});
  tbs_pages_->SetTabs(
      {std::string(" Осн.поля"_cp), std::string(" Доп.поля"_cp), std::string(" История "_cp)});
  tbs_pages_->SetColors(kTabBackground, kLightYellow, kOtherTab);
  tbs_pages_->SetStartMargin(1);

  const int pages_width = layout.pages_width > 0 ? layout.pages_width : inner.Width;
  const int pages_height = layout.pages_height > 0
                               ? layout.pages_height
                               : inner.Height - layout.header_height - kTabSetHeight;
  pc_pages_ = main_panel_->Add<ui::TPageArea>(
      "pcPages", {inner.Left, inner.Top + layout.header_height, pages_width, pages_height});
  pc_pages_->SetTabStop(false);
  ts_main_fields_ = pc_pages_->AddPage("tsMainFields");
  ts_add_fields_ = pc_pages_->AddPage("tsAddFields");
  ts_history_ = pc_pages_->AddPage("tsHistory");
  tbs_pages_->OnChange = [this] {
    const int index = tbs_pages_->TabIndex();
    if (index < 0 || index >= pc_pages_->PageCount()) return;
    pc_pages_->SetActivePageIndex(index);
    FocusShownPage();
  };

  // The history view lists only the lines it shows, however long the history.
  ed_history_ = ts_history_->Add<ui::THistoryView>("edHistory", {0, 0, pages_width, pages_height});
  ed_history_->SetBorderless(true);
  ed_history_->SetColor(kIvory);
}

void TfmCustomMTF::CreateMenu() {
  blank_menu_ = std::make_unique<ui::TPopupMenu>();
  struct Item {
    const char* name;
    std::string_view caption;
    tShortCut shortcut;
    std::function<void()> command;
  };
  const Item items[] = {
      {"miDuplicate", "Дубль бланка"_cp, {PT_VK_INSERT, 0}, [this] { DoDuplicate(); }},
      {"miArchivate", "В архив"_cp, {PT_VK_END, 0}, [this] { DoArchive(); }},
      {"miAnnulate", "Аннулировать"_cp, {PT_VK_DELETE, 0}, [this] { DoAnnul(); }},
      {"miPostpone", "Отложить"_cp, {PT_VK_HOME, 0}, [this] { DoPostpone(); }},
      {"miCancel", "В очередь открытых"_cp, {PT_VK_ESCAPE, 0}, [this] { DoReturnToOpenQueue(); }},
      {"N1", "-", {}, nullptr},
      {"miAttachAsA",
       "Привязать как А"_cp,
       {PT_VK_PRIOR, PT_SHIFT_CTRL},
       [this] { DoAttach('A'); }},
      {"miAttachAsB", "Привязать как Б"_cp, {PT_VK_NEXT, PT_SHIFT_CTRL}, [this] { DoAttach('B'); }},
      {"N2", "-", {}, nullptr},
      {"miExecute", "Исполнить"_cp, {PT_VK_PRIOR, 0}, [this] { DoExecute(); }},
  };
  for (const Item& item : items) {
    ui::TMenuItem* added = blank_menu_->Add(item.name, item.caption, item.shortcut);
    added->OnClick = item.command;
  }
  // Whatever opens the menu, its items first follow the blank.
  blank_menu_->OnPopup = [this] { UpdateMenu(); };
}

// ---- the host's view of the form

void TfmCustomMTF::Hide() {
  ui::TForm::Hide();
}

bool TfmCustomMTF::IsVisible() const {
  return ui::TForm::IsVisible() && !hiding_;
}

WireHandle TfmCustomMTF::WindowHandle() const {
  return static_cast<WireHandle>(ui::TForm::WindowHandle());
}

tSharedForm::Point TfmCustomMTF::GetScreenOrigin() {
  const tPoint client = main_panel_->ClientOrigin();
  const tPoint origin = main_panel_->ClientToScreen({client.X + 3, client.Y + 3});
  return {origin.X, origin.Y};
}

void TfmCustomMTF::ShowPreview(std::optional<std::string_view> data_text) {
  if (!data_text.has_value()) {
    // The bound blank stays bound (the host may still read it), but the emptied fields hold
    // nothing of it: until a blank is loaded again nothing is written back into it, and the
    // empty form is read-only and offers no command, as a preview.
    empty_preview_ = true;
    BeginUpdate();
    ClearFields();
    SetReadOnlyView(true);
    EndUpdate();
    Show(true);
    return;
  }
  SetBlank(nullptr);
  if (view_blank_ == nullptr) return;
  view_blank_->SetDataText(*data_text);
  view_blank_->SetViewOnly(true);
  SetBlank(view_blank_.get());
}

// ---- binding

void TfmCustomMTF::SetBlank(tRMTBlank* blank) {
  if (blank_ != nullptr && blank_->Form() == this) {
    CommitEdits();
    // Hides the form while the blank is shown; the hide event unbinds once more (re-entry).
    if (blank_ != nullptr) blank_->SetForm(nullptr);
  }
  blank_ = blank;
  ++serial_;
  empty_preview_ = false;
  // Raised before the fields are cleared: clearing runs the blank's checks, and while the form
  // updates they keep the blank's last error text, which may be a refusal about to be shown.
  BeginUpdate();
  ClearFields();
  if (blank == nullptr) {
    EndUpdate();
    ui::TForm::Hide();
    return;
  }
  const std::uint64_t serial = serial_;
  const bool preview = blank == view_blank_.get();
  SetEnabled(true);
  tbs_pages_->SetEnabled(true);
  pc_pages_->SetEnabled(true);
  SetReadOnlyView(preview);
  if (tbs_pages_->Visible()) tbs_pages_->SetTabIndex(0);
  blank->SetForm(this);

  lbl_n_order_->SetText(std::to_string(blank->GetOrderNumber()));
  if (!StillBound(blank, serial)) return EndUpdate();
  lbl_date_->SetText(FormatDateTime("DD.MM.YYYY HH:NN"_cp, blank->GetCreateTime()));
  if (!StillBound(blank, serial)) return EndUpdate();
  const std::string type_name(blank->GetTypeName());
  lbl_paym_type_->SetText(type_name);
  SetCaption(type_name);
  UpdateView();
  if (StillBound(blank, serial)) UpdateMenu();
  EndUpdate();
  if (!StillBound(blank, serial)) return;
  Show(true);
}

void TfmCustomMTF::SetReadOnlyView(bool read_only) {
  pnl_header_->SetEnabled(!read_only);
  ts_main_fields_->SetEnabled(!read_only);
  ts_add_fields_->SetEnabled(!read_only);
  ts_history_->SetEnabled(true);
  SetPopupMenu(read_only ? nullptr : blank_menu_.get());
}

tRMTBlank* TfmCustomMTF::WritableBlank() const {
  if (blank_ == nullptr || empty_preview_) return nullptr;
  const std::int32_t status = blank_->GetStatus();
  return status == blank_status::kArchived || status == blank_status::kAnnulled ? nullptr : blank_;
}

void TfmCustomMTF::CommitEdits() {
  if (blank_ != nullptr && WritableBlank() == nullptr) return;
  ui::TForm::CommitEdits();
}

void TfmCustomMTF::ApplyShowMode(std::int32_t) {}

// ---- view updates

void TfmCustomMTF::UpdateView() {
  if (empty_preview_) return;
  BeginUpdate();
  const tRMTBlank* blank = blank_;
  const std::uint64_t serial = serial_;
  UpdateSourceIcon();
  if (StillBound(blank, serial)) LoadFromBlank();
  if (StillBound(blank, serial)) UpdateEnabling();
  EndUpdate();
}

void TfmCustomMTF::RefreshView() {
  BeginUpdate();
  const tRMTBlank* blank = blank_;
  const std::uint64_t serial = serial_;
  UpdateView();
  if (StillBound(blank, serial)) UpdateMenu();
  EndUpdate();
}

void TfmCustomMTF::LoadFromBlank() {
  if (blank_ != nullptr && !empty_preview_) ShowHistory(blank_->History());
}

void TfmCustomMTF::ClearFields() {
  ed_history_->Clear();
  history_shown_ = nullptr;
}

void TfmCustomMTF::ClearControls() {
  for (ui::TControl* control : AllControls()) {
    if (auto* masked = dynamic_cast<ui::TMaskEdit*>(control)) {
      masked->SetEditText({});
    } else if (auto* edit = dynamic_cast<ui::TEdit*>(control)) {
      edit->Clear();
    } else if (auto* list = dynamic_cast<ui::TListBox*>(control)) {
      list->Clear();
    }
  }
}

bool TfmCustomMTF::IsEditModified(const ui::TControl* control) const {
  const auto* edit = dynamic_cast<const ui::TEdit*>(control);
  return edit != nullptr && edit->Modified() && blank_ != nullptr;
}

void TfmCustomMTF::UpdateSourceIcon() {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || empty_preview_) return;
  const std::uint64_t serial = serial_;
  // Every question below is a request that may re-enter; a blank gone meanwhile changes nothing.
  const auto bound = [&] { return StillBound(blank, serial); };
  std::uint8_t glyph = source_glyph::kNone;
  tColor color = colors::kBlack;
  if (blank->GetSession() != nullptr && bound()) {
    if (blank->GetConn() != nullptr) {
      glyph = source_glyph::kConnected;
    } else if (bound() && blank->GetSessionCall() != nullptr) {
      glyph = source_glyph::kSessionCall;
    } else if (bound() &&
               (blank->GetCall('A') != nullptr || (bound() && blank->GetCall('B') != nullptr))) {
      glyph = source_glyph::kCallBound;
    } else {
      glyph = source_glyph::kSession;
    }
  } else if (bound()) {
    const std::int32_t status = blank->GetStatus();
    if (status == blank_status::kAnnulled) {
      glyph = source_glyph::kAnnulled;
      color = kRed;
    } else if (status == blank_status::kArchived) {
      glyph = source_glyph::kArchived;
      color = kBlue;
    }
  }
  if (!bound()) return;
  source_glyph_ = glyph;
  // The symbol font's text is the glyph's code; the toolkit draws the glyph it stands for.
  lbl_source_->SetText(glyph == source_glyph::kNone ? std::string()
                                                    : std::string(1, static_cast<char>(glyph)));
  if (glyph != source_glyph::kNone) lbl_source_->SetTextColor(color, true);
}

tColor TfmCustomMTF::SourceColor() const {
  return lbl_source_->TextColor();
}

void TfmCustomMTF::UpdateEnabling() {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || empty_preview_) return;
  const std::uint64_t serial = serial_;
  bool closed = blank == view_blank_.get();
  if (!closed) {
    const std::int32_t status = blank->GetStatus();
    if (!StillBound(blank, serial)) return;
    closed = status == blank_status::kArchived || status == blank_status::kAnnulled;
  }
  tbs_pages_->SetEnabled(true);
  pc_pages_->SetEnabled(true);
  pnl_header_->SetEnabled(!closed);
  ts_main_fields_->SetEnabled(!closed);
  ts_add_fields_->SetEnabled(!closed);
  ts_history_->SetEnabled(true);
  for (int i = 0; i < blank_menu_->Count(); ++i) {
    ui::TMenuItem* item = blank_menu_->Item(i);
    item->SetEnabled(!closed);
    item->SetVisible(!closed);
  }
}

void TfmCustomMTF::ShowHistory(const tBlankHistory& history) {
  // The same binding's history that only grew gets its new entries appended: the listing is
  // laid out once, and a new line costs one line.
  const bool same = history_shown_ == &history && history_serial_ == serial_;
  const int from = same ? HistoryContinuesAt(history, history_listing_) : 0;
  std::vector<tTextLine> lines = HistoryLines(history, from, history_listing_);
  if (from == 0) {
    ed_history_->SetLines(lines);
  } else if (!lines.empty()) {
    ed_history_->AppendLines(lines);
  }
  history_shown_ = &history;
  history_serial_ = serial_;
  // The latest entries are what the operator reads.
  ed_history_->ScrollToEnd();
}

// ---- status commands

void TfmCustomMTF::StatusCommand(BlankCheck allowed, std::string_view question,
                                 void (*operation)(tRMTBlank& blank), FormCheck form_check) {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || blank->ViewOnly() || empty_preview_) return;
  // A release by the host meanwhile unbinds the blank at once; it is destroyed after this.
  const BusyGuard busy(blank);
  const std::uint64_t serial = serial_;
  CommitEdits();
  if (!StillBound(blank, serial)) return;
  // A refusal shows this command's reason, never one an earlier check left behind.
  blank->SetLastErrorText({});
  bool ok = (blank->*allowed)();
  if (!StillBound(blank, serial)) return;
  if (ok && form_check != nullptr) {
    ok = (this->*form_check)(*blank);
    if (!StillBound(blank, serial)) return;
  }
  if (!ok) {
    blank->ShowLastError();
    return;
  }
  if (!question.empty() &&
      MessageDialog(question, DialogType::kWarning, dialog_button::kOk | dialog_button::kCancel, 10,
                    modal_result::kCancel) != modal_result::kOk) {
    return;
  }
  if (!StillBound(blank, serial)) return;
  operation(*blank);
  // The same blank still bound shows what the operation made of it: a closed blank read-only,
  // the new history line.
  if (StillBound(blank, serial)) RefreshView();
}

void TfmCustomMTF::DoArchive() {
  StatusCommand(&tRMTBlank::CanArchive, "Архивировать бланк?"_cp, &ArchiveOp);
}
void TfmCustomMTF::DoAnnul() {
  StatusCommand(&tRMTBlank::CanAnnul, "Аннулировать заказ?"_cp, &AnnulOp,
                &TfmCustomMTF::FormAllowsAnnul);
}
void TfmCustomMTF::DoPostpone() {
  StatusCommand(&tRMTBlank::CanPostpone, "Отложить заказ?"_cp, &PostponeOp);
}
void TfmCustomMTF::DoExecute() {
  StatusCommand(&tRMTBlank::CanExecute, {}, &ExecuteOp);
}
void TfmCustomMTF::DoDuplicate() {
  StatusCommand(&tRMTBlank::CanDuplicate, "Создать дубль бланка?"_cp, &DuplicateOp);
}

void TfmCustomMTF::DoReturnToOpenQueue() {
  tRMTSession* session = blank_ != nullptr ? blank_->GetSession() : nullptr;
  const WireHandle handle = session != nullptr ? session->Handle() : 0;
  SetBlank(nullptr);
  if (handle == 0) return;
  // Unbinding sent requests: take the session's wrapper again rather than trust the pointer.
  tObjectManager* manager = ObjectManager();
  if (auto* again =
          manager != nullptr ? manager->FindObject(ObjectKind::kSession, handle) : nullptr) {
    static_cast<tRMTSession*>(again)->ReturnToOpenQueue();
  }
}

void TfmCustomMTF::DoAttach(char side) {
  tRMTBlank* blank = blank_;
  if (blank == nullptr) return;
  const BusyGuard busy(blank);
  const std::uint64_t serial = serial_;
  tRMTSession* current = GetCurrentSession();
  if (!StillBound(blank, serial)) return;
  tRMTCall* call = current != nullptr ? current->SelectedCall() : nullptr;
  if (!StillBound(blank, serial)) return;
  if (call == nullptr) {
    blank->ShowHostText("Не указан вызов для привязки!"_cp);
    return;
  }
  const WireHandle call_handle = call->Handle();
  blank->SetLastErrorText({});
  const bool can = blank->CanAttach(side);
  if (!StillBound(blank, serial)) return;
  if (!can) {
    blank->ShowLastError();
    return;
  }
  tRMTSession* session = blank->GetSession();
  if (session == nullptr || !StillBound(blank, serial)) return;
  // The call's wrapper may have gone with the requests above; the registry hands it out again.
  tObjectManager* manager = ObjectManager();
  if (tRMTCall* again = manager != nullptr ? manager->CallFor(call_handle) : nullptr) {
    session->AttachCall(again, side);
  }
}

// ---- pages

void TfmCustomMTF::FocusShownPage() {
  ui::TPanel* page = pc_pages_->ActivePage();
  const ui::TControl* focus = ActiveControl();
  if (page == nullptr || (focus != nullptr && IsInside(focus, page) && focus != page)) return;
  // The page's first tab stop in the form's tab order.
  ui::TControl* const first = FindNextControl(nullptr, true);
  for (ui::TControl* control = first; control != nullptr;) {
    if (IsInside(control, page)) {
      SetActiveControl(control, tFocusReason::kOther);
      return;
    }
    control = FindNextControl(control, true);
    if (control == first) return;
  }
}

void TfmCustomMTF::TurnPage(bool forward) {
  const int count = static_cast<int>(tbs_pages_->Tabs().size());
  if (count < 2) return;
  const int index = tbs_pages_->TabIndex();
  tbs_pages_->SetTabIndex(forward ? (index + 1) % count : (index - 1 + count) % count);
}

void TfmCustomMTF::FormPageMessage(bool forward) {
  TurnPage(forward);
}

// ---- form events

void TfmCustomMTF::FormShow() {
  if (destroying_) return;
  const std::uint64_t serial = serial_;
  NotifyFormShown();
  if (serial != serial_ || !ui::TForm::IsVisible()) return;
  tbs_pages_->SetTabIndex(0);
  // The first tab stop of the shown page, else the form itself, so that keys reach the form.
  if (ui::TControl* first = FindNextControl(nullptr, true)) {
    SetActiveControl(first, tFocusReason::kOther);
  } else {
    SetFocus(tFocusReason::kOther);
  }
}

void TfmCustomMTF::FormHide() {
  if (destroying_) return;
  const bool was_hiding = hiding_;
  hiding_ = true;
  SetBlank(nullptr);
  hiding_ = was_hiding;
  NotifyFormHidden();
}

void TfmCustomMTF::FormActivate() {
  if (destroying_) return;
  if (IsActivationRefused()) {
    std::this_thread::yield();
    return;
  }
  if (!ui::TForm::IsVisible()) return;
  AfterActivate();
}

void TfmCustomMTF::FormDeactivate() {
  // Another form of the plug-in took the focus: that unbinds. The form's own modal dialogs and
  // pick lists, and windows of the host, do not reach here.
  if (!destroying_ && blank_ != nullptr) SetBlank(nullptr);
}

// ---- keys and the popup menu

bool TfmCustomMTF::OfferKey(std::uint16_t& key, std::int32_t shift) {
  return ForwardKey(key, shift);
}

void TfmCustomMTF::FormKeyDown(tKeyEvent& event) {
  switch (event.Key) {
    case PT_VK_PAUSE:
    case PT_VK_APPS:
      PopupBlankMenu(pnl_header_->ClientToScreen({0, pnl_header_->Height()}), true);
      event.Key = 0;
      return;
    case PT_VK_MENU:
      event.Key = 0;
      return;
    case PT_VK_ESCAPE:
      SetBlank(nullptr);
      event.Key = 0;
      return;
    default:
      break;
  }
  if (event.Key == 0) return;
  const std::uint16_t original = event.Key;
  std::uint16_t key = original;
  const std::int32_t shift = event.Shift;
  const std::uint64_t serial = serial_;
  if (key >= PT_VK_F1 && key <= PT_VK_F24) {
    // The host may re-enter and bind another blank or hide the form: the key is spent then.
    if (OfferKey(key, shift) || serial != serial_) {
      event.Key = 0;
      return;
    }
  }
  if ((shift & PT_SHIFT_ALT) == 0) {
    if (OfferKey(key, shift) || serial != serial_) {
      event.Key = 0;
      return;
    }
  }
  if (key == original) return;
  // The host gave another key: the form goes on with that one instead.
  event.Key = 0;
  ReplayKey(key, shift);
}

void TfmCustomMTF::FormKeyUp(tKeyEvent& event) {
  if (event.Key == PT_VK_MENU) event.Key = 0;
}

void TfmCustomMTF::FormContextMenu(tPoint screen) {
  PopupBlankMenu(screen, false);
}

void TfmCustomMTF::PopupBlankMenu(tPoint at, bool from_key) {
  if (blank_ == nullptr || empty_preview_) return;
  const bool preview = blank_ == view_blank_.get();
  if (PopupMenu() == nullptr && !(from_key && preview)) return;
  UpdateMenu();
  if (blank_ == nullptr) return;
  const ActivityScope active;  // the menu runs a loop of its own, as a modal window does
  bool offers = false;
  for (int i = 0; i < blank_menu_->Count(); ++i) {
    const ui::TMenuItem* item = blank_menu_->Item(i);
    offers = offers || (item->Visible() && item->Enabled() && !item->IsSeparator());
  }
  if (offers) (void)blank_menu_->Popup(at);
}

}  // namespace transit
