/*
 * Builds and drives the transit blank's form on top of TfmCustomMTF. The constructor lays out the
 * header category, then the main page with its calling, called, services and payment panels, then
 * the notes page, and ties each field to an exit handler. LoadFromBlank copies the bound blank
 * into the controls and CommitEdits writes all of them back. The exit handlers write one field at
 * a time and run code and place lookups that may open a pick list. UpdateEnabling turns the
 * blank's state into a tTransitEditState and applies TransitEnabling's answer. After a call into
 * the blank, StillBound compares against the binding serial taken before it, and the method stops
 * when the form was rebound meanwhile.
 */
#include "forms/transit_form.h"

#include <algorithm>
#include <optional>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "forms/edit_routines.h"
#include "forms/show_list_form.h"
#include "forms/transit_rules.h"
#include "forms/ui/controls.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "frame/host.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "tariff/directory.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

constexpr tColor kGreyText = colors::kGray;

// The form's sizes where they differ from the base form's, at 96 dpi.
TfmCustomMTF::Layout TransitLayout() {
  // Handed whole to the base form, which gives the seven values their meaning.
  return {444, 415, 42, 98, 180, 426, 331};
}

// The order time the two masked edits give.
TDateTime OrderTimeOf(const ui::TMaskEdit* date, const ui::TMaskEdit* time) {
  // Reads the raw masked texts, blanks included, and hands them to transit::OrderTimeOf together
  // with today's date and the time of day now.
  return transit::OrderTimeOf(date->EditText(), time->EditText(), Today(), TimeOf(Now()));
}

std::string TrimmedOf(const ui::TEdit* edit) {
  return std::string(Trim(edit->Text()));
}

std::string ListText(const ui::TListBox* list) {
  // Joins the rows into the comma list the blank stores; ParseCommaList in LoadFromBlank reads it
  // back.
  return JoinCommaList(list->Items());
}

// A caption as it is drawn: "&" marks the next character, "&&" is one ampersand.
std::string ShownCaption(std::string_view caption) {
  // An '&' is skipped and the character after it is kept, so "&&" gives one '&' and "&7.X" gives
  // "7.X"; a trailing '&' is kept as it is.
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

// A label at (left, top) as large as its caption in its font.
ui::TLabel* MakeAutoLabel(ui::TWinControl* parent, std::string_view name, int left, int top,
                          std::string_view caption, const std::optional<tFont>& font = {}) {
  // Created with no size and sized once the font and caption are set, so TextExtent measures the
  // caption without its accelerator marks.
  auto* label = parent->Add<ui::TLabel>(name, {left, top, 0, 0});
  label->SetAlignment(align::kLeft | align::kTop);
  if (font) label->SetFont(*font);
  label->SetCaption(caption);
  const tPoint size = Toolkit().TextExtent(label->Font(), ShownCaption(caption));
  label->SetBounds({left, top, size.X, size.Y});
  return label;
}

// The look of the form's fields: no border (a line is drawn under them), white, bold 16 px.
template <typename Edit>
Edit* MakeField(ui::TWinControl* parent, std::string_view name, const tRect& bounds) {
  auto* edit = parent->Add<Edit>(name, bounds);
  // Every field starts as a tab stop; edCategType turns it off again.
  edit->SetTabStop(true);
  edit->SetBorderless(true);
  edit->SetFont(ui::SansFont(16, true));
  edit->SetColor(colors::kWhite);
  return edit;
}

ui::TEdit* MakeEdit(ui::TWinControl* parent, std::string_view name, int left, int top, int width,
                    int height) {
  auto* edit = MakeField<ui::TEdit>(parent, name, {left, top, width, height});
  // Plain edits are set to upper case; the masked edits made below are not.
  edit->SetUpperCase(true);
  return edit;
}

ui::TMaskEdit* MakeMaskEdit(ui::TWinControl* parent, std::string_view name, int left, int top,
                            int width, std::string_view mask) {
  // Masked edits are always 20 pixels high.
  auto* edit = MakeField<ui::TMaskEdit>(parent, name, {left, top, width, 20});
  edit->SetEditMask(mask);
  return edit;
}

}  // namespace

// ---- creation

TfmTransitMTF::TfmTransitMTF(const tBlankClass& blank_class)
    : TfmCustomMTF("fmTransitMTF", blank_class, TransitLayout()) {
  // Fields come first because RegisterExitHandlers uses the text_edits_ that CreateMainPage fills;
  // FinishCreate runs after the menu and the handlers.
  CreateFields();
  n3_ = BlankMenu()->AddSeparator("N3");
  mi_print_ = BlankMenu()->Add("miPrint", "Печать"_cp);
  mi_print_->OnClick = [this] { DoPrint(); };
  RegisterExitHandlers();
  FinishCreate();

  // A little left of the screen's centre: the host's lists take the right.
  const tRect screen = ui::ScreenRect();
  // Vertically centred, with the form's centre at two fifths of the screen width: a 400-wide form
  // on a 1920-wide screen gets left 768 - 200 = 568.
  SetBounds({screen.Left + 2 * screen.Width / 5 - Width() / 2,
             screen.Top + (screen.Height - Height()) / 2, Width(), Height()});
}

TfmTransitMTF::~TfmTransitMTF() {
  ReleaseBeforeDestroy();
}

ui::TListBox* TfmTransitMTF::MakeListBox(ui::TWinControl* parent, std::string_view name) {
  // Fills the group box below its caption: 3 pixels in from the sides, 17 from the top and 3 from
  // the bottom.
  auto* list = parent->Add<ui::TListBox>(name, {3, 17, parent->Width() - 6, parent->Height() - 20});
  list->SetBorderless(true);
  list->SetItemHeight(16);
  list->SetTabStop(true);
  // The key is passed by reference; ListBoxKeyDown sets it to 0 when it acts on it, so the list
  // does not handle that key as well.
  list->OnKeyDown = [this, list](std::uint16_t& key, std::int32_t shift) {
    ListBoxKeyDown(list, key, shift);
  };
  // Entering selects the first item, leaving removes the selection. Another window taking the
  // focus for a while (the check list, a dialog) does neither.
  list->OnEnter = [this, list] {
    // The focus comes back from another window, such as the check list opened from this list, so
    // the selection it kept stays.
    if (list_in_other_window_ == list) {
      list_in_other_window_ = nullptr;
      return;
    }
    if (list->ItemCount() > 0) list->SetItemIndex(0);
  };
  list->OnExit = [this, list] {
    // The focus went outside this form. The list is remembered and keeps its selection until
    // OnEnter sees it again.
    if (!FocusInThisForm()) {
      list_in_other_window_ = list;
      return;
    }
    // The focus moved to another control of this form.
    list->SetItemIndex(-1);
  };
  return list;
}

void TfmTransitMTF::CreateFields() {
  // Empty when the main panel has no colour of its own; the pages' panels then keep theirs.
  const std::optional<tColor> page_color = MainPanel()->Color();

  // The header: the order category in the free space.
  ui::TPanel* free_space = HeaderFreeSpace();
  free_space->SetBevelInner(ui::TBevel::kRaised);
  free_space->SetBevelOuter(ui::TBevel::kLowered);
  // Read-only, so the category changes only through the pick list that Space opens in
  // CategTypeKeyDown.
  ed_categ_type_ = MakeEdit(free_space, "edCategType", 54, 8, 122, 18);
  ed_categ_type_->SetFont(ui::SansFont(13, true));
  ed_categ_type_->SetReadOnly(true);
  // Reached with its label's accelerator or the mouse, never with Tab.
  ed_categ_type_->SetTabStop(false);
  ed_categ_type_->OnKeyDown = [this](std::uint16_t& key, std::int32_t) { CategTypeKeyDown(key); };
  auto* categ_label = free_space->Add<ui::TLabel>("lblCategType", {6, 8, 46, 18});
  categ_label->SetAlignment(align::kLeft | align::kVCenter);
  categ_label->SetCaption("&Катег."_cp);
  // The label's accelerator is the one keyboard way into the category, since it is no tab stop.
  categ_label->SetFocusControl(ed_categ_type_);
  categ_label->SetTextColor(colors::kBlack, true);
  AddEditUnderline(ed_categ_type_);

  CreateMainPage();
  CreateAddPage();
  if (page_color) {
    for (ui::TPanel* page : {MainFieldsPage(), AddFieldsPage()}) {
      for (ui::TControl* control : page->AllControls()) {
        // The underlines are panels too, and keep their grey.
        auto* panel = dynamic_cast<ui::TPanel*>(control);
        if (panel != nullptr && !panel->Name().empty()) panel->SetColor(*page_color);
      }
    }
  }
}

void TfmTransitMTF::CreateMainPage() {
  ui::TPanel* page = MainFieldsPage();
  const int width = PageControl()->Width();
  const int height = PageControl()->Height();
  constexpr int kCallingHeight = 70;
  constexpr int kServicesHeight = 89;
  constexpr int kPaymentHeight = 45;
  constexpr int kRuleHeight = 13;  // the line of hyphens at the top of a panel
  const std::string hyphens(160, '-');

  const auto caption = [](ui::TWinControl* panel, std::string_view name, const std::string& text) {
    ui::TLabel* label = MakeAutoLabel(panel, name, 0, 0, text, ui::SansFont(13, true));
    label->SetTextColor(kGreyText, true);
    return label;
  };
  const auto label = [](ui::TWinControl* panel, std::string_view name, std::string_view text,
                        int left, int top, ui::TControl* focus) {
    ui::TLabel* l = MakeAutoLabel(panel, name, left, top, text);
    l->SetFocusControl(focus);
    l->SetTextColor(colors::kBlack, true);
    return l;
  };

  // Created in the order of the accelerator search: calling, payment, services, called.
  auto* calling = page->Add<ui::TPanel>("pnlCallingParty", {0, 0, width, kCallingHeight});
  auto* payment =
      page->Add<ui::TPanel>("pnlPayment", {0, height - kPaymentHeight, width, kPaymentHeight});
  auto* services = page->Add<ui::TPanel>(
      "pnlServices", {0, height - kPaymentHeight - kServicesHeight, width, kServicesHeight});
  auto* called = page->Add<ui::TPanel>(
      "pnlCalledParty",
      {0, kCallingHeight, width, height - kCallingHeight - kServicesHeight - kPaymentHeight});
  // Tab order follows the screen from top to bottom, not the creation order.
  ui::SetTabOrder(calling, 0);
  ui::SetTabOrder(called, 1);
  ui::SetTabOrder(services, 2);
  ui::SetTabOrder(payment, 3);

  // The calling point.
  caption(calling, "lblCallingCaption",
          std::string("--Вызывающий пункт"_cp) + std::string(69, '-'));
  ed_source_place_ = MakeEdit(calling, "edSourcePlace", 84, 18, 214, 20);
  ed_source_code_ = MakeEdit(calling, "edSourceCode", 316, 18, 101, 20);
  ed_source_oper_ = MakeEdit(calling, "edSourceOper", 84, 42, 101, 20);
  ed_source_norder_ = MakeEdit(calling, "edSourceNOrder", 253, 42, 101, 20);
  label(calling, "lblSourcePlace", "&1.Нас.пункт"_cp, 4, 20, nullptr);
  label(calling, "lblSourceOper", "О&ператор"_cp, 4, 44, ed_source_oper_);
  label(calling, "lblSourceNOrder", "&Заказ №"_cp, 192, 44, ed_source_norder_);

  // The talk held.
  caption(payment, "lblPaymentRule", hyphens);
  lbl_talk_info_ = payment->Add<ui::TLabel>("lblTalkInfo", {4, kRuleHeight + 4, 200, 18});
  lbl_talk_date_ = payment->Add<ui::TLabel>("lblTalkDate", {208, kRuleHeight + 4, 180, 18});
  for (ui::TLabel* l : {lbl_talk_info_, lbl_talk_date_}) {
    l->SetAlignment(align::kLeft | align::kVCenter);
    l->SetFont(ui::SansFont(13, true));
    l->SetTextColor(colors::kBlack, true);
  }
  // Disabled as a whole: its two labels only show the talk held, which UpdateTalkInfo fills.
  payment->SetEnabled(false);

  // Date, time, duration; service notes; services.
  caption(services, "lblServicesRule", hyphens);
  // The part below the line of hyphens: 89 - 13 = 76 pixels.
  const int inner_height = kServicesHeight - kRuleHeight;
  auto* column = services->Add<ui::TPanel>("pnlOrderTime", {0, kRuleHeight, 153, inner_height});
  me_order_date_ = MakeMaskEdit(column, "meOrderDate", 55, 5, 93, "!99/99/9999;1; "_cp);
  me_order_time_ = MakeMaskEdit(column, "meOrderTime", 63, 29, 83, "!90:00;1; "_cp);
  me_zak_dur_ = MakeMaskEdit(column, "meZakDur", 53, 53, 93, "!999м.99с.;1; "_cp);
  label(column, "lblOrderDate", "&7.Дата"_cp, 2, 8, me_order_date_);
  label(column, "lblOrderTime", "&8.Время"_cp, 2, 32, me_order_time_);
  label(column, "lblZakDur", "&9.Длит."_cp, 2, 56, me_zak_dur_);
  // Entering the duration selects all of its text; DialogKey drops that selection again when Tab
  // leaves it.
  me_zak_dur_->OnEnter = [this] { me_zak_dur_->SelectAll(); };

  const auto group = [&](std::string_view name, std::string_view title, int left, int group_width) {
    auto* box = services->Add<ui::TGroupBox>(name, {left, kRuleHeight, group_width, inner_height});
    box->SetCaption(title);
    return box;
  };
  ui::TGroupBox* notes_box = group("gbSLNotes", "&Отметки"_cp, 153, 110);
  // The services group takes the width that is left right of x 263.
  ui::TGroupBox* services_box = group("gbServices", "&Услуги"_cp, 263, width - 263);
  lbx_sl_notes_ = MakeListBox(notes_box, "lbxSLNotes");
  lbx_services_ = MakeListBox(services_box, "lbxServices");

  // The called party.
  caption(called, "lblCalledCaption",
          std::string("--Вызываемая сторона"_cp) + std::string(69, '-'));
  ed_dest_place_ = MakeEdit(called, "edDestPlace", 84, 17, 215, 20);
  ed_dest_code_ = MakeEdit(called, "edDestCode", 316, 17, 101, 20);
  ed_dest_phones_ = MakeEdit(called, "edDestPhones", 84, 41, 321, 20);
  ed_dest_name_ = MakeEdit(called, "edDestName", 84, 65, ed_dest_phones_->Width(), 20);
  ed_dest_oper_ = MakeEdit(called, "EDDESTOPER", 83, 89, 101, 20);
  ed_dest_norder_ = MakeEdit(called, "EDDESTNORDER", 252, 89, 101, 20);
  label(called, "lblDestPlace", "&4.Нас.пункт"_cp, 4, 19, nullptr);
  label(called, "lblDestPhones", "Телефон"_cp, 4, 43, ed_dest_phones_);
  label(called, "lblDestName", "Фамилия"_cp, 4, 67, ed_dest_name_);
  label(called, "lblDestOper", "О&ператор"_cp, 4, 91, ed_dest_oper_);
  label(called, "lblDestNOrder", "&Заказ №"_cp, 191, 91, ed_dest_norder_);
  // The called phones get their own enter, key and character handlers on top of the exit handler
  // registered later.
  ed_dest_phones_->OnEnter = [this] { PhonesEnter(ed_dest_phones_); };
  ed_dest_phones_->OnKeyDown = [this](std::uint16_t& key, std::int32_t) {
    PhonesKeyDown(ed_dest_phones_, key);
  };
  ed_dest_phones_->OnKeyPress = [this](char& ch) { PhonesKeyPress(ed_dest_phones_, ch); };

  // text_edits_ follows the order of TransitTextFields, each control found by the name it was just
  // given. Every later loop over the fields indexes both with the same i.
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text_edits_[i] = Find<ui::TEdit>(fields[i].Control);
    AddEditUnderline(text_edits_[i]);
  }
  // The masked edits get the same underline as the text fields.
  for (ui::TEdit* edit : {me_order_date_, me_order_time_, me_zak_dur_}) AddEditUnderline(edit);
}

void TfmTransitMTF::CreateAddPage() {
  ui::TPanel* page = AddFieldsPage();
  const int width = PageControl()->Width();
  const int height = PageControl()->Height();
  // A 52-pixel strip on top, with the notes group filling the rest of the page below it.
  page->Add<ui::TPanel>("pnlAddFields", {0, 0, width, 52});
  auto* text = page->Add<ui::TPanel>("pnlText", {0, 52, width, height - 52});
  auto* box = text->Add<ui::TGroupBox>("gbNotes", {0, 0, text->Width(), text->Height()});
  box->SetCaption("&Заметки"_cp);
  // The memo sits inside the group box with the same insets as the list boxes.
  mm_notes_ = box->Add<ui::TMemo>("mmNotes", {3, 17, box->Width() - 6, box->Height() - 20});
  mm_notes_->SetTabStop(true);
  mm_notes_->SetBorderless(true);
  mm_notes_->SetFont(ui::SansFont(16));
}

void TfmTransitMTF::RegisterExitHandlers() {
  // The category's exit stores the chosen category text.
  RegisterExitProc(ed_categ_type_,
                   [this](ui::TControl*, bool, ui::TControl*&) { CategTypeExit(); });
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    ui::TEdit* edit = text_edits_[i];
    const tTransitTextField& field = fields[i];
    // The lookup kind picks the handler. kNone fields store their text through their own setter,
    // the code and place kinds run lookups that may move the focus, and the phones go through
    // DestPhonesExit.
    switch (field.Lookup) {
      case tFieldLookup::kNone:
        RegisterExitProc(edit, [this, edit, &field](ui::TControl*, bool, ui::TControl*&) {
          PlainFieldExit(edit, field.Set);
        });
        break;
      case tFieldLookup::kSourceCode:
        RegisterExitProc(edit, [this](ui::TControl*, bool silent, ui::TControl*& focus_to) {
          SourceCodeExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kSourcePlace:
        RegisterExitProc(edit, [this](ui::TControl*, bool silent, ui::TControl*& focus_to) {
          SourcePlaceExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kDestCode:
        RegisterExitProc(edit, [this](ui::TControl*, bool, ui::TControl*&) { DestCodeExit(); });
        break;
      case tFieldLookup::kDestPlace:
        RegisterExitProc(edit, [this](ui::TControl*, bool silent, ui::TControl*& focus_to) {
          DestPlaceExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kDestPhones:
        RegisterExitProc(edit, [this](ui::TControl*, bool, ui::TControl*&) { DestPhonesExit(); });
        break;
    }
  }
  // The date and the time share one handler, which always reads both edits.
  for (ui::TMaskEdit* edit : {me_order_date_, me_order_time_}) {
    RegisterExitProc(edit,
                     [this](ui::TControl* sender, bool, ui::TControl*&) { OrderDateExit(sender); });
  }
  // The ordered duration has its own handler, which parses the masked text.
  RegisterExitProc(me_zak_dur_, [this](ui::TControl*, bool, ui::TControl*&) { ZakDurExit(); });
}

tTransitMTF* TfmTransitMTF::TransitBlank() const {
  // nullptr for an empty preview and for a bound blank that is not a tTransitMTF.
  return EmptyPreview() ? nullptr : dynamic_cast<tTransitMTF*>(Blank());
}

tTransitMTF* TfmTransitMTF::EditedBlank() const {
  // nullptr when WritableBlank gives none or gives a blank of another class; the exit handlers
  // then write nothing.
  return dynamic_cast<tTransitMTF*>(WritableBlank());
}

// ---- filling, clearing, committing

void TfmTransitMTF::LoadFromBlank() {
  TfmCustomMTF::LoadFromBlank();
  tTransitMTF* blank = TransitBlank();
  if (blank == nullptr) return;
  // The serial is taken before calling into the blank, so a rebind during GetOrderNumber is
  // noticed and nothing of the old blank is shown.
  const std::uint64_t serial = BindingSerial();
  const std::int32_t number = blank->GetOrderNumber();
  if (!StillBound(blank, serial)) return;
  OrderNumberLabel()->SetText(std::to_string(number));

  ed_categ_type_->SetText(CategoryText(blank->GetCategType()));
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text_edits_[i]->SetText(ShownFieldText(*blank, fields[i]));
  }

  const TDateTime order_time = blank->GetOrderTime();
  me_order_date_->SetEditText(FormatDateTime("DD.MM.YYYY"_cp, order_time));
  me_order_time_->SetEditText(FormatDateTime("HH:NN"_cp, order_time));
  me_zak_dur_->SetEditText(DurationText(blank->GetOrderedDuration()));

  const auto load_list = [](ui::TListBox* list, std::string_view items) {
    // A focused list keeps its selected row across the refill, clamped to the new last row. Row 7
    // of a list now 5 long becomes row 4, and an empty list gets -1.
    const int selected = list->ItemIndex();
    list->SetItems(ParseCommaList(items));
    // Only the list the operator is in shows a selection; one left shows none.
    if (!list->Focused()) return;
    const int index = std::min(std::max(selected, 0), list->ItemCount() - 1);
    list->SetItemIndex(index);
  };
  load_list(lbx_sl_notes_, blank->GetServNotes());
  load_list(lbx_services_, blank->GetServices());

  std::string notes = blank->GetNotes();
  // Carriage returns are dropped, so the memo gets bare line feeds.
  std::erase(notes, '\r');
  mm_notes_->SetText(notes);
  UpdateTalkInfo();

  // Runs last, so that the setters above are not taken for the operator's edits.
  ClearModifiedFlags();
}

void TfmTransitMTF::UpdateTalkInfo() {
  tTransitMTF* blank = TransitBlank();
  if (blank == nullptr) return;
  // Runs on every tick of a talk: a label is set (and repainted) only when its text changes.
  const auto show = [](ui::TLabel* label, const std::string& text) {
    if (label->Text() != text) label->SetText(text);
  };
  const std::int32_t seconds = blank->GetTalkSeconds();
  show(lbl_talk_info_, TalkInfoText(seconds));
  // With no talk yet, 0 is passed as the start instead of asking the blank.
  show(lbl_talk_date_, TalkDateText(seconds, seconds < 1 ? 0 : blank->GetTalkStart()));
}

void TfmTransitMTF::ClearFields() {
  TfmCustomMTF::ClearFields();
  ed_categ_type_->Clear();
  for (ui::TEdit* edit : text_edits_) edit->Clear();
  const TDateTime now = Now();
  // A cleared form shows today's date and the current time, and the duration text for -1.
  me_order_date_->SetEditText(FormatDateTime("DD.MM.YYYY"_cp, now));
  me_order_time_->SetEditText(FormatDateTime("HH:NN"_cp, now));
  me_zak_dur_->SetEditText(DurationText(-1));
  lbx_sl_notes_->Clear();
  lbx_services_->Clear();
  lbl_talk_info_->SetText({});
  lbl_talk_date_->SetText({});
  mm_notes_->Clear();
  ClearModifiedFlags();
  // Enabling is recomputed for the cleared state.
  UpdateEnabling();
}

void TfmTransitMTF::CommitEdits() {
  TfmCustomMTF::CommitEdits();
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;

  // A text that is not in the category list gives -1 and leaves the blank's category as it was.
  const int category = CategoryIndexOf(ed_categ_type_->Text());
  if (category >= 0) blank->SetCategType(category);
  // The setters of these fields only cut to the bounds; the phones are stored trimmed.
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Fields are written in the table's order through each entry's own setter; only the phones are
    // trimmed first.
    const std::string text = fields[i].Lookup == tFieldLookup::kDestPhones
                                 ? TrimmedOf(text_edits_[i])
                                 : text_edits_[i]->Text();
    (blank->*fields[i].Set)(text);
  }

  // The ordered duration never drops below the talk already held.
  const int duration = ParseDuration(me_zak_dur_->EditText());
  // The duration is stored only when CommitsOrderedDuration accepts the parsed value against the
  // seconds already talked.
  if (CommitsOrderedDuration(duration, blank->GetTalkSeconds())) {
    blank->StoreOrderedDuration(duration);
  }

  // The remaining values are written on every commit, whether changed or not.
  blank->SetOrderTime(OrderTimeOf(me_order_date_, me_order_time_));
  blank->SetServNotes(ListText(lbx_sl_notes_));
  blank->SetServices(ListText(lbx_services_));
  blank->SetNotes(mm_notes_->Text());
}

// ---- enabling and show mode

void TfmTransitMTF::UpdateEnabling() {
  TfmCustomMTF::UpdateEnabling();
  tRMTBlank* bound = Blank();
  // A preview or a form with no blank gets only the base form's enabling.
  if (bound == nullptr || EmptyPreview()) return;
  const std::uint64_t serial = BindingSerial();
  // Any call into the blank may let the host rebind the form. still() compares against the serial
  // taken here, and each step after such a call checks it.
  const auto still = [&] { return StillBound(bound, serial); };

  // Print follows the host's current operator in every state.
  const bool operator_known = bound->GetCurOper() >= 0;
  if (!still()) return;
  mi_print_->SetEnabled(operator_known);
  mi_print_->SetVisible(operator_known);
  // The separator shows only when print shows and the menu's first item is visible as well.
  n3_->SetVisible(operator_known && BlankMenu()->Item(0)->Visible());

  // The view blank, archived blanks and annulled blanks keep the enabling the base form gave them.
  if (bound == ViewBlank()) return;
  const std::int32_t status = bound->GetStatus();
  if (!still() || status == blank_status::kArchived || status == blank_status::kAnnulled) return;
  auto* blank = dynamic_cast<tTransitMTF*>(bound);
  if (blank == nullptr) return;

  tTransitEditState state;
  state.NoTalk = blank->GetTalkSeconds() == 0;
  state.NoConn = blank->GetConn() == nullptr;
  if (!still()) return;
  if (tRMTCall* called = blank->GetCall('B'); called != nullptr && still()) {
    const std::optional<DialAddressEntry> entry = called->GetAddress();
    // The called number counts as free unless its address is a phone number; a missing address
    // also counts as free.
    state.FreeB = !entry.has_value() || entry->Kind() != PT_DIAL_KIND_PHONE;
  }
  if (!still()) return;
  state.NoCost = blank->GetAccumCost().IsZero();
  state.TariffOpen = blank->TarSession().State() != session_state::kClosed;
  // The rest is asked only as far as the duration still may be enabled, in this order.
  state.CalledNumber = state.TariffOpen && !blank->GetCalledNumber().empty() && still();
  state.CanExecute = state.CalledNumber && blank->CanExecute() && still();
  if (state.CanExecute && !state.NoConn) {
    tRMTConn* conn = blank->GetConn();
    if (!still()) return;
    state.ConnTalking = conn != nullptr && conn->GetConnState() == PT_CONN_STATE_TALKING;
  }
  if (!still()) return;
  const tTransitEnabling enabling = TransitEnabling(state);

  ed_categ_type_->SetEnabled(enabling.Category);
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    ui::TEdit* edit = text_edits_[i];
    // Calling-point fields follow Source, the called point's code and place follow DestPoint, and
    // every other text field is enabled.
    if (fields[i].Calling) {
      edit->SetEnabled(enabling.Source);
    } else if (fields[i].Lookup == tFieldLookup::kDestCode ||
               fields[i].Lookup == tFieldLookup::kDestPlace) {
      edit->SetEnabled(enabling.DestPoint);
    } else {
      edit->SetEnabled(true);
    }
  }
  // Read-only phones are also drawn in grey, so the state shows without the field being disabled.
  ed_dest_phones_->SetReadOnly(enabling.PhonesReadOnly);
  ed_dest_phones_->SetTextColor(enabling.PhonesReadOnly ? kGreyText : colors::kBlack, true);
  me_order_date_->SetEnabled(enabling.OrderTime);
  me_order_time_->SetEnabled(enabling.OrderTime);
  me_zak_dur_->SetEnabled(enabling.Duration);
}

void TfmTransitMTF::ApplyShowMode(std::int32_t mode) {
  // Mode 2 moves the focus to the called phones when they can take it; other modes do nothing
  // here.
  if (mode == 2 && ui::CanFocus(ed_dest_phones_)) SetActiveControl(ed_dest_phones_);
}

void TfmTransitMTF::FormShow() {
  TfmCustomMTF::FormShow();
  // When the phones hold the focus as the form is shown, PhonesEnter runs just as on entering
  // them.
  if (ActiveControl() == ed_dest_phones_) PhonesEnter(ed_dest_phones_);
}

bool TfmTransitMTF::DialogKey(tKeyEvent& event) {
  // Tab out of the duration puts the caret at the start before the base form moves the focus.
  if (event.Key == PT_VK_TAB && ActiveControl() == me_zak_dur_) me_zak_dur_->SetSelection(0, 0);
  return TfmCustomMTF::DialogKey(event);
}

// ---- print

void TfmTransitMTF::DoPrint() {
  tRMTBlank* blank = Blank();
  if (blank == nullptr) return;
  // The busy guard is held until the print returns.
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  // A preview's blank has no host handle and nothing to commit.
  if (blank->Handle() != 0) {
    // Edits are committed first so the print matches the screen; a rebind during the commit
    // cancels the print.
    CommitEdits();
    if (!StillBound(blank, serial)) return;
  }
  blank->Print();
}

// ---- exit handlers

void TfmTransitMTF::PlainFieldExit(ui::TEdit* edit, void (tTransitMTF::*setter)(std::string_view)) {
  tTransitMTF* blank = EditedBlank();
  // Writes only a modified text. The flag is cleared even with no editable blank, so a later exit
  // does not write the text again.
  if (edit->Modified() && blank != nullptr) (blank->*setter)(edit->Text());
  edit->SetModified(false);
}

void TfmTransitMTF::CategTypeExit() {
  tTransitMTF* blank = EditedBlank();
  if (ed_categ_type_->Modified() && blank != nullptr) {
    // Only a modified category is written back.
    blank->SetCategType(CategoryIndexOf(ed_categ_type_->Text()));
  }
  ed_categ_type_->SetModified(false);
}

void TfmTransitMTF::CategTypeKeyDown(std::uint16_t& key) {
  if (key != PT_VK_SPACE) return;
  // Space is consumed whether or not a category is then chosen, so it never types into the edit.
  key = 0;
  const int current = CategoryIndexOf(ed_categ_type_->Text());
  // The list opens at the edit's top left corner, as wide as the edit, with the current category
  // preselected when it is found.
  const int chosen = ShowPickList(ed_categ_type_, 0, 0, -2, -1, CategoryList(), current, nullptr);
  // A cancel (-1) or an index past the list leaves the text. A choice is marked modified, so
  // CategTypeExit stores it.
  if (chosen < 0 || chosen >= static_cast<int>(CategoryList().size())) return;
  ed_categ_type_->SetText(CategoryList()[static_cast<std::size_t>(chosen)]);
  ed_categ_type_->SetModified(true);
}

std::optional<std::string> TfmTransitMTF::ChangedCode(ui::TEdit* code_edit,
                                                      const ui::TEdit* place_edit,
                                                      std::string_view stored) const {
  const bool modified = code_edit->Modified();
  // The flag is read and cleared at once. CodeToLookUp decides from the flag, the code, the stored
  // code and the place text whether a lookup is needed, and answers the code to look up or
  // nothing.
  code_edit->SetModified(false);
  return CodeToLookUp(modified, code_edit->Text(), stored, place_edit->Text());
}

std::optional<TfmTransitMTF::CodeAnswer> TfmTransitMTF::LookUpCode(tTransitMTF* blank,
                                                                   std::string_view code,
                                                                   std::int32_t capacity) {
  const std::uint64_t serial = BindingSerial();
  // The number asked is the long-distance prefix followed by the code; it is kept in the answer
  // for the not-found text.
  const std::string number = LongDistancePrefix() + std::string(code);
  const std::int32_t database = blank->GetDatabaseIndex();
  if (!StillBound(blank, serial)) return std::nullopt;
  CodeAnswer answer;
  answer.number = number;
  // The calling code asks for 2 names so that one match can be told from several, and the called
  // code asks for 1.
  const std::int32_t status =
      QueryPointByCode(database, number, &answer.names, capacity, answer.details);
  if (!StillBound(blank, serial)) return std::nullopt;
  // The code tag is stored only on a done status. nullopt from this method means the form was
  // rebound, and the caller stops.
  if (status == PT_TAR_STATUS_DONE) blank->SetCodeTag(answer.details.code_tag);
  return answer;
}

void TfmTransitMTF::SourceCodeExit(bool silent, ui::TControl*& focus_to) {
  tTransitMTF* blank = EditedBlank();
  const std::optional<std::string> changed =
      blank != nullptr ? ChangedCode(ed_source_code_, ed_source_place_, blank->GetSourceCode())
                       : std::nullopt;
  if (!changed) return;
  const std::string& code = *changed;
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  std::optional<CodeAnswer> answer = LookUpCode(blank, code, 2);
  if (!answer) return;
  const std::vector<std::string>& names = answer->names;

  std::optional<std::string> taken;
  if (names.empty()) {
    // No match shows a host text, and the place is cleared below.
    blank->ShowHostText(CodeNotFoundText(answer->number));
    if (!StillBound(blank, serial)) return;
  } else if (names.size() == 1) {
    taken = names.front();
  } else {
    // With silent set, several matches choose nothing: the focus goes back to the code edit with
    // the caret at its end.
    if (!silent) {
      // The list opens under the code edit, as wide as the place and code edits together.
      const int chosen = ShowPickList(ed_source_code_, ed_source_code_->Height(), 0,
                                      ed_source_place_->Width() + ed_source_code_->Width(), -1,
                                      names, -1, nullptr);
      if (!StillBound(blank, serial)) return;
      if (chosen >= 0 && chosen < static_cast<int>(names.size())) taken = names[chosen];
    }
    if (!taken) {
      focus_to = ed_source_code_;
      CaretToEnd(ed_source_code_);
    }
  }
  if (taken) {
    ed_source_place_->SetText(*taken);
    ed_source_code_->SetText(code);
  } else {
    // The town of another code never stays beside this one.
    ed_source_place_->Clear();
  }
  ed_source_code_->SetModified(false);
  ed_source_place_->SetModified(false);
  // The blank gets both texts even when nothing was found, followed by one change notice.
  blank->SetSourceCode(ed_source_code_->Text());
  blank->SetSourcePlace(ed_source_place_->Text());
  blank->NotifyChanged();
}

void TfmTransitMTF::SourcePlaceExit(bool silent, ui::TControl*& focus_to) {
  PlaceSearch({ed_source_place_, ed_source_code_}, silent, focus_to);
}

void TfmTransitMTF::DestPlaceExit(bool silent, ui::TControl*& focus_to) {
  PlaceSearch({ed_dest_place_, ed_dest_code_}, silent, focus_to);
}

void TfmTransitMTF::PlaceSearch(const PlaceFields& fields, bool silent, ui::TControl*& focus_to) {
  tTransitMTF* blank = EditedBlank();
  const bool calling = fields.place == ed_source_place_;
  const bool modified = fields.place->Modified();
  // An unmodified place with a code beside it needs no search; an unmodified place with an empty
  // code may still be searched.
  if (!modified && !TrimmedOf(fields.code).empty()) return;
  if (blank == nullptr) return;
  fields.place->SetModified(false);
  const std::string name = TrimmedOf(fields.place);
  const std::string& stored = calling ? blank->GetSourcePlace() : blank->GetDestPlace();
  if (!PlaceNeedsSearch(modified, name, stored, fields.code->Text())) return;

  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  // For the called point, the code's service lists are marked stale before the search.
  if (!calling) blank->SetCodeListsStale(true);
  const std::int32_t database = blank->GetDatabaseIndex();
  if (!StillBound(blank, serial)) return;
  std::vector<std::string> lines;
  (void)FindPointsByName(database, name, &lines);
  if (!StillBound(blank, serial)) return;

  std::optional<std::size_t> taken;
  if (lines.empty()) {
    // No match also clears the code, so no code stays beside an unknown place.
    fields.code->Clear();
    blank->ShowHostText(PlaceNotFoundText());
    if (!StillBound(blank, serial)) return;
  } else if (lines.size() == 1) {
    taken = 0;
  } else {
    if (!silent) {
      // The rows are shown as PlaceRows formats them, and the chosen index maps back to the same
      // index in lines.
      const std::vector<std::string> rows = PlaceRows(lines);
      const int chosen =
          ShowPickList(fields.place, fields.place->Height(), 0,
                       fields.place->Width() + fields.code->Width(), -1, rows, -1, nullptr);
      if (!StillBound(blank, serial)) return;
      if (chosen >= 0 && chosen < static_cast<int>(lines.size())) {
        taken = static_cast<std::size_t>(chosen);
      }
    }
    if (!taken) {
      focus_to = fields.place;
      CaretToEnd(fields.place);
    }
  }
  if (taken) {
    // A line that PlaceOfLine cannot read clears both fields.
    if (const std::optional<tPlaceAndCode> found = PlaceOfLine(lines[*taken])) {
      fields.place->SetText(found->Place);
      fields.code->SetText(found->Code);
    } else {
      fields.place->Clear();
      fields.code->Clear();
    }
  }
  fields.place->SetModified(false);
  fields.code->SetModified(false);
  // Place and code are stored together on both paths, including a cancelled choice that left the
  // texts as typed.
  if (calling) {
    blank->SetSourcePlace(fields.place->Text());
    blank->SetSourceCode(fields.code->Text());
  } else {
    blank->SetDestPlace(fields.place->Text());
    blank->SetDestCode(fields.code->Text());
  }
  blank->NotifyChanged();
}

void TfmTransitMTF::DestCodeExit() {
  tTransitMTF* blank = EditedBlank();
  const std::optional<std::string> changed =
      blank != nullptr ? ChangedCode(ed_dest_code_, ed_dest_place_, blank->GetDestCode())
                       : std::nullopt;
  if (!changed) return;
  const std::string& code = *changed;
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  // Marked stale before the lookup and cleared only when the code was found along with its service
  // lists.
  blank->SetCodeListsStale(true);
  std::optional<CodeAnswer> answer = LookUpCode(blank, code, 1);
  if (!answer) return;
  const std::vector<std::string>& names = answer->names;
  if (names.empty()) {
    // An unknown code leaves the blank with no service lists.
    blank->SetCodeNumberLists({});
    blank->ShowHostText(CodeNotFoundText(answer->number));
    if (!StillBound(blank, serial)) return;
    // The town of another code never stays beside this one.
    ed_dest_place_->Clear();
  } else {
    blank->SetCodeNumberLists(answer->details.service_lists);
    blank->SetCodeListsStale(false);
    // The first name found becomes the place.
    ed_dest_place_->SetText(names.front());
    ed_dest_code_->SetText(code);
  }
  ed_dest_code_->SetModified(false);
  ed_dest_place_->SetModified(false);
  blank->SetDestCode(ed_dest_code_->Text());
  blank->SetDestPlace(ed_dest_place_->Text());
  blank->NotifyChanged();
}

void TfmTransitMTF::OrderDateExit(ui::TControl* sender) {
  auto* edit = dynamic_cast<ui::TMaskEdit*>(sender);
  tTransitMTF* blank = EditedBlank();
  // Either edit triggers the handler, but the time is always built from both of them.
  if (edit == nullptr || !edit->Modified() || blank == nullptr) return;
  edit->SetModified(false);
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  TDateTime order_time = OrderTimeOf(me_order_date_, me_order_time_);
  // An order cannot be for a time before the blank was created.
  const TDateTime created = blank->GetCreateTime();
  if (!StillBound(blank, serial)) return;
  // Clamped so that it is not before the creation time. An unchanged result writes nothing and
  // sends no change notice.
  order_time = OrderTimeNotBefore(order_time, created);
  if (order_time == blank->GetOrderTime()) return;
  blank->SetOrderTime(order_time);
  blank->NotifyChanged();
}

void TfmTransitMTF::ZakDurExit() {
  tTransitMTF* blank = EditedBlank();
  if (!me_zak_dur_->Modified() || blank == nullptr) return;
  me_zak_dur_->SetModified(false);
  const int duration = ParseDuration(me_zak_dur_->EditText());
  // A negative parse means the text could not be read, and it is not stored.
  if (duration >= 0) blank->SetOrderedDuration(duration);
  // Also for a text that cannot be read: the edit shows the blank's value again.
  blank->NotifyChanged();
}

void TfmTransitMTF::DestPhonesExit() {
  // PhonesExit runs on every exit, before the modified check.
  PhonesExit(ed_dest_phones_);
  tTransitMTF* blank = EditedBlank();
  if (!ed_dest_phones_->Modified() || blank == nullptr) return;
  ed_dest_phones_->SetModified(false);
  const std::string text = ed_dest_phones_->Text();
  // Compared against the raw text, but stored as PhonesToStore gives it.
  if (blank->GetDestPhones() == text) return;
  blank->SetDestPhones(PhonesToStore(text));
  blank->NotifyChanged();
}

bool TfmTransitMTF::FormAllowsAnnul(tRMTBlank& bound) {
  auto* blank = dynamic_cast<tTransitMTF*>(&bound);
  // A talk is the first reason not to annul; the blank itself gives it.
  if (blank == nullptr || blank->GetTalkSeconds() > 0 || !blank->LacksServNotes()) return true;
  blank->SetLastErrorText(std::string(kNoServNotesToAnnul));
  return false;
}

// ---- the list boxes

void TfmTransitMTF::ListBoxKeyDown(ui::TListBox* list, std::uint16_t& key, std::int32_t shift) {
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;
  // ListKeyAction maps the key, the shift and whether a row is selected to kNone, kOffer or the
  // other action, which deletes the selected row. Any action consumes the key.
  const tListKeyAction action = ListKeyAction(key, shift, list->ItemIndex() >= 0);
  if (action == tListKeyAction::kNone) return;
  key = 0;

  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  const bool notes = list == lbx_sl_notes_;
  if (action == tListKeyAction::kOffer) {
    std::vector<std::string> names;
    if (notes) {
      blank->GetServNoteChoices(&names);
    } else {
      blank->GetServiceChoices(&names);
    }
    if (!StillBound(blank, serial)) return;
    std::vector<TCheckItem> items;
    items.reserve(names.size());
    // Every choice starts unchecked.
    for (std::string& name : names) items.push_back({std::move(name), 0});
    // With height -3 the check list opens above the list, as wide as the list; a cancel or a
    // rebind adds nothing.
    if (!ShowCheckList(list, 0, 0, -2, -3, items, nullptr) || !StillBound(blank, serial)) return;
    blank->CommitFormEdit();
    if (!StillBound(blank, serial)) return;
    for (const TCheckItem& item : items) {
      // Checked names are appended after the existing rows in the order offered; names already in
      // the list are not compared, so one checked again appears twice.
      if (item.value == 1) list->AddItem(item.text);
    }
  } else {
    const int row = list->ItemIndex();
    blank->CommitFormEdit();
    if (!StillBound(blank, serial)) return;
    list->DeleteItem(row);
    // The selection moves to the row that took the deleted one's place, or to the new last row.
    // Deleting row 4 of 5 selects row 3, and deleting the only row gives -1.
    list->SetItemIndex(std::min(row, list->ItemCount() - 1));
  }
  // The whole list is written back to the blank as one comma list, followed by a change notice.
  ListBoxChanged(list);
}

void TfmTransitMTF::ListBoxChanged(ui::TListBox* list) {
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;
  if (list == lbx_sl_notes_) {
    blank->SetServNotes(ListText(list));
  } else {
    blank->SetServices(ListText(list));
  }
  blank->NotifyChanged();
}

void TfmTransitMTF::ClearModifiedFlags() {
  for (ui::TControl* control : AllControls()) {
    // Masked edits are TEdits as well, so their flags are cleared too.
    if (auto* edit = dynamic_cast<ui::TEdit*>(control)) edit->SetModified(false);
  }
  // The memo's flag is cleared on its own.
  mm_notes_->SetModified(false);
}

bool TfmTransitMTF::FocusInThisForm() const {
  // Compares native controls: the form's own window or any of its controls counts as inside. No
  // focus, or focus in another window such as the check list popup, counts as outside.
  const tNativeControl* focused = Toolkit().FocusedControl();
  if (focused == nullptr) return false;
  if (focused == Native()) return true;
  for (const ui::TControl* control : AllControls()) {
    if (control->Native() == focused) return true;
  }
  return false;
}

void TfmTransitMTF::CaretToEnd(ui::TEdit* edit) {
  // In CP1251 one character is one byte, so the byte size is the caret position at the end.
  edit->SetSelection(static_cast<int>(edit->Text().size()), 0);
}

}  // namespace transit
